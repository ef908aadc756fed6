// Blurs along a direction or towards a point, and the blur that follows a mask: motion blur,
// zoom blur and masked variable blur.
#include "platform/image/BuiltinFilters.h"

#include "platform/image/ColorKernel.h"
#include "platform/image/ColorToneFilter.h"
#include "platform/image/DistortionWarp.h"
#include "platform/image/ImageNeighbourhood.h"
#include "platform/image/ImageNode.h"
#include "platform/image/KernelMath.h"
#include "platform/image/RenderPass.h"
#include "platform/image/ZoomBlur.h"

// Qt's "emit" keyword macro collides with a member of oneTBB's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <new>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <type_traits>
#include <vector>

namespace motionblurfilters {

// --- Motion blur -------------------------------------------------------------------------

// The mean over ±radius along a direction. For a direction nearer the x axis (the other case
// swaps the axes) the samples of a pixel are one per column, at its own column + k, k = −K … K
// with K = radius·|cos θ|, each read at row y + k·tan θ between two pixels of its column; the
// two outermost get the fractional part of K as weight, so the length varies smoothly.
//
// Done pixel by pixel that is 2K + 1 reads each. Instead the input is read along lines of
// slope tan θ that start on whole rows (at column 0), a running sum gives every line's mean
// around each column in constant time, and each pixel takes the two lines passing just below
// and above it, weighted by its distance to them. That is exact along the axes (one line
// through each row); at other angles the pixel's samples are read a fraction of a row to
// either side and blended, a slight softening across the direction of the blur.
//
// A running sum started where a strip's line starts would give a pixel different bits in
// different strips. Instead each line is cut into blocks of fixed columns (16 or, for long
// blurs, an eighth of the window's length or so, so a window spans a few), with
// every block's sums from its start onwards, from its end backwards and in total: a window is
// the backward sum of its first block, the totals of the blocks inside it and the forward sum
// of its last (or one difference of forward sums when it lies in one block). Every pixel then
// adds the same numbers in the same order whatever the strip.

// Where a motion blur reads, from its radius and direction.
struct MotionGeometry {
    bool horizontal = true;
    double slope = 0; // rows per column (columns per row for a vertical blur)
    int whole = 0;    // whole taps on each side
    double end = 0;   // weight of the two outermost taps
    int reach = 0;    // taps on each side, the fractional ones included
    int spread = 0;   // rows (or columns) a line moves across over `reach` taps, and one more
    double norm = 1;  // 1 / total weight

    MotionGeometry(double radius, double angle)
    {
        const double cs = std::cos(angle), sn = std::sin(angle);
        horizontal = std::abs(cs) >= std::abs(sn);
        slope = horizontal ? sn / cs : cs / sn;
        if (std::abs(slope) < 1e-12) // a multiple of a right angle, up to rounding
            slope = 0;
        const double K = radius * (horizontal ? std::abs(cs) : std::abs(sn));
        whole = int(std::floor(K));
        end = K - whole;
        reach = whole + (end > 0 ? 1 : 0);
        spread = slope != 0 ? int(std::ceil(reach * std::abs(slope))) + 1 : 0;
        norm = 1.0 / (2 * K + 1);
    }
    int growX() const { return horizontal ? reach : spread; }
    int growY() const { return horizontal ? spread : reach; }
};

class MotionBlurNode final : public ImageNode {
public:
    MotionBlurNode(NodeRef input, const MotionGeometry &g)
        : ImageNode(QStringLiteral("MotionBlur"), grownExtent(input->extent(), g), {input}), m_horizontal(g.horizontal),
          m_slope(g.slope), m_whole(g.whole), m_end(g.end), m_reach(g.reach), m_spread(g.spread), m_norm(g.norm)
    {
        setDomain(input->domain().grownBy(g.growX(), g.growY()));
    }

    static Rect grownExtent(const Rect &e, const MotionGeometry &g)
    {
        if (e.isInfinite() || e.isEmpty())
            return e;
        return e.insetBy(-g.growX(), -g.growY());
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        using F4 = float __attribute__((vector_size(16)));
        // (main, cross) = (x, y) for a horizontal blur, (y, x) for a vertical one.
        const int j0 = m_horizontal ? r.x : r.y, j1 = m_horizontal ? r.maxX() : r.maxY();
        const int c0 = m_horizontal ? r.y : r.x, c1 = m_horizontal ? r.maxY() : r.maxX();
        const int W = m_whole;
        int shift = 4; // blocks of 2^shift columns
        while (shift < 10 && (4 << shift) < W)
            ++shift;
        const int kBlock = 1 << shift;
        // The samples of a window's blocks: up to a block beyond it on either side.
        const int lead = W + kBlock + 2, side = int(std::ceil((W + kBlock + 2) * std::abs(m_slope))) + 2;
        const PixelRect roi = m_horizontal ? PixelRect::fromEdges(int64_t(j0) - lead, int64_t(c0) - side, int64_t(j1) + lead, int64_t(c1) + side)
                                           : PixelRect::fromEdges(int64_t(c0) - side, int64_t(j0) - lead, int64_t(c1) + side, int64_t(j1) + lead);
        RenderPass::Scratch input = pass.scratch(size_t(roi.area()) * 4);
        inputs()[0]->evaluate(pass, roi, input.data(), ptrdiff_t(roi.w) * 4);
        pixelrows::zero(dst, stride, r.w, r.h);

        const ptrdiff_t roiStride = ptrdiff_t(roi.w) * 4;
        const ptrdiff_t inMain = m_horizontal ? 4 : roiStride, inCross = m_horizontal ? roiStride : 4;
        const int mainOrigin = m_horizontal ? roi.x : roi.y, crossOrigin = m_horizontal ? roi.y : roi.x;
        const int crossCount = m_horizontal ? roi.h : roi.w;
        const ptrdiff_t outMain = m_horizontal ? 4 : stride, outCross = m_horizontal ? stride : 4;
        const float *in = input.data();
        const double m = m_slope;
        const float norm = float(m_norm), end = float(m_end);
        const auto load = [](const float *p) {
            F4 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        };
        const auto blockOf = [shift](int j) { return j >> shift; }; // floors negative columns too

        // A line i runs through cross i + j·m at main j. Those passing within a pixel of the
        // output rows reach them.
        const double lowShift = std::min(j0 * m, (j1 - 1) * m), highShift = std::max(j0 * m, (j1 - 1) * m);
        const int64_t firstLine = int64_t(std::floor(c0 - 1 - highShift)), lastLine = int64_t(std::ceil(c1 - lowShift));
        thread_local std::vector<F4> samples, forward, backward, totals;
        for (int64_t i = firstLine; i <= lastLine; ++i) {
            // The columns where the line is within a pixel below or above the output rows.
            int ja = j0, jb = j1 - 1;
            if (m != 0) {
                const double e0 = (c0 - 1 - i) / m, e1 = (c1 - i) / m;
                ja = int(std::max<double>(j0, std::floor(std::min(e0, e1)) - 1));
                jb = int(std::min<double>(j1 - 1, std::ceil(std::max(e0, e1)) + 1));
            } else if (i < c0 || i >= c1) {
                continue;
            }
            if (ja > jb)
                continue;
            // Whole blocks from the first window's (and outer tap's) to the last one's.
            const int firstBlock = blockOf(ja - W - 1), lastBlock = blockOf(jb + W + 1);
            const int first = firstBlock * kBlock, count = (lastBlock - firstBlock + 1) * kBlock;
            samples.resize(size_t(count));
            forward.resize(size_t(count));
            backward.resize(size_t(count));
            totals.resize(size_t(lastBlock - firstBlock + 1));
            if (m == 0) { // along a row (or column) of the input itself
                const int cross = int(i) - crossOrigin;
                if (cross >= 0 && cross < crossCount) {
                    const float *row = in + cross * inCross + ptrdiff_t(first - mainOrigin) * inMain;
                    for (int n = 0; n < count; ++n)
                        samples[size_t(n)] = load(row + n * inMain);
                } else {
                    std::fill(samples.begin(), samples.end(), F4{0, 0, 0, 0});
                }
            }
            for (int n = 0; n < count && m != 0; ++n) {
                const int j = first + n;
                const double h = double(i) + j * m, fl = std::floor(h);
                const float t = float(h - fl);
                const int cross = int(fl) - crossOrigin;
                const float *column = in + ptrdiff_t(j - mainOrigin) * inMain;
                const F4 below = cross >= 0 && cross < crossCount ? load(column + cross * inCross) : F4{0, 0, 0, 0};
                F4 v = below;
                if (t != 0) {
                    const F4 above = cross + 1 >= 0 && cross + 1 < crossCount ? load(column + (cross + 1) * inCross) : F4{0, 0, 0, 0};
                    v = below + (above - below) * t;
                }
                samples[size_t(n)] = v;
            }
            for (int k = 0; k < count; k += kBlock) {
                F4 acc = samples[size_t(k)];
                forward[size_t(k)] = acc;
                for (int n = k + 1; n < k + kBlock; ++n)
                    forward[size_t(n)] = acc += samples[size_t(n)];
                totals[size_t(k / kBlock)] = acc;
                acc = samples[size_t(k + kBlock - 1)];
                backward[size_t(k + kBlock - 1)] = acc;
                for (int n = k + kBlock - 2; n >= k; --n)
                    backward[size_t(n)] = acc += samples[size_t(n)];
            }
            const F4 *sample = samples.data() - first, *fwd = forward.data() - first, *bwd = backward.data() - first;
            for (int j = ja; j <= jb; ++j) {
                const int s0 = j - W, s1 = j + W, b0 = blockOf(s0), b1 = blockOf(s1);
                F4 sum;
                if (b0 == b1) {
                    sum = (s0 & (kBlock - 1)) == 0 ? fwd[s1] : fwd[s1] - fwd[s0 - 1];
                } else {
                    sum = bwd[s0];
                    for (int b = b0 + 1; b < b1; ++b)
                        sum += totals[size_t(b - firstBlock)];
                    sum += fwd[s1];
                }
                if (end > 0)
                    sum += (sample[s0 - 1] + sample[s1 + 1]) * end;
                const F4 value = sum * norm;
                // The pixel just above the line takes it with weight 1 − t, the next one t.
                const double h = double(i) + j * m, fl = std::floor(h);
                const float t = float(h - fl);
                float *column = dst + ptrdiff_t(j - j0) * outMain;
                const int64_t below = int64_t(fl);
                if (below >= c0 && below < c1) {
                    float *o = column + ptrdiff_t(below - c0) * outCross;
                    const F4 add = load(o) + value * (1 - t);
                    std::memcpy(o, &add, sizeof add);
                }
                if (t != 0 && below + 1 >= c0 && below + 1 < c1) {
                    float *o = column + ptrdiff_t(below + 1 - c0) * outCross;
                    const F4 add = load(o) + value * t;
                    std::memcpy(o, &add, sizeof add);
                }
            }
        }
    }

private:
    bool m_horizontal;
    double m_slope;
    int m_whole;
    double m_end;
    int m_reach;
    int m_spread;
    double m_norm;
};

Image motionBlur(const ColorToneFilter &f)
{
    const Image in = f.image();
    // The radius is the padding each side of the output that the blur reads: at most 4096.
    const double radius = std::clamp(f.number("inputRadius"), 0.0, 4096.0);
    const double angle = std::clamp(f.number("inputAngle"), -1e8, 1e8);
    if (in.isNull() || radius == 0)
        return in;
    if (in.node()->domain().isEmpty())
        return Image::emptyImage();
    return Image(std::make_shared<MotionBlurNode>(in.node(), MotionGeometry(radius, angle)));
}

// --- Zoom blur ---------------------------------------------------------------------------

// One read of a zoom step: the picture scaled about the centre by k, with its weight.
struct ZoomTap {
    double k = 1;
    float weight = 0;
};

// One step of a zoom blur: the weighted sum of the picture scaled about c by each tap's k.
//
// A scaling sends each output row to one position between two input rows, so each read of
// a row first blends those two rows over the columns it spans, then reads the blend at each
// pixel's column: two loads a read instead of four. The columns and their weights depend on
// the pixel's column alone, so they are worked out once for the rows of a tile (which share
// their columns and their window) rather than once per row. A tap of k = 1 is each pixel's
// own input pixel, read without a blend.
struct ZoomColumns {
    uint64_t step = 0; // the zoom step they were made for; 0 for none
    int x = 0, count = 0, windowX = 0;
    std::vector<int> lo, span;   // per read: the first column of the blend, its width (0: off the picture)
    std::vector<int> column;     // per pixel and read: the column left of the position, from lo
    std::vector<float> weight;   // and the weight of the one right of it
};

Image zoomStep(const Image &in, double cx, double cy, const std::vector<ZoomTap> &taps)
{
    static std::atomic<uint64_t> steps{0};
    const uint64_t id = ++steps;
    auto m = std::make_shared<DistortionMap>();
    m->row = [cx, cy, taps, id](const SamplerView &v, int x, int y, int count, float *out) {
        using F4 = float __attribute__((vector_size(16)));
        const auto load = [](const float *p) {
            F4 q;
            std::memcpy(&q, p, sizeof q);
            return q;
        };
        const int n = int(taps.size());
        thread_local ZoomColumns columns;
        if (columns.step != id || columns.x != x || columns.count != count || columns.windowX != v.x0) {
            columns.step = id, columns.x = x, columns.count = count, columns.windowX = v.x0;
            columns.lo.assign(size_t(n), 0);
            columns.span.assign(size_t(n), 0);
            columns.column.resize(size_t(n) * size_t(count));
            columns.weight.resize(size_t(n) * size_t(count));
            for (int t = 0; t < n; ++t) {
                const double k = taps[size_t(t)].k;
                if (k == 1)
                    continue; // read in place
                // Image-space positions, so a pixel's columns do not depend on where the row starts.
                const double start = cx + (x + 0.5 - cx) * k - 0.5 - v.x0, end = cx + (x + count - 0.5 - cx) * k - 0.5 - v.x0;
                const double first = std::floor(std::min(start, end)), last = std::floor(std::max(start, end)) + 1;
                if (!(first > -1e9 && last < 1e9))
                    continue; // nowhere near the picture
                const int lo = int(first);
                columns.lo[size_t(t)] = lo;
                columns.span[size_t(t)] = int(last) - lo + 1;
                for (int i = 0; i < count; ++i) {
                    const double fx = cx + (x + i + 0.5 - cx) * k - 0.5 - v.x0, flx = std::floor(fx);
                    const size_t at = size_t(i) * size_t(n) + size_t(t);
                    columns.weight[at] = float(fx - flx);
                    columns.column[at] = int(flx) - lo;
                }
            }
        }
        // Each read's blend of its two rows first, then each pixel's sum over the reads with
        // its sum held in a register: the reads of a pixel in the same order as ever.
        thread_local std::vector<F4> lines;
        thread_local std::vector<const F4 *> used;
        thread_local std::vector<int> usedReads;
        size_t total = 0;
        for (int t = 0; t < n; ++t)
            total += size_t(columns.span[size_t(t)]);
        lines.resize(total);
        used.clear();
        usedReads.clear();
        F4 *l = lines.data();
        const float *own = nullptr; // the row's own pixels, for a tap of k = 1
        float ownWeight = 0;
        int ownFirst = 0, ownEnd = 0; // the row's pixels inside the window
        for (int t = 0; t < n; ++t) {
            const double k = taps[size_t(t)].k;
            if (k == 1) {
                if (y >= v.y0 && y < v.y0 + v.height) {
                    own = v.data + (y - v.y0) * v.stride + ptrdiff_t(x - v.x0) * 4;
                    ownWeight = taps[size_t(t)].weight;
                    ownFirst = std::clamp(v.x0 - x, 0, count);
                    ownEnd = std::clamp(v.x0 + v.width - x, ownFirst, count);
                }
                continue;
            }
            const int span = columns.span[size_t(t)], lo = columns.lo[size_t(t)];
            const double fy = cy + (y + 0.5 - cy) * k - 0.5 - v.y0, fly = std::floor(fy);
            if (span == 0 || !(fly > -1e9 && fly < 1e9))
                continue; // nowhere near the picture
            const float ty = float(fy - fly);
            const int iy = int(fly);
            const bool hasBelow = iy >= 0 && iy < v.height, hasAbove = iy + 1 >= 0 && iy + 1 < v.height;
            if (!hasBelow && !hasAbove)
                continue; // reads nothing but transparent pixels
            const int c0 = std::clamp(0, lo, lo + span), c1 = std::clamp(v.width, c0, lo + span);
            // Columns off the picture read as transparent.
            std::fill(l, l + (c0 - lo), F4{0, 0, 0, 0});
            std::fill(l + (c1 - lo), l + span, F4{0, 0, 0, 0});
            const float *below = v.data + (hasBelow ? iy : iy + 1) * v.stride;
            const float *above = v.data + (hasAbove ? iy + 1 : iy) * v.stride;
            F4 *into = l - lo;
            const float weight = taps[size_t(t)].weight;
            if (hasBelow && hasAbove) {
                for (int c = c0; c < c1; ++c) {
                    const F4 p0 = load(below + 4 * c), p1 = load(above + 4 * c);
                    into[c] = (p0 + (p1 - p0) * ty) * weight;
                }
            } else {
                const float wb = hasBelow ? weight : 0.0f, wa = hasAbove ? weight : 0.0f;
                for (int c = c0; c < c1; ++c) {
                    const F4 p0 = load(below + 4 * c) * wb, p1 = load(above + 4 * c) * wa;
                    into[c] = p0 + (p1 - p0) * ty;
                }
            }
            used.push_back(l);
            usedReads.push_back(t);
            l += span;
        }
        const size_t reads = used.size();
        for (int i = 0; i < count; ++i) {
            F4 sum{0, 0, 0, 0};
            if (i >= ownFirst && i < ownEnd)
                sum = load(own + 4 * i) * ownWeight;
            for (size_t u = 0; u < reads; ++u) {
                const size_t at = size_t(i) * size_t(n) + size_t(usedReads[u]);
                const F4 *p = used[u] + columns.column[at];
                sum += p[0] + (p[1] - p[0]) * columns.weight[at];
            }
            std::memcpy(out + 4 * i, &sum, sizeof sum);
        }
    };
    double k0 = 1e300, k1 = -1e300;
    for (const ZoomTap &t : taps)
        k0 = std::min(k0, t.k), k1 = std::max(k1, t.k);
    m->sources = [cx, cy, k0, k1](const Bounds &box) {
        return DistortionMap::Sources{DistortionMap::Reach::Region, distortion::scaled(box, cx, cy, k0, k1)};
    };
    return imageByApplyingDistortion(in, in.extent(), m);
}

// The frames the steps of a zoom blur go back and forth between: the domain's pixels, rows
// going up, with a transparent border (a row below and above, four columns left and at least
// sixteen right) so that every read a step makes lands inside, transparent off the picture.
// Their channels are floats, or 16-bit words for the steps of an 8-bit frame. With four
// columns left and rows of a whole number of 64 bytes, every fourth pixel of a row of floats
// starts a cache line: the steps write those rows four pixels at a time past the caches.
class ZoomFrames {
public:
    static constexpr int kLeft = 4, kRight = 16;

    // Only the frames `used` are there: when the steps before the strips go down the rows
    // together, they write one frame and never read the other.
    ZoomFrames(int width, int height, std::array<bool, 2> used, size_t channelBytes)
        : width(width), height(height), pitch((ptrdiff_t(width + kLeft + kRight) * 4 + 15) & ~ptrdiff_t(15))
    {
        const size_t rowBytes = size_t(pitch) * channelBytes, bytes = rowBytes * size_t(height + 2);
        {
            const std::lock_guard lock(mutex());
            auto &spare = spares();
            for (size_t i = 0; i < m_frames.size(); ++i) {
                if (!used[i])
                    continue;
                const auto fits = std::find_if(spare.begin(), spare.end(), [&](const Block &b) { return b.bytes >= bytes; });
                if (fits != spare.end()) {
                    m_frames[i] = std::move(*fits);
                    spare.erase(fits);
                }
            }
        }
        // Memory is kept from one render to the next: mapping and faulting in fresh frames
        // for every render costs about what the steps themselves do.
        for (size_t i = 0; i < m_frames.size(); ++i) {
            Block &frame = m_frames[i];
            if (!used[i])
                continue;
            if (!frame.data)
                frame = Block::make(bytes);
            char *f = frame.data.get();
            std::memset(f, 0, rowBytes);
            std::memset(f + (height + 1) * rowBytes, 0, rowBytes);
            const size_t left = 4 * kLeft * channelBytes, right = 4 * size_t(kLeft + width) * channelBytes;
            for (int j = 0; j < height; ++j) {
                char *row = f + (j + 1) * rowBytes;
                std::memset(row, 0, left);
                std::memset(row + right, 0, rowBytes - right);
            }
        }
    }
    ~ZoomFrames()
    {
        const std::lock_guard lock(mutex());
        auto &spare = spares();
        for (auto &frame : m_frames)
            if (frame.data)
                spare.push_back(std::move(frame));
        while (spare.size() > 4) // the smallest go
            spare.erase(std::min_element(spare.begin(), spare.end(), [](const Block &a, const Block &b) { return a.bytes < b.bytes; }));
    }
    ZoomFrames(const ZoomFrames &) = delete;
    ZoomFrames &operator=(const ZoomFrames &) = delete;

    // Row j (−1 … height) of frame i from its left border pixel, column −1, its channels of
    // type T.
    template <typename T = float>
    T *row(int i, int j) const
    {
        return reinterpret_cast<T *>(m_frames[size_t(i)].data.get()) + (j + 1) * pitch + 4 * (kLeft - 1);
    }
    // Pixel (x, j) of frame i, x and j counted from the domain's corner.
    template <typename T = float>
    T *at(int i, int x, int j) const
    {
        return row<T>(i, j) + 4 * (x + 1);
    }

    const int width, height;
    const ptrdiff_t pitch; // channels from one row to the next
    int last = 0;          // the frame the steps made before the strips end in

private:
    struct FreeDeleter {
        void operator()(char *p) const { std::free(p); }
    };
    struct Block {
        std::unique_ptr<char[], FreeDeleter> data;
        size_t bytes = 0;

        // On huge pages where the system allows: the steps read many rows far apart at once,
        // and with small pages the address translations cost about a third of their time.
        static Block make(size_t bytes)
        {
            constexpr size_t kHuge = size_t(2) << 20;
            const size_t whole = (bytes + kHuge - 1) & ~(kHuge - 1);
            void *p = std::aligned_alloc(kHuge, whole);
#if defined(MADV_HUGEPAGE)
            if (p)
                madvise(p, whole, MADV_HUGEPAGE);
#endif
            if (!p)
                p = std::malloc(bytes);
            if (!p)
                throw std::bad_alloc();
            return {std::unique_ptr<char[], FreeDeleter>(static_cast<char *>(p)), bytes};
        }
    };
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<Block> &spares()
    {
        static std::vector<Block> blocks;
        return blocks;
    }

    std::array<Block, 2> m_frames;
};

// A weight of 0 … 1 in 32768ths, as the steps of 16-bit words take it.
int16_t q15(float w)
{
    return int16_t(std::clamp(std::lrint(double(w) * 32768), 0L, 32767L));
}

// x · w / 32768 rounded, half up (x a word, w a weight in 32768ths), and the sum of two words
// held within their range: the word steps' own arithmetic, the same bits one pixel at a time
// as sixteen lanes at a time.
inline int16_t timesRounded(int x, int w)
{
    return int16_t((x * w + 0x4000) >> 15);
}
inline int16_t saturatedSum(int a, int b)
{
    return int16_t(std::clamp(a + b, -32768, 32767));
}

// The 16-bit word of an 8-bit channel: 128ths of its levels, 255 · 128 the most.
constexpr float kWordScale = 255.0f * 128.0f;

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OMBREL_ZOOM_WIDE 1
// Whether the processor has the 512-bit vectors of the zoom steps' wide paths; the steps of
// 16-bit words need their word instructions too.
bool hasWideVectors()
{
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f");
    }();
    return wide;
}
bool hasWideWords()
{
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    }();
    return wide;
}

// A row of 8-bit BGRA pixels as 16-bit words, in the same order.
__attribute__((target("avx512f,avx512bw"))) void wordsOfBGRA(const uint8_t *in, int16_t *out, int count)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m512i bytes = _mm512_maskz_cvtepu8_epi16(~__mmask32(0), _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 4 * i)));
        _mm512_storeu_si512(out + 4 * i, _mm512_slli_epi16(bytes, 7));
    }
    for (int c = 4 * i; c < 4 * count; ++c)
        out[c] = int16_t(in[c] << 7);
}

// A row of 16-bit BGRA words as RGBA floats.
__attribute__((target("avx512f"))) void floatsOfWords(const int16_t *in, float *out, int count)
{
    const float scale = 1 / kWordScale;
    const __m512 k = _mm512_set1_ps(scale);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m512i words = _mm512_maskz_cvtepi16_epi32(0xffff, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 4 * i)));
        const __m512 v = _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(0xffff, words), k);
        _mm512_storeu_ps(out + 4 * i, _mm512_maskz_permute_ps(0xffff, v, _MM_SHUFFLE(3, 0, 1, 2)));
    }
    for (; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            out[4 * i + c] = float(in[4 * i + (c == 3 ? 3 : 2 - c)]) * scale;
}

// A row of 8-bit BGRA pixels as the buffer's own reads give them, RGBA floats of i / 255
// rounded once: the product by 1/255 put right by its remainder is that for every byte, and
// costs a fraction of a division.
__attribute__((target("avx512f,fma"))) void floatsOfBGRA(const uint8_t *in, float *out, int count)
{
    const __m512 inverse = _mm512_set1_ps(1.0f / 255.0f), k255 = _mm512_set1_ps(255.0f);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        // (The masked forms: the plain ones start from an undefined value GCC warns about.)
        const __m512i bytes = _mm512_maskz_cvtepu8_epi32(0xffff, _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 4 * i)));
        const __m512 v = _mm512_maskz_cvtepi32_ps(0xffff, bytes), q = _mm512_mul_ps(v, inverse);
        const __m512 exact = _mm512_fmadd_ps(_mm512_fnmadd_ps(q, k255, v), inverse, q);
        _mm512_storeu_ps(out + 4 * i, _mm512_maskz_permute_ps(0xffff, exact, _MM_SHUFFLE(3, 0, 1, 2)));
    }
    for (; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            out[4 * i + c] = float(in[4 * i + (c == 3 ? 3 : 2 - c)]) / 255.0f;
}
#endif

// The reads of one step along its rows, the same for every row: for each scaled tap, output
// column i reads a frame row from its border pixel at `at`[i] and the pixel right of it,
// weighted 1 − `right`[i] : `right`[i]; columns reading nothing of the row read two of the
// transparent pixels past its end.
//
// Four neighbouring columns read within eight neighbouring pixels unless the scaling is
// strong: for those groups the reads go four columns at a time (two vector loads and two
// lane shuffles per row read) where one column at a time takes two loads per column.
class ZoomStepReads {
public:
    // A scaled tap's two rows for one output row: each row's weight with the tap's in it.
    template <typename T>
    struct RowsOf {
        const T *below, *above;
        float wb, wa;
    };
    using Rows = RowsOf<float>;
    using WordRows = RowsOf<int16_t>;

    // `words`: for rows of 16-bit words as well as of floats.
    ZoomStepReads(int width, const std::vector<double> &positions0, const std::vector<double> &steps, bool words)
        : m_width(width), m_taps(int(positions0.size()))
    {
        const size_t n = size_t(m_taps);
        m_at.resize(n * size_t(width));
        m_right.resize(n * size_t(width));
        const int groups = width / 4;
        m_groups.assign(n * size_t(groups), {});
        m_grouped.assign(size_t(groups), 1);
        for (size_t t = 0; t < n; ++t) {
            int *at = m_at.data() + t * size_t(width);
            float *right = m_right.data() + t * size_t(width);
            for (int i = 0; i < width; ++i) {
                const double fx = positions0[t] + i * steps[t], flx = std::floor(fx);
                const bool reads = flx >= -1 && flx < width;
                at[i] = reads ? int(flx) + 1 : width + 1;
                right[i] = reads ? float(fx - flx) : 0.0f;
            }
            for (int g = 0; g < groups; ++g) {
                const int *a = at + 4 * g;
                for (int c = 0; c < 4; ++c)
                    if (a[c] < a[0] || a[c] + 1 - a[0] > 7)
                        m_grouped[size_t(g)] = 0;
                Group &group = m_groups[t * size_t(groups) + size_t(g)];
                group.at = a[0];
                for (int c = 0; c < 4; ++c) {
                    group.right[size_t(c)] = right[4 * g + c];
                    for (int l = 0; l < 4; ++l)
                        group.lanes[size_t(4 * c + l)] = uint8_t(std::clamp(4 * (a[c] - a[0]) + l, 0, 31));
                }
            }
        }
        if (words)
            makeWordGroups();
    }

    // The same for a row of 16-bit words (see wordColumns), whose rows go through the caches.
    void row(int16_t *out, const int16_t *own, float ownWeight, const WordRows *rows, bool) const
    {
#if defined(OMBREL_ZOOM_WIDE)
        if (hasWideWords() && m_taps <= kWideTaps) {
            rowWords(out, own, ownWeight, rows);
            return;
        }
#endif
        wordColumns(out, own, q15(ownWeight), rows, 0, m_width);
    }

    // One output row: `own` (weighted by ownWeight; null for none) plus the scaled taps' reads;
    // `streamed` for a row of a frame, read again only long after.
    void row(float *out, const float *own, float ownWeight, const Rows *rows, bool streamed) const
    {
#if defined(OMBREL_ZOOM_WIDE)
        if (hasWideVectors() && m_taps <= kWideTaps) {
            rowWide(out, own, ownWeight, rows, streamed);
            return;
        }
#endif
        columns(out, own, ownWeight, rows, 0, m_width);
    }

private:
    using F4 = float __attribute__((vector_size(16)));
    // The most scaled taps the wide path holds in registers; a step of more goes the plain way.
    static constexpr int kWideTaps = 4;

    void columns(float *out, const float *own, float ownWeight, const Rows *rows, int from, int to) const
    {
        const auto load = [](const float *p) {
            F4 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        };
        for (int i = from; i < to; ++i) {
            F4 acc{0, 0, 0, 0};
            if (own)
                acc = load(own + 4 * i) * ownWeight;
            for (int t = 0; t < m_taps; ++t) {
                const Rows &r = rows[t];
                if (!r.below)
                    continue;
                const size_t k = size_t(t) * size_t(m_width) + size_t(i);
                const ptrdiff_t a = 4 * ptrdiff_t(m_at[k]);
                const F4 p0 = load(r.below + a) * r.wb + load(r.above + a) * r.wa;
                const F4 p1 = load(r.below + a + 4) * r.wb + load(r.above + a + 4) * r.wa;
                acc += p0 + (p1 - p0) * m_right[k];
            }
            std::memcpy(out + 4 * i, &acc, sizeof acc);
        }
    }

    // Eight neighbouring columns that read within sixteen neighbouring pixels go eight at a
    // time on rows of words: per tap and group, the first column's read, each lane's weight
    // right and the lanes that pick each column's left pixel.
    void makeWordGroups()
    {
        const size_t n = size_t(m_taps);
        const int groups = m_width / 8;
        m_rightWords.resize(n * size_t(m_width));
        for (size_t k = 0; k < m_right.size(); ++k)
            m_rightWords[k] = q15(m_right[k]);
        m_wordGroups.assign(n * size_t(groups), {});
        m_wordGrouped.assign(size_t(groups), 1);
        for (size_t t = 0; t < n; ++t)
            for (int g = 0; g < groups; ++g) {
                const int *a = m_at.data() + t * size_t(m_width) + 8 * g;
                for (int c = 0; c < 8; ++c)
                    if (a[c] < a[0] || a[c] + 1 - a[0] > 15)
                        m_wordGrouped[size_t(g)] = 0;
                WordGroup &group = m_wordGroups[t * size_t(groups) + size_t(g)];
                group.at = a[0];
                for (int c = 0; c < 8; ++c)
                    for (int l = 0; l < 4; ++l) {
                        group.right[size_t(4 * c + l)] = m_rightWords[t * size_t(m_width) + size_t(8 * g + c)];
                        group.lanes[size_t(4 * c + l)] = uint8_t(std::clamp(4 * (a[c] - a[0]) + l, 0, 63));
                    }
            }
    }

    // Columns from … to − 1 of a row of 16-bit words, channel by channel: each tap's two rows
    // blended by their weights in 32768ths, then its two pixels by the weight right; the
    // sums held within the words' range.
    void wordColumns(int16_t *out, const int16_t *own, int16_t ownWeight, const WordRows *rows, int from, int to) const
    {
        std::array<int16_t, kWideTaps> wb{}, wa{};
        for (int t = 0; t < m_taps && t < kWideTaps; ++t)
            wb[size_t(t)] = q15(rows[t].wb), wa[size_t(t)] = q15(rows[t].wa);
        for (int i = from; i < to; ++i)
            for (int c = 0; c < 4; ++c) {
                int16_t acc = own ? timesRounded(own[4 * i + c], ownWeight) : int16_t(0);
                for (int t = 0; t < m_taps; ++t) {
                    const WordRows &r = rows[t];
                    if (!r.below)
                        continue;
                    const size_t k = size_t(t) * size_t(m_width) + size_t(i);
                    const ptrdiff_t a = 4 * ptrdiff_t(m_at[k]) + c;
                    const int16_t b = t < kWideTaps ? wb[size_t(t)] : q15(r.wb), u = t < kWideTaps ? wa[size_t(t)] : q15(r.wa);
                    const int16_t p0 = saturatedSum(timesRounded(r.below[a], b), timesRounded(r.above[a], u));
                    const int16_t p1 = saturatedSum(timesRounded(r.below[a + 4], b), timesRounded(r.above[a + 4], u));
                    acc = saturatedSum(acc, saturatedSum(p0, timesRounded(int16_t(p1 - p0), m_rightWords[k])));
                }
                out[4 * i + c] = acc;
            }
    }

#if defined(OMBREL_ZOOM_WIDE)
    // The taps that read something of the frame in a row: their rows in order, and which
    // taps they are.
    template <typename R>
    struct LiveTaps {
        std::array<R, kWideTaps> rows{};
        std::array<size_t, kWideTaps> tap{};
        int count = 0;
    };
    template <typename R>
    LiveTaps<R> liveTaps(const R *rows) const
    {
        LiveTaps<R> live;
        for (int t = 0; t < m_taps; ++t)
            if (rows[t].below)
                live.rows[size_t(live.count)] = rows[t], live.tap[size_t(live.count++)] = size_t(t);
        return live;
    }
    // f(std::integral_constant<int, n>) for n = 0 … kWideTaps: a row's loop with its count of
    // live taps known, so that their pointers and weights stay in registers.
    template <typename F>
    static void withCount(int n, const F &f)
    {
        switch (n) {
        case 0: f(std::integral_constant<int, 0>{}); break;
        case 1: f(std::integral_constant<int, 1>{}); break;
        case 2: f(std::integral_constant<int, 2>{}); break;
        case 3: f(std::integral_constant<int, 3>{}); break;
        default: f(std::integral_constant<int, 4>{}); break;
        }
    }

    __attribute__((target("avx512f,avx512bw"))) void rowWords(int16_t *out, const int16_t *own, float ownWeight, const WordRows *rows) const
    {
        const LiveTaps<WordRows> live = liveTaps(rows);
        withCount(live.count, [&](auto n) { rowWordsOf<decltype(n)::value>(out, own, ownWeight, rows, live); });
        wordColumns(out, own, q15(ownWeight), rows, 8 * (m_width / 8), m_width);
    }

    template <int N>
    __attribute__((target("avx512f,avx512bw"))) void rowWordsOf(int16_t *out, const int16_t *own, float ownWeight, const WordRows *rows,
                                                                const LiveTaps<WordRows> &live) const
    {
        const __m512i next = _mm512_set1_epi16(4);
        const int16_t ownQ = q15(ownWeight);
        const __m512i ownW = _mm512_set1_epi16(ownQ);
        const int groups = m_width / 8;
        const ptrdiff_t up = N > 0 ? live.rows[0].above - live.rows[0].below : 0;
        const int16_t *below[4];
        const WordGroup *table[4];
        __m512i wb[4], wa[4];
        for (int t = 0; t < N; ++t) {
            const WordRows &r = live.rows[size_t(t)];
            below[t] = r.below, table[t] = m_wordGroups.data() + live.tap[size_t(t)] * size_t(groups);
            wb[t] = _mm512_set1_epi16(q15(r.wb)), wa[t] = _mm512_set1_epi16(q15(r.wa));
        }
        for (int g = 0; g < groups; ++g) {
            const int i = 8 * g;
            if (!m_wordGrouped[size_t(g)]) {
                wordColumns(out, own, ownQ, rows, i, i + 8);
                continue;
            }
            __m512i acc = own ? _mm512_mulhrs_epi16(_mm512_loadu_si512(own + 4 * i), ownW) : _mm512_setzero_si512();
            for (int t = 0; t < N; ++t) {
                const WordGroup &group = table[t][g];
                const int16_t *b = below[t] + 4 * ptrdiff_t(group.at), *a = b + up;
                const __m512i lo = _mm512_adds_epi16(_mm512_mulhrs_epi16(_mm512_loadu_si512(b), wb[t]), _mm512_mulhrs_epi16(_mm512_loadu_si512(a), wa[t]));
                const __m512i hi =
                    _mm512_adds_epi16(_mm512_mulhrs_epi16(_mm512_loadu_si512(b + 32), wb[t]), _mm512_mulhrs_epi16(_mm512_loadu_si512(a + 32), wa[t]));
                const __m512i i0 = _mm512_maskz_cvtepu8_epi16(~__mmask32(0), _mm256_loadu_si256(reinterpret_cast<const __m256i *>(group.lanes.data())));
                const __m512i p0 = _mm512_permutex2var_epi16(lo, i0, hi), p1 = _mm512_permutex2var_epi16(lo, _mm512_add_epi16(i0, next), hi);
                const __m512i r = _mm512_loadu_si512(group.right.data());
                acc = _mm512_adds_epi16(acc, _mm512_adds_epi16(p0, _mm512_mulhrs_epi16(_mm512_sub_epi16(p1, p0), r)));
            }
            _mm512_storeu_si512(out + 4 * i, acc);
        }
    }

    __attribute__((target("avx512f,fma"))) void rowWide(float *out, const float *own, float ownWeight, const Rows *rows, bool streamed) const
    {
        const LiveTaps<Rows> live = liveTaps(rows);
        withCount(live.count, [&](auto n) { rowWideOf<decltype(n)::value>(out, own, ownWeight, rows, streamed, live); });
        columns(out, own, ownWeight, rows, 4 * (m_width / 4), m_width);
        _mm_sfence(); // the row's streamed stores before anyone reads them
    }

    template <int N>
    __attribute__((target("avx512f,fma"))) void rowWideOf(float *out, const float *own, float ownWeight, const Rows *rows, bool streamed,
                                                           const LiveTaps<Rows> &live) const
    {
        const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
        const __m512i next = _mm512_set1_epi32(4);
        const __m512 ownW = _mm512_set1_ps(ownWeight);
        const int groups = m_width / 4;
        // A frame row read by the next step long after: written past the caches, which
        // would otherwise read each line in before writing it.
        const bool stream = streamed && (reinterpret_cast<uintptr_t>(out) & 63) == 0;
        // Every tap's second row lies the same distance above its first (one frame row): one
        // pointer and one table per tap keep the loop's addresses in registers.
        const ptrdiff_t up = N > 0 ? live.rows[0].above - live.rows[0].below : 0;
        const float *below[4];
        const Group *table[4];
        __m512 wb[4], wa[4];
        for (int t = 0; t < N; ++t) {
            const Rows &r = live.rows[size_t(t)];
            below[t] = r.below, table[t] = m_groups.data() + live.tap[size_t(t)] * size_t(groups);
            wb[t] = _mm512_set1_ps(r.wb), wa[t] = _mm512_set1_ps(r.wa);
        }
        for (int g = 0; g < groups; ++g) {
            const int i = 4 * g;
            if (!m_grouped[size_t(g)]) {
                columns(out, own, ownWeight, rows, i, i + 4);
                continue;
            }
            __m512 acc = own ? _mm512_mul_ps(_mm512_loadu_ps(own + 4 * i), ownW) : _mm512_setzero_ps();
            for (int t = 0; t < N; ++t) {
                const Group &group = table[t][g];
                const float *b = below[t] + 4 * ptrdiff_t(group.at), *a = b + up;
                const __m512 lo = _mm512_fmadd_ps(_mm512_loadu_ps(a), wa[t], _mm512_mul_ps(_mm512_loadu_ps(b), wb[t]));
                const __m512 hi = _mm512_fmadd_ps(_mm512_loadu_ps(a + 16), wa[t], _mm512_mul_ps(_mm512_loadu_ps(b + 16), wb[t]));
                const __m512i i0 = _mm512_maskz_cvtepu8_epi32(0xffff, _mm_loadu_si128(reinterpret_cast<const __m128i *>(group.lanes.data())));
                const __m512 p0 = _mm512_permutex2var_ps(lo, i0, hi), p1 = _mm512_permutex2var_ps(lo, _mm512_add_epi32(i0, next), hi);
                const __m512 r = _mm512_maskz_permutexvar_ps(0xffff, spread, _mm512_maskz_broadcast_f32x4(0xffff, _mm_loadu_ps(group.right.data())));
                acc = _mm512_fmadd_ps(_mm512_sub_ps(p1, p0), r, _mm512_add_ps(acc, p0));
            }
            if (stream)
                _mm512_stream_ps(out + 4 * i, acc);
            else
                _mm512_storeu_ps(out + 4 * i, acc);
        }
    }
#endif

    int m_width, m_taps;
    std::vector<int> m_at;
    std::vector<float> m_right;
    // Per tap and group of four columns, what the wide path reads: the first column's read,
    // the weights right for each column's four lanes (one aligned load rather than a load and
    // a shuffle) and the lanes that pick each column's two pixels.
    struct Group {
        std::array<float, 4> right;
        std::array<uint8_t, 16> lanes;
        int at;
    };
    std::vector<Group> m_groups;
    std::vector<uint8_t> m_grouped; // 1: every tap's four reads within eight pixels
    // The same for eight columns on rows of words (made only for those).
    struct WordGroup {
        std::array<int16_t, 32> right;
        std::array<uint8_t, 32> lanes;
        int at;
    };
    std::vector<int16_t> m_rightWords; // m_right in 32768ths
    std::vector<WordGroup> m_wordGroups;
    std::vector<uint8_t> m_wordGrouped; // 1: every tap's eight reads within sixteen pixels
};

// The steps of a zoom blur but the last run over the whole frame once per render, before the
// strips: each step reads the one before everywhere in the frame, so by tiles every step
// would recompute the sources of the next over the tile scaled towards the centre as well;
// the strips make the last step from the frame before it. A scaling sends
// an output row to one position between two rows and an output column to one between two
// columns, the columns the same for every row; a tap of k = 1 reads the pixel itself.
//
// Everything outside the input's domain reads as transparent. That is exact for every step,
// not only the first: a segment from a pixel of the domain towards the centre, or away from
// it, that leaves the (convex) domain does not come back into it.
class ZoomBlurNode final : public ImageNode {
public:
    // The most pixels the frames may hold (a 4096 × 4096 frame, 512 MB for the two).
    static constexpr int64_t kMostPixels = int64_t(1) << 24;
    // The most rows from its own that a step after the first may read to be worked out row by
    // row with the steps before it.
    static constexpr int kPipelinedReach = 32;

    ZoomBlurNode(const NodeRef &input, const NodeRef &byTiles, double cx, double cy, std::vector<std::vector<ZoomTap>> steps)
        : ImageNode(QStringLiteral("ZoomBlur"), input->extent(), {input, byTiles}), m_cx(cx), m_cy(cy), m_steps(std::move(steps))
    {
        setDomain(inputs()[0]->domain());
    }

    void prepare(RenderPass &pass) const override
    {
        const PixelRect d = domain();
        if (d.isEmpty() || d.area() > kMostPixels || m_steps.empty())
            return;
        // The steps that read only a few rows away go down the rows together, the rest over the
        // frame but the last: the strips work that one out from the frame before as they are
        // rendered, rather than it writing a frame out to memory that they then read back.
        const size_t count = m_steps.size(), whole = count > 1 ? count - 1 : count;
        size_t pipelined = 1;
        while (pipelined < whole && reachOf(m_steps[pipelined]) <= kPipelinedReach)
            ++pipelined;
        const bool both = pipelined < whole;
        // An 8-bit frame whose steps before the strips all go down the rows together goes in
        // 16-bit words, each channel in 128ths of its levels and each weight in 32768ths: half
        // the memory and twice the pixels a vector of floats holds, the result within a few
        // 128ths of a level of the floats'.
        bool words = false;
#if defined(OMBREL_ZOOM_WIDE)
        EightBitFrame frame;
        words = !both && hasWideWords() && eightBitFrameOf(pass, *inputs()[0], frame) && frame.top;
#endif
        auto prepared = std::make_shared<Prepared>(d.w, d.h, std::array<bool, 2>{both || pipelined % 2 == 0, both || pipelined % 2 == 1},
                                                   words ? sizeof(int16_t) : sizeof(float));
        ZoomFrames &frames = prepared->frames;
        prepared->words = words;
        if (words)
            pipelinedSteps<int16_t>(pass, frames, pipelined);
        else
            pipelinedSteps<float>(pass, frames, pipelined);
        int from = pipelined % 2 ? 1 : 0;
        for (size_t s = pipelined; s < whole; ++s) {
            step(m_steps[s], frames, from);
            from = 1 - from;
        }
        frames.last = from;
        if (whole < count)
            prepared->lastStep = std::make_unique<StepReads>(readsOf(m_steps.back(), words));
        pass.setPrepared(this, std::move(prepared));
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const auto *prepared = static_cast<const Prepared *>(pass.prepared(this));
        if (!prepared) { // too large a frame to hold: the same steps tile by tile
            inputs()[1]->evaluate(pass, r, dst, stride);
            return;
        }
        const ZoomFrames &frames = prepared->frames;
        const PixelRect d = domain();
        if (prepared->words) {
            lastWordRows(*prepared, r, dst, stride);
            return;
        }
        if (!prepared->lastStep) {
            pixelrows::copy(frames.at(frames.last, r.x - d.x, r.y - d.y), frames.pitch, dst, stride, r.w, r.h);
            return;
        }
        // The last step's rows, each whole when the strip spans the frame, else through a row
        // of the thread's.
        const StepReads &s = *prepared->lastStep;
        std::vector<ZoomStepReads::Rows> rows(s.scaled.size());
        const bool whole = r.x == d.x && r.w == d.w;
        thread_local std::vector<float> row;
        if (!whole)
            row.resize(size_t(d.w) * 4);
        for (int i = 0; i < r.h; ++i) {
            const int j = r.y - d.y + i;
            float *out = whole ? dst + i * stride : row.data();
            stepRow(s, j, out, false, frames.at(frames.last, 0, j), rows.data(), [&](int iy) { return frames.row(frames.last, iy); });
            if (!whole)
                std::copy_n(row.data() + 4 * (r.x - d.x), 4 * size_t(r.w), dst + i * stride);
        }
    }

private:
    // What one step reads: its scaled taps along the rows, and its tap of k = 1 if it has one.
    struct StepReads {
        std::vector<ZoomTap> scaled;
        bool hasOwn = false;
        float ownWeight = 0;
        ZoomStepReads reads;
    };

    // The frames after the steps made before the strips, and the last step when the strips
    // make it.
    struct Prepared {
        Prepared(int width, int height, std::array<bool, 2> used, size_t channelBytes) : frames(width, height, used, channelBytes) {}
        ZoomFrames frames;
        bool words = false; // the frames hold 16-bit words
        std::unique_ptr<const StepReads> lastStep;
    };

    // evaluateInside for the words of an 8-bit frame: the last step's rows (or the frame's
    // when the steps made it all) through a row of the thread's, as floats.
    void lastWordRows(const Prepared &prepared, const PixelRect &r, float *dst, ptrdiff_t stride) const
    {
        const ZoomFrames &frames = prepared.frames;
        const PixelRect d = domain();
        thread_local std::vector<int16_t> row;
        row.resize(size_t(d.w) * 4);
        std::vector<ZoomStepReads::WordRows> rows(prepared.lastStep ? prepared.lastStep->scaled.size() : 0);
        for (int i = 0; i < r.h; ++i) {
            const int j = r.y - d.y + i;
            const int16_t *words = frames.at<int16_t>(frames.last, r.x - d.x, j);
            if (prepared.lastStep) {
                stepRow(*prepared.lastStep, j, row.data(), false, frames.at<int16_t>(frames.last, 0, j), rows.data(),
                        [&](int iy) { return frames.row<int16_t>(frames.last, iy); });
                words = row.data() + 4 * (r.x - d.x);
            }
#if defined(OMBREL_ZOOM_WIDE)
            floatsOfWords(words, dst + i * stride, r.w);
#endif
        }
    }

    StepReads readsOf(const std::vector<ZoomTap> &taps, bool words = false) const
    {
        const PixelRect d = domain();
        std::vector<ZoomTap> scaled;
        bool hasOwn = false;
        float ownWeight = 0;
        for (const ZoomTap &t : taps)
            if (t.k == 1)
                hasOwn = true, ownWeight = t.weight;
            else
                scaled.push_back(t);
        // Column i reads at cx + (i + x + ½ − cx)·k − ½ − x (the domain's columns from x),
        // plus one for the border pixel the rows start with.
        std::vector<double> position0, stepPerColumn;
        for (const ZoomTap &t : scaled) {
            position0.push_back(m_cx + (d.x + 0.5 - m_cx) * t.k - 0.5 - d.x);
            stepPerColumn.push_back(t.k);
        }
        ZoomStepReads reads(d.w, position0, stepPerColumn, words);
        return {std::move(scaled), hasOwn, ownWeight, std::move(reads)};
    }

    // The first of the two rows (−1 … h − 1) a scaled tap reads for output row j, or h when it
    // reads none of the frame.
    int firstRowOf(const ZoomTap &t, int j, float *above) const
    {
        const PixelRect d = domain();
        const double fy = m_cy + (d.y + j + 0.5 - m_cy) * t.k - 0.5 - d.y, fly = std::floor(fy);
        if (!(fly >= -1 && fly < d.h))
            return d.h;
        *above = float(fy - fly);
        return int(fly);
    }

    // Output row j of a step into `out` (a frame's row when `streamed`, else a buffer's);
    // `source`(iy) is the step's input row iy (−1 … h).
    template <typename T, typename Source>
    void stepRow(const StepReads &s, int j, T *out, bool streamed, const T *own, ZoomStepReads::RowsOf<T> *rows, const Source &source) const
    {
        for (size_t t = 0; t < s.scaled.size(); ++t) {
            float ty = 0;
            const int iy = firstRowOf(s.scaled[t], j, &ty);
            if (iy == domain().h) {
                rows[t] = {nullptr, nullptr, 0, 0}; // off the frame: transparent
                continue;
            }
            const float weight = s.scaled[t].weight;
            rows[t] = {source(iy), source(iy + 1), (1 - ty) * weight, ty * weight};
        }
        s.reads.row(out, s.hasOwn ? own : nullptr, s.ownWeight, rows, streamed);
    }

    // How far from its own row a step reads at most, in rows (its bilinear row included).
    int reachOf(const std::vector<ZoomTap> &taps) const
    {
        const PixelRect d = domain();
        double most = 0;
        for (const ZoomTap &t : taps)
            for (const int j : {0, d.h - 1})
                most = std::max(most, std::abs((m_cy - d.y - j - 0.5) * (1 - t.k)));
        return most < 1e6 ? int(most) + 2 : std::numeric_limits<int>::max();
    }

    // The rows (−1 … h) step `s` reads for its output row j: its own and each scaled tap's two.
    std::pair<int, int> rowsRead(const StepReads &s, int j) const
    {
        const PixelRect d = domain();
        int lo = j, hi = j;
        for (const ZoomTap &t : s.scaled) {
            const double below = std::clamp(std::floor(m_cy + (d.y + j + 0.5 - m_cy) * t.k - 0.5 - d.y), -1.0, double(d.h));
            lo = std::min(lo, int(below)), hi = std::max(hi, std::min(int(below) + 1, d.h));
        }
        return {std::max(lo, -1), std::min(hi, d.h)};
    }

    // The first `count` steps into frame 1 (or 0 for an even count), each thread going down a
    // run of rows: the input's rows and each step's rows are worked out as the step after
    // needs them, into buffers of the thread's that hold a few more rows than are still to be
    // read (when a buffer is full, the rows still to be read move to its start), so that
    // only the last of these steps writes a frame out to memory. A run's first rows of each
    // step read a few rows of the run before, which both runs work out: the same bits.
    //
    // T: the channels' type, float or the 16-bit words of an 8-bit frame's steps.
    template <typename T>
    void pipelinedSteps(RenderPass &pass, const ZoomFrames &frames, size_t count) const
    {
        constexpr bool words = std::is_same_v<T, int16_t>;
        const PixelRect d = domain();
        std::vector<StepReads> steps;
        for (size_t s = 0; s < count; ++s)
            steps.push_back(readsOf(m_steps[s], words));
        // The most rows one output row of a step reads (each tap's rows move monotonically
        // with j, so those below the first are done with), and the rows its buffer holds:
        // those and room for a block of the input's, converted a block at a time, and
        // twice as many again, so that the rows kept move once every few rows.
        constexpr int kBlock = 16;
        std::vector<int> spans(count), capacity(count);
        for (size_t s = 0; s < count; ++s) {
            int most = 1;
            for (int j = 0; j < d.h; ++j) {
                const auto [lo, hi] = rowsRead(steps[s], j);
                most = std::max(most, hi - lo + 1);
            }
            spans[s] = most, capacity[s] = 3 * most + kBlock;
        }
        const ImageNode &input = *inputs()[0];
        // An 8-bit frame read as it is: its rows converted here, as its own reads would.
        EightBitFrame frame;
        bool eightBit = false;
#if defined(OMBREL_ZOOM_WIDE)
        eightBit = hasWideVectors() && eightBitFrameOf(pass, input, frame) && frame.top;
#endif
        const int into = count % 2 ? 1 : 0;
        const ptrdiff_t pitch = frames.pitch;
        const int threads = std::max(1, tbb::this_task_arena::max_concurrency());
        const int run = std::max(16, (d.h + 4 * threads - 1) / (4 * threads));
        tbb::parallel_for(tbb::blocked_range<int>(0, (d.h + run - 1) / run, 1), [&](const tbb::blocked_range<int> &runs) {
            std::vector<ZoomStepReads::RowsOf<T>> rows(4);
            // Buffer 0: the input's rows; buffer s + 1: step s's rows, for the steps before the
            // last. The thread's buffers are kept from one render to the next, unless a run of
            // this thread is under way further up its stack (the input's evaluation waiting on
            // tasks may take up another run): that one keeps them and this one has its own.
            struct Buffers {
                std::vector<std::vector<T>> levels;
                bool busy = false;
            };
            thread_local Buffers kept;
            Buffers own;
            Buffers &held = kept.busy ? own : kept;
            held.busy = true;
            struct Release {
                Buffers &b;
                ~Release() { b.busy = false; }
            } release{held};
            std::vector<std::vector<T>> &buffers = held.levels;
            buffers.resize(std::max(buffers.size(), count));
            for (size_t level = 0; level < count; ++level) {
                std::vector<T> &buffer = buffers[level];
                buffer.resize(size_t(pitch) * size_t(capacity[level]));
                for (int i = 0; i < capacity[level]; ++i) {
                    T *row = buffer.data() + i * pitch;
                    std::fill(row, row + 4 * ZoomFrames::kLeft, T(0));
                    std::fill(row + 4 * (ZoomFrames::kLeft + d.w), row + pitch, T(0));
                }
            }
            // Per level, the row at the buffer's start and the first row not worked out yet.
            std::vector<int> base(count), next(count);
            // Row iy (−1 … h) of a level from its left border pixel, as in the frames.
            const auto rowOf = [&](size_t level, int iy) { return buffers[level].data() + (iy - base[level]) * pitch + 4 * (ZoomFrames::kLeft - 1); };
            // Works out the rows of `level` up to `last` (−1 … h): the input's a block at a
            // time, a step's row by row after the rows of the level below that it reads; the
            // transparent rows below and above the picture as zeros.
            const auto reach = [&](const auto &self, size_t level, int last) -> void {
                while (next[level] <= last) {
                    const int j = next[level];
                    const int end = level == 0 && j >= 0 && j < d.h ? std::min(d.h, j + kBlock) : j + 1;
                    if (end - base[level] > capacity[level]) { // full: the rows still to be read go to the start
                        const int keep = std::max(base[level], j - spans[level] + 1);
                        std::copy_n(buffers[level].data() + (keep - base[level]) * pitch, (j - keep) * pitch, buffers[level].data());
                        base[level] = keep;
                    }
                    T *out = rowOf(level, j) + 4;
                    if (j < 0 || j >= d.h) {
                        std::fill(out - 4 * ZoomFrames::kLeft, out - 4 * ZoomFrames::kLeft + pitch, T(0));
                    } else if (level == 0 && eightBit) {
#if defined(OMBREL_ZOOM_WIDE)
                        for (int y = j; y < end; ++y) {
                            const uint8_t *row = frame.top + (frame.h - 1 - y) * frame.bytesPerRow;
                            if constexpr (words)
                                wordsOfBGRA(row, out + (y - j) * pitch, d.w);
                            else
                                floatsOfBGRA(row, out + (y - j) * pitch, d.w);
                        }
                        pass.countPixels(&input, int64_t(d.w) * (end - j));
#endif
                    } else if (level == 0) {
                        if constexpr (!words) // the words' steps are only for an 8-bit frame
                            input.evaluate(pass, {d.x, d.y + j, d.w, end - j}, out, pitch);
                    } else {
                        const StepReads &s = steps[level - 1];
                        self(self, level - 1, rowsRead(s, j).second);
                        rows.resize(s.scaled.size());
                        stepRow(s, j, out, false, rowOf(level - 1, j) + 4, rows.data(), [&](int iy) { return rowOf(level - 1, iy); });
                    }
                    next[level] = end;
                }
            };
            for (int b = runs.begin(); b != runs.end(); ++b) {
                const int j0 = b * run, j1 = std::min(d.h, j0 + run);
                // Each level's first row: the lowest the level above reads for its first row.
                int first = j0;
                for (size_t level = count; level-- > 0;)
                    base[level] = next[level] = first = rowsRead(steps[level], first).first;
                const StepReads &s = steps[count - 1];
                for (int j = j0; j < j1; ++j) {
                    reach(reach, count - 1, rowsRead(s, j).second);
                    rows.resize(s.scaled.size());
                    stepRow(s, j, frames.at<T>(into, 0, j), true, rowOf(count - 1, j) + 4, rows.data(),
                            [&](int iy) { return rowOf(count - 1, iy); });
                }
            }
        });
    }

    // One step from frame `from` into the other.
    void step(const std::vector<ZoomTap> &taps, const ZoomFrames &frames, int from) const
    {
        const StepReads s = readsOf(taps);
        tbb::parallel_for(tbb::blocked_range<int>(0, domain().h, 8), [&](const tbb::blocked_range<int> &band) {
            std::vector<ZoomStepReads::Rows> rows(s.scaled.size());
            for (int j = band.begin(); j != band.end(); ++j)
                stepRow(s, j, frames.at(1 - from, 0, j), true, frames.at(from, 0, j), rows.data(), [&](int iy) { return frames.row(from, iy); });
        });
    }

    double m_cx, m_cy;
    std::vector<std::vector<ZoomTap>> m_steps;
};

// The mean along the segment from p towards c, of length amount/100 · d: a pixel twice as far
// from the centre is smeared twice as far. That is the mean of the picture scaled about c by
// every k from q = 1 − amount/100 to 1.
//
// Rather than reading every pixel of that segment, the samples are the products of the
// samples of a few steps (scalings about one centre compose into the scaling by their
// product). With q not near 0, N samples at k = r^(j + ½), r = q^(1/N), come from steps of
// n = 2 to 4 reads (N the product of their n): a step reads the picture scaled by
// f^0 … f^(n − 1), f = r^(the product of the n before it), and the first also moves all of
// them by r^½. Spaced evenly in log k, those samples are denser where k is small; weighting
// each by its k (a step weights its reads as f^0 : f^1 : …) makes the sum the mean over k, as
// an even spacing would. N is the fewest that put the samples at the far corner of the
// picture no more than two pixels apart (a bilinear read spans two). The steps run over the
// whole frame at once (ZoomBlurNode); a frame too large to hold goes tile by tile.
//
// Where q nears 0 (or passes it, the segment crossing the centre) a log spacing would need
// ever more steps; there the steps are of up to eight samples evenly spaced in k, each next
// one spanning the gap between two samples of the one before, the last reading the middles of
// its gaps.
//
// `opacity` scales the last step's weights: the blur faded as a whole, in the same pass.
Image zoomBlurred(const Image &in, const Vector &centre, double amount, double opacity)
{
    const double cx = std::clamp(centre.x(), -1e8, 1e8), cy = std::clamp(centre.y(), -1e8, 1e8);
    const double a = std::clamp(amount, -1e4, 1e4) / 100;
    if (in.isNull() || a == 0)
        return in;
    const Rect e = in.extent();
    if (e.isEmpty())
        return in;
    // The longest segment, in pixels; an unbounded picture is taken as a large frame.
    double farthest = 4096;
    if (!e.isInfinite()) {
        farthest = 0;
        for (double x : {e.minX(), e.maxX()})
            for (double y : {e.minY(), e.maxY()})
                farthest = std::max(farthest, std::hypot(x - cx, y - cy));
    }
    const double q = 1 - a;
    if (q >= 1.0 / 16) {
        // The widest gap is at the far end of the farthest segment: farthest · max(1, q) · |r − 1|.
        const double points = std::max(2.0, farthest * std::max(1.0, q) * std::abs(std::log(q)) / 2);
        // Each step reads its frame and writes the next, which costs more than a few more
        // reads: as few steps of up to four samples as reach that many points, their sizes
        // as even as they can be, the smallest first (the first step has no read in place).
        std::vector<int> sizes(size_t(std::clamp(int(std::ceil(std::log(points) / std::log(4.0) - 1e-9)), 1, 8)), 2);
        const auto product = [&] {
            double p = 1;
            for (int n : sizes)
                p *= n;
            return p;
        };
        while (product() < points && sizes.front() < 4)
            ++*std::min_element(sizes.begin(), sizes.end());
        std::sort(sizes.begin(), sizes.end());
        const double r = std::pow(q, 1.0 / product());
        std::vector<std::vector<ZoomTap>> plan;
        Image byTiles = in;
        double stride = 1; // samples per sample of this step
        for (size_t s = 0; s < sizes.size(); ++s) {
            const int n = sizes[s];
            const double k = std::pow(r, stride), base = plan.empty() ? std::sqrt(r) : 1.0;
            const double scale = s + 1 == sizes.size() ? opacity : 1.0;
            double total = 0;
            for (int t = 0; t < n; ++t)
                total += std::pow(k, t);
            std::vector<ZoomTap> taps;
            for (int t = 0; t < n; ++t)
                taps.push_back({base * std::pow(k, t), float(std::pow(k, t) / total * scale)});
            plan.push_back(taps);
            byTiles = zoomStep(byTiles, cx, cy, taps);
            stride *= n;
        }
        if (in.node()->domain().isEmpty())
            return Image::emptyImage();
        return Image(std::make_shared<ZoomBlurNode>(in.node(), byTiles.node(), cx, cy, std::move(plan)));
    }
    const double points = std::max(2.0, std::abs(a) * farthest / 2);
    int steps = 1;
    while (std::pow(8.0, steps) < points && steps < 5)
        ++steps;
    const int n = std::clamp(int(std::ceil(std::pow(points, 1.0 / steps) - 1e-9)), 2, 8);
    Image out = in;
    double b = a;
    for (int s = 0; s < steps; ++s, b /= n) {
        const double offset = s == steps - 1 ? 0.5 : 0.0;
        std::vector<ZoomTap> taps(static_cast<size_t>(n));
        const double scale = s == steps - 1 ? opacity : 1.0;
        for (int t = 0; t < n; ++t)
            taps[size_t(t)] = {1 - b * (t + offset) / n, float(scale) / float(n)};
        out = zoomStep(out, cx, cy, taps);
    }
    return out;
}

// --- Masked variable blur ----------------------------------------------------------------

// The input blurred by a Gaussian of standard deviation sigma. Up to 4 pixels directly; wider
// ones on a picture made f = 2^k times smaller by block means, so that the deviation left
// there is 2 to 4 of its pixels, and enlarged again bilinearly. The block mean (variance
// (f² − 1)/12) and the bilinear enlargement (about f²/6) blur too, so the small picture's
// deviation is √(σ² − f²/4)/f. A wide blur then costs what a narrow one does, and reads
// within the picture rather than within 3σ of every strip.
Image blurLevel(const Image &in, double sigma)
{
    if (sigma <= 4)
        return in.imageByApplyingGaussianBlur(sigma);
    const int f = 1 << int(std::ceil(std::log2(sigma / 4)));
    const Image small = imageByBlockMeans(in.node(), f);
    const double rest = std::sqrt(std::max(sigma * sigma - f * f / 4.0, 1.0)) / f;
    const Image blurred = small.imageByApplyingGaussianBlur(rest);
    return imageByEnlarging(blurred.node(), f);
}

// The blend of a picture with its three blurs by a mask. Each strip reads the mask first and
// then only the levels its pixels blend: where the mask is black the picture alone is read,
// where it is faint the narrowest blur besides. (Whole strips rather than tiles: a picture
// from a pixel buffer is read by whole rows whatever part of them is asked for.)
class MaskedBlurNode final : public ImageNode {
public:
    MaskedBlurNode(const Rect &extent, const std::array<Image, 4> &levels, const Image &mask)
        : ImageNode(QStringLiteral("CIMaskedVariableBlur"), extent,
                    {levels[0].node(), levels[1].node(), levels[2].node(), levels[3].node(), mask.node()})
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const size_t pixels = size_t(r.area()), floats = pixels * 4;
        const ptrdiff_t rowFloats = ptrdiff_t(r.w) * 4;
        RenderPass::Scratch mask = pass.scratch(floats);
        inputs()[4]->evaluate(pass, r, mask.data(), rowFloats);
        // Each pixel's place among the levels, 4m (m the mask's luma clamped to 0…1), kept in
        // the mask's block as it is read.
        float *position = mask.data();
        bool needed[4] = {false, false, false, false};
        for (size_t i = 0; i < pixels; ++i) {
            const float *q = mask.data() + 4 * i;
            const float luma = float(kernelmath::kLuma709Red * q[0] + kernelmath::kLuma709Green * q[1]
                                     + kernelmath::kLuma709Blue * q[2]);
            const float p = 4 * kernelmath::clamp01(luma);
            position[i] = p;
            const int lower = p <= 1 ? 0 : (p <= 2 ? 1 : 2);
            const float w = lower < 2 ? p - float(lower) : (p - 2) / 2;
            needed[lower] |= w < 1;
            needed[lower + 1] |= w > 0;
        }
        std::vector<RenderPass::Scratch> blocks;
        blocks.reserve(4);
        const float *level[4] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t k = 0; k < 4; ++k)
            if (needed[k]) {
                blocks.push_back(pass.scratch(floats));
                inputs()[k]->evaluate(pass, r, blocks.back().data(), rowFloats);
                level[k] = blocks.back().data();
            }
        // A pixel at a level exactly takes that level's value (the picture itself, or the full
        // blur); between two, their blend.
        for (int j = 0; j < r.h; ++j) {
            float *out = dst + j * stride;
            for (int i = 0; i < r.w; ++i) {
                const size_t at = size_t(j) * size_t(r.w) + size_t(i);
                const float p = position[at];
                const int lower = p <= 1 ? 0 : (p <= 2 ? 1 : 2);
                const float w = lower < 2 ? p - float(lower) : (p - 2) / 2;
                // A level no pixel of the strip takes was not read.
                const float *a = w < 1 ? level[lower] + 4 * at : nullptr, *b = w > 0 ? level[lower + 1] + 4 * at : nullptr;
                for (int c = 0; c < 4; ++c)
                    out[4 * i + c] = !b ? a[c] : (!a ? b[c] : a[c] * (1 - w) + b[c] * w);
            }
        }
        while (!blocks.empty()) // scratch goes back in the reverse order of taking
            blocks.pop_back();
    }
};

// A Gaussian of standard deviation radius·m at each pixel, m the mask's premultiplied luma
// clamped to 0…1, blended from the picture itself and its blurs by radius/4, radius/2 and
// radius (linearly in the deviation between the two nearest): a black mask gives the picture
// exactly, a white one its full blur.
Image maskedVariableBlur(const ColorToneFilter &f)
{
    const Image in = f.image();
    const Image mask = f.image("inputMask");
    if (in.isNull() || mask.isNull())
        return {};
    // Three deviations are the padding the widest blur reads: at most 4096.
    const double radius = std::clamp(f.number("inputRadius"), 0.0, 4096.0 / 3);
    // A Gaussian this narrow gives its neighbours no weight a float can hold.
    if (radius < 1e-3 || in.node()->domain().isEmpty())
        return in;
    const std::array<Image, 4> levels{in, blurLevel(in, radius / 4), blurLevel(in, radius / 2), blurLevel(in, radius)};
    const Rect extent = colortone::grown(in.extent(), std::ceil(3 * radius));
    return Image(std::make_shared<MaskedBlurNode>(extent, levels, mask));
}

Image zoomBlur(const ColorToneFilter &f)
{
    return motionblurfilters::zoomBlurred(f.image(), f.vector("inputCenter"), f.number("inputAmount"), 1);
}

} // namespace motionblurfilters

Image zoomBlurred(const Image &in, const Vector &centre, double amount, double opacity)
{
    const double o = std::clamp(opacity, 0.0, 1.0);
    if (o == 0 && !in.isNull()) // faded out altogether: nothing of it shows
        return Image::emptyImage();
    if (std::clamp(amount, -1e4, 1e4) / 100 == 0 && o != 1 && !in.isNull()) { // nothing to smear: the fade alone
        static const auto kernel = ColorKernel::create(QStringLiteral("zoomBlurFade"), [](const KernelSpan &s) {
            const float k = float(s.number(1));
            for (int i = 0; i < 4 * s.count; ++i)
                s.out[i] = s.inputs[0][i] * k;
        }, {KernelArgument::Type::Sampler, KernelArgument::Type::Number});
        return kernel->applyWithExtent(in.extent(), {in, o});
    }
    return motionblurfilters::zoomBlurred(in, centre, amount, o);
}

void registerBuiltinMotionBlurFilters()
{
    using namespace motionblurfilters;
    const FilterInput image = FilterInput::image(kCIInputImageKey);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIMotionBlur"), QStringLiteral("Motion Blur"), {kCICategoryBlur},
        {image, FilterInput::number(QStringLiteral("inputRadius"), 20, kCIAttributeTypeDistance).range(0, {}).slider(0, 100).identity(0),
         FilterInput::number(QStringLiteral("inputAngle"), 0, kCIAttributeTypeAngle).slider(-std::numbers::pi, std::numbers::pi).identity(0)},
        motionBlur);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIZoomBlur"), QStringLiteral("Zoom Blur"), {kCICategoryBlur},
        {image, FilterInput::vector(QStringLiteral("inputCenter"), QVariant::fromValue(Vector{150, 150}), kCIAttributeTypePosition),
         FilterInput::number(QStringLiteral("inputAmount"), 20, kCIAttributeTypeDistance).slider(-200, 200).identity(0)},
        zoomBlur);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIMaskedVariableBlur"), QStringLiteral("Masked Variable Blur"), {kCICategoryBlur},
        {image, FilterInput::image(QStringLiteral("inputMask")),
         FilterInput::number(QStringLiteral("inputRadius"), 5).range(0, {}).slider(0, 10).identity(0)},
        maskedVariableBlur);
}
