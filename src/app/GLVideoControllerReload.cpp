// The player reload after composition changes is the PlaybackEngine's
// (PlaybackEngineReload.cpp); the window keeps its parts of it: the media-carrying effects
// re-timed, the time display restarted; the reload an effect requests, and the hand-over
// of a clip's range to the effect that mixes it.
#include "app/GLVideoController.h"

#include "model/capabilities/AudioMixFilter.h"
#include "model/capabilities/VideoReaderFilter.h"
#include "model/capabilities/CompositionMediaFilter.h"
#include "model/FilterClass.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/image/Filter.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/PlayerItem.h"
#include "playback/PlaybackEngine.h"

namespace {

const QString kUpdatePlayerWithComposition = QStringLiteral("updatePlayerWithComposition");
const QString kResetIgnoreContext = QStringLiteral("resetIgnoreContext");
const QString kMixFilterReference = QStringLiteral("mixfilterReference");
const QString kMixVideoImageReference = QStringLiteral("mixVideoImageReference");

// Effects whose own video plays in the composition, and those whose sound does.
const QStringList &videoCarryingClasses()
{
    static const QStringList names{QStringLiteral("AnimationFilter"), QStringLiteral("ChromaKeyVideoFilter")};
    return names;
}

const QStringList &audioCarryingClasses()
{
    static const QStringList names{QStringLiteral("MusicFilter"), QStringLiteral("OmbrelAudioFilter"),
                                   QStringLiteral("OmbrelAudioEQFilter")};
    return names;
}

// The soundtrack effects: they play the document's own asset.
const QStringList &soundtrackFilterClasses()
{
    static const QStringList names{QStringLiteral("OmbrelAudioFilter"), QStringLiteral("OmbrelAudioEQFilter")};
    return names;
}

// What the re-timing reads of an effect's entry: where it starts and whether it plays.
struct EntryTiming
{
    MediaTime start = MediaTime::invalid();
    bool active = true;
};

EntryTiming timingOf(const FilterEntry &entry)
{
    return {entry.filterTime.isEmpty() ? MediaTime::invalid() : entry.filterTime.first(), entry.filterState};
}

// A removed effect's saved entry: "filterTime" [start, end] as media times (or seconds) and
// "filterState".
EntryTiming timingOf(const UndoFilterRecord &record)
{
    const QVariantMap &entry = record.undoFiltersDictionary;
    EntryTiming timing;
    timing.active = entry.value(QStringLiteral("filterState"), true).toBool();
    const QVariant start = entry.value(QStringLiteral("filterTime")).toList().value(0);
    if (start.metaType() == QMetaType::fromType<MediaTime>())
        timing.start = start.value<MediaTime>();
    else if (start.isValid())
        timing.start = MediaTime::makeWithSeconds(start.toDouble(), 600);
    return timing;
}

void muteEffect(Filter *filter)
{
    if (auto *audio = dynamic_cast<AudioMixFilter *>(filter))
        audio->muteFilter();
}

} // namespace

void GLVideoController::reloadPlayerViewWithStartTime(double startTime, Filter *filter, bool modifiedComposition)
{
    m_playback->reloadPlayerViewWithStartTime(startTime, filter, modifiedComposition);
}

std::optional<QColor> GLVideoController::customBackgroundColor() const
{
    if (projectSettings().preferencesWantsCustomSettings && projectSettings().preferencesColor.isValid())
        return projectSettings().preferencesColor;
    return std::nullopt;
}

std::shared_ptr<PlayerItem> GLVideoController::playerItemForCurrentComposition()
{
    return m_playback->playerItemForCurrentComposition();
}

void GLVideoController::updateAnimationFilterParametersWithStartTime(double startTime, Filter *filter,
                                                                     bool modifiedComposition)
{
    // The list may change under the effects' calls: walk a copy of it.
    const QList<FilterEntryRef> entries = objectValues().allFilters.value_or(QList<FilterEntryRef>());
    if (filter) {
        for (const FilterEntryRef &entry : entries) {
            if (entry && entry->filterObject.get() == filter)
                updateParametersForFilter(filter, startTime, *entry, modifiedComposition);
        }
        return;
    }
    for (const FilterEntryRef &entry : entries) {
        if (entry && entry->filterObject)
            updateParametersForFilter(entry->filterObject.get(), startTime, *entry, modifiedComposition);
    }
    // Removed effects kept for undo follow the composition too, and stay silent.
    const QList<UndoFilterRecord> removed = undoFilters();
    for (const UndoFilterRecord &record : removed) {
        if (!record.undoFiltersCIFilter)
            continue;
        updateParametersForFilter(record.undoFiltersCIFilter.get(), startTime, record, modifiedComposition);
        muteEffect(record.undoFiltersCIFilter.get());
    }
}

void GLVideoController::updateParametersForFilter(Filter *filter, double startTime, const FilterEntry &entry,
                                                  bool modifiedComposition)
{
    const EntryTiming timing = timingOf(entry);
    retimeMediaEffect(filter, startTime, timing.start, timing.active, modifiedComposition);
}

void GLVideoController::updateParametersForFilter(Filter *filter, double startTime, const UndoFilterRecord &record,
                                                  bool modifiedComposition)
{
    const EntryTiming timing = timingOf(record);
    retimeMediaEffect(filter, startTime, timing.start, timing.active, modifiedComposition);
}

void GLVideoController::retimeMediaEffect(Filter *filter, double startTime, const MediaTime &entryStart,
                                          bool entryActive, bool modifiedComposition)
{
    const bool video = FilterClass::isKindOfAny(filter, videoCarryingClasses());
    if (!video && !FilterClass::isKindOfAny(filter, audioCarryingClasses()))
        return;
    auto *media = dynamic_cast<CompositionMediaFilter *>(filter);
    if (!media)
        return;

    media->setCompositionStartTime(startTime);
    media->setVolumeMix(-1.0);
    if (video) {
        if (modifiedComposition) {
            media->setTrackID(-1);
            media->setCurrentComposition(playback().currentComposition);
            media->setCurrentAudioMix(playback().currentAudioMix);
        }
        if (!media->playerAsset())
            return;
        // An effect starting before the composition's start begins that far into its medium.
        const int32_t timeScale = playback().videoTimeScale > 0 ? playback().videoTimeScale : 600;
        MediaTime position = MediaTime::zero();
        if (entryStart.isNumeric()) {
            const MediaTime offset = entryStart - MediaTime::makeWithSeconds(startTime, timeScale);
            if (offset.isNumeric() && offset < MediaTime::zero())
                position = MediaTime::absoluteValue(offset);
        }
        if (auto *reader = dynamic_cast<VideoReaderFilter *>(filter))
            reader->createNewAssetReaderForTime(position);
    } else {
        if (modifiedComposition) {
            media->setCurrentComposition(playback().currentComposition);
            media->setCurrentAudioMix(playback().currentAudioMix);
            if (FilterClass::isKindOfAny(filter, soundtrackFilterClasses())
                && media->playerAsset() != playback().playerAssetRef) {
                media->setPlayerAsset(playback().playerAssetRef);
                AssetTrackRef audioTrack;
                if (playback().playerAssetRef) {
                    const auto tracks = playback().playerAssetRef->tracksWithMediaType(MediaTypeAudio);
                    if (!tracks.empty())
                        audioTrack = tracks.front();
                }
                media->setAudioTrack(audioTrack);
            }
            media->setTrackID(-1);
        }
        if (!media->playerAsset())
            return;
    }
    media->addTrackToCompositionAndMixAudio();
    if (!entryActive)
        muteEffect(filter);
}

void GLVideoController::updateTimeForCurrentCompositionStartTime(double startTime, double currentTime)
{
    const int32_t timeScale = playback().videoTimeScale > 0 ? playback().videoTimeScale : 600;
    MediaTime total = MediaTime::zero();
    if (playback().currentComposition) {
        const auto tracks = playback().currentComposition->tracksWithMediaType(MediaTypeVideo);
        if (!tracks.empty() && tracks.front())
            total = tracks.front()->timeRange().duration;
    }
    const MediaTime current = MediaTime::makeWithSeconds(currentTime, timeScale);
    setupVideoSliderWithTotalTime(total, current);
    if (currentTime != 0.0) {
        // The queued seek back pulls the frame and releases the flags.
        setupLabelsWithStartTime(startTime, false);
        updateLabelsTimeWithCurrentTime(current);
        return;
    }
    setupLabelsWithStartTime(startTime, true);
    playback().continueTimeObserver = true;
    playback().phase.needsUpdateRectForTimeChanging = true;
    updateDynamicPixelBuffer();
    if (playerItemIsReadyToPlay()) {
        startVideoTimer();
        playback().phase.needsStartVideoTimer = false;
    } else {
        playback().phase.needsStartVideoTimer = true;
    }
}

void GLVideoController::updatePlayerFromNotification(const QObject *object)
{
    playback().playerCurrentTimeRecord.insert(QStringLiteral("playerCurrentTimeIsValid"), false);
    playback().playerCurrentTimeRecord.insert(QStringLiteral("playerCurrentTimeIgnoreContext"), true);
    // The effect is one of the chain's; the notification only carries it as const.
    auto *filter = const_cast<Filter *>(qobject_cast<const Filter *>(object));
    reloadPlayerViewWithStartTime(playback().compositionStartTime, filter, false);

    RunLoop::cancelPreviousPerformRequests(this, kResetIgnoreContext);
    QPointer<GLVideoController> self(this);
    RunLoop::performAfterDelay(this, kResetIgnoreContext, [self] {
        if (self)
            self->resetIgnoreContext();
    }, 0.0);

    if (playback().phase.wantsToMixVideoWithCurrentTimeRange && playerItemIsReadyToPlay()) {
        updateVideoMixTimeRange();
        playback().phase.wantsToMixVideoWithCurrentTimeRange = false;
    }
}

void GLVideoController::observeUpdatePlayerWithCompositionForFilter(Filter *filter)
{
    if (!filter)
        return;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.removeObserver(this, kUpdatePlayerWithComposition, filter);
    QPointer<GLVideoController> self(this);
    center.addObserver(this, kUpdatePlayerWithComposition, filter, [self](const Notification &notification) {
        if (self)
            self->updatePlayerFromNotification(notification.object);
    });
}

void GLVideoController::resetIgnoreContext()
{
    playback().playerCurrentTimeRecord.insert(QStringLiteral("playerCurrentTimeIgnoreContext"), false);
}

QVariantMap GLVideoController::mixReference(Filter *filter, const QVariant &clip)
{
    return {{kMixFilterReference, QVariant::fromValue(QPointer<Filter>(filter))}, {kMixVideoImageReference, clip}};
}

std::optional<std::pair<double, double>> GLVideoController::clipTimeRangeForMixReference(const QVariant &) const
{
    return std::nullopt;
}

void GLVideoController::updateVideoMixTimeRange()
{
    if (mixReferences().isEmpty())
        return;
    // Taken before the effect is called: its update may reload (and hand over) again.
    const QVariantMap reference = mixReferences().first().toMap();
    const QPointer<Filter> filter = reference.value(kMixFilterReference).value<QPointer<Filter>>();
    bool inChain = false;
    if (filter && objectValues().allFilters) {
        for (const FilterEntryRef &entry : *objectValues().allFilters)
            inChain = inChain || (entry && entry->filterObject.get() == filter.data());
    }
    auto *media = dynamic_cast<CompositionMediaFilter *>(filter.data());
    const std::optional<std::pair<double, double>> clip =
        inChain && media ? clipTimeRangeForMixReference(reference.value(kMixVideoImageReference)) : std::nullopt;
    if (clip) {
        const int32_t timeScale = media->videoTimeScale() > 0 ? media->videoTimeScale() : 600;
        const MediaTime start = MediaTime::makeWithSeconds(clip->first, timeScale);
        const MediaTime duration = MediaTime::makeWithSeconds(clip->second - clip->first, timeScale);
        media->updatePlayerAssetWithTimeRange(TimeRange::make(start, duration));
    }
    mixReferences().clear();
}
