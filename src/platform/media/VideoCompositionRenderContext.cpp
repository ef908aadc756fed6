/*
 * Builds the target a compositor renders into, checking scale, size and pool before the object
 * exists, so a context from create() has a pool and newPixelBuffer() uses it unchecked.
 */
#include "platform/media/VideoCompositionRenderContext.h"

#include "platform/media/PixelBufferAttributes.h"

#include <cmath>

VideoCompositionRenderContextRef VideoCompositionRenderContext::create(const Size &size,
                                                                       VideoCompositionRef videoComposition,
                                                                       const QVariantMap &requiredPixelBufferAttributes,
                                                                       const PixelBufferPoolSetRef &pools,
                                                                       double renderScale)
{
    // Written as a negated range test so that NaN, which fails every comparison, is refused too;
    // the size test below relies on the same.
    if (!(renderScale > 0.0 && renderScale <= 1.0))
        return {};
    if (!(size.width >= 1 && size.height >= 1) || !(size.width < 65536 && size.height < 65536))
        return {};
    const OSType format = pixelFormatTypeFromAttributes(requiredPixelBufferAttributes, kCVPixelFormatType_32BGRA);
    const int width = int(std::lround(size.width));
    const int height = int(std::lround(size.height));
    // With a shared set, only the format is taken from the attributes; the whole map reaches only
    // a pool made here.
    auto pool = pools ? pools->poolFor(format, width, height)
                      : PixelBufferPool::create(format, width, height, requiredPixelBufferAttributes);
    if (!pool)
        return {};
    VideoCompositionRenderContextRef context(new VideoCompositionRenderContext());
    // Keeps the rounded size, so size() agrees with the buffers: 1279.6 wide is stored as 1280.
    context->m_size = Size{double(width), double(height)};
    context->m_renderScale = renderScale;
    context->m_videoComposition = std::move(videoComposition);
    context->m_pool = std::move(pool);
    return context;
}

PixelBufferRef VideoCompositionRenderContext::newPixelBuffer() const
{
    return m_pool->createPixelBuffer();
}
