#pragma once

#include <QVariantList>

#include <memory>

class RenderContext;

// What the player set-up hands to a custom compositor of the GLVideoCompositor family:
// the four transition tables (fresh and empty at set-up) and the window's rendering
// context. The compositors themselves live with the export; a compositor made for a player
// item is recognised by this interface.
class GLVideoCompositorTables
{
public:
    virtual ~GLVideoCompositorTables();

    virtual void setTransitionValues(const QVariantList &values) = 0;
    virtual void setTransitionTypes(const QVariantList &types) = 0;
    virtual void setTransitionTimeRanges(const QVariantList &timeRanges) = 0;
    virtual void setTransitionInfo(const QVariantList &info) = 0;
    virtual void setLayerContext(const std::shared_ptr<RenderContext> &context) = 0;
};
