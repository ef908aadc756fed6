#pragma once

#include <QVariantList>

#include <memory>

#include "model/GLVideoCompositorTables.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"

class GLVideoLayerInstruction;
using GLVideoLayerInstructionRef = std::shared_ptr<GLVideoLayerInstruction>;

// The transition layer instruction of a composition with transitions or fades: the layer
// of the transition video track, carrying the slot of the compositor's transition tables
// and the context the compositor renders with. Its copies (in player items and exports)
// share the slot, so what is published into it reaches every compositor that renders it.
class GLVideoLayerInstruction : public MutableVideoCompositionLayerInstruction, public GLVideoLayerInstructionTables
{
public:
    // An instruction with an empty slot of its own.
    static GLVideoLayerInstructionRef layerInstruction();

    GLVideoLayerInstruction();

    VideoCompositionLayerInstructionRef clone() const override;

    TransitionTableSlotRef transitionTableSlot() const override { return m_slot; }
    std::shared_ptr<RenderContext> layerContext() const override { return m_layerContext; }
    void setLayerContext(std::shared_ptr<RenderContext> context) { m_layerContext = std::move(context); }

    // The tables now in the slot, and the four lists as the compositor protocol names them.
    TransitionTablesRef tables() const { return m_slot->tables(); }
    void setTables(TransitionTablesRef tables) { m_slot->publish(std::move(tables)); }
    QVariantList transitionValues() const { return tables()->transitionValues(); }
    QVariantList transitionTypes() const { return tables()->transitionTypes(); }
    QVariantList transitionTimeRanges() const { return tables()->transitionTimeRanges(); }
    QVariantList transitionInfo() const { return tables()->transitionInfo(); }

protected:
    GLVideoLayerInstruction(const GLVideoLayerInstruction &) = default;

private:
    TransitionTableSlotRef m_slot;
    std::shared_ptr<RenderContext> m_layerContext;
};
