#pragma once

#include "platform/media/CompositionTrack.h"

#include <QString>

class MutableCompositionTrack;
using MutableCompositionTrackRef = std::shared_ptr<MutableCompositionTrack>;

// The editable composition track. Every edit keeps the segments contiguous from time 0.
// Times and ranges must be numeric; edits with unusable arguments change nothing.
class MutableCompositionTrack : public CompositionTrack
{
public:
    // Places `timeRange` of `ofTrack` at `atTime`: a file track becomes one segment, a
    // composition track gives its segments (with their scaling) for that range. Content at
    // and after `atTime` moves later by the range's duration; past the track's end a gap is
    // left first. The part of the range the source does not have is inserted as a gap.
    // Refused, with `error` set and nothing changed: an empty, negative or invalid range, an
    // invalid or negative `atTime`, a null track, a track of another media type, or a range
    // wholly outside the source.
    bool insertTimeRange(const TimeRange &timeRange, const std::shared_ptr<const AssetTrack> &ofTrack,
                         const MediaTime &atTime, QString *error = nullptr);
    // A gap of the range's duration at its start (past the end: after a gap up to there).
    void insertEmptyTimeRange(const TimeRange &timeRange);
    // Takes the range out; what followed moves earlier, closing the gap.
    void removeTimeRange(const TimeRange &timeRange);
    // Makes the range last `duration`: its segments are stretched or squeezed (their source
    // ranges stay), what followed moves by the difference.
    void scaleTimeRange(const TimeRange &timeRange, const MediaTime &duration);

    void setNaturalTimeScale(int32_t timeScale) { m_naturalTimeScale = timeScale > 0 ? timeScale : 0; }
    void setPreferredTransform(const AffineTransform &transform) { m_preferredTransform = transform; }

protected:
    friend class Composition;
    friend class MutableComposition;
    MutableCompositionTrack(PersistentTrackID trackID, MediaType mediaType)
        : CompositionTrack(trackID, std::move(mediaType)) {}
};
