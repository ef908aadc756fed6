#include "DistortionWarp.h"

#include "ImageNode.h"
#include "RenderPass.h"

// Qt's "emit" keyword macro collides with a member of oneTBB's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace distortionwarp {

using F4 = float __attribute__((vector_size(16)));

inline F4 load4(const float *p)
{
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A rendered window of the input: pixels [x0, x0 + w) × [y0, y0 + h), row 0 at y0.
struct Window {
    const float *data;
    ptrdiff_t stride;
    int x0, y0, w, h;

    F4 pixel(int ix, int iy) const
    {
        if (ix < 0 || iy < 0 || ix >= w || iy >= h)
            return F4{0, 0, 0, 0};
        return load4(data + iy * stride + ptrdiff_t(ix) * 4);
    }

    // Bilinear at image position (x, y), transparent off the window, in the order of
    // SamplerView::sample. A position on a pixel centre gives that pixel exactly.
    F4 sample(double x, double y) const
    {
        const double fx = x - 0.5 - x0, fy = y - 0.5 - y0;
        if (fx >= 0 && fy >= 0 && fx < w - 1 && fy < h - 1) {
            const int ix = int(fx), iy = int(fy);
            const float tx = float(fx - ix), ty = float(fy - iy);
            const float *p = data + iy * stride + ptrdiff_t(ix) * 4;
            if (tx == 0 && ty == 0)
                return load4(p);
            const F4 p00 = load4(p), p10 = load4(p + 4), p01 = load4(p + stride), p11 = load4(p + stride + 4);
            const F4 bottom = p00 + (p10 - p00) * tx;
            const F4 top = p01 + (p11 - p01) * tx;
            return bottom + (top - bottom) * ty;
        }
        // Nothing of the window within a pixel of the position (NaN lands here too).
        if (!(fx > -1 && fy > -1 && fx < w && fy < h))
            return F4{0, 0, 0, 0};
        const double flx = std::floor(fx), fly = std::floor(fy);
        const int ix = int(flx), iy = int(fly);
        const float tx = float(fx - flx), ty = float(fy - fly);
        if (tx == 0 && ty == 0)
            return pixel(ix, iy);
        const F4 p00 = pixel(ix, iy), p10 = pixel(ix + 1, iy), p01 = pixel(ix, iy + 1), p11 = pixel(ix + 1, iy + 1);
        const F4 bottom = p00 + (p10 - p00) * tx;
        const F4 top = p01 + (p11 - p01) * tx;
        return bottom + (top - bottom) * ty;
    }
};

// The input pixels a bilinear read anywhere in `b` touches, with a pixel to spare for the
// rounding between the bounds and the positions.
PixelRect footprint(const Bounds &b)
{
    if (b.isEmpty())
        return {};
    return PixelRect::fromEdges(PixelRect::clampEdge(std::floor(b.x0 - 0.5)) - 1, PixelRect::clampEdge(std::floor(b.y0 - 0.5)) - 1,
                                PixelRect::clampEdge(std::floor(b.x1 - 0.5)) + 3, PixelRect::clampEdge(std::floor(b.y1 - 0.5)) + 3);
}

Bounds centresOf(const PixelRect &r)
{
    return {r.x + 0.5, r.y + 0.5, r.maxX() - 0.5, r.maxY() - 0.5};
}

// The input of a warp that reads it once per render (DistortionMap::readsInputOnce): the
// pixels of `rect`, rows going up.
// Its memory is kept for the next render when it goes (a frame's worth, which would
// otherwise be mapped and faulted in afresh for every frame).
class HeldInput {
public:
    explicit HeldInput(const PixelRect &r) : rect(r), m_floats(size_t(r.area()) * 4)
    {
        {
            const std::lock_guard lock(spareMutex());
            auto &spare = spares();
            const auto fits = std::find_if(spare.begin(), spare.end(), [&](const Block &b) { return b.floats >= m_floats; });
            if (fits != spare.end()) {
                m_data = std::move(fits->data);
                m_floats = fits->floats;
                spare.erase(fits);
            }
        }
        if (!m_data)
            m_data.reset(new float[m_floats]);
    }
    ~HeldInput()
    {
        const std::lock_guard lock(spareMutex());
        auto &spare = spares();
        spare.push_back({std::move(m_data), m_floats});
        if (spare.size() > 2) // the smallest goes
            spare.erase(std::min_element(spare.begin(), spare.end(), [](const Block &a, const Block &b) { return a.floats < b.floats; }));
    }
    HeldInput(const HeldInput &) = delete;
    HeldInput &operator=(const HeldInput &) = delete;

    const PixelRect rect;
    // When the warp's input repeats the edges of these pixels outwards, what is held is of
    // them alone, and positions are moved onto them before they are read.
    std::optional<PixelRect> edges;
    ptrdiff_t stride() const { return ptrdiff_t(rect.w) * 4; }
    bool holds(const PixelRect &r) const { return r.intersected(rect).area() == r.area(); }
    float *at(int x, int y) const { return m_data.get() + (y - rect.y) * stride() + ptrdiff_t(x - rect.x) * 4; }

private:
    struct Block {
        std::unique_ptr<float[]> data;
        size_t floats = 0;
    };
    static std::mutex &spareMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<Block> &spares()
    {
        static std::vector<Block> blocks;
        return blocks;
    }

    size_t m_floats;
    std::unique_ptr<float[]> m_data;
};

// Each of the `count` positions moved onto the nearest point of the pixel centres of `e`: a
// bilinear read there of the pixels alone is the same, to the bit, as one at the position
// itself of those pixels with their edges repeated outwards (past the last centre both of a
// read's columns, or rows, are the edge's, and a fraction of 0 keeps the edge's value).
// Positions that are no number stay so, and read nothing.
void moveOnto(const PixelRect &e, double *positions, size_t count)
{
    const double x0 = e.x + 0.5, x1 = e.maxX() - 0.5, y0 = e.y + 0.5, y1 = e.maxY() - 0.5;
    for (size_t i = 0; i < count; ++i) {
        double &x = positions[2 * i], &y = positions[2 * i + 1];
        x = x < x0 ? x0 : (x > x1 ? x1 : x);
        y = y < y0 ? y0 : (y > y1 ? y1 : y);
    }
}

// The most input pixels held for one warp (a 4096 × 4096 frame).
constexpr int64_t kMostHeld = int64_t(1) << 24;

// Blocks the output is cut into to find the parts of a frame a distortion leaves alone.
constexpr int kBlock = 128;
// The most input pixels one tile may read (32 MB of scratch per thread).
constexpr int64_t kMostSource = int64_t(1) << 21;

class DistortionNode final : public ImageNode {
public:
    DistortionNode(NodeRef input, const Rect &extent, std::shared_ptr<const DistortionMap> map)
        : ImageNode(QStringLiteral("Distortion"), extent, {std::move(input)}), m_map(std::move(map))
    {
    }

    void prepare(RenderPass &pass) const override
    {
        const PixelRect out = domain().intersected(footprint(m_map->moving));
        if (!m_map->readsInputOnce || out.isEmpty() || out.area() > kMostHeld)
            return;
        const DistortionMap::Sources s = m_map->sources(centresOf(out));
        if (s.reach != DistortionMap::Reach::Region)
            return;
        // Of an input that repeats its edges, only what lies on the pixels it repeats: a
        // strong turn reads past the frame's edges, and all it finds there are the edges.
        const ImageNode *inner = edgesRepeated();
        const ImageNode &input = inner ? *inner : *inputs()[0];
        const PixelRect roi = footprint(s.region).intersected(input.domain());
        if (roi.isEmpty() || roi.area() > kMostHeld)
            return;
        auto held = std::make_shared<HeldInput>(roi);
        if (inner)
            held->edges = inner->domain();
        constexpr int kBand = 32;
        tbb::parallel_for(tbb::blocked_range<int>(0, (roi.h + kBand - 1) / kBand, 1), [&](const tbb::blocked_range<int> &bands) {
            for (int b = bands.begin(); b != bands.end(); ++b) {
                const int y = roi.y + b * kBand, h = std::min(kBand, roi.maxY() - y);
                input.evaluate(pass, {roi.x, y, roi.w, h}, held->at(roi.x, y), held->stride());
            }
        });
        pass.setPrepared(this, std::move(held));
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const auto *held = static_cast<const HeldInput *>(pass.prepared(this));
        // Along each row of blocks, runs of blocks the warp leaves alone are read straight
        // from the input, and the runs between them are warped as one tile each (one read of
        // their sources instead of one per block, which matters when every block reads far).
        const ImageNode &input = *inputs()[0];
        for (int by = 0; by < r.h; by += kBlock) {
            const int bh = std::min(kBlock, r.h - by);
            int runStart = 0;
            bool runIsIdentity = false;
            auto flush = [&](int end) {
                if (end <= runStart)
                    return;
                const PixelRect run{r.x + runStart, r.y + by, end - runStart, bh};
                float *out = dst + by * stride + ptrdiff_t(runStart) * 4;
                if (runIsIdentity && held && held->holds(run))
                    pixelrows::copy(held->at(run.x, run.y), held->stride(), out, stride, run.w, run.h);
                else if (runIsIdentity)
                    input.evaluate(pass, run, out, stride);
                else
                    evaluateTile(pass, run, m_map->sources(centresOf(run)), out, stride, held);
            };
            for (int bx = 0; bx < r.w; bx += kBlock) {
                const PixelRect block{r.x + bx, r.y + by, std::min(kBlock, r.w - bx), bh};
                const bool identity = m_map->sources(centresOf(block)).reach == DistortionMap::Reach::Identity;
                if (bx == 0) {
                    runIsIdentity = identity;
                } else if (identity != runIsIdentity) {
                    flush(bx);
                    runStart = bx;
                    runIsIdentity = identity;
                }
            }
            flush(r.w);
        }
    }

private:
    // The input's input when the input repeats its edges outwards and the tiles' positions
    // can be moved onto it (a map of positions, sampled by the engine).
    const ImageNode *edgesRepeated() const
    {
        if (m_map->row || m_map->affine)
            return nullptr;
        const ImageNode *inner = inputs()[0]->edgesRepeatedFrom();
        return inner && !inner->domain().isEmpty() && !inner->domain().isHuge() ? inner : nullptr;
    }

    int64_t reach(const PixelRect &r) const
    {
        const DistortionMap::Sources s = m_map->sources(centresOf(r));
        if (s.reach != DistortionMap::Reach::Region)
            return 0;
        return footprint(s.region).intersected(inputs()[0]->domain()).area();
    }

    void evaluateTile(RenderPass &pass, const PixelRect &r, const DistortionMap::Sources &s, float *dst, ptrdiff_t stride,
                      const HeldInput *held) const
    {
        const ImageNode &input = *inputs()[0];
        if (s.reach == DistortionMap::Reach::Identity) {
            input.evaluate(pass, r, dst, stride);
            return;
        }
        const PixelRect roi = s.reach == DistortionMap::Reach::Region ? footprint(s.region).intersected(input.domain()) : PixelRect{};
        if (roi.isEmpty()) {
            pixelrows::zero(dst, stride, r.w, r.h);
            return;
        }
        // Positions moved onto the repeated pixels stay within what the tile reads of them
        // (each coordinate is clamped on its own), so those are all it needs held.
        const PixelRect heldReads = held && held->edges ? roi.intersected(*held->edges) : roi;
        if (held && !heldReads.isEmpty() && held->holds(heldReads)) {
            // Sampled where the input already is, however far the tile reads, in small
            // squares: the reads of a square lie close together in the input, where those of
            // a whole row of the tile sweep across it.
            constexpr int kSquare = 32;
            const PixelRect &h = held->rect;
            const PixelRect *edges = held->edges ? &*held->edges : nullptr;
            for (int j = 0; j < r.h; j += kSquare)
                for (int i = 0; i < r.w; i += kSquare) {
                    const PixelRect square{r.x + i, r.y + j, std::min(kSquare, r.w - i), std::min(kSquare, r.h - j)};
                    sampleTile(square, held->at(h.x, h.y), held->stride(), h, dst + j * stride + ptrdiff_t(i) * 4, stride,
                               edges);
                }
            return;
        }
        // A tile that would read much more than its own area is split when its halves read
        // markedly less between them (a long strip across a lens, a wide run far from a hole,
        // whose bounds are loose over so wide an angle), or when it would read more than the
        // scratch allows. Bounds are tight for small tiles, so the splitting ends there.
        const int64_t need = roi.area();
        if (need > r.area() * 3 / 2 + 4096 && r.area() >= 1024) {
            PixelRect a = r, b = r;
            if (r.w >= r.h)
                a.w = r.w / 2, b.x = r.x + a.w, b.w = r.w - a.w;
            else
                a.h = r.h / 2, b.y = r.y + a.h, b.h = r.h - a.h;
            if (need > kMostSource || reach(a) + reach(b) < need * 4 / 5) {
                evaluateTile(pass, a, m_map->sources(centresOf(a)), dst, stride, held);
                evaluateTile(pass, b, m_map->sources(centresOf(b)), dst + (b.y - r.y) * stride + ptrdiff_t(b.x - r.x) * 4,
                             stride, held);
                return;
            }
        }
        if (need > kMostSource) {
            pixelrows::zero(dst, stride, r.w, r.h);
            return;
        }
        RenderPass::Scratch block = pass.scratch(size_t(need) * 4);
        input.evaluate(pass, roi, block.data(), ptrdiff_t(roi.w) * 4);
        sampleTile(r, block.data(), ptrdiff_t(roi.w) * 4, roi, dst, stride);
    }

    // The tile's pixels from the input's pixels of `roi`, at `source`; with `edges`, from an
    // input that repeats the edges of those pixels outwards, of which `source` holds only
    // what lies on them.
    void sampleTile(const PixelRect &r, const float *source, ptrdiff_t sourceStride, const PixelRect &roi, float *dst,
                    ptrdiff_t stride, const PixelRect *edges = nullptr) const
    {
        if (m_map->row) {
            const SamplerView view{source, sourceStride, roi.x, roi.y, roi.w, roi.h};
            for (int j = 0; j < r.h; ++j)
                m_map->row(view, r.x, r.y + j, r.w, dst + j * stride);
            return;
        }
        const Window window{source, sourceStride, roi.x, roi.y, roi.w, roi.h};
        if (m_map->affine) {
            sampleAffine(r, window, dst, stride);
            return;
        }
        const int taps = std::max(1, m_map->taps);
        const float scale = 1.0f / float(taps);
        // Taken after the input's evaluation, which may use the same buffer for a warp of its own.
        thread_local std::vector<double> positions;
        positions.resize(size_t(r.w) * size_t(taps) * 2);
        for (int j = 0; j < r.h; ++j) {
            m_map->map(r.x, r.y + j, r.w, positions.data());
            if (edges)
                moveOnto(*edges, positions.data(), size_t(r.w) * size_t(taps));
            float *out = dst + j * stride;
            const double *p = positions.data();
            for (int i = 0; i < r.w; ++i) {
                F4 acc = window.sample(p[0], p[1]);
                p += 2;
                if (taps > 1) {
                    for (int t = 1; t < taps; ++t, p += 2)
                        acc += window.sample(p[0], p[1]);
                    acc *= scale;
                }
                std::memcpy(out + 4 * i, &acc, sizeof acc);
            }
        }
    }

    // Each pixel's position from its own centre, so that it never depends on where the tile
    // starts. The reads a few pixels ahead are fetched while this one is mixed: a shrunk or
    // turned picture steps through the input in strides no hardware prefetcher follows, and
    // each read otherwise waits for memory.
    void sampleAffine(const PixelRect &r, const Window &window, float *dst, ptrdiff_t stride) const
    {
        const DistortionMap::Affine &m = *m_map->affine;
        constexpr int kAhead = 8;
        const auto fetch = [&window](double x, double y) {
            const double fx = x - 0.5 - window.x0, fy = y - 0.5 - window.y0;
            if (fx >= 0 && fy >= 0 && fx < window.w - 1 && fy < window.h - 1) {
                const float *p = window.data + int(fy) * window.stride + ptrdiff_t(int(fx)) * 4;
                __builtin_prefetch(p);
                __builtin_prefetch(p + window.stride);
            }
        };
        for (int j = 0; j < r.h; ++j) {
            const double py = r.y + j + 0.5;
            const double bx = m.c * py + m.tx, by = m.d * py + m.ty;
            float *out = dst + j * stride;
            for (int i = 0; i < std::min(kAhead, r.w); ++i) {
                const double px = r.x + i + 0.5;
                fetch(m.a * px + bx, m.b * px + by);
            }
            for (int i = 0; i < r.w; ++i) {
                if (i + kAhead < r.w) {
                    const double ahead = r.x + i + kAhead + 0.5;
                    fetch(m.a * ahead + bx, m.b * ahead + by);
                }
                const double px = r.x + i + 0.5;
                const F4 v = window.sample(m.a * px + bx, m.b * px + by);
                std::memcpy(out + 4 * i, &v, sizeof v);
            }
        }
    }

    std::shared_ptr<const DistortionMap> m_map;
};

} // namespace distortionwarp

Image imageByApplyingDistortion(const Image &input, const Rect &extent, std::shared_ptr<const DistortionMap> map)
{
    if (input.isNull() || !map || !(map->map || map->row || map->affine) || !map->sources)
        return {};
    if (extent.isEmpty())
        return Image::emptyImage();
    return Image(std::make_shared<distortionwarp::DistortionNode>(input.node(), extent, std::move(map)));
}

namespace distortion {

Polar polar(const Bounds &box, double cx, double cy)
{
    Polar p;
    const double nx = std::max({box.x0 - cx, 0.0, cx - box.x1}), ny = std::max({box.y0 - cy, 0.0, cy - box.y1});
    p.dmin = std::hypot(nx, ny);
    const double fx = std::max(std::abs(box.x0 - cx), std::abs(box.x1 - cx));
    const double fy = std::max(std::abs(box.y0 - cy), std::abs(box.y1 - cy));
    p.dmax = std::hypot(fx, fy);
    p.allAngles = box.x0 <= cx && cx <= box.x1 && box.y0 <= cy && cy <= box.y1;
    if (p.allAngles) {
        p.a0 = -std::numbers::pi, p.a1 = std::numbers::pi;
        return p;
    }
    // A box without c spans less than half a turn about it, and its extreme directions are
    // corners: measured from the direction of its middle, no angle wraps.
    const double base = std::atan2((box.y0 + box.y1) / 2 - cy, (box.x0 + box.x1) / 2 - cx);
    double lo = 0, hi = 0;
    for (double x : {box.x0, box.x1})
        for (double y : {box.y0, box.y1}) {
            double a = std::atan2(y - cy, x - cx) - base;
            a -= 2 * std::numbers::pi * std::round(a / (2 * std::numbers::pi));
            lo = std::min(lo, a), hi = std::max(hi, a);
        }
    p.a0 = base + lo, p.a1 = base + hi;
    return p;
}

Bounds sector(double cx, double cy, double r0, double r1, double a0, double a1)
{
    Bounds b;
    if (!(a1 - a0 < 2 * std::numbers::pi)) { // NaN spans count as a whole turn
        b.add(cx - r1, cy - r1), b.add(cx + r1, cy + r1);
        return b;
    }
    for (double r : {r0, r1})
        for (double a : {a0, a1})
            b.add(cx + r * std::cos(a), cy + r * std::sin(a));
    // Along a radius a coordinate is extreme at an end; along an arc, at the ends or where the
    // arc crosses an axis.
    const double quarter = std::numbers::pi / 2;
    for (double k = std::ceil(a0 / quarter); k * quarter <= a1; k += 1) {
        const int q = int(std::fmod(std::fmod(k, 4.0) + 4.0, 4.0));
        const double ux = q == 0 ? 1 : (q == 2 ? -1 : 0), uy = q == 1 ? 1 : (q == 3 ? -1 : 0);
        b.add(cx + r1 * ux, cy + r1 * uy);
    }
    return b;
}

Bounds scaled(const Bounds &box, double cx, double cy, double k0, double k1)
{
    Bounds b;
    for (double k : {k0, k1})
        for (double x : {box.x0, box.x1})
            for (double y : {box.y0, box.y1})
                b.add(cx + (x - cx) * k, cy + (y - cy) * k);
    return b;
}

} // namespace distortion
