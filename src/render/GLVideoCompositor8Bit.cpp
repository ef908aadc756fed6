/*
 * Both attribute queries give the same 32BGRA format, so source frames and rendered buffers agree.
 */
#include "render/GLVideoCompositor8Bit.h"

QVariantMap GLVideoCompositor8Bit::sourcePixelBufferAttributes() const
{
    return pixelBufferAttributes(kCVPixelFormatType_32BGRA);
}

QVariantMap GLVideoCompositor8Bit::requiredPixelBufferAttributesForRenderContext() const
{
    return pixelBufferAttributes(kCVPixelFormatType_32BGRA);
}
