/*
 * Fills rectangles of pixels for a node of the image graph. Clipping, sharing and pixel counts are
 * dealt with here, so the virtual Inside methods get only non-empty rectangles within the domain.
 * The two plane methods are shortcuts that may return false, and the caller then falls back on
 * evaluate, which gives four interleaved floats per pixel.
 */
#include "ImageNode.h"

#include "PixelBuffer.h"
#include "PixelBufferIO.h"
#include "RenderPass.h"

#include <cstring>

ImageNode::ImageNode(QString label, const Rect &extent, std::vector<NodeRef> inputs)
    : m_label(std::move(label)), m_extent(extent), m_inputs(std::move(inputs)),
      m_domain(PixelRect::covering(extent))
{
}

ImageNode::~ImageNode() = default;

bool ImageNode::evaluateOpaquePlanes(RenderPass &pass, const PixelRect &r, float *red, float *green, float *blue,
                                     ptrdiff_t stride) const
{
    // A node other readers share hands its pixels over as they are remembered.
    if (r.isEmpty() || stride <= 0 || pass.isShared(this) || r.intersected(m_domain) != r)
        return false;
    const PixelBufferRef buffer = pixelBuffer();
    if (!buffer) {
        // Without a buffer the subclass decides. Its refusal is noted in the pass, so a request
        // the pass recognises as refused returns before trying again.
        if (pass.refusedOpaquePlanes(this, r))
            return false;
        if (!evaluateOpaquePlanesInside(pass, r, red, green, blue, stride)) {
            pass.refuseOpaquePlanes(this, r);
            return false;
        }
        pass.countPixels(this, r.area());
        return true;
    }
    if (pass.converterFrom(colorSpace()))
        return false;
    // Memory rows run top-down and the planes bottom-up: the top memory row is the last.
    const int topMemoryRow = buffer->height() - r.maxY();
    // The walk starts at the last plane row and steps back. With a buffer 100 rows high, r.y = 10
    // and r.h = 20, memory row 70 is pixel row 29 and lands in plane row 19.
    const ptrdiff_t last = (r.h - 1) * stride;
    if (!PixelBufferIO::readRectPlanes(*buffer, r.x, r.w, topMemoryRow, r.h, red + last, green + last, blue + last,
                                       -stride))
        return false;
    pass.countPixels(this, r.area());
    return true;
}

bool ImageNode::evaluatePremultipliedPlanes(RenderPass &pass, const PixelRect &r, float *red, float *green,
                                            float *blue, float *alpha, ptrdiff_t stride) const
{
    // A shared node goes through evaluate instead, where its pixels are recalled or remembered.
    if (r.isEmpty() || stride <= 0 || pass.isShared(this) || r.intersected(m_domain) != r)
        return false;
    if (!evaluatePremultipliedPlanesInside(pass, r, red, green, blue, alpha, stride))
        return false;
    pass.countPixels(this, r.area());
    return true;
}

void ImageNode::evaluate(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const
{
    if (r.isEmpty())
        return;
    const bool shared = pass.isShared(this);
    if (shared && pass.recall(this, r, dst, stride))
        return;
    const PixelRect in = r.intersected(m_domain);
    if (in.isEmpty()) {
        pixelrows::zero(dst, stride, r.w, r.h);
        return;
    }
    // Columns of r outside the domain. For r covering x = -2 to 12 and a domain of 0 to 9, left is
    // 2, right is 3, and the right margin starts at float 48.
    const int left = in.x - r.x, right = r.maxX() - in.maxX();
    for (int j = 0; j < r.h; ++j) {
        float *row = dst + j * stride;
        const int y = r.y + j;
        if (y < in.y || y >= in.maxY()) {
            std::memset(row, 0, size_t(r.w) * 4 * sizeof(float));
            continue;
        }
        if (left > 0)
            std::memset(row, 0, size_t(left) * 4 * sizeof(float));
        if (right > 0)
            std::memset(row + ptrdiff_t(in.maxX() - r.x) * 4, 0, size_t(right) * 4 * sizeof(float));
    }
    pass.countPixels(this, in.area());
    evaluateInside(pass, in, dst + (in.y - r.y) * stride + ptrdiff_t(left) * 4, stride);
    // The whole of r is remembered, cleared margins included, so a recall can return before any
    // clipping.
    if (shared)
        pass.remember(this, r, dst, stride);
}

namespace pixelrows {
void zero(float *dst, ptrdiff_t stride, int width, int height)
{
    for (int j = 0; j < height; ++j)
        std::memset(dst + j * stride, 0, size_t(width) * 4 * sizeof(float));
}

void copy(const float *src, ptrdiff_t srcStride, float *dst, ptrdiff_t dstStride, int width, int height)
{
    // Row by row, because a stride may be negative or wider than the row.
    for (int j = 0; j < height; ++j)
        std::memcpy(dst + j * dstStride, src + j * srcStride, size_t(width) * 4 * sizeof(float));
}
} // namespace pixelrows
