#pragma once

#include "platform/media/AsynchronousVideoCompositionRequest.h"
#include "platform/media/VideoComposition.h"
#include "platform/media/VideoCompositionRenderContext.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class VideoCompositing;
using VideoCompositingRef = std::shared_ptr<VideoCompositing>;

// The custom compositor protocol. A renderer makes one compositor per reader output or
// player item from the class named by the video composition (customVideoCompositorClass),
// tells it the render context before the first request and whenever it changes, and sends
// one request per output frame, possibly several outstanding at once and from threads of
// its own. The compositor answers each request exactly once (see
// AsynchronousVideoCompositionRequest), in any order and from any thread.
//
// Source frames reach the compositor at their natural size, in the first format of
// sourcePixelBufferAttributes(), with their colour attachments; for a compositor that
// accepts a render scale, a reduced render gives them reduced by its renderScale.
class VideoCompositing
{
public:
    using Factory = std::function<VideoCompositingRef()>;

    virtual ~VideoCompositing();

    virtual QVariantMap sourcePixelBufferAttributes() const = 0;
    // The format source frames are decoded into for `composition`, whose frames are wanted
    // in `wanted` in the end (0: not known): by default the first of
    // sourcePixelBufferAttributes(), else 32-bit BGRA.
    virtual OSType sourcePixelFormatFor(const VideoComposition &composition, OSType wanted) const;
    virtual QVariantMap requiredPixelBufferAttributesForRenderContext() const = 0;
    virtual bool supportsWideColorSourceFrames() const { return false; }
    virtual bool supportsHDRSourceFrames() const { return false; }
    // Whether it composes at a render context's renderScale below 1 (a player's outputs
    // all smaller than the render size), from source frames reduced by that scale: a layer
    // transform keeps its linear part, its translation is multiplied by renderScale. The
    // others always get the full render size and natural-size frames.
    virtual bool acceptsRenderScale() const { return false; }

    virtual void renderContextChanged(const VideoCompositionRenderContextRef &newRenderContext) = 0;
    virtual void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) = 0;
    // Requests already sent and not yet answered should be finished as cancelled soon;
    // requests sent afterwards are rendered normally.
    virtual void cancelAllPendingVideoCompositionRequests() {}

    // The class registry behind customVideoCompositorClass. Registering a name again
    // replaces its factory; an empty name or an empty factory is refused.
    static bool registerCompositorClass(const QString &className, Factory factory);
    static bool isRegisteredCompositorClass(const QString &className);
    // A new compositor of the named class; null for an unknown name or a factory that
    // makes nothing.
    static VideoCompositingRef compositorWithClassName(const QString &className);
};
