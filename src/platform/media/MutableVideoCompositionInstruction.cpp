/*
 * Creates and copies editable instructions and stores their layer lists.
 */
#include "platform/media/MutableVideoCompositionInstruction.h"

#include <algorithm>

MutableVideoCompositionInstructionRef MutableVideoCompositionInstruction::videoCompositionInstruction()
{
    return std::make_shared<MutableVideoCompositionInstruction>();
}

VideoCompositionInstructionRef MutableVideoCompositionInstruction::clone() const
{
    // The copy constructor is protected, so std::make_shared could not call it. The copied list
    // points to the same layer objects as the original's.
    return VideoCompositionInstructionRef(new MutableVideoCompositionInstruction(*this));
}

void MutableVideoCompositionInstruction::setLayerInstructions(std::vector<VideoCompositionLayerInstructionRef> layers)
{
    // A null entry would only fail later, on a render thread.
    layers.erase(std::remove(layers.begin(), layers.end(), nullptr), layers.end());
    m_layerInstructions = std::move(layers);
}
