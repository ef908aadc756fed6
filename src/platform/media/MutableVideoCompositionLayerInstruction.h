#pragma once

#include "platform/media/VideoCompositionLayerInstruction.h"

class MutableVideoCompositionLayerInstruction;
using MutableVideoCompositionLayerInstructionRef = std::shared_ptr<MutableVideoCompositionLayerInstruction>;

// The editable layer instruction. Subclass it to carry further state; override clone().
class MutableVideoCompositionLayerInstruction : public VideoCompositionLayerInstruction
{
public:
    static MutableVideoCompositionLayerInstructionRef videoCompositionLayerInstruction();
    // A layer instruction for `trackID` with no transform set.
    static MutableVideoCompositionLayerInstructionRef videoCompositionLayerInstructionWithAssetTrack(int32_t trackID);

    MutableVideoCompositionLayerInstruction() = default;

    VideoCompositionLayerInstructionRef clone() const override;

    void setTrackID(int32_t trackID) { m_trackID = trackID; }

    // `transform` holds from `time` until the next setting. A second setting at the same
    // time replaces the first. Invalid or non-numeric times are ignored.
    void setTransform(const AffineTransform &transform, const MediaTime &time);

protected:
    MutableVideoCompositionLayerInstruction(const MutableVideoCompositionLayerInstruction &) = default;
    MutableVideoCompositionLayerInstruction &operator=(const MutableVideoCompositionLayerInstruction &) = default;
};
