#pragma once

#include "platform/image/Color.h"
#include "platform/media/VideoCompositionLayerInstruction.h"

#include <memory>
#include <vector>

class VideoCompositionInstruction;
using VideoCompositionInstructionRef = std::shared_ptr<VideoCompositionInstruction>;

// What the output frames of one time range are made of: the layer instructions (first on
// top) over a background colour. The source tracks a request needs are those of the layer
// instructions, in their order.
class VideoCompositionInstruction
{
public:
    VideoCompositionInstruction() = default;
    virtual ~VideoCompositionInstruction() = default;

    // A copy whose layer instructions are clones (their subclasses kept), so that editing
    // the copy's layers never touches the original's.
    virtual VideoCompositionInstructionRef clone() const;

    TimeRange timeRange() const { return m_timeRange; }
    const std::vector<VideoCompositionLayerInstructionRef> &layerInstructions() const { return m_layerInstructions; }
    // Opaque black unless set.
    Color backgroundColor() const { return m_backgroundColor; }
    // The track identifiers of the layer instructions, in order, each once.
    std::vector<int32_t> requiredSourceTrackIDs() const;

protected:
    VideoCompositionInstruction(const VideoCompositionInstruction &other);
    VideoCompositionInstruction &operator=(const VideoCompositionInstruction &) = delete;

    TimeRange m_timeRange = TimeRange::zero();
    std::vector<VideoCompositionLayerInstructionRef> m_layerInstructions;
    Color m_backgroundColor = Color::black();
};
