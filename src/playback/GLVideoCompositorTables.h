#pragma once

#include <QVariantList>

#include <memory>

class RenderContext;
struct Color;

// What the player set-up and the player reload hand to a custom compositor of the
// GLVideoCompositor family: the four transition tables (fresh and empty at set-up), the
// window's rendering context and the project's background colour. The compositors
// themselves live with the export; a compositor made for a player item is recognised by
// this interface.
class GLVideoCompositorTables
{
public:
    virtual ~GLVideoCompositorTables();

    virtual void setTransitionValues(const QVariantList &values) = 0;
    virtual void setTransitionTypes(const QVariantList &types) = 0;
    virtual void setTransitionTimeRanges(const QVariantList &timeRanges) = 0;
    virtual void setTransitionInfo(const QVariantList &info) = 0;
    virtual void setLayerContext(const std::shared_ptr<RenderContext> &context) = 0;
    // The colour behind the layers (opaque); a compositor without one ignores it.
    virtual void setBackgroundColor(const Color &color) { (void)color; }
};

// A layer instruction of the GLVideoCompositor family: it carries the same four tables and
// the rendering context, which the reload hands on to the running compositor.
class GLVideoLayerInstructionTables
{
public:
    virtual ~GLVideoLayerInstructionTables();

    virtual QVariantList transitionValues() const = 0;
    virtual QVariantList transitionTypes() const = 0;
    virtual QVariantList transitionTimeRanges() const = 0;
    virtual QVariantList transitionInfo() const = 0;
    virtual std::shared_ptr<RenderContext> layerContext() const = 0;
};
