#pragma once

#include "Geometry.h"
#include "Image.h"
#include "RenderStatistics.h"

#include <QImage>
#include <QVariantMap>
#include <memory>
#include <vector>

class ColorSpace;
using ColorSpaceRef = std::shared_ptr<const ColorSpace>;
class PixelBuffer;

// Turns a rectangle of an image graph into pixels. Rendering goes by horizontal strips in
// parallel (oneTBB); each node asks its inputs only for the region it needs; per-pixel
// kernels run in place on the strip; neighbourhood nodes render their padded input into a
// scratch strip. The result is bit-identical whatever the thread count or strip height.
// One context may render from several threads at once.
//
// Options:
//  "kCIContextWorkingColorSpace" a ColorSpaceRef; a null QVariant or null ref = no colour
//                                management at all; absent = generic RGB.
//  "kCIContextOutputColorSpace"  a ColorSpaceRef: default destination space of
//                                createQImage when none is given (absent = generic RGB).
//  "kCIContextUseSoftwareRenderer" accepted and ignored.
//  "OmbrelRenderStripHeight"     rows per strip (default: up to 64, evened out so the strips
//                                make whole rounds over the threads; for tests and the bench).
//  "OmbrelRenderThreadCount"     worker threads (default: all; for tests and the bench).
class RenderContext {
public:
    explicit RenderContext(const QVariantMap &options = {});
    ~RenderContext();
    RenderContext(const RenderContext &) = delete;
    RenderContext &operator=(const RenderContext &) = delete;

    ColorSpaceRef workingColorSpace() const;
    // The options it was made with: a context made with them renders the same pixels.
    QVariantMap options() const { return m_options; }
    // Rows per strip as configured; 0 = chosen per render.
    int stripHeight() const { return m_stripHeight; }

    // Renders `bounds` of the image into the buffer, converted from the working space into
    // `colorSpace` (null = no conversion). Image row bounds.maxY − 1 becomes the buffer's
    // first (top) memory row, bounds.minX its first column; the bounds origin is taken to
    // whole pixels (floor), the size is cut to the buffer. Outside the image's extent:
    // transparent black. False when nothing could be rendered (null image or empty bounds).
    bool render(const Image &image, PixelBuffer &buffer, const Rect &bounds,
                ColorSpaceRef colorSpace, RenderStatistics *statistics = nullptr) const;

    // ARGB32 premultiplied, `rect` made integral, top row = rect's top; converted into the
    // given space (generic RGB by default; null = no conversion). Null QImage for a null
    // image or an empty or infinite rect.
    QImage createQImage(const Image &image, const Rect &rect) const;
    QImage createQImage(const Image &image, const Rect &rect, ColorSpaceRef colorSpace,
                        RenderStatistics *statistics = nullptr) const;

    // Premultiplied float RGBA of `rect` (made integral), rows bottom-up: pixel (i, j) of the
    // rect at [(j·width + i)·4]. Converted into `colorSpace` (null = the working space's
    // values as they are). Empty for a null image or an empty or infinite rect.
    std::vector<float> renderToFloat(const Image &image, const Rect &rect,
                                     ColorSpaceRef colorSpace = {},
                                     RenderStatistics *statistics = nullptr) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    QVariantMap m_options;
    int m_stripHeight = 0;
};
