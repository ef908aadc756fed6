// The window's side of a player reload: the media-carrying effects re-timed, the time
// display restarted; the reload an effect requests, and the hand-over of a clip's range to
// the effect that mixes it.
#include "playback/PlayerReload.h"

#include "model/ChainLookup.h"

#include "model/capabilities/AudioMixFilter.h"
#include "model/capabilities/VideoReaderFilter.h"
#include "model/capabilities/CompositionMediaFilter.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/ProjectSettings.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/image/Filter.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/PlayerItem.h"
#include "playback/PlaybackEngine.h"
#include "playback/PreviewSource.h"
#include "playback/PlayerInformation.h"

#include <QPointer>

#include <algorithm>

namespace playerreload {

// Keeps the media-carrying effects and the time display in step when the player is reloaded. An
// effect's notification marks the time record, reloads the player and queues the release of the
// ignore flag; the re-timing hands effects the played composition and audio mix and adds their
// tracks to them. Chain entries and removed effects kept for undo go through the same re-timing,
// but the removed ones are muted afterwards. A waiting mix reference is resolved to a clip's range
// once the player item is ready. The object registers itself with the playback's collaborators and
// withdraws on destruction.
const QString kUpdatePlayerWithComposition = QStringLiteral("updatePlayerWithComposition");
const QString kResetIgnoreContext = QStringLiteral("resetIgnoreContext");
const QString kMixFilterReference = QStringLiteral("mixfilterReference");
const QString kMixVideoImageReference = QStringLiteral("mixVideoImageReference");

// What the re-timing reads of an effect's entry: where it starts and whether it plays.
struct EntryTiming
{
    // An invalid start stands for an unknown one; the re-timing then begins the effect's medium at
    // zero.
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
    // A saved entry without a state counts as active.
    timing.active = entry.value(QStringLiteral("filterState"), true).toBool();
    // A missing or empty list yields an invalid variant, which leaves the start invalid. A plain
    // number is taken as seconds: 2.5 becomes 1500/600.
    const QVariant start = entry.value(QStringLiteral("filterTime")).toList().value(0);
    if (start.metaType() == QMetaType::fromType<MediaTime>())
        timing.start = start.value<MediaTime>();
    else if (start.isValid())
        timing.start = MediaTime::makeWithSeconds(start.toDouble(), 600);
    return timing;
}

void muteEffect(Filter *filter)
{
    // An effect without sound to mix, or a null pointer, fails the cast and is left alone.
    if (auto *audio = dynamic_cast<AudioMixFilter *>(filter))
        audio->muteFilter();
}

} // namespace playerreload

PlayerReload::PlayerReload(PlaybackEngine &playback, EffectChain &chain,
                           const ProjectSettings &settings, const TimeDisplayMode &mode, QObject &window,
                           PlayerInformationHost &information)
    : m_playback(playback), m_chain(chain), m_settings(settings), m_mode(mode), m_window(window),
      m_information(information)
{
    // Heard from whichever effect asks, as long as it is one of the chain's: an effect asks
    // while its panel is made, its entry already in the chain but the chain's observers not
    // yet told of it (they hear of the panel once it is whole).
    QPointer<QObject> self(&m_window);
    // The observer is registered under the window, yet the block also uses this object, so the
    // destructor has to remove it. The sender is checked on arrival: a notification from something
    // that is not a Filter casts to null and is ignored.
    NotificationCenter::defaultCenter().addObserver(
        &m_window, playerreload::kUpdatePlayerWithComposition, nullptr, [self, this](const Notification &notification) {
            if (self && holdsMediaEffect(qobject_cast<const Filter *>(notification.object)))
                updatePlayerFromNotification(notification.object);
        });
    m_playback.collaborators().reload = this;
}

PlayerReload::~PlayerReload()
{
    NotificationCenter::defaultCenter().removeObserver(&m_window, playerreload::kUpdatePlayerWithComposition, nullptr);
    // The slot is cleared only while it still points here, so that a successor which has already
    // registered itself is not unhooked.
    if (m_playback.collaborators().reload == this)
        m_playback.collaborators().reload = nullptr;
}

// Accepts an effect by identity, not by equality, and only if it carries media. Effects held in
// the undo records count as well, since they go on following the composition.
bool PlayerReload::holdsMediaEffect(const Filter *filter) const
{
    if (!filter || !EffectTraits::has(filter, EffectTraits::CarriesMedia))
        return false;
    if (ChainLookup::entryOf(m_chain.objectValues(), filter))
        return true;
    const QList<UndoFilterRecord> &removed = m_chain.undoFilters();
    return std::any_of(removed.begin(), removed.end(),
                       [filter](const UndoFilterRecord &record) { return record.undoFiltersCIFilter.get() == filter; });
}

// An invalid colour is treated like no custom colour, so a caller receives either a usable colour
// or nothing.
std::optional<QColor> PlayerReload::customBackgroundColor() const
{
    if (m_settings.preferencesWantsCustomSettings && m_settings.preferencesColor.isValid())
        return m_settings.preferencesColor;
    return std::nullopt;
}

void PlayerReload::updateAnimationFilterParametersWithStartTime(double startTime, Filter *filter,
                                                                     bool modifiedComposition)
{
    // The list may change under the effects' calls: walk a copy of it.
    const QList<FilterEntryRef> entries = m_chain.objectValues().allFilters.value_or(QList<FilterEntryRef>());
    // With a filter given, only the chain entries holding it are re-timed, and the undo records
    // are not visited.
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
    const QList<UndoFilterRecord> removed = m_chain.undoFilters();
    for (const UndoFilterRecord &record : removed) {
        if (!record.undoFiltersCIFilter)
            continue;
        updateParametersForFilter(record.undoFiltersCIFilter.get(), startTime, record, modifiedComposition);
        // Muting comes after the re-timing, which adds the effect's track and mixes its sound
        // again; done earlier, it could be overridden. It does not depend on the record's saved
        // state.
        playerreload::muteEffect(record.undoFiltersCIFilter.get());
    }
}

// The two overloads differ only in where the start and state are read from, a live entry or an
// undo record; both pass plain values on, so the re-timing itself has one implementation.
void PlayerReload::updateParametersForFilter(Filter *filter, double startTime, const FilterEntry &entry,
                                                  bool modifiedComposition)
{
    const playerreload::EntryTiming timing = playerreload::timingOf(entry);
    retimeMediaEffect(filter, startTime, timing.start, timing.active, modifiedComposition);
}

void PlayerReload::updateParametersForFilter(Filter *filter, double startTime, const UndoFilterRecord &record,
                                                  bool modifiedComposition)
{
    const playerreload::EntryTiming timing = playerreload::timingOf(record);
    retimeMediaEffect(filter, startTime, timing.start, timing.active, modifiedComposition);
}

// Brings one effect in line with the composition in a fixed order: start time, then composition,
// mix and asset, then the track. An effect without media, or one that is not a
// CompositionMediaFilter, is left untouched; one without an asset gets the new settings but adds
// no track.
void PlayerReload::retimeMediaEffect(Filter *filter, double startTime, const MediaTime &entryStart,
                                          bool entryActive, bool modifiedComposition)
{
    // Effects whose own video plays in the composition, and those whose sound does.
    const EffectTraits traits = EffectTraits::of(filter);
    const bool video = traits.has(EffectTraits::ReadsOwnVideo);
    if (!video && !traits.has(EffectTraits::CarriesMedia))
        return;
    auto *media = dynamic_cast<CompositionMediaFilter *>(filter);
    if (!media)
        return;

    media->setCompositionStartTime(startTime);
    media->setVolumeMix(-1.0);
    if (video) {
        // The composition and mix are handed over again only when they have changed; otherwise the
        // effect keeps those it holds.
        if (modifiedComposition) {
            media->setTrackID(-1);
            media->setCurrentComposition(m_playback.played().composition);
            media->setCurrentAudioMix(m_playback.played().audioMix);
        }
        if (!media->playerAsset())
            return;
        // An effect starting before the composition's start begins that far into its medium.
        const int32_t timeScale = m_playback.videoTimeScale() > 0 ? m_playback.videoTimeScale() : 600;
        // With a composition start of 5 s, an effect starting at 3 s has an offset of -2 s, so its
        // medium is read from 2 s. One starting at 8 s has a positive offset and is read from
        // zero, as is one whose start is unknown.
        MediaTime position = MediaTime::zero();
        if (entryStart.isNumeric()) {
            const MediaTime offset = entryStart - MediaTime::makeWithSeconds(startTime, timeScale);
            if (offset.isNumeric() && offset < MediaTime::zero())
                position = MediaTime::absoluteValue(offset);
        }
        // Only effects that read frames through their own reader need a new one; the track is
        // still added below for the others.
        if (auto *reader = dynamic_cast<VideoReaderFilter *>(filter))
            reader->createNewAssetReaderForTime(position);
    } else {
        if (modifiedComposition) {
            media->setCurrentComposition(m_playback.played().composition);
            media->setCurrentAudioMix(m_playback.played().audioMix);
            // The soundtrack effects play the document's own asset.
            if (traits.has(EffectTraits::Soundtrack)
                && media->playerAsset() != m_playback.played().playerAsset) {
                media->setPlayerAsset(m_playback.played().playerAsset);
                // Stays null when the document has no asset or the asset no audio track, and is
                // handed over even so, which replaces the track of the previous asset.
                AssetTrackRef audioTrack;
                if (m_playback.played().playerAsset) {
                    const auto tracks = m_playback.played().playerAsset->tracksWithMediaType(MediaTypeAudio);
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
    // Both kinds of effect meet here, after the composition, mix, asset and track are in place,
    // because this call works with them.
    media->addTrackToCompositionAndMixAudio();
    // An inactive effect still gets its track and is silenced afterwards, so its place in the
    // composition is kept.
    if (!entryActive)
        playerreload::muteEffect(filter);
}

void PlayerReload::updateTimeForCurrentCompositionStartTime(double startTime, double currentTime)
{
    const int32_t timeScale = m_playback.videoTimeScale() > 0 ? m_playback.videoTimeScale() : 600;
    // The slider's length is that of the first video track; without a composition or a video track
    // it stays zero.
    MediaTime total = MediaTime::zero();
    if (m_playback.played().composition) {
        const auto tracks = m_playback.played().composition->tracksWithMediaType(MediaTypeVideo);
        if (!tracks.empty() && tracks.front())
            total = tracks.front()->timeRange().duration;
    }
    const MediaTime current = MediaTime::makeWithSeconds(currentTime, timeScale);
    // Made for this call from the labels held here. The slider is set before the labels, because
    // updating them reads the slider's value back into the playback.
    PlayerInformation information(m_playback, m_settings, m_mode, m_information, m_labels);
    information.setupVideoSliderWithTotalTime(total, current);
    if (currentTime != 0.0) {
        // The queued seek back pulls the frame and releases the flags.
        information.setupLabelsWithStartTime(startTime, false);
        information.updateLabelsTimeWithCurrentTime(current);
        return;
    }
    // From here on the position is zero, so the labels can be written from the start time and full
    // length alone, without asking whether the item is ready.
    information.setupLabelsWithStartTime(startTime, true);
    m_playback.playerState().continueTimeObserver = true;
    m_playback.setPending(PlaybackJob::UpdateRectForTimeChanging);
    m_playback.updateDynamicPixelBuffer();
    // A ready item starts the timer at once and clears the pending job, so it is not started a
    // second time; otherwise the job is left pending.
    if (m_playback.collaborators().source->playerItemIsReadyToPlay()) {
        m_playback.startVideoTimer();
        m_playback.setPending(PlaybackJob::StartVideoTimer, false);
    } else {
        m_playback.setPending(PlaybackJob::StartVideoTimer);
    }
}

void PlayerReload::updatePlayerFromNotification(const QObject *object)
{
    // The stored time is marked before the reload, so that code running during the reload already
    // finds it invalid and the context ignored.
    editPlayerTimeRecord(m_playback, [&](PlayerTimeRecord &record) {
        record.timeIsValid = false;
        record.timeIgnoreContext = true;
    });
    // The effect is one of the chain's; the notification only carries it as const.
    auto *filter = const_cast<Filter *>(qobject_cast<const Filter *>(object));
    m_playback.reloadPlayerViewWithStartTime(m_playback.compositionStartTime(), filter, false);

    // An earlier queued reset is dropped first, so several requests in a row leave one reset,
    // queued after the latest. It is queued rather than called directly so that the flag outlasts
    // this method's remaining work.
    RunLoop::cancelPreviousPerformRequests(&m_window, playerreload::kResetIgnoreContext);
    QPointer<QObject> self(&m_window);
    RunLoop::performAfterDelay(&m_window, playerreload::kResetIgnoreContext, [self, this] {
        if (self)
            resetIgnoreContext();
    }, 0.0);

    // If the item is not ready yet, the job stays pending and the mix reference stays in the chain
    // for a later attempt.
    if (m_playback.isPending(PlaybackJob::MixVideoWithCurrentTimeRange) && m_playback.collaborators().source->playerItemIsReadyToPlay()) {
        updateVideoMixTimeRange();
        m_playback.setPending(PlaybackJob::MixVideoWithCurrentTimeRange, false);
    }
}

void PlayerReload::resetIgnoreContext()
{
    // Only the ignore flag is released; the time's validity is left as it is.
    editPlayerTimeRecord(m_playback, [&](PlayerTimeRecord &record) { record.timeIgnoreContext = false; });
}

QVariantMap PlayerReload::mixReference(Filter *filter, const QVariant &clip)
{
    // The effect is held through a QPointer, so a waiting reference neither keeps it alive nor
    // dangles: it reads as null once the effect is destroyed.
    return {{playerreload::kMixFilterReference, QVariant::fromValue(QPointer<Filter>(filter))}, {playerreload::kMixVideoImageReference, clip}};
}

void PlayerReload::updateVideoMixTimeRange()
{
    if (m_chain.mixReferences().isEmpty())
        return;
    // Taken before the effect is called: its update may reload (and hand over) again.
    const QVariantMap reference = m_chain.mixReferences().first().toMap();
    const QPointer<Filter> filter = reference.value(playerreload::kMixFilterReference).value<QPointer<Filter>>();
    // A live pointer is not enough, since a removed effect can be kept alive by its undo record.
    // The clip is handed over only to an effect that is in the chain now.
    bool inChain = false;
    if (filter && m_chain.objectValues().allFilters) {
        for (const FilterEntryRef &entry : *m_chain.objectValues().allFilters)
            inChain = inChain || (entry && entry->filterObject.get() == filter.data());
    }
    auto *media = dynamic_cast<CompositionMediaFilter *>(filter.data());
    // The range is looked up only if the effect is in the chain, accepts media and a lookup
    // function has been set; the lookup may itself return nothing.
    const std::optional<std::pair<double, double>> clip =
        inChain && media && m_clipTimeRange ? m_clipTimeRange(reference.value(playerreload::kMixVideoImageReference))
                                            : std::nullopt;
    if (clip) {
        const int32_t timeScale = media->videoTimeScale() > 0 ? media->videoTimeScale() : 600;
        const MediaTime start = MediaTime::makeWithSeconds(clip->first, timeScale);
        // The pair holds start and end, while TimeRange wants start and duration. A clip from 4 s
        // to 6.5 s at a scale of 600 becomes 2400/600 with a duration of 1500/600.
        const MediaTime duration = MediaTime::makeWithSeconds(clip->second - clip->first, timeScale);
        media->updatePlayerAssetWithTimeRange(TimeRange::make(start, duration));
    }
    // The whole list is emptied, not just the reference used, and also when no range was found, so
    // a reference that cannot be resolved is not tried again.
    m_chain.mixReferences().clear();
}
