// The player's state as the controller follows it: an item turning ready completes the
// work parked while it was not, playback starting and stopping switches the window between
// watching and editing, playing to the end marks the end, and a failed item is either a
// failed set-up or a failed playback the user can recover from.

#include "app/GLVideoController.h"

#include "controls/Alert.h"
#include "app/Document.h"
#include "controls/PlayPauseButton.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"
#include "model/capabilities/FilterMediaWell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/image/Filter.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "model/FilterClass.h"
#include "model/capabilities/ImageWellReaderFilter.h"
#include "playback/PlaybackEngine.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString kPlayerStateChanged = QStringLiteral("playerStateChanged");
const QString kPlayerSetupNotCompleted = QStringLiteral("videoControllerSetupNotCompleted");
const QString kVideoFailed = QStringLiteral("videoFailed");

} // namespace

void GLVideoController::observePlayerState()
{
    connect(this, &GLVideoController::playerItemStatusChanged, this, &GLVideoController::playerItemStatusDidChange,
            Qt::UniqueConnection);
    connect(this, &GLVideoController::playerRateChanged, this, &GLVideoController::playerRateDidChange,
            Qt::UniqueConnection);
    connect(this, &GLVideoController::sliderTimeChanged, this, &GLVideoController::sliderTimeDidChange,
            Qt::UniqueConnection);
}

double GLVideoController::currentTime() const { return m_playback->currentTime(); }

void GLVideoController::playerItemStatusDidChange(int status)
{
    playback().phase.canUpdateSliders = status == PlayerItem::StatusReadyToPlay;
    const PlayerItemRef item = playback().playerRef ? playback().playerRef->currentItem() : nullptr;

    if (status == PlayerItem::StatusReadyToPlay) {
        playback().playerItemWasReady = true;
        if (playback().phase.needsAddPlayerItemOutput) {
            if (item && playback().playerOutput)
                item->addOutput(playback().playerOutput);
            playback().phase.needsAddPlayerItemOutput = false;
        }
        if (playback().phase.needsStartVideoTimer) {
            startVideoTimer();
            playback().phase.needsStartVideoTimer = false;
        }
        if (playback().phase.needsUpdateStaticPixelBuffer) {
            updateStaticPixelBuffer();
            updateCompositingRectForAllFilters();
            playback().phase.needsUpdateStaticPixelBuffer = false;
        }
        if (playback().phase.needsLoadDocumentStateData) {
            if (videoURLIsFromDocument()) {
                // After a zero delay: the load rebuilds the player, which must not happen
                // inside the player's own notification.
                QPointer<GLVideoController> self(this);
                RunLoop::performAfterDelay(this, QStringLiteral("loadDocumentStateFromURL:"), [self] {
                    if (self)
                        self->loadDocumentStateFromURL(self->document() ? self->document()->fileURL() : QUrl());
                }, 0.0);
            }
            playback().phase.needsLoadDocumentStateData = false;
        }
        if (playback().phase.needsCompleteSeekToPreviousTime) {
            setCurrentTimeWithPreviousTime(
                playback().playerCurrentTimeRecord.value(QStringLiteral("playerCurrentTimeValue")).toDouble());
            playback().phase.needsCompleteSeekToPreviousTime = false;
        }
        if (playback().phase.needsCompleteSeekToTime) {
            if (playback().playerSeekTime)
                setCurrentTime(*playback().playerSeekTime);
            playback().phase.needsCompleteSeekToTime = false;
        }

        // The timeline's seeks go to the selected clip's start or end, or to the fractions
        // of it the timeline holds while a trim is being dragged.
        enum class TimelineSeek { Start, End, TemporaryStart, TemporaryEnd };
        const auto seekFromTimeline = [this](TimelineSeek which) {
            const QList<VideoImageRef> clips =
                videoCompositionController() ? videoCompositionController()->videoImages() : QList<VideoImageRef>();
            const qsizetype k = timelineView() ? timelineView()->currentSelectedBlock : TimelineView::NotFound;
            if (k < 0 || k >= clips.size())
                return;
            const auto length = [&clips](qsizetype i) {
                return clips.at(i)->playingLength();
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
                target = start + timelineView()->blockPercentStartTime * length(k);
                break;
            case TimelineSeek::TemporaryEnd:
                target = start + timelineView()->blockPercentEndTime * length(k);
                break;
            }
            playback().phase.updateVideoSliderFromImageView = true;
            setCurrentTime(target);
            if (which == TimelineSeek::TemporaryStart && timelineView())
                timelineView()->update();
        };
        if (playback().phase.needsCompleteSeekStartFromTimelineView) {
            seekFromTimeline(TimelineSeek::Start);
            playback().phase.needsCompleteSeekStartFromTimelineView = false;
        }
        if (playback().phase.needsCompleteSeekEndFromTimelineView) {
            seekFromTimeline(TimelineSeek::End);
            playback().phase.needsCompleteSeekEndFromTimelineView = false;
        }
        if (playback().phase.needsCompleteSeekStartTemporaryFTV) {
            seekFromTimeline(TimelineSeek::TemporaryStart);
            playback().phase.needsCompleteSeekStartTemporaryFTV = false;
        }
        if (playback().phase.needsCompleteSeekEndTemporaryFTV) {
            seekFromTimeline(TimelineSeek::TemporaryEnd);
            playback().phase.needsCompleteSeekEndTemporaryFTV = false;
        }

        if (playback().phase.needsUpdateTimeForTimelineView) {
            const double t = currentTime();
            updateTimelineCursorWithTime(t);
            setTimelinePlayheadTime(t);
            playback().phase.needsUpdateTimeForTimelineView = false;
        }
        if (playback().phase.wantsToMixVideoWithCurrentTimeRange) {
            updateVideoMixTimeRange();
            playback().phase.wantsToMixVideoWithCurrentTimeRange = false;
        }
    } else if (status == PlayerItem::StatusFailed) {
        const QString error = item ? item->error() : QString();
        if (!playback().playerItemWasReady) {
            // Nothing of this medium was ever shown: the document treats it as a medium
            // that could not be opened. The parked work stays parked with the item.
            setSetupFailureReason(error.isEmpty() ? tr("The file could not be played.")
                                                  : tr("The file could not be played: %1").arg(error));
            qWarning("The medium could not be played: %s", qPrintable(error));
            NotificationCenter::defaultCenter().postNotificationName(kPlayerSetupNotCompleted, this);
        } else {
            reportPlaybackFailure(error);
        }
    }

    NotificationCenter::defaultCenter().postNotificationName(kPlayerStateChanged, this);
}

void GLVideoController::playerRateDidChange(double rate)
{
    if (rate == 0.0) {
        playback().phase.canUpdateSliders = true;
        if (!playback().playerIsPlaying)
            return;
        playback().playerIsPlaying = false;
        if (isRecordingFrameTracking()) {
            // Tracking ends with the playback; the held frame goes through the chain again.
            if (trackingLayer()) {
                trackingLayer()->hide();
                trackingLayer()->deleteLater();
                setTrackingLayer(nullptr);
            }
            trackingRequests().clear();
            setIsRecordingFrameTracking(false);
            updateDynamicPixelBuffer();
        }
        const double d = duration();
        const double t = currentTime();
        if (d <= t)
            playback().videoEnded = true;
        invalidateVideoTimer();
        NotificationCenter::defaultCenter().postNotificationName(kPlayerStateChanged, this);
        return;
    }
    playback().phase.canUpdateSliders = false;
    // Between two non-zero rates (fast forward, rewind, the rate slider) nothing changes.
    if (playback().playerIsPlaying)
        return;
    playback().playerIsPlaying = true;
    playback().videoEnded = false;
    startVideoTimer();
    NotificationCenter::defaultCenter().postNotificationName(kPlayerStateChanged, this);
}

void GLVideoController::sliderTimeDidChange(double value)
{
    (void)value;
    updateCompositingFilterRectsForTimeChanging();
}

void GLVideoController::imageWellImageDidChange(QObject *well)
{
    if (!well)
        return;
    const QList<FilterEntryRef> entries = objectValues().allFilters.value_or(QList<FilterEntryRef>());
    // The well an effect holds, or for an effect that keeps only the well's contents (the
    // look-up table) the well of its panel.
    const auto wellOf = [this](Filter *filter) -> QObject * { return mediaWellOfFilter(filter); };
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
            if (FilterClass::isKindOf(filter, QStringLiteral("CompositingFilter"))) {
                if (reader)
                    reader->updateInputBlendImageFromImageView();
            } else if (FilterClass::isKindOf(filter, QStringLiteral("DObjectFilter"))) {
                if (reader)
                    reader->updateCurrentSceneFromImageViewWithSize(playback().currentPreviewSize);
            } else if (FilterClass::isKindOf(filter, QStringLiteral("BlendFilter"))) {
                if (reader)
                    reader->updateInputMaskImageFromImageView();
            } else if (FilterClass::isKindOf(filter, QStringLiteral("MaskFilter"))) {
                // A mask well that was emptied changes nothing at all.
                const auto *media = dynamic_cast<const FilterMediaWell *>(well);
                if (!media || media->mediaURL().isEmpty())
                    return;
                if (reader)
                    reader->updateInputMaskImageFromImageView();
            }
            break;
        }
    }

    // 2. The preview follows, unless a bulk change holds it back.
    if (!playback().playerCurrentTimeRecord.value(QStringLiteral("playerCurrentTimeLocked")).toBool()
        && !playback().playerCurrentTimeRecord.value(QStringLiteral("playerCurrentTimeIgnoreContext")).toBool()) {
        if (playerItemIsReadyToPlay()) {
            updateStaticPixelBuffer();
            updateCompositingRectForView(well);
        } else {
            playback().phase.needsUpdateStaticPixelBuffer = true;
        }
    }

    // 3, 4. The rows of the effects whose well it is take the new medium's name; a media
    // view only while it holds a picture.
    static const QStringList pictureWellClasses{QStringLiteral("LUTFilter"), QStringLiteral("CompositingFilter"),
                                                QStringLiteral("BlendFilter"), QStringLiteral("MaskFilter"),
                                                QStringLiteral("DObjectFilter")};
    static const QStringList mediaViewClasses{QStringLiteral("AnimationFilter"), QStringLiteral("ChromaKeyVideoFilter")};
    const auto *media = dynamic_cast<const FilterMediaWell *>(well);
    if (!pictureWell && !(mediaView && media && media->mediaType() == 0))
        return;
    for (const FilterEntryRef &entry : entries) {
        Filter *filter = entry ? entry->filterObject.get() : nullptr;
        if (filter && wellOf(filter) == well
            && FilterClass::isKindOfAny(filter, pictureWell ? pictureWellClasses : mediaViewClasses))
            updateFilterAssetNameForFilter(filter);
    }
}

void GLVideoController::setTimelinePlayheadTime(double seconds)
{
    if (timelineView())
        timelineView()->setCurrentTimelineTime(seconds);
    if (timelineTimesView())
        timelineTimesView()->setCurrentDynamicTimeValue(seconds);
}

void GLVideoController::eventHandlerPlayerState()
{
    if (playback().playerIsPlaying) {
        if (playPauseButton()) {
            playPauseButton()->setIsPlay(true);
            playPauseButton()->setIsPause(false);
        }
        // Editing stops while playing.
        setViewControlsEnabled(false);
    } else {
        if (playPauseButton()) {
            playPauseButton()->setIsPlay(false);
            playPauseButton()->setIsPause(true);
        }
        setViewControlsEnabled(true);
        setTimelinePlayheadTime(currentTime());
        if (timelineView())
            timelineView()->update();
        if (timelineTimesView())
            timelineTimesView()->update();
    }
    if (playPauseButton())
        playPauseButton()->update();
}

void GLVideoController::videoEndedFromNotification() { m_playback->videoEndedFromNotification(); }

void GLVideoController::videoJumpedFromNotification() { m_playback->videoJumpedFromNotification(); }

void GLVideoController::videoFailed()
{
    NotificationCenter::defaultCenter().postNotificationName(kVideoFailed, this);
    // Before any item was ready the failed set-up has already been reported.
    if (!playback().playerItemWasReady)
        return;
    const PlayerItemRef item = playback().playerRef ? playback().playerRef->currentItem() : nullptr;
    reportPlaybackFailure(item ? item->error() : QString());
}

void GLVideoController::playPauseToggle(QObject *sender)
{
    (void)sender;
    m_playback->playPauseToggle();
}

void GLVideoController::fastForward(QObject *sender)
{
    (void)sender;
    m_playback->fastForward();
}

void GLVideoController::rewind(QObject *sender)
{
    (void)sender;
    m_playback->rewind();
}

void GLVideoController::reportPlaybackFailure(const QString &error)
{
    const PlayerItemRef item = playback().playerRef ? playback().playerRef->currentItem() : nullptr;
    // The failed item and its end-of-play failure are one event for the user.
    if (item && m_failureReportedItem.lock() == item)
        return;
    m_failureReportedItem = item;
    if (playback().playerRef)
        playback().playerRef->pause();
    // The window stays open and editable, so the edit can be undone and the project saved.
    setViewControlsEnabled(true);
    qWarning("The video could not be played: %s", qPrintable(error));
    Alert::runAlert(document(), tr("The video could not be played."), error);
}
