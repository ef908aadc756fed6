#pragma once

#include "platform/media/MediaFormat.h"
#include "platform/media/TimeMapping.h"

#include <QUrl>

#include <memory>

class AssetTrack;

// One piece of a composition track: a span of a file track placed (and possibly scaled)
// at a span of the composition track, or an empty span (a gap: silence, background
// colour). The segments of a track follow one another without holes from time zero.
class CompositionTrackSegment
{
public:
    // An empty segment of zero length at time zero.
    CompositionTrackSegment() = default;
    // A gap over `targetRange`; its source range is invalid.
    static CompositionTrackSegment compositionTrackSegmentWithTimeRange(const TimeRange &targetRange);
    static CompositionTrackSegment compositionTrackSegmentWithTrack(std::shared_ptr<const AssetTrack> sourceTrack,
                                                                   const TimeRange &sourceRange,
                                                                   const TimeRange &targetRange);

    bool isEmpty() const { return !m_sourceTrack; }
    // Null for an empty segment. The segment keeps the track (and its facts) alive.
    const std::shared_ptr<const AssetTrack> &sourceTrack() const { return m_sourceTrack; }
    // Invalid (0) and empty for an empty segment.
    PersistentTrackID sourceTrackID() const;
    QUrl sourceURL() const;
    const TimeMapping &timeMapping() const { return m_timeMapping; }

    void setTimeMapping(const TimeMapping &mapping) { m_timeMapping = mapping; }

    friend bool operator==(const CompositionTrackSegment &a, const CompositionTrackSegment &b)
    {
        return a.m_sourceTrack == b.m_sourceTrack && a.m_timeMapping == b.m_timeMapping;
    }

private:
    std::shared_ptr<const AssetTrack> m_sourceTrack;
    TimeMapping m_timeMapping{TimeRange::invalid(), TimeRange::zero()};
};
