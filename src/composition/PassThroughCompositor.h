#pragma once

#include <QString>

#include "model/GLVideoCompositorTables.h"
#include "platform/media/BuiltInVideoCompositor.h"

// The fallback under the three compositor class names where the real compositor (render/,
// a higher layer) is not registered: the program registers GLVideoCompositor and its two
// variants at launch, so this serves the programs and tests built from the lower layers
// alone. It plays the main video track alone (the first layer instruction), ignoring the
// transition layer and the tables, so that documents with transitions and fades still play.
// It takes a class name only while no compositor is registered under it.
class PassThroughCompositor : public BuiltInVideoCompositor, public GLVideoCompositorTables
{
public:
    // Registers the stand-in under `className` unless a compositor is registered there.
    static void registerUnlessRegistered(const QString &className);

    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override;

    void setTransitionTableSlot(const TransitionTableSlotRef &) override {}
    void setLayerContext(const std::shared_ptr<RenderContext> &) override {}
};
