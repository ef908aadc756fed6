#pragma once

#include "platform/media/VideoCompositing.h"

#include <mutex>

// The compositor used when a video composition names none: each layer's picture placed by
// its layer instruction's transform (pixel space, origin top-left, y down; ramps
// interpolated), the first layer on top, over the instruction's background colour. Pure
// scales go through swscale, other transforms through OpenCV's warpAffine. Works in 32-bit
// BGRA and answers each request before returning. Composes at a reduced render scale too.
// Composes in the video composition's colour space where it names one, HDR ones included:
// each picture in another space is converted to it first, so the output holds what its
// tags say. Where the composition names none, HDR pictures are mapped to Rec. 709.
class BuiltInVideoCompositor : public VideoCompositing
{
public:
    QVariantMap sourcePixelBufferAttributes() const override;
    // BGRA; but where every instruction of `composition` is one layer that stays where its
    // frames are, and the frames are wanted in 4:2:0 Y'CbCr, that: each such opaque frame,
    // of the render size and already in the composition's colour, is its own composed
    // output (see startVideoCompositionRequest), so nothing converts it to BGRA and back.
    // Frames wanted in half-float RGBA pass the same way where every such instruction lays
    // them over opaque black, which is what the frame's own premultiplied colour shows, so
    // that their depth and chroma are not brought down to BGRA's.
    OSType sourcePixelFormatFor(const VideoComposition &composition, OSType wanted) const override;
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override;
    void renderContextChanged(const VideoCompositionRenderContextRef &newRenderContext) override;
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override;
    bool acceptsRenderScale() const override { return true; }
    // It brings HDR pictures to its composition space itself (see above).
    bool supportsHDRSourceFrames() const override { return true; }

    // A lone opaque frame that fills the render at its place, in the composition's colour,
    // is answered with the frame itself (what composing would give, without the copy).
    // Composes one frame into `output` (BGRA); false when a layer's picture cannot be used.
    static bool compose(const AsynchronousVideoCompositionRequest &request, PixelBuffer &output);

private:
    std::mutex m_lock;
    VideoCompositionRenderContextRef m_context;
};
