#include "platform/media/MutableVideoComposition.h"

#include <algorithm>

MutableVideoCompositionRef MutableVideoComposition::videoComposition()
{
    return MutableVideoCompositionRef(new MutableVideoComposition());
}

void MutableVideoComposition::setInstructions(std::vector<VideoCompositionInstructionRef> instructions)
{
    instructions.erase(std::remove(instructions.begin(), instructions.end(), nullptr), instructions.end());
    m_instructions = std::move(instructions);
}
