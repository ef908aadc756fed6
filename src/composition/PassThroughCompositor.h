#pragma once

#include <QString>

#include "model/GLVideoCompositorTables.h"
#include "platform/media/BuiltInVideoCompositor.h"

// STAND-IN until the custom compositor exists: it plays the main video track alone (the
// first layer instruction), ignoring the transition layer and the tables, so that documents
// with transitions and fades still play. It takes the three compositor class names only
// while no real compositor is registered under them.
class PassThroughCompositor : public BuiltInVideoCompositor, public GLVideoCompositorTables
{
public:
    // Registers the stand-in under `className` unless a compositor is registered there.
    static void registerUnlessRegistered(const QString &className);

    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override;

    void setTransitionTableSlot(const TransitionTableSlotRef &) override {}
    void setLayerContext(const std::shared_ptr<RenderContext> &) override {}
};
