/*
 * Both attribute queries give the same 64RGBAHalf format, so source frames and rendered buffers
 * agree in half float.
 */
#include "render/GLVideoCompositorProRes.h"

QVariantMap GLVideoCompositorProRes::sourcePixelBufferAttributes() const
{
    return pixelBufferAttributes(kCVPixelFormatType_64RGBAHalf);
}

QVariantMap GLVideoCompositorProRes::requiredPixelBufferAttributesForRenderContext() const
{
    return pixelBufferAttributes(kCVPixelFormatType_64RGBAHalf);
}
