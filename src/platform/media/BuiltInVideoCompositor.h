#pragma once

#include "platform/media/VideoCompositing.h"

#include <mutex>

// The compositor used when a video composition names none: each layer's picture placed by
// its layer instruction's transform (pixel space, origin top-left, y down; ramps
// interpolated), the first layer on top, over the instruction's background colour. Pure
// scales go through swscale, other transforms through OpenCV's warpAffine. Works in 32-bit
// BGRA and answers each request before returning. Composes at a reduced render scale too.
class BuiltInVideoCompositor : public VideoCompositing
{
public:
    QVariantMap sourcePixelBufferAttributes() const override;
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override;
    void renderContextChanged(const VideoCompositionRenderContextRef &newRenderContext) override;
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override;
    bool acceptsRenderScale() const override { return true; }

    // Composes one frame into `output` (BGRA); false when a layer's picture cannot be used.
    static bool compose(const AsynchronousVideoCompositionRequest &request, PixelBuffer &output);

private:
    std::mutex m_lock;
    VideoCompositionRenderContextRef m_context;
};
