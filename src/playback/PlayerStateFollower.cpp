// The player's state as the window follows it: an item turning ready completes the work
// parked while it was not, playback starting and stopping ends the frame tracking and marks
// the end, and a failed item is either a failed set-up or a failed playback the user can
// recover from.

#include "playback/PlayerStateFollower.h"

#include "controls/Alert.h"
#include "model/PlaybackClock.h"

#include "model/EffectChain.h"
#include "model/EffectFrameSteps.h"
#include "model/EffectTraits.h"
#include "model/capabilities/FilterMediaWell.h"
#include "model/capabilities/ImageWellReaderFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/image/Filter.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "playback/FrameTracking.h"
#include "playback/PlaybackEngine.h"
#include "playback/PreviewSource.h"
#include "playback/PlaybackWindow.h"
#include "playback/PlayerReload.h"
#include "playback/PlayerNeighbours.h"

#include <QCoreApplication>
#include <QWidget>
#include <QPointer>
#include <QUrl>

namespace playerstatefollower {

const QString kPlayerStateChanged = QStringLiteral("playerStateChanged");
const QString kPlayerSetupNotCompleted = QStringLiteral("videoControllerSetupNotCompleted");
const QString kVideoFailed = QStringLiteral("videoFailed");

// The window's texts, in the window controller's translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("GLVideoController", text);
}

} // namespace playerstatefollower

PlayerStateFollower::PlayerStateFollower(PlaybackEngine &playback, EffectChain &chain,
                                         PlayerReload &reload, QObject &window, PlayerNeighbours &host)
    : m_playback(playback), m_chain(chain), m_reload(reload), m_window(window), m_host(host)
{
}

void PlayerStateFollower::followPlayer(Player &player)
{
    QObject::connect(&player, &Player::rateChanged, &m_window, [this](double rate) { playerRateDidChange(rate); });
    QObject::connect(&player, &Player::currentItemStatusChanged, &m_window,
                     [this](int status) { playerItemStatusDidChange(status); });
}

void PlayerStateFollower::playerItemStatusDidChange(int status)
{
    if (status == PlayerItem::StatusReadyToPlay)
        m_playback.enterPhase(PlaybackPhase::Ready);
    else if (m_playback.phase() == PlaybackPhase::Ready)
        m_playback.enterPhase(PlaybackPhase::WaitingForItem);
    const PlayerItemRef item = m_playback.playerState().player ? m_playback.playerState().player->currentItem() : nullptr;

    if (status == PlayerItem::StatusReadyToPlay) {
        m_playback.playerState().itemWasReady = true;
        if (m_playback.isPending(PlaybackJob::AddPlayerItemOutput)) {
            if (item && m_playback.playerState().output)
                item->addOutput(m_playback.playerState().output);
            m_playback.setPending(PlaybackJob::AddPlayerItemOutput, false);
        }
        if (m_playback.isPending(PlaybackJob::StartVideoTimer)) {
            m_playback.startVideoTimer();
            m_playback.setPending(PlaybackJob::StartVideoTimer, false);
        }
        if (m_playback.isPending(PlaybackJob::UpdateStaticPixelBuffer)) {
            m_playback.updateStaticPixelBuffer();
            if (EffectFrameSteps *steps = m_playback.collaborators().frameSteps)
                steps->updateCompositingRectForAllFilters();
            m_playback.setPending(PlaybackJob::UpdateStaticPixelBuffer, false);
        }
        if (m_playback.isPending(PlaybackJob::LoadDocumentStateData)) {
            if (m_host.videoURLIsFromDocument()) {
                // After a zero delay: the load rebuilds the player, which must not happen
                // inside the player's own notification.
                QPointer<QObject> self(&m_window);
                RunLoop::performAfterDelay(&m_window, QStringLiteral("loadDocumentStateFromURL:"), [self, this] {
                    if (self)
                        m_host.loadProjectOfMedium();
                }, 0.0);
            }
            m_playback.setPending(PlaybackJob::LoadDocumentStateData, false);
        }
        if (m_playback.isPending(PlaybackJob::CompleteSeekToPreviousTime)) {
            m_playback.setCurrentTimeWithPreviousTime(
                m_playback.playerCurrentTimeRecord().timeValue);
            m_playback.setPending(PlaybackJob::CompleteSeekToPreviousTime, false);
        }
        if (m_playback.isPending(PlaybackJob::CompleteSeekToTime)) {
            if (m_playback.playerState().seekTime)
                m_playback.setCurrentTime(*m_playback.playerState().seekTime);
            m_playback.setPending(PlaybackJob::CompleteSeekToTime, false);
        }

        // The timeline's seeks go to the selected clip's start or end, or to the fractions
        // of it the timeline holds while a trim is being dragged.
        enum class TimelineSeek { Start, End, TemporaryStart, TemporaryEnd };
        const auto seekFromTimeline = [this](TimelineSeek which) {
            const PlayerNeighbours::TimelineSelection timeline = m_host.timelineSelection();
            const QList<double> &clips = timeline.clipLengths;
            const qsizetype k = timeline.selectedBlock;
            if (k < 0 || k >= clips.size())
                return;
            const auto length = [&clips](qsizetype i) {
                return clips.at(i);
            };
            double start = 0;
            for (qsizetype i = 0; i < k; ++i)
                start += length(i);
            double target = start;
            switch (which) {
            case TimelineSeek::Start:
                break;
            case TimelineSeek::End:
                target = start + length(k);
                break;
            case TimelineSeek::TemporaryStart:
                target = start + timeline.blockPercentStartTime * length(k);
                break;
            case TimelineSeek::TemporaryEnd:
                target = start + timeline.blockPercentEndTime * length(k);
                break;
            }
            m_playback.setPending(PlaybackJob::UpdateVideoSliderFromImageView);
            m_playback.setCurrentTime(target);
            if (which == TimelineSeek::TemporaryStart)
                m_host.updateTimelineView();
        };
        if (m_playback.isPending(PlaybackJob::CompleteSeekStartFromTimelineView)) {
            seekFromTimeline(TimelineSeek::Start);
            m_playback.setPending(PlaybackJob::CompleteSeekStartFromTimelineView, false);
        }
        if (m_playback.isPending(PlaybackJob::CompleteSeekEndFromTimelineView)) {
            seekFromTimeline(TimelineSeek::End);
            m_playback.setPending(PlaybackJob::CompleteSeekEndFromTimelineView, false);
        }
        if (m_playback.isPending(PlaybackJob::CompleteSeekStartTemporaryFTV)) {
            seekFromTimeline(TimelineSeek::TemporaryStart);
            m_playback.setPending(PlaybackJob::CompleteSeekStartTemporaryFTV, false);
        }
        if (m_playback.isPending(PlaybackJob::CompleteSeekEndTemporaryFTV)) {
            seekFromTimeline(TimelineSeek::TemporaryEnd);
            m_playback.setPending(PlaybackJob::CompleteSeekEndTemporaryFTV, false);
        }

        if (m_playback.isPending(PlaybackJob::UpdateTimeForTimelineView)) {
            const double t = m_playback.currentTime();
            m_playback.collaborators().window->updateTimelineCursorWithTime(t);
            m_host.moveTimelinePlayhead(t, false);
            m_playback.setPending(PlaybackJob::UpdateTimeForTimelineView, false);
        }
        if (m_playback.isPending(PlaybackJob::MixVideoWithCurrentTimeRange)) {
            m_reload.updateVideoMixTimeRange();
            m_playback.setPending(PlaybackJob::MixVideoWithCurrentTimeRange, false);
        }
    } else if (status == PlayerItem::StatusFailed) {
        const QString error = item ? item->error() : QString();
        if (!m_playback.playerState().itemWasReady) {
            // Nothing of this medium was ever shown: the document treats it as a medium
            // that could not be opened. The parked work stays parked with the item.
            m_playback.setSetupFailureReason(error.isEmpty() ? playerstatefollower::tr("The file could not be played.")
                                                         : playerstatefollower::tr("The file could not be played: %1").arg(error));
            qWarning("The medium could not be played: %s", qPrintable(error));
            NotificationCenter::defaultCenter().postNotificationName(playerstatefollower::kPlayerSetupNotCompleted, &m_window);
        } else {
            reportPlaybackFailure(error);
        }
    }

    NotificationCenter::defaultCenter().postNotificationName(playerstatefollower::kPlayerStateChanged, &m_window);
}

void PlayerStateFollower::playerRateDidChange(double rate)
{
    if (rate == 0.0) {
        if (!m_playback.playerState().isPlaying)
            return;
        m_playback.playerState().isPlaying = false;
        // The object tracking ends with the playback.
        if (FrameTracking *tracking = m_playback.collaborators().frameTracking)
            tracking->endFrameTracking();
        const double d = m_playback.duration();
        const double t = m_playback.currentTime();
        if (d <= t)
            m_playback.playerState().videoEnded = true;
        m_playback.invalidateVideoTimer();
        NotificationCenter::defaultCenter().postNotificationName(playerstatefollower::kPlayerStateChanged, &m_window);
        return;
    }
    // Between two non-zero rates (fast forward, rewind, the rate slider) nothing changes.
    if (m_playback.playerState().isPlaying)
        return;
    m_playback.playerState().isPlaying = true;
    m_playback.playerState().videoEnded = false;
    m_playback.startVideoTimer();
    NotificationCenter::defaultCenter().postNotificationName(playerstatefollower::kPlayerStateChanged, &m_window);
}

void PlayerStateFollower::imageWellImageDidChange(QObject *well)
{
    if (!well)
        return;
    const QList<FilterEntryRef> entries = m_chain.objectValues().allFilters.value_or(QList<FilterEntryRef>());
    // The well an effect holds, or for an effect that keeps only the well's contents (the
    // look-up table) the well of its panel.
    const auto wellOf = [this](Filter *filter) -> QObject * { return m_host.mediaWellOfFilter(filter); };
    // Only the panels' image wells and media views are observed.
    const bool mediaView = dynamic_cast<const MediaViewWell *>(well) != nullptr;
    const bool pictureWell = !mediaView;

    // 1. The first effect whose well it is takes the picture.
    if (pictureWell) {
        for (const FilterEntryRef &entry : entries) {
            Filter *filter = entry ? entry->filterObject.get() : nullptr;
            if (!filter || wellOf(filter) != well)
                continue;
            auto *reader = dynamic_cast<ImageWellReaderFilter *>(filter);
            const EffectTraits traits = EffectTraits::of(filter);
            if (traits.has(EffectTraits::KeepsEmptiedWell)) {
                const auto *media = dynamic_cast<const FilterMediaWell *>(well);
                if (!media || media->mediaURL().isEmpty())
                    return;
            }
            switch (reader ? traits.wellPicture : EffectTraits::WellPicture::None) {
            case EffectTraits::WellPicture::BlendImage:
                reader->updateInputBlendImageFromImageView();
                break;
            case EffectTraits::WellPicture::Scene:
                reader->updateCurrentSceneFromImageViewWithSize(m_playback.currentPreviewSize());
                break;
            case EffectTraits::WellPicture::MaskImage:
                reader->updateInputMaskImageFromImageView();
                break;
            case EffectTraits::WellPicture::None:
                break;
            }
            break;
        }
    }

    // 2. The preview follows, unless a bulk change holds it back.
    if (!m_playback.playerCurrentTimeRecord().timeLocked
        && !m_playback.playerCurrentTimeRecord().timeIgnoreContext) {
        if (m_playback.collaborators().source->playerItemIsReadyToPlay()) {
            m_playback.updateStaticPixelBuffer();
            if (EffectFrameSteps *steps = m_playback.collaborators().frameSteps)
                steps->updateCompositingRectForView(well);
        } else {
            m_playback.setPending(PlaybackJob::UpdateStaticPixelBuffer);
        }
    }

    // 3, 4. The rows of the effects whose well it is take the new medium's name; a media
    // view only while it holds a picture.
    const auto *media = dynamic_cast<const FilterMediaWell *>(well);
    if (!pictureWell && !(mediaView && media && media->mediaType() == 0))
        return;
    for (const FilterEntryRef &entry : entries) {
        Filter *filter = entry ? entry->filterObject.get() : nullptr;
        if (filter && wellOf(filter) == well
            && EffectTraits::has(filter, pictureWell ? EffectTraits::RowNamesWellFile : EffectTraits::ReadsOwnVideo))
            m_host.updateFilterAssetNameForFilter(filter);
    }
}

void PlayerStateFollower::videoFailed()
{
    NotificationCenter::defaultCenter().postNotificationName(playerstatefollower::kVideoFailed, &m_window);
    // Before any item was ready the failed set-up has already been reported.
    if (!m_playback.playerState().itemWasReady)
        return;
    const PlayerItemRef item = m_playback.playerState().player ? m_playback.playerState().player->currentItem() : nullptr;
    reportPlaybackFailure(item ? item->error() : QString());
}

void PlayerStateFollower::reportPlaybackFailure(const QString &error)
{
    const PlayerItemRef item = m_playback.playerState().player ? m_playback.playerState().player->currentItem() : nullptr;
    // The failed item and its end-of-play failure are one event for the user.
    if (item && m_failureReportedItem.lock() == item)
        return;
    m_failureReportedItem = item;
    if (m_playback.playerState().player)
        m_playback.playerState().player->pause();
    // The window stays open and editable, so the edit can be undone and the project saved.
    m_host.setViewControlsEnabled(true);
    qWarning("The video could not be played: %s", qPrintable(error));
    Alert::runAlert(m_videoView ? m_videoView->window() : nullptr,
                    playerstatefollower::tr("The video could not be played."), error);
}
