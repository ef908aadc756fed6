#pragma once

#include "platform/media/AssetTrack.h"
#include "platform/media/CompositionTrackSegment.h"

#include <memory>
#include <vector>

class CompositionTrack;
using CompositionTrackRef = std::shared_ptr<CompositionTrack>;

// A track of a composition: segments of file tracks (or gaps) laid end to end from time 0.
// Its facts come from its segments' sources: the time scale, frame rate and size of the
// first source (600, 0 and 0 x 0 without one) unless set on the track; the transform is the
// track's own (identity unless set). An empty track has an invalid time range, which tells
// callers that nothing could be inserted.
class CompositionTrack : public AssetTrack
{
public:
    static constexpr int32_t kDefaultNaturalTimeScale = 600;

    const std::vector<CompositionTrackSegment> &segments() const { return m_segments; }

    PersistentTrackID trackID() const override { return m_trackID; }
    MediaType mediaType() const override { return m_mediaType; }
    TimeRange timeRange() const override;
    int32_t naturalTimeScale() const override;
    Size naturalSize() const override;
    AffineTransform preferredTransform() const override { return m_preferredTransform; }
    float nominalFrameRate() const override;
    MediaTime minFrameDuration() const override;
    float estimatedDataRate() const override;
    std::vector<FormatDescriptionRef> formatDescriptions() const override;
    bool hasMediaCharacteristic(const MediaCharacteristic &characteristic) const override;
    bool isPlayable() const override;
    // Composition tracks have no sample table of their own.
    bool canProvideSampleCursors() const override { return false; }
    SampleCursorRef makeSampleCursorAtFirstSampleInDecodeOrder() const override { return {}; }
    SampleCursorRef makeSampleCursorAtLastSampleInDecodeOrder() const override { return {}; }
    SampleCursorRef makeSampleCursorWithPresentationTimeStamp(const MediaTime &) const override { return {}; }

protected:
    friend class Composition;
    friend class MutableComposition;

    CompositionTrack(PersistentTrackID trackID, MediaType mediaType);
    // The state of `other`; the composition back-reference is set by the owner.
    void copyStateFrom(const CompositionTrack &other);
    void setOwner(const std::shared_ptr<Asset> &owner) { m_asset = owner; }
    const AssetTrack *firstSource() const;

    PersistentTrackID m_trackID = kPersistentTrackID_Invalid;
    MediaType m_mediaType;
    std::vector<CompositionTrackSegment> m_segments;
    int32_t m_naturalTimeScale = 0; // 0: from the first source
    AffineTransform m_preferredTransform;
};
