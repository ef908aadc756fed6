/*
 * Copies a composition's tracks into a new immutable or editable one, and answers asset queries
 * straight from the track list. Both copies share one routine that rebuilds each track as the
 * wanted type; the caller then sets the owner. Key loading does no work, so status depends only on
 * whether the key is known.
 */
#include "platform/media/Composition.h"

#include "platform/foundation/Dispatch.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"

template<typename Track>
void Composition::copyTracksInto(Composition &target) const
{
    // Carries over removed tracks' identifiers too: with 1 and 3 left after 2 was removed, the
    // copy still counts 2 as used.
    target.m_usedTrackIDs = m_usedTrackIDs;
    target.m_tracks.clear();
    target.m_tracks.reserve(m_tracks.size());
    for (const CompositionTrackRef &track : m_tracks) {
        std::shared_ptr<Track> copy(new Track(track->trackID(), track->mediaType()));
        copy->copyStateFrom(*track);
        target.m_tracks.push_back(std::move(copy));
    }
}

CompositionRef Composition::copy() const
{
    CompositionRef composition(new Composition());
    copyTracksInto<CompositionTrack>(*composition);
    // Owners are set here because setOwner takes the shared pointer, while copyTracksInto sees
    // only a reference.
    for (const CompositionTrackRef &track : composition->m_tracks)
        track->setOwner(composition);
    return composition;
}

MutableCompositionRef Composition::mutableCopy() const
{
    MutableCompositionRef composition(new MutableComposition());
    copyTracksInto<MutableCompositionTrack>(*composition);
    for (const CompositionTrackRef &track : composition->m_tracks)
        track->setOwner(composition);
    return composition;
}

void Composition::loadValuesAsynchronouslyForKeys(const QStringList &, std::function<void()> handler)
{
    if (!handler)
        return;
    DispatchQueue::create(QStringLiteral("composition load queue"))->async(std::move(handler));
}

Asset::KeyValueStatus Composition::statusOfValueForKey(const QString &key, QString *error) const
{
    static const QStringList known{AssetKeyPlayable, AssetKeyHasProtectedContent, AssetKeyTracks, AssetKeyDuration,
                                   AssetKeyCommonMetadata};
    if (known.contains(key)) {
        if (error)
            error->clear();
        return KeyValueStatus::Loaded;
    }
    if (error)
        *error = QStringLiteral("Unknown key \"%1\".").arg(key);
    return KeyValueStatus::Failed;
}

bool Composition::playable() const
{
    // One unplayable track makes the whole composition unplayable; with no tracks the answer is
    // true.
    for (const CompositionTrackRef &track : m_tracks) {
        if (!track->isPlayable())
            return false;
    }
    return true;
}

MediaTime Composition::duration() const
{
    MediaTime longest = MediaTime::zero();
    for (const CompositionTrackRef &track : m_tracks) {
        const TimeRange range = track->timeRange();
        // Compares end times, not lengths: a track spanning 2 s to 5 s gives 5 s, not 3 s.
        if (range.isValid())
            longest = MediaTime::maximum(longest, range.end());
    }
    return longest;
}

std::vector<AssetTrackRef> Composition::tracks() const
{
    return std::vector<AssetTrackRef>(m_tracks.begin(), m_tracks.end());
}
