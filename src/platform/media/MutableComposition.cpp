/*
 * Edits a composition as a set of parallel tracks, leaving the work on segments to the tracks
 * themselves. The plain range edits make the same call on each track in turn. Inserting an asset
 * is the involved case: it pairs source tracks with own tracks, tries each insertion on a scratch
 * copy, and touches the live tracks only once at least one insertion has succeeded. The
 * composition must be held by a shared pointer, as adding a track calls shared_from_this.
 */
#include "platform/media/MutableComposition.h"

#include <algorithm>

MutableCompositionRef MutableComposition::composition()
{
    return MutableCompositionRef(new MutableComposition());
}

MutableCompositionTrackRef MutableComposition::addMutableTrackWithMediaType(const MediaType &mediaType,
                                                                           PersistentTrackID preferredTrackID)
{
    if (mediaType.isEmpty())
        return {};
    PersistentTrackID trackID = preferredTrackID;
    // removeTrack leaves the identifier in the used set, so asking for the number of a removed
    // track gives a new one. With 1, 2 and 7 used, a request for 2 gets 8.
    if (trackID <= kPersistentTrackID_Invalid || m_usedTrackIDs.count(trackID)) {
        trackID = m_usedTrackIDs.empty() ? 1 : *m_usedTrackIDs.rbegin() + 1;
        if (trackID <= kPersistentTrackID_Invalid) { // wrapped past the largest identifier
            trackID = 1;
            while (m_usedTrackIDs.count(trackID))
                ++trackID;
        }
    }
    m_usedTrackIDs.insert(trackID);
    MutableCompositionTrackRef track(new MutableCompositionTrack(trackID, mediaType));
    track->setOwner(shared_from_this());
    m_tracks.push_back(track);
    return track;
}

void MutableComposition::removeTrack(const std::shared_ptr<const AssetTrack> &track)
{
    // Matches by object, not by identifier, so a track of another composition with the same number
    // is left alone. A null or foreign track changes nothing.
    const auto it = std::find_if(m_tracks.begin(), m_tracks.end(),
                                 [&](const CompositionTrackRef &t) { return t.get() == track.get(); });
    if (it == m_tracks.end())
        return;
    (*it)->setOwner({});
    m_tracks.erase(it);
}

std::vector<MutableCompositionTrackRef> MutableComposition::mutableTracks() const
{
    std::vector<MutableCompositionTrackRef> result;
    result.reserve(m_tracks.size());
    // The static cast has no runtime check: it relies on each entry being a
    // MutableCompositionTrack, which is what addMutableTrackWithMediaType creates.
    for (const CompositionTrackRef &track : m_tracks)
        result.push_back(std::static_pointer_cast<MutableCompositionTrack>(track));
    return result;
}

std::vector<MutableCompositionTrackRef> MutableComposition::tracksWithMediaType(const MediaType &mediaType) const
{
    std::vector<MutableCompositionTrackRef> result;
    for (const CompositionTrackRef &track : m_tracks) {
        if (track->mediaType() == mediaType)
            result.push_back(std::static_pointer_cast<MutableCompositionTrack>(track));
    }
    return result;
}

MutableCompositionTrackRef MutableComposition::trackWithTrackID(PersistentTrackID trackID) const
{
    for (const CompositionTrackRef &track : m_tracks) {
        if (track->trackID() == trackID)
            return std::static_pointer_cast<MutableCompositionTrack>(track);
    }
    return {};
}

bool MutableComposition::insertTimeRange(const TimeRange &timeRange, const std::shared_ptr<const Asset> &asset,
                                         const MediaTime &atTime, QString *error)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!timeRange.start.isNumeric() || !timeRange.duration.isNumeric() || !(timeRange.duration > MediaTime::zero()))
        return fail(QStringLiteral("The time range to insert is empty or invalid."));
    if (!atTime.isNumeric() || atTime < MediaTime::zero())
        return fail(QStringLiteral("The insertion time is invalid."));
    if (!asset)
        return fail(QStringLiteral("There is no asset to insert from."));
    // Taken first: the asset may be this composition.
    const std::vector<AssetTrackRef> sources = asset->tracks();
    if (sources.empty())
        return fail(QStringLiteral("The asset has no tracks."));

    // Edits go to copies first, so that a refused insert leaves every track as it was.
    struct Pending
    {
        MutableCompositionTrackRef target; // null: a track to add
        MediaType mediaType;
        std::shared_ptr<MutableCompositionTrack> scratch;
    };
    std::vector<Pending> pending;
    std::vector<const CompositionTrack *> used;
    bool inserted = false;
    QString lastError;
    // With a video and an audio source and a single own video track, the video source takes that
    // track; the audio source finds no target and becomes a track to add.
    for (const AssetTrackRef &source : sources) {
        if (!source)
            continue;
        MutableCompositionTrackRef target;
        for (const CompositionTrackRef &track : m_tracks) {
            if (track->mediaType() == source->mediaType()
                && std::find(used.begin(), used.end(), track.get()) == used.end()) {
                target = std::static_pointer_cast<MutableCompositionTrack>(track);
                break;
            }
        }
        if (target)
            used.push_back(target.get());
        // A track to add has no identifier yet. It gets one only when the edit is committed, so a
        // refused insert uses none up.
        std::shared_ptr<MutableCompositionTrack> scratch(new MutableCompositionTrack(
            target ? target->trackID() : kPersistentTrackID_Invalid, source->mediaType()));
        if (target)
            scratch->copyStateFrom(*target);
        QString trackError;
        if (scratch->insertTimeRange(timeRange, source, atTime, &trackError)) {
            inserted = true;
            pending.push_back(Pending{target, source->mediaType(), scratch});
        } else {
            lastError = trackError;
            // The failed source gives its target back, so a later source of the same type can take
            // it; if none does, it gets a gap below.
            if (target)
                used.pop_back();
        }
    }
    // One successful track is enough. Errors from the others are dropped, and the last one is
    // reported only when nothing went in.
    if (!inserted)
        return fail(lastError.isEmpty() ? QStringLiteral("Nothing of the asset could be inserted.") : lastError);

    // This must run before new tracks are added. They are not in used, so this loop would
    // otherwise put a gap into their fresh content as well.
    for (const CompositionTrackRef &track : m_tracks) {
        if (std::find(used.begin(), used.end(), track.get()) == used.end())
            std::static_pointer_cast<MutableCompositionTrack>(track)->insertEmptyTimeRange(
                TimeRange::make(atTime, timeRange.duration));
    }
    for (Pending &p : pending) {
        MutableCompositionTrackRef target = p.target ? p.target : addMutableTrackWithMediaType(p.mediaType);
        // Only the segments are taken over, so references to the target track stay good and its
        // identifier does not change.
        target->m_segments = p.scratch->m_segments;
    }
    if (error)
        error->clear();
    return true;
}

void MutableComposition::insertEmptyTimeRange(const TimeRange &timeRange)
{
    for (const CompositionTrackRef &track : m_tracks)
        std::static_pointer_cast<MutableCompositionTrack>(track)->insertEmptyTimeRange(timeRange);
}

void MutableComposition::removeTimeRange(const TimeRange &timeRange)
{
    for (const CompositionTrackRef &track : m_tracks)
        std::static_pointer_cast<MutableCompositionTrack>(track)->removeTimeRange(timeRange);
}

void MutableComposition::scaleTimeRange(const TimeRange &timeRange, const MediaTime &duration)
{
    for (const CompositionTrackRef &track : m_tracks)
        std::static_pointer_cast<MutableCompositionTrack>(track)->scaleTimeRange(timeRange, duration);
}
