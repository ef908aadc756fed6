#pragma once

#include "platform/image/AffineTransform.h"
#include "platform/image/Geometry.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/PixelBufferPoolSet.h"
#include "platform/media/VideoComposition.h"

#include <QVariantMap>

#include <memory>

class VideoCompositionRenderContext;
using VideoCompositionRenderContextRef = std::shared_ptr<VideoCompositionRenderContext>;

// What a compositor renders into: the output size, the video composition being rendered and
// a pool of output buffers made from the compositor's required attributes. A renderer makes
// a new context whenever the size or the attributes change and tells the compositor through
// renderContextChanged(). Safe to use from any thread.
//
// A player whose outputs all show pictures smaller than the render size may render at a
// reduced scale, for compositors that accept it (VideoCompositing::acceptsRenderScale):
// size() is then the render size times renderScale(), and renderTransform() takes the
// composition's coordinates to the buffers'.
class VideoCompositionRenderContext
{
public:
    // The pool takes its format from `requiredPixelBufferAttributes` (one format code, or a
    // list whose first element is used; 32-bit BGRA when none is given) and its size from
    // `size` rounded to whole pixels; it is the pool of that format and size in `pools` when
    // given (the renders of a player share their buffers), else a pool of its own. Null when
    // the size or the format is unusable.
    static VideoCompositionRenderContextRef create(const Size &size, VideoCompositionRef videoComposition,
                                                   const QVariantMap &requiredPixelBufferAttributes,
                                                   const PixelBufferPoolSetRef &pools = {},
                                                   double renderScale = 1.0);

    Size size() const { return m_size; }
    // In (0, 1]; 1 unless the render is reduced.
    double renderScale() const { return m_renderScale; }
    AffineTransform renderTransform() const { return AffineTransform::makeScale(m_renderScale, m_renderScale); }
    const VideoCompositionRef &videoComposition() const { return m_videoComposition; }
    OSType pixelFormatType() const { return m_pool->pixelFormatType(); }

    // A buffer of the context's size and format that the caller owns; null only when memory
    // runs out. A buffer still held elsewhere is never handed out again.
    PixelBufferRef newPixelBuffer() const;

private:
    VideoCompositionRenderContext() = default;

    Size m_size;
    double m_renderScale = 1.0;
    VideoCompositionRef m_videoComposition;
    std::shared_ptr<PixelBufferPool> m_pool;
};
