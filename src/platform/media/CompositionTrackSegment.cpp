/*
 * Builds the two kinds of segment, gaps and spans of a source track, and reads the source's
 * identity through the held pointer, with fallbacks for gaps.
 */
#include "platform/media/CompositionTrackSegment.h"

#include "platform/media/AssetTrack.h"

CompositionTrackSegment CompositionTrackSegment::compositionTrackSegmentWithTimeRange(const TimeRange &targetRange)
{
    CompositionTrackSegment segment;
    segment.m_timeMapping = TimeMapping{TimeRange::invalid(), targetRange};
    return segment;
}

CompositionTrackSegment CompositionTrackSegment::compositionTrackSegmentWithTrack(std::shared_ptr<const AssetTrack> sourceTrack,
                                                                                 const TimeRange &sourceRange,
                                                                                 const TimeRange &targetRange)
{
    CompositionTrackSegment segment;
    segment.m_sourceTrack = std::move(sourceTrack);
    // Tests the member because the parameter has been moved from. A null track makes a gap: the
    // given source range is dropped for an invalid one, while the target range is kept.
    segment.m_timeMapping = TimeMapping{segment.m_sourceTrack ? sourceRange : TimeRange::invalid(), targetRange};
    return segment;
}

PersistentTrackID CompositionTrackSegment::sourceTrackID() const
{
    return m_sourceTrack ? m_sourceTrack->trackID() : kPersistentTrackID_Invalid;
}

QUrl CompositionTrackSegment::sourceURL() const
{
    return m_sourceTrack ? m_sourceTrack->URL() : QUrl();
}
