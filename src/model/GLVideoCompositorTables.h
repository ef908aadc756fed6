#pragma once

#include <memory>

#include "model/TransitionTables.h"

class RenderContext;
struct Color;

// What the player set-up, the player reload and the export hand to a custom compositor of
// the GLVideoCompositor family: the slot of the composition's transition tables (a fresh,
// empty one when the composition has no transition layer), the window's rendering context
// and the project's background colour. A compositor made for a player item or a reader is
// recognised by this interface.
class GLVideoCompositorTables
{
public:
    virtual ~GLVideoCompositorTables();

    virtual void setTransitionTableSlot(const TransitionTableSlotRef &slot) = 0;
    virtual void setLayerContext(const std::shared_ptr<RenderContext> &context) = 0;
    // The colour behind the layers (opaque); a compositor without one ignores it.
    virtual void setBackgroundColor(const Color &color) { (void)color; }
};

// A layer instruction of the GLVideoCompositor family: it carries the tables' slot and the
// rendering context, which the reload hands on to the running compositor. Its copies share
// the slot.
class GLVideoLayerInstructionTables
{
public:
    virtual ~GLVideoLayerInstructionTables();

    virtual TransitionTableSlotRef transitionTableSlot() const = 0;
    virtual std::shared_ptr<RenderContext> layerContext() const = 0;
};
