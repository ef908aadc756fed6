#pragma once

#include "Geometry.h"
#include "PixelRect.h"

#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

class ColorSpace;
using ColorSpaceRef = std::shared_ptr<const ColorSpace>;
class PixelBuffer;
using PixelBufferRef = std::shared_ptr<PixelBuffer>;
class RenderPass;
class ImageNode;
using NodeRef = std::shared_ptr<const ImageNode>;

// A node of the lazy image graph (engine internal; the public handle is Image). Nodes are
// immutable once made, so a graph can be evaluated from many threads at once; everything
// that changes during a render lives in the RenderPass.
//
// Evaluation fills a rectangle of whole pixels: dst row 0 is pixel row r.y, the next row
// (pixel row r.y + 1) is `stride` floats further (negative strides let the renderer fill
// top-down memory directly). Every value is a pure function of the pixel's position, never
// of the rectangle asked for, which keeps results identical for any strip layout.
class ImageNode {
public:
    ImageNode(QString label, const Rect &extent, std::vector<NodeRef> inputs = {});
    virtual ~ImageNode();
    ImageNode(const ImageNode &) = delete;
    ImageNode &operator=(const ImageNode &) = delete;

    const QString &label() const { return m_label; }
    const Rect &extent() const { return m_extent; }
    const std::vector<NodeRef> &inputs() const { return m_inputs; }
    // The pixels that may be non-zero (default: those the extent touches).
    const PixelRect &domain() const { return m_domain; }

    // Fills all of r: the node's pixels inside its domain, transparent black elsewhere.
    void evaluate(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const;
    // For a node of a Y'CbCr frame already in the working space (opaque, read straight into
    // planes), or one that makes its pixels opaque in planes itself (a run of planar colour
    // kernels ending in one that makes them opaque): fills r (inside the domain, the node
    // read once) of the red, green and blue planes, rows `stride` floats apart from row r.y,
    // and returns true. False, with nothing written, for any other node; the caller then
    // evaluates it.
    bool evaluateOpaquePlanes(RenderPass &pass, const PixelRect &r, float *red, float *green, float *blue,
                              ptrdiff_t stride) const;
    // For a node that can give its pixels as premultiplied colour planes with an alpha plane
    // (a blur of an opaque frame, and a crop of one): fills r (inside the domain) of the four
    // planes, rows `stride` floats apart from row r.y, and returns true. False, with nothing
    // written, for any other node.
    bool evaluatePremultipliedPlanes(RenderPass &pass, const PixelRect &r, float *red, float *green, float *blue,
                                     float *alpha, ptrdiff_t stride) const;

    // Colour spaces this node converts from at render time (sources).
    virtual void collectColorSpaces(std::vector<ColorSpaceRef> &) const {}
    virtual ColorSpaceRef colorSpace() const { return {}; }
    virtual PixelBufferRef pixelBuffer() const { return {}; }
    // For a node that is its input with the input's edge pixels repeated outwards without
    // end: that input. A reader of such a node may read the input alone at positions moved
    // onto it, and hold no more of it than the input's own pixels.
    virtual const ImageNode *edgesRepeatedFrom() const { return nullptr; }
    // A rectangle laid over the frame beneath (bufferBeneath), and where all of it is an opaque
    // Y'CbCr buffer's picture as it is read (bufferShownOver), that buffer's node.
    struct Laid {
        PixelRect rect;
        const ImageNode *shown = nullptr;
    };
    // For a node that over r is a pixel buffer's picture as it is read, except inside the
    // rectangles it appends to `changed` (what is laid over the frame there, the lowest
    // first): the node of that buffer. Null when any pixel of r outside those rectangles could
    // be something else.
    virtual const ImageNode *bufferBeneath(const PixelRect &, std::vector<Laid> &) const { return nullptr; }
    // For a node that over r is an opaque Y'CbCr buffer's whole picture as it is read, its
    // bottom-left pixel at r's corner (a video's frame laid over a movie): the buffer's node.
    // Null when any pixel of r could be something else.
    virtual const ImageNode *bufferShownOver(const PixelRect &) const { return nullptr; }

    // Whether evaluating a rectangle reads its inputs at those pixels alone, all the way down,
    // for no more than that rectangle's own work (a run of colour kernels over a frame): a
    // renderer may then evaluate a strip in bands of a few rows, each read, changed and
    // written while it is in cache, for what the whole strip at once would cost.
    virtual bool evaluatesPixelByPixel() const { return false; }

    // Work done once per render before any strip, inputs before the nodes that read them
    // (RenderPass::prepareNodes): a node whose tiles would each read far more of their input
    // than their own area renders that input once here. It runs on the render's threads and
    // may use parallel loops; what it keeps goes into the pass (RenderPass::setPrepared).
    virtual void prepare(RenderPass &) const {}

protected:
    void setDomain(const PixelRect &domain) { m_domain = domain; }
    // r lies inside the domain and is not empty.
    virtual void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const = 0;
    // What evaluateOpaquePlanes does for a node without a frame of its own: r lies inside the
    // domain and is not empty, the node is not shared and `stride` is positive. False, with
    // nothing written, by default.
    virtual bool evaluateOpaquePlanesInside(RenderPass &, const PixelRect &, float *, float *, float *,
                                            ptrdiff_t) const
    {
        return false;
    }
    // What evaluatePremultipliedPlanes does: r lies inside the domain and is not empty, the
    // node is not shared and `stride` is positive. False, with nothing written, by default.
    virtual bool evaluatePremultipliedPlanesInside(RenderPass &, const PixelRect &, float *, float *, float *,
                                                   float *, ptrdiff_t) const
    {
        return false;
    }

private:
    QString m_label;
    Rect m_extent;
    std::vector<NodeRef> m_inputs;
    PixelRect m_domain;
};

// Helpers shared by the node implementations.
namespace pixelrows {
void zero(float *dst, ptrdiff_t stride, int width, int height);
void copy(const float *src, ptrdiff_t srcStride, float *dst, ptrdiff_t dstStride, int width, int height);
}
