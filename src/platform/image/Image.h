#pragma once

#include "AffineTransform.h"
#include "Color.h"
#include "Geometry.h"

#include <QList>
#include <QMetaType>
#include <QVariantMap>
#include <memory>
#include <optional>

class QImage;
class ImageNode;
class Filter;
class PixelBuffer;
using PixelBufferRef = std::shared_ptr<PixelBuffer>;

// An immutable, cheaply copied handle to a node of a lazy image graph. Nothing is computed
// until a RenderContext renders it; the graph may be rendered from several threads at once.
//
// Pixels are RGBA float, premultiplied, encoded in the working space of the context that
// renders (not linear). Coordinates: pixels, origin bottom-left, y up. Pixel (i, j) covers
// [i, i + 1) × [j, j + 1); its centre is (i + 0.5, j + 0.5). Outside its extent an image is
// transparent black.
//
// A default-constructed Image is null: filters return it for a missing input, and every
// operation on a null image gives a null image.
class Image {
public:
    Image() = default;

    // --- Sources ---------------------------------------------------------------------
    // Infinite extent. The colour's space (null = already in the working space) is
    // converted into the working space when rendered.
    static Image imageWithColor(const Color &color);
    // Transparent with an empty extent (not null).
    static Image emptyImage();
    // Holds the buffer (no copy): do not write into it while the image may still render.
    // Option "kCIImageColorSpace": a ColorSpaceRef to use, or a null QVariant (or a null
    // ColorSpaceRef) for no colour management; absent → the buffer's own space
    // (ColorSpace::fromAttachments), unmanaged when the buffer has none.
    // A null buffer gives a null image.
    static Image imageWithPixelBuffer(PixelBufferRef buffer, const QVariantMap &options = {});
    // Copies the pixels (so the bitmap may be cleared and redrawn at once). ARGB32
    // premultiplied of any stride and Grayscale8 (alpha 1) are read directly, other formats
    // are converted first. Tagged generic RGB; the second form takes the space (null = no
    // colour management). The bitmap's top row is the image's top row; extent (0, 0, w, h).
    static Image imageWithQImage(const QImage &image);
    static Image imageWithQImage(const QImage &image, ColorSpaceRef space);
    // The same without the copy where the bitmap is read directly: holds the bitmap (a
    // decoded frame's picture), which nothing may draw into while the image may still
    // render.
    static Image imageHoldingQImage(const QImage &image, ColorSpaceRef space);

    bool isNull() const { return !m_node; }
    Rect extent() const;
    // The colour space pixels are converted from (buffer and bitmap images), else null.
    ColorSpaceRef colorSpace() const;
    // The buffer a buffer image holds, else null.
    PixelBufferRef pixelBuffer() const;

    // --- Geometry -------------------------------------------------------------------------
    // Extent ∩ rect; pixels whose centre lies outside the rect are transparent. Disjoint
    // gives an empty extent.
    Image imageByCroppingToRect(const Rect &rect) const;
    // Edge pixels repeated outwards; infinite extent. An empty image stays empty.
    Image imageByClampingToExtent() const;
    // Resampled bilinearly (exact for the identity and whole-pixel shifts); extent = the
    // bounding box of the transformed extent. A singular transform gives an empty image.
    Image imageByApplyingTransform(const AffineTransform &transform) const;
    // Premultiplied source-over (this image over `background`); extent = the union.
    Image imageByCompositingOverImage(const Image &background) const;

    // Where this image, over `rect`, is a pixel buffer's picture as it is read except within a
    // few rectangles (a layer or a title laid over a movie's frame): the buffer, the space its
    // pixels are read from, and those rectangles (whole pixels inside rect, y up; they may
    // overlap). Rectangles that are all of an opaque Y'CbCr buffer's picture as it is read (a
    // video's frame laid over the movie) come apart in `shown`, with that buffer and its space,
    // the lowest first: the image there is that picture wherever no rectangle of `changed` nor
    // a later one of `shown` meets it. None when anything else could show outside them all.
    struct ShownBuffer {
        Rect rect;
        PixelBufferRef buffer;
        ColorSpaceRef colorSpace;
    };
    struct BufferBeneath {
        PixelBufferRef buffer;
        ColorSpaceRef colorSpace;
        QList<Rect> changed;
        QList<ShownBuffer> shown;
    };
    std::optional<BufferBeneath> bufferBeneath(const Rect &rect) const;

    // --- Neighbourhood operations the built-in filters use ----------------------------
    // Gaussian blur with standard deviation `sigma` pixels, kernel radius ⌈3σ⌉ (weights
    // normalised); extent grows by ⌈3σ⌉ on each side. σ ≤ 0 or not finite → this image.
    Image imageByApplyingGaussianBlur(double sigma) const;
    // Scales by (scale · aspectRatio, scale) about the origin with a Lanczos-3 filter,
    // widened by 1/scale in a direction that shrinks (so it averages instead of aliasing).
    // Extent (x·sx, y·sy, W·sx, H·sy). Non-positive or non-finite factors → empty image.
    Image imageByApplyingLanczosScale(double scale, double aspectRatio) const;

    // Filters made by name that would improve this image (a tone curve and vibrance);
    // empty for an empty, infinite or flat image. See AutoAdjustment.h.
    QList<std::shared_ptr<Filter>> autoAdjustmentFilters(const QVariantMap &options = {}) const;

    // Same graph node (identity, not pixel equality).
    friend bool operator==(const Image &a, const Image &b) { return a.m_node == b.m_node; }

    // --- Engine internals (kernels and the renderer) ----------------------------------
    explicit Image(std::shared_ptr<const ImageNode> node) : m_node(std::move(node)) {}
    const std::shared_ptr<const ImageNode> &node() const { return m_node; }

private:
    std::shared_ptr<const ImageNode> m_node;
};

Q_DECLARE_METATYPE(Image)
