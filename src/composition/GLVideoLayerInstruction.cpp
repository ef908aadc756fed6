#include "composition/GLVideoLayerInstruction.h"

GLVideoLayerInstructionRef GLVideoLayerInstruction::layerInstruction()
{
    return std::make_shared<GLVideoLayerInstruction>();
}

GLVideoLayerInstruction::GLVideoLayerInstruction() : m_slot(std::make_shared<TransitionTableSlot>()) {}

VideoCompositionLayerInstructionRef GLVideoLayerInstruction::clone() const
{
    // The copy keeps the same slot: it is shared, not copied.
    return std::shared_ptr<GLVideoLayerInstruction>(new GLVideoLayerInstruction(*this));
}
