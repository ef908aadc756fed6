#pragma once

#include "platform/media/VideoCompositionInstruction.h"

class MutableVideoCompositionInstruction;
using MutableVideoCompositionInstructionRef = std::shared_ptr<MutableVideoCompositionInstruction>;

class MutableVideoCompositionInstruction : public VideoCompositionInstruction
{
public:
    static MutableVideoCompositionInstructionRef videoCompositionInstruction();

    MutableVideoCompositionInstruction() = default;

    VideoCompositionInstructionRef clone() const override;

    void setTimeRange(const TimeRange &range) { m_timeRange = range; }
    // The list is taken as given: the instruction shares the layer objects with the caller,
    // as the composition build expects when it keeps editing them.
    void setLayerInstructions(std::vector<VideoCompositionLayerInstructionRef> layers);
    void setBackgroundColor(const Color &color) { m_backgroundColor = color; }

protected:
    MutableVideoCompositionInstruction(const MutableVideoCompositionInstruction &) = default;
};
