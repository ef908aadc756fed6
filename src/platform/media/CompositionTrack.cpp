/*
 * Answers the asset-track queries of a composition track from its segment list. Most media facts
 * are read from the first segment that has a source, found anew on each call, so they follow edits
 * to the list. Format descriptions, playability and other characteristics look through the
 * segments instead.
 */
#include "platform/media/CompositionTrack.h"

#include <algorithm>

CompositionTrack::CompositionTrack(PersistentTrackID trackID, MediaType mediaType)
    : m_trackID(trackID), m_mediaType(std::move(mediaType))
{
    m_facts.trackID = trackID;
    // Read from the member, since the parameter has been moved from.
    m_facts.mediaType = m_mediaType;
}

// The facts are refreshed from the copied members, so both agree; the owner is left as it was.
void CompositionTrack::copyStateFrom(const CompositionTrack &other)
{
    m_trackID = other.m_trackID;
    m_mediaType = other.m_mediaType;
    m_segments = other.m_segments;
    m_naturalTimeScale = other.m_naturalTimeScale;
    m_preferredTransform = other.m_preferredTransform;
    m_facts.trackID = m_trackID;
    m_facts.mediaType = m_mediaType;
}

// Skips leading gaps. The pointer is borrowed from the segment, so it must not outlive a change to
// the list.
const AssetTrack *CompositionTrack::firstSource() const
{
    for (const CompositionTrackSegment &segment : m_segments) {
        if (!segment.isEmpty())
            return segment.sourceTrack().get();
    }
    return nullptr;
}

TimeRange CompositionTrack::timeRange() const
{
    if (m_segments.empty())
        return TimeRange::invalid();
    // Relies on segments being in order from zero: targets 0–2 s and 2–5 s give 0–5 s.
    return TimeRange::make(MediaTime::zero(), m_segments.back().timeMapping().target.end());
}

int32_t CompositionTrack::naturalTimeScale() const
{
    if (m_naturalTimeScale > 0)
        return m_naturalTimeScale;
    const AssetTrack *source = firstSource();
    const int32_t scale = source ? source->naturalTimeScale() : 0;
    // A source scale of zero or less also falls back to the default.
    return scale > 0 ? scale : kDefaultNaturalTimeScale;
}

Size CompositionTrack::naturalSize() const
{
    const AssetTrack *source = firstSource();
    return source ? source->naturalSize() : Size{};
}

float CompositionTrack::nominalFrameRate() const
{
    const AssetTrack *source = firstSource();
    return source ? source->nominalFrameRate() : 0.0f;
}

MediaTime CompositionTrack::minFrameDuration() const
{
    const AssetTrack *source = firstSource();
    return source ? source->minFrameDuration() : MediaTime::invalid();
}

float CompositionTrack::estimatedDataRate() const
{
    const AssetTrack *source = firstSource();
    return source ? source->estimatedDataRate() : 0.0f;
}

std::vector<FormatDescriptionRef> CompositionTrack::formatDescriptions() const
{
    std::vector<FormatDescriptionRef> result;
    std::vector<const AssetTrack *> seen;
    for (const CompositionTrackSegment &segment : m_segments) {
        const AssetTrack *source = segment.sourceTrack().get();
        // A track cut into several segments is asked once; gaps have no source.
        if (!source || std::find(seen.begin(), seen.end(), source) != seen.end())
            continue;
        seen.push_back(source);
        for (const FormatDescriptionRef &description : source->formatDescriptions()) {
            // Different sources may share a description, so results are checked too, keeping
            // first-seen order.
            if (description && std::find(result.begin(), result.end(), description) == result.end())
                result.push_back(description);
        }
    }
    return result;
}

bool CompositionTrack::hasMediaCharacteristic(const MediaCharacteristic &characteristic) const
{
    // These two follow the media type alone, so a track without segments still answers them.
    if (characteristic == MediaCharacteristicVisual)
        return m_mediaType == MediaTypeVideo;
    if (characteristic == MediaCharacteristicAudible)
        return m_mediaType == MediaTypeAudio;
    return std::any_of(m_segments.begin(), m_segments.end(), [&](const CompositionTrackSegment &segment) {
        return !segment.isEmpty() && segment.sourceTrack()->hasMediaCharacteristic(characteristic);
    });
}

bool CompositionTrack::isPlayable() const
{
    // Gaps count as playable, and so does a track with no segments.
    return std::all_of(m_segments.begin(), m_segments.end(), [](const CompositionTrackSegment &segment) {
        return segment.isEmpty() || segment.sourceTrack()->isPlayable();
    });
}
