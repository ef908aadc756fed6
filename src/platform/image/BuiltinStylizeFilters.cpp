// Stylize built-ins: pixellate, crystallize and pointillize (cells), dot and line screens
// (halftones), kaleidoscope and op tile (tiles), bloom and gloom (glows) and line overlay.
//
// Where each algorithm is:
//   cells        PixellateNode: one colour per square cell of a grid through the centre, read
//                bilinearly at the cell's centre. CellNode: Voronoi cells (crystallize) or
//                discs on white (pointillize) around one site per cell of a grid of the
//                radius's pitch, jittered by a hash of the cell, coloured from the site.
//   halftones    halftone(): a cosine screen about the centre at the angle, thresholded
//                against the luma with a slope set by the sharpness.
//   tiles        TiledWarpNode with kaleidoscopeMap (the angle folded into mirrored wedges)
//                and opTileMap (each tile shows its centre's surroundings scaled).
//   glows        glow(): screen (bloom) or multiply (gloom) with a Gaussian blur.
//   line overlay lineOverlay(): noise reduction, a Sobel gradient of the luma, black lines.
//
// Stored values reach these filters unchecked: counts, pitches, cells and widths below one
// count as one, blur padding is capped, and no value makes a NaN or unbounded work.
#include "platform/image/BuiltinFilters.h"

#include "platform/image/ColorKernel.h"
#include "platform/image/ColorToneFilter.h"
#include "platform/image/ImageNode.h"
#include "platform/image/KernelMath.h"
#include "platform/image/RenderPass.h"
#include "platform/image/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace stylize {
namespace {

// Positions further out than this are read as nothing: beyond it pixel coordinates would
// leave the range the renderer works in.
constexpr double kFar = double(1 << 28);

// The same grid of `pitch` through an origin moved by whole cells to near zero when it is
// absurdly far away, so the cell arithmetic keeps its precision whatever a stored centre holds.
double gridOrigin(double origin, double pitch)
{
    return std::fabs(origin) < kFar ? origin : std::fmod(origin, pitch);
}

// --- Reading a scattered set of points -------------------------------------------------

// Bilinear colours of the n points xy[2i], xy[2i + 1] of `input` (premultiplied RGBA into
// out[4i]). Each point needs a 2 × 2 block of the input; the points are sorted into rows and
// their blocks gathered into bands, each read with one evaluation. Bands are joined where
// that costs less than reading them apart, counting a band as its pixels plus a fixed cost
// per row (a buffer source decodes whole rows whatever part of them is asked for): points
// on one row join across gaps, then the bands of neighbouring rows join into one, so a cell
// filter reads a strip's sites in a few bands and each input row about once.
void samplePoints(RenderPass &pass, const ImageNode &input, const double *xy, size_t n, float *out)
{
    constexpr int64_t kRowCost = 512;
    const auto cost = [](const PixelRect &r) { return r.area() + kRowCost * r.h; };
    struct Tap {
        int64_t ix, iy;
        float tx, ty;
        size_t index;
    };
    std::vector<Tap> taps;
    taps.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = xy[2 * i] - 0.5, y = xy[2 * i + 1] - 0.5;
        if (!(std::fabs(x) < kFar && std::fabs(y) < kFar)) {
            std::fill(out + 4 * i, out + 4 * i + 4, 0.0f);
            continue;
        }
        const double fx = std::floor(x), fy = std::floor(y);
        taps.push_back({int64_t(fx), int64_t(fy), float(x - fx), float(y - fy), i});
    }
    std::sort(taps.begin(), taps.end(), [](const Tap &a, const Tap &b) { return a.iy != b.iy ? a.iy < b.iy : a.ix < b.ix; });

    // Reads `band` once and samples taps [first, last) from it.
    auto sampleBand = [&](const PixelRect &band, size_t first, size_t last) {
        const ptrdiff_t stride = ptrdiff_t(band.w) * 4;
        RenderPass::Scratch block = pass.scratch(size_t(band.area()) * 4);
        input.evaluate(pass, band, block.data(), stride);
        for (size_t k = first; k < last; ++k) {
            const Tap &t = taps[k];
            const float *p = block.data() + (t.iy - band.y) * stride + (t.ix - band.x) * 4;
            float *o = out + 4 * t.index;
            for (int c = 0; c < 4; ++c) {
                const float bottom = p[c] + (p[4 + c] - p[c]) * t.tx;
                const float top = p[stride + c] + (p[stride + 4 + c] - p[stride + c]) * t.tx;
                o[c] = bottom + (top - bottom) * t.ty;
            }
        }
    };
    // Taps [rowStart, k) lie in `row`, taps [bandStart, rowStart) in `band`.
    PixelRect band, row;
    size_t bandStart = 0, rowStart = 0;
    auto closeRow = [&](size_t end) {
        const PixelRect joined = band.united(row);
        if (!band.isEmpty() && cost(joined) > cost(band) + cost(row)) {
            sampleBand(band, bandStart, rowStart);
            band = row, bandStart = rowStart;
        } else {
            band = joined;
        }
        row = {}, rowStart = end;
    };
    for (size_t k = 0; k < taps.size(); ++k) {
        const PixelRect block{int(taps[k].ix), int(taps[k].iy), 2, 2};
        if (!row.isEmpty() && (block.y != row.y || cost(row.united(block)) > cost(row) + cost(block)))
            closeRow(k);
        row = row.united(block);
    }
    if (!row.isEmpty())
        closeRow(taps.size());
    if (!band.isEmpty())
        sampleBand(band, bandStart, taps.size());
}

// Where a cell of a finite image is read: its centre, moved inside the image's outer pixel
// centres so border cells take the border's colour instead of half of nothing.
struct SampleClamp {
    bool x = false, y = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;

    explicit SampleClamp(const Rect &e)
    {
        if (e.isEmpty())
            return;
        if (e.width < Rect::kInfiniteHalf)
            x = true, x0 = std::min(e.minX() + 0.5, e.midX()), x1 = std::max(e.maxX() - 0.5, e.midX());
        if (e.height < Rect::kInfiniteHalf)
            y = true, y0 = std::min(e.minY() + 0.5, e.midY()), y1 = std::max(e.maxY() - 0.5, e.midY());
    }
    double clampX(double v) const { return x ? std::clamp(v, x0, x1) : v; }
    double clampY(double v) const { return y ? std::clamp(v, y0, y1) : v; }
};

// --- Pixellate ---------------------------------------------------------------------------

// Cells of `scale` pixels on a grid through `centre`; every pixel of a cell takes the colour
// at the cell's centre. Only the two input rows under each row of cell centres are read.
class PixellateNode final : public ImageNode {
public:
    PixellateNode(NodeRef input, double scale, Point centre)
        : ImageNode(QStringLiteral("CIPixellate"), input->extent(), {input}), m_scale(scale),
          m_centre{gridOrigin(centre.x, scale), gridOrigin(centre.y, scale)}, m_clamp(input->extent())
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        // Runs of columns in one cell, the same for every row.
        struct Run {
            int x0, x1;
            double centre;
        };
        std::vector<Run> columns;
        double last = std::numeric_limits<double>::quiet_NaN();
        for (int x = r.x; x < r.maxX(); ++x) {
            const double cell = cellOf(x + 0.5, m_centre.x);
            if (cell != last)
                columns.push_back({x, x + 1, m_clamp.clampX(m_centre.x + (cell + 0.5) * m_scale)});
            else
                columns.back().x1 = x + 1;
            last = cell;
        }
        std::vector<double> xy(columns.size() * 2);
        std::vector<float> colours(columns.size() * 4);
        for (int y0 = r.y; y0 < r.maxY();) {
            const double cell = cellOf(y0 + 0.5, m_centre.y);
            int y1 = y0 + 1;
            while (y1 < r.maxY() && cellOf(y1 + 0.5, m_centre.y) == cell)
                ++y1;
            const double cy = m_clamp.clampY(m_centre.y + (cell + 0.5) * m_scale);
            for (size_t k = 0; k < columns.size(); ++k)
                xy[2 * k] = columns[k].centre, xy[2 * k + 1] = cy;
            samplePoints(pass, *inputs()[0], xy.data(), columns.size(), colours.data());
            for (int y = y0; y < y1; ++y) {
                float *row = dst + (y - r.y) * stride;
                for (size_t k = 0; k < columns.size(); ++k) {
                    const float *c = colours.data() + 4 * k;
                    for (int x = columns[k].x0; x < columns[k].x1; ++x)
                        std::memcpy(row + ptrdiff_t(x - r.x) * 4, c, 4 * sizeof(float));
                }
            }
            y0 = y1;
        }
    }

private:
    double cellOf(double v, double origin) const { return std::floor((v - origin) / m_scale); }

    double m_scale;
    Point m_centre;
    SampleClamp m_clamp;
};

// --- Crystallize and pointillize ---------------------------------------------------------

// Two numbers in [0, 1) for a cell, from a hash of its indices: the same on every render.
inline void cellJitter(double i, double j, float &jx, float &jy)
{
    auto index = [](double v) { return uint64_t(int64_t(std::clamp(v, -1e15, 1e15))); };
    uint64_t h = index(i) * 0x9E3779B97F4A7C15ull ^ (index(j) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    jx = float(h >> 40) / 16777216.0f;
    jy = float((h >> 16) & 0xFFFFFF) / 16777216.0f;
}

// For the n pixels at horizontal places px (in cells) of one row of one cell: which of the
// cell's nine candidate sites (horizontal places cx, vertical distances squared dy2) is
// nearest, the first on a tie, and its squared distance. Plain selects: vector code.
OMBREL_VECTOR_CLONES void nearestOfNine(const float *__restrict px, int n, const float *__restrict cx,
                                        const float *__restrict dy2, int *__restrict which, float *__restrict dist)
{
    for (int i = 0; i < n; ++i) {
        float best = std::numeric_limits<float>::infinity();
        int w = 0;
        for (int c = 0; c < 9; ++c) {
            const float dx = cx[c] - px[i];
            const float d = dx * dx + dy2[c];
            w = d < best ? c : w;
            best = d < best ? d : best;
        }
        which[i] = w, dist[i] = best;
    }
}

// One site per cell of a grid of `pitch` through `centre`, jittered inside its cell. Each
// pixel takes the nearest site among its own cell's and the eight neighbours' (crystallize:
// Voronoi cells), or, for dots, that site's colour within a disc of kDotRadius·pitch on white
// (pointillize), the disc's edge smoothed over a pixel.
class CellNode final : public ImageNode {
public:
    static constexpr float kDotRadius = 0.6f;

    CellNode(NodeRef input, double pitch, Point centre, bool dots)
        : ImageNode(dots ? QStringLiteral("CIPointillize") : QStringLiteral("CICrystallize"), input->extent(), {input}),
          m_pitch(pitch), m_centre{gridOrigin(centre.x, pitch), gridOrigin(centre.y, pitch)}, m_dots(dots),
          m_clamp(input->extent())
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const double p = m_pitch;
        const double i0 = std::floor((r.x + 0.5 - m_centre.x) / p) - 1, i1 = std::floor((r.maxX() - 0.5 - m_centre.x) / p) + 1;
        const double j0 = std::floor((r.y + 0.5 - m_centre.y) / p) - 1, j1 = std::floor((r.maxY() - 0.5 - m_centre.y) / p) + 1;
        const int ni = int(i1 - i0) + 1, nj = int(j1 - j0) + 1;
        // Each site's place inside its cell, in cells: distances are measured from the
        // pixel's own cell, so they depend on the pixel's position only, never on the
        // rectangle asked for.
        std::vector<float> sx(size_t(ni) * size_t(nj)), sy(sx.size());
        std::vector<double> xy(sx.size() * 2);
        for (int j = 0; j < nj; ++j)
            for (int i = 0; i < ni; ++i) {
                const size_t k = size_t(j) * size_t(ni) + size_t(i);
                cellJitter(i0 + i, j0 + j, sx[k], sy[k]);
                xy[2 * k] = m_clamp.clampX(m_centre.x + (i0 + i + sx[k]) * p);
                xy[2 * k + 1] = m_clamp.clampY(m_centre.y + (j0 + j + sy[k]) * p);
            }
        std::vector<float> colours(sx.size() * 4);
        samplePoints(pass, *inputs()[0], xy.data(), sx.size(), colours.data());

        const float pitch = float(p);
        const double inverse = 1 / p;
        // Each column's cell and place in it (in cells), the same on every row.
        std::vector<float> px(size_t(r.w)), dist(size_t(r.w));
        std::vector<int> cellOfColumn(size_t(r.w)), which(size_t(r.w));
        for (int x = 0; x < r.w; ++x) {
            const double fx = (r.x + x + 0.5 - m_centre.x) * inverse, cellX = std::floor(fx);
            px[size_t(x)] = float(fx - cellX);
            cellOfColumn[size_t(x)] = int(cellX - i0);
        }
        for (int y = 0; y < r.h; ++y) {
            const double fy = (r.y + y + 0.5 - m_centre.y) * inverse, cellY = std::floor(fy);
            const float py = float(fy - cellY);
            const int cj = int(cellY - j0);
            float *out = dst + y * stride;
            for (int x0 = 0; x0 < r.w;) {
                // A run of columns in one cell shares its nine candidates: their horizontal
                // places and the vertical parts of their distances.
                const int ci = cellOfColumn[size_t(x0)];
                int x1 = x0 + 1;
                while (x1 < r.w && cellOfColumn[size_t(x1)] == ci)
                    ++x1;
                float dy2[9], cx[9];
                size_t index[9];
                for (int c = 0; c < 9; ++c) {
                    const int di = c % 3 - 1, dj = c / 3 - 1;
                    index[c] = size_t(cj + dj) * size_t(ni) + size_t(ci + di);
                    cx[c] = float(di) + sx[index[c]];
                    const float dy = float(dj) + sy[index[c]] - py;
                    dy2[c] = dy * dy;
                }
                nearestOfNine(px.data() + x0, x1 - x0, cx, dy2, which.data() + x0, dist.data() + x0);
                for (int x = x0; x < x1; ++x) {
                    const float *colour = colours.data() + 4 * index[which[size_t(x)]];
                    float *o = out + 4 * x;
                    if (!m_dots) {
                        std::memcpy(o, colour, 4 * sizeof(float));
                        continue;
                    }
                    const float cover = kernelmath::clamp01((kDotRadius - std::sqrt(dist[size_t(x)])) * pitch + 0.5f);
                    for (int k = 0; k < 4; ++k)
                        o[k] = 1 - cover + colour[k] * cover;
                }
                x0 = x1;
            }
        }
    }

private:
    double m_pitch;
    Point m_centre;
    bool m_dots;
    SampleClamp m_clamp;
};

// --- Warps whose source positions jump ---------------------------------------------------

// Source positions of pixels x … x + count − 1 of row y (centres at +0.5) into xy.
using PositionMap = std::function<void(int x, int y, int count, double *xy)>;

// Positions no pixel could be read at, in one row of n positions, marked as nothing (2 kFar).
OMBREL_VECTOR_CLONES void markFarPositions(double *__restrict xy, int n)
{
    for (int i = 0; i < n; ++i) {
        const bool near = std::fabs(xy[2 * i] - 0.5) < kFar && std::fabs(xy[2 * i + 1] - 0.5) < kFar;
        xy[2 * i] = near ? xy[2 * i] : 2 * kFar;
        xy[2 * i + 1] = near ? xy[2 * i + 1] : 2 * kFar;
    }
}

// The floors of one row's positions (less half a pixel) widened into [x0, x1] × [y0, y1];
// positions marked as nothing are left out.
OMBREL_VECTOR_CLONES void widenByFloors(const double *__restrict xy, int n, double bounds[4])
{
    double x0 = bounds[0], y0 = bounds[1], x1 = bounds[2], y1 = bounds[3];
    for (int i = 0; i < n; ++i) {
        const bool used = !(xy[2 * i] > kFar);
        const double fx = std::floor(xy[2 * i] - 0.5), fy = std::floor(xy[2 * i + 1] - 0.5);
        x0 = used && fx < x0 ? fx : x0, x1 = used && fx > x1 ? fx : x1;
        y0 = used && fy < y0 ? fy : y0, y1 = used && fy > y1 ? fy : y1;
    }
    bounds[0] = x0, bounds[1] = y0, bounds[2] = x1, bounds[3] = y1;
}

// One row of n positions read bilinearly from `block`, a rendered box at (boxX, boxY) of
// `bs` floats a row that holds every position's four taps; nothing where it is marked so.
OMBREL_VECTOR_CLONES void sampleBoxRow(const double *__restrict xy, int n, const float *block, int64_t boxX,
                                       int64_t boxY, ptrdiff_t bs, float *__restrict out)
{
    using F4 = float __attribute__((vector_size(16)));
    typedef float F4At __attribute__((vector_size(16), aligned(4), may_alias));
    const F4 zero = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        F4At *o = reinterpret_cast<F4At *>(out + 4 * i);
        if (xy[2 * i] > kFar) {
            *o = zero;
            continue;
        }
        const double x = xy[2 * i] - 0.5, y = xy[2 * i + 1] - 0.5;
        const double fx = std::floor(x), fy = std::floor(y);
        const float tx = float(x - fx), ty = float(y - fy);
        const float *a = block + (int64_t(fy) - boxY) * bs + (int64_t(fx) - boxX) * 4;
        const F4At *below = reinterpret_cast<const F4At *>(a), *above = reinterpret_cast<const F4At *>(a + bs);
        const F4 b0 = below[0], b1 = below[1], a0 = above[0], a1 = above[1];
        const F4 bottom = b0 + (b1 - b0) * tx;
        const F4 top = a0 + (a1 - a0) * tx;
        *o = bottom + (top - bottom) * ty;
    }
}

// A warp that reads, for each band of output rows, the bounding box of the band's own source
// positions, or, where a fold or a tile boundary makes that box much larger than the band,
// the boxes of smaller tiles: no region of interest computed from a rectangle's corners
// would bound such warps tightly. A tile whose box is still much larger than itself is
// split; a small tile that still reads scattered points reads them one by one.
//
// Large boxes are preferred while they stay within a few times the band: a buffer source
// decodes whole rows whatever part of a row is asked for, so many small boxes over the same
// rows cost more than one larger box.
class TiledWarpNode final : public ImageNode {
public:
    TiledWarpNode(const QString &label, NodeRef input, const Rect &extent, PositionMap map)
        : ImageNode(label, extent, {std::move(input)}), m_map(std::move(map))
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const int bandRows = std::clamp(kBandPixels / std::max(r.w, 1), 1, r.h);
        const int bandWidth = std::min(r.w, kBandPixels); // a band of one row may be cut too
        // Positions of one band, from a per-thread stack of buffers: a warp evaluated as the
        // input of this one, while a band still needs its positions, takes the next buffer.
        thread_local std::deque<std::vector<double>> buffers; // stable while it grows
        thread_local size_t depth = 0;
        if (buffers.size() <= depth)
            buffers.resize(depth + 1);
        std::vector<double> &xy = buffers[depth];
        xy.resize(2 * size_t(bandRows) * size_t(bandWidth));
        ++depth;
        struct Release {
            size_t &depth;
            ~Release() { --depth; }
        } release{depth};
        for (int by = r.y; by < r.maxY(); by += bandRows)
            for (int bx = r.x; bx < r.maxX(); bx += bandWidth) {
                const PixelRect band{bx, by, std::min(bandWidth, r.maxX() - bx), std::min(bandRows, r.maxY() - by)};
                for (int j = 0; j < band.h; ++j) {
                    double *row = xy.data() + 2 * size_t(j) * size_t(band.w);
                    m_map(band.x, band.y + j, band.w, row);
                    markFarPositions(row, band.w);
                }
                warpBand(pass, band, xy.data(), dst + (by - r.y) * stride + ptrdiff_t(bx - r.x) * 4, stride);
            }
    }

private:
    static constexpr int kBandPixels = 1 << 17;
    // Tiles of at most this many pixels are not split further.
    static constexpr int kSmallTile = 256;

    // The box of the source positions' bilinear taps; empty when no position reads anything.
    static PixelRect boxOf(const PixelRect &t, const double *xy, ptrdiff_t xyStride)
    {
        double bounds[4] = {kFar, kFar, -kFar, -kFar};
        for (int j = 0; j < t.h; ++j)
            widenByFloors(xy + j * xyStride, t.w, bounds);
        const double x0 = bounds[0], y0 = bounds[1], x1 = bounds[2], y1 = bounds[3];
        if (x1 < x0)
            return {};
        return PixelRect::fromEdges(int64_t(x0), int64_t(y0), int64_t(x1) + 2, int64_t(y1) + 2);
    }

    void warpBand(RenderPass &pass, const PixelRect &band, const double *xy, float *dst, ptrdiff_t stride) const
    {
        const ptrdiff_t xyStride = 2 * ptrdiff_t(band.w);
        const PixelRect box = boxOf(band, xy, xyStride);
        if (box.isEmpty()) {
            pixelrows::zero(dst, stride, band.w, band.h);
            return;
        }
        if (box.area() <= 16 * band.area() && box.area() <= (int64_t(1) << 21)) {
            sampleBox(pass, band, xy, xyStride, box, dst, stride);
            return;
        }
        constexpr int kTileW = 256, kTileH = 64;
        for (int ty = band.y; ty < band.maxY(); ty += kTileH)
            for (int tx = band.x; tx < band.maxX(); tx += kTileW) {
                const PixelRect t{tx, ty, std::min(kTileW, band.maxX() - tx), std::min(kTileH, band.maxY() - ty)};
                warpTile(pass, t, xy + (ty - band.y) * xyStride + 2 * ptrdiff_t(tx - band.x), xyStride,
                         dst + (ty - band.y) * stride + ptrdiff_t(tx - band.x) * 4, stride);
            }
    }

    // Tile t of the output, its positions at xy (xyStride doubles a row).
    void warpTile(RenderPass &pass, const PixelRect &t, const double *xy, ptrdiff_t xyStride, float *dst,
                  ptrdiff_t stride) const
    {
        const PixelRect box = boxOf(t, xy, xyStride);
        if (box.isEmpty()) {
            pixelrows::zero(dst, stride, t.w, t.h);
            return;
        }
        const int64_t area = box.area();
        if (area > 4 * t.area() + 4096 && area > 65536 && t.w * t.h > kSmallTile) {
            const int hw = (t.w + 1) / 2, hh = (t.h + 1) / 2;
            for (const PixelRect &q : {PixelRect{t.x, t.y, hw, hh}, PixelRect{t.x + hw, t.y, t.w - hw, hh},
                                       PixelRect{t.x, t.y + hh, hw, t.h - hh}, PixelRect{t.x + hw, t.y + hh, t.w - hw, t.h - hh}})
                if (!q.isEmpty())
                    warpTile(pass, q, xy + (q.y - t.y) * xyStride + 2 * ptrdiff_t(q.x - t.x), xyStride,
                             dst + (q.y - t.y) * stride + ptrdiff_t(q.x - t.x) * 4, stride);
            return;
        }
        if (area > (int64_t(1) << 18)) {
            double points[2 * kSmallTile];
            float colours[4 * kSmallTile];
            for (int j = 0; j < t.h; ++j)
                std::memcpy(points + 2 * j * t.w, xy + j * xyStride, 2 * size_t(t.w) * sizeof(double));
            samplePoints(pass, *inputs()[0], points, size_t(t.area()), colours);
            for (int j = 0; j < t.h; ++j)
                std::memcpy(dst + j * stride, colours + 4 * j * t.w, size_t(t.w) * 4 * sizeof(float));
            return;
        }
        sampleBox(pass, t, xy, xyStride, box, dst, stride);
    }

    // Tile t read bilinearly from the input rendered over `box`, which holds every position's
    // four taps (it was made from the same floors).
    void sampleBox(RenderPass &pass, const PixelRect &t, const double *xy, ptrdiff_t xyStride, const PixelRect &box,
                   float *dst, ptrdiff_t stride) const
    {
        const ptrdiff_t bs = ptrdiff_t(box.w) * 4;
        RenderPass::Scratch block = pass.scratch(size_t(box.area()) * 4);
        inputs()[0]->evaluate(pass, box, block.data(), bs);
        for (int j = 0; j < t.h; ++j)
            sampleBoxRow(xy + j * xyStride, t.w, block.data(), box.x, box.y, bs, dst + j * stride);
    }

    PositionMap m_map;
};

// atan2 to about 1e-5 radians: enough to pick a wedge, whose choice near a wedge's edge
// hardly matters since neighbouring wedges mirror each other there.
inline double roughAtan2(double y, double x)
{
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double hi = std::max(ax, ay), lo = std::min(ax, ay);
    const double a = hi > 0 ? lo / hi : 0.0, s = a * a;
    double r = ((-0.0464964749 * s + 0.15931422) * s - 0.327622764) * s * a + a;
    r = ay > ax ? std::numbers::pi / 2 - r : r;
    r = x < 0 ? std::numbers::pi - r : r;
    return y < 0 ? -r : r;
}

// The kaleidoscope's fold (see kaleidoscopeMap).
struct KaleidoscopeFold {
    Point c;
    double wedge;
    int turns; // the table's entries; 0: turns computed per pixel
    const double *turnTable;
    double ca, sa, bx, by;
};

// One row of the fold. With a table, no branch a vector loop could not take: the turn is
// read from the table with a clamped index and the mirror is chosen, not branched to.
template <bool Table>
__attribute__((always_inline)) inline void foldPixels(const KaleidoscopeFold &f, int x, int y, int n,
                                                      double *__restrict xy)
{
    const double cx = f.c.x, cy = f.c.y, wedge = f.wedge, ca = f.ca, sa = f.sa, bx = f.bx, by = f.by;
    const double *__restrict table = f.turnTable;
    const double last = double(f.turns - 1);
    const double dy = y + 0.5 - cy;
    for (int i = 0; i < n; ++i) {
        const double dx = x + i + 0.5 - cx;
        // The offset in the frame turned by inputAngle.
        const double u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
        double phi = roughAtan2(v, u);
        phi = phi < 0 ? phi + 2 * std::numbers::pi : phi;
        const double k = std::floor(phi / wedge);
        double kc, ks;
        if constexpr (Table) {
            const int at = int(k > 0 ? (k < last ? k : last) : 0.0); // a NaN reads the first turn
            kc = table[2 * at], ks = table[2 * at + 1];
        } else {
            kc = std::cos(k * wedge), ks = std::sin(k * wedge);
        }
        const double wu = u * kc + v * ks, wv = -u * ks + v * kc;
        // Beyond the wedge's middle: mirrored across it.
        const bool beyond = bx * wv - by * wu > 0;
        const double along = 2 * (wu * bx + wv * by);
        const double mu = beyond ? along * bx - wu : wu, mv = beyond ? along * by - wv : wv;
        xy[2 * i] = cx + mu * ca - mv * sa;
        xy[2 * i + 1] = cy + mu * sa + mv * ca;
    }
}

OMBREL_VECTOR_CLONES void foldRow(const KaleidoscopeFold &f, int x, int y, int n, double *__restrict xy)
{
    foldPixels<true>(f, x, y, n, xy);
}

// The angle about the centre, less inputAngle, folded into `count` wedges each mirrored about
// its middle: every wedge shows the slice of the input from inputAngle to inputAngle + π/count
// and its mirror image, so the pattern has count-fold symmetry and no seams. The fold turns
// each offset back by whole wedges (a table of turns) and reflects it across the first
// wedge's middle when it lies beyond it: no trigonometry per pixel but one rough angle.
PositionMap kaleidoscopeMap(Point c, double count, double angle)
{
    const double wedge = 2 * std::numbers::pi / count;
    const int turns = count <= 4096 ? int(std::ceil(count)) : 0; // 0: turns computed per pixel
    auto turnTable = std::make_shared<std::vector<double>>(2 * size_t(turns));
    for (int k = 0; k < turns; ++k)
        (*turnTable)[2 * size_t(k)] = std::cos(k * wedge), (*turnTable)[2 * size_t(k) + 1] = std::sin(k * wedge);
    const KaleidoscopeFold fold{c, wedge, turns, turnTable->data(), std::cos(angle), std::sin(angle),
                               std::cos(wedge / 2), std::sin(wedge / 2)};
    if (turns > 0)
        return [fold, turnTable](int x, int y, int n, double *xy) { foldRow(fold, x, y, n, xy); };
    return [fold](int x, int y, int n, double *xy) { foldPixels<false>(fold, x, y, n, xy); };
}

// Square tiles of `width` on a grid through the centre turned by `angle`; a pixel at offset q
// from its tile's centre T shows the input at T + scale·q.
PositionMap opTileMap(Point c, double width, double scale, double angle)
{
    const double cs = std::cos(angle), sn = std::sin(angle);
    return [c, width, scale, cs, sn](int x, int y, int n, double *xy) {
        const double dy = y + 0.5 - c.y;
        for (int i = 0; i < n; ++i) {
            const double dx = x + i + 0.5 - c.x;
            const double u = dx * cs + dy * sn, v = -dx * sn + dy * cs;
            const double tu = (std::floor(u / width) + 0.5) * width, tv = (std::floor(v / width) + 0.5) * width;
            const double su = tu + (u - tu) * scale, sv = tv + (v - tv) * scale;
            xy[2 * i] = c.x + su * cs - sv * sn;
            xy[2 * i + 1] = c.y + su * sn + sv * cs;
        }
    };
}

// --- Halftones --------------------------------------------------------------------------

// cos(2π·t) from a short polynomial, so the screens' loops stay plain arithmetic (vector
// code): t is reduced to one period (through an integer conversion, which vectorises where
// floor may not; beyond ±2^22 turns a float has no fraction left anyway), then the cosine is
// a sine over [−π/2, π/2].
inline float cosTurns(float t)
{
    t = std::clamp(t, -4194304.0f, 4194304.0f);
    const float whole = float(int(t));
    const float f = t - (whole > t ? whole - 1 : whole); // [0, 1)
    const float a = std::fabs(f - 0.5f);                  // cos(2πf) = −cos(2πa)
    const float s = 2 * std::numbers::pi_v<float> * (0.25f - a); // cos(2πa) = sin(s)
    const float s2 = s * s;
    const float sine = s * (1 + s2 * (-1.0f / 6 + s2 * (1.0f / 120 + s2 * (-1.0f / 5040 + s2 * (1.0f / 362880)))));
    return -sine;
}

struct Screen {
    float fc, fs, u0, v0, inverseWidth, k;
};

// One run of a screen over straight planes: grey clamp(½ + k(L + p − 1)). Built for the
// base instruction set only: GCC 12 leaves the AVX2 clone of this loop scalar.
template <bool Dots>
void screenRun(const PlanarSpan &span, const Screen sc)
{
    float *__restrict r = span.r, *__restrict g = span.g, *__restrict b = span.b;
    const float y = float(span.y) + 0.5f;
    const float rowU = y * sc.fc - sc.u0, rowV = y * sc.fs - sc.v0;
    for (int i = 0; i < span.count; ++i) {
        const float x = float(span.x + i) + 0.5f;
        const float u = (rowU - x * sc.fs) * sc.inverseWidth;
        const float p = Dots ? 0.25f * (2 + cosTurns(u) + cosTurns((x * sc.fc + rowV) * sc.inverseWidth))
                             : 0.5f + 0.5f * cosTurns(u);
        const float grey = kernelmath::clamp01(0.5f + sc.k * (kernelmath::luma709(r[i], g[i], b[i]) + p - 1));
        r[i] = g[i] = b[i] = grey;
    }
}

// Grey clamp(½ + k(L + p − 1)), p the screen at the pixel: ½ + ½cos(2πu/w) for lines (u
// across them), ¼(2 + cos 2πu/w + cos 2πv/w) for dots; k = 1/max(1 − sharpness, 0.001).
// Alpha is kept.
Image halftone(const ColorToneFilter &f, bool dots)
{
    const Vector centre = f.vector("inputCenter");
    const double angle = f.number("inputAngle");
    const float width = float(std::max(f.number("inputWidth"), 1.0));
    const double cs = std::cos(angle), sn = std::sin(angle);
    // The screen repeats every width across and along its lines, so the centre counts only
    // modulo the width in the turned frame: kept small, the per-pixel terms stay precise in
    // floats even for a far-off centre.
    auto phase = [width](double v) { return std::isfinite(v) ? float(std::fmod(v, double(width))) : 0.0f; };
    const Screen screen{float(cs), float(sn), phase(-centre.x() * sn + centre.y() * cs),
                        phase(centre.x() * cs + centre.y() * sn), 1 / width,
                        float(1 / std::max(1 - f.number("inputSharpness"), 0.001))};
    if (dots)
        return colortone::applyPlanar("CIDotScreen", f.image(), [screen](const PlanarSpan &s) { screenRun<true>(s, screen); });
    return colortone::applyPlanar("CILineScreen", f.image(), [screen](const PlanarSpan &s) { screenRun<false>(s, screen); });
}

// --- Glows and lines --------------------------------------------------------------------

// The largest blur a stored value can ask for: its padding, 3σ, stays within 4096 pixels.
constexpr double kMaxSigma = 4096.0 / 3;
// Gains beyond any useful value are held here, so every product stays finite in floats
// (an infinite gain times a zero difference would be a NaN).
constexpr double kMaxGain = 1e4;
constexpr double kMaxFactor = 1e30;

// A number held to ±limit, as a float.
inline float bounded(double v, double limit) { return float(std::clamp(v, -limit, limit)); }

// clamp(v, 0, 1) that also takes a NaN to 0.
inline float unitOrZero(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

// One row of a glow on straight colours: c moves towards screen(c, b) (bloom) or c·b
// (gloom) by i; alpha is the image's. In pieces: both inputs are copied into planes before
// anything is written (the output may be the image's own memory), which also makes the
// arithmetic plain vector code.
template <bool Bloom>
OMBREL_VECTOR_CLONES void glowRow(const float *image, const float *blurred, float *out, int count, float i)
{
    constexpr int kPiece = 256;
    alignas(64) float c[4][kPiece], b[4][kPiece];
    for (int i0 = 0; i0 < count; i0 += kPiece) {
        const int n = std::min(kPiece, count - i0);
        for (int k = 0; k < n; ++k)
            for (int ch = 0; ch < 4; ++ch)
                c[ch][k] = image[4 * (i0 + k) + ch], b[ch][k] = blurred[4 * (i0 + k) + ch];
        for (int k = 0; k < n; ++k) {
            const float a = kernelmath::clamp01(c[3][k]);
            const float kc = c[3][k] > 0 ? 1 / (c[3][k] > 0 ? c[3][k] : 1.0f) : 0.0f;
            const float kb = b[3][k] > 0 ? 1 / (b[3][k] > 0 ? b[3][k] : 1.0f) : 0.0f;
            float *o = out + 4 * (i0 + k);
            for (int ch = 0; ch < 3; ++ch) {
                const float cc = c[ch][k] * kc, bb = b[ch][k] * kb;
                const float target = Bloom ? 1 - (1 - cc) * (1 - bb) : cc * bb;
                o[ch] = (cc + (target - cc) * i) * a;
            }
            o[3] = a;
        }
    }
}

// mix(c, screen(c, b), i) for bloom, mix(c, c·b, i) for gloom, b the Gaussian blur of the
// input (edges repeated, so a finite image does not darken at its borders).
Image glow(const ColorToneFilter &f, bool bloom)
{
    const Image in = f.image();
    const double radius = std::min(f.number("inputRadius"), kMaxSigma);
    const float i = bounded(f.number("inputIntensity"), kMaxGain);
    if (in.isNull() || i == 0)
        return in;
    const Image blurred =
        radius > 0 ? in.imageByClampingToExtent().imageByApplyingGaussianBlur(radius).imageByCroppingToRect(in.extent()) : in;
    const auto kernel = ColorKernel::create(bloom ? QStringLiteral("CIBloom") : QStringLiteral("CIGloom"),
                                            [i, bloom](const KernelSpan &s) {
                                                if (bloom)
                                                    glowRow<true>(s.inputs[0], s.inputs[1], s.out, s.count, i);
                                                else
                                                    glowRow<false>(s.inputs[0], s.inputs[1], s.out, s.count, i);
                                            });
    return kernel->applyWithExtent(in.extent(), {in, blurred});
}

// Luma of `count` interleaved pixels.
OMBREL_VECTOR_CLONES void lumaRow(const float *__restrict p, int count, float *__restrict luma)
{
    for (int i = 0; i < count; ++i)
        luma[i] = kernelmath::luma709(p[4 * i], p[4 * i + 1], p[4 * i + 2]);
}

// Black lines of one row from the luma of the rows above, at and below it (count + 2 values
// each, one beyond each end): the Sobel gradient's length times `intensity`, alpha
// clamp((g − threshold)·contrast).
OMBREL_VECTOR_CLONES void sobelLinesRow(const float *__restrict l0, const float *__restrict l1,
                                        const float *__restrict l2, int count, float intensity, float threshold,
                                        float contrast, float *__restrict out)
{
    for (int i = 0; i < count; ++i) {
        const float gx = (l0[i + 2] + 2 * l1[i + 2] + l2[i + 2]) - (l0[i] + 2 * l1[i] + l2[i]);
        const float gy = (l2[i] + 2 * l2[i + 1] + l2[i + 2]) - (l0[i] + 2 * l0[i + 1] + l0[i + 2]);
        const float g = std::sqrt(gx * gx + gy * gy) * intensity;
        float *o = out + 4 * i;
        o[0] = o[1] = o[2] = 0;
        o[3] = unitOrZero((g - threshold) * contrast);
    }
}

// Luma of row iy of a sampler view from column x − 1 to x + count, 0 where it has nothing.
void readLumaRow(const SamplerView &v, int x, int iy, int count, float *luma)
{
    const int cy = iy - v.y0, first = x - 1 - v.x0;
    if (v.data && cy >= 0 && cy < v.height && first >= 0 && first + count + 2 <= v.width) {
        lumaRow(v.data + cy * v.stride + ptrdiff_t(first) * 4, count + 2, luma);
        return;
    }
    for (int i = -1; i <= count; ++i) {
        const int cx = x + i - v.x0;
        const bool inside = v.data && cy >= 0 && cy < v.height && cx >= 0 && cx < v.width;
        const float *p = inside ? v.data + cy * v.stride + ptrdiff_t(cx) * 4 : nullptr;
        luma[i + 1] = p ? kernelmath::luma709(p[0], p[1], p[2]) : 0.0f;
    }
}

// Black lines where the noise-reduced luma changes: the Sobel gradient (scaled so a unit step
// gives 1) times the edge intensity, alpha clamp((g − threshold)·contrast).
Image lineOverlay(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull())
        return {};
    auto nr = Filter::filterWithName(QStringLiteral("CINoiseReduction"));
    if (!nr)
        return {};
    nr->setValue(kCIInputImageKey, QVariant::fromValue(in));
    nr->setValue(QStringLiteral("inputNoiseLevel"), f.number("inputNRNoiseLevel"));
    nr->setValue(QStringLiteral("inputSharpness"), f.number("inputNRSharpness"));
    const Image smooth = nr->outputImage();
    if (smooth.isNull())
        return {};
    const float intensity = bounded(f.number("inputEdgeIntensity"), kMaxFactor) * 0.25f;
    const float threshold = bounded(f.number("inputThreshold"), kMaxFactor);
    const float contrast = bounded(f.number("inputContrast"), kMaxFactor);
    const Image lines = colortone::applyNeighbourhood(
        "CILineOverlay", smooth.imageByClampingToExtent(), 1, 1, 0, 0, [=](const KernelSpan &s) {
            const SamplerView &v = *s.samplers[0];
            thread_local std::vector<float> rows;
            rows.resize(3 * size_t(s.count + 2));
            float *l[3] = {rows.data(), rows.data() + s.count + 2, rows.data() + 2 * (s.count + 2)};
            for (int j = 0; j < 3; ++j)
                readLumaRow(v, s.x, s.y - 1 + j, s.count, l[j]);
            sobelLinesRow(l[0], l[1], l[2], s.count, intensity, threshold, contrast, s.out);
        });
    return lines.imageByCroppingToRect(in.extent());
}

// --- Filters made of the nodes above ---------------------------------------------------------

Image pixellate(const ColorToneFilter &f)
{
    const Image in = f.image();
    const double scale = f.number("inputScale");
    if (in.isNull() || !(scale > 1) || in.extent().isEmpty())
        return in;
    const Vector c = f.vector("inputCenter");
    return Image(std::make_shared<PixellateNode>(in.node(), scale, c.pointValue()));
}

Image cells(const ColorToneFilter &f, bool dots)
{
    const Image in = f.image();
    if (in.isNull() || in.extent().isEmpty())
        return in;
    const double pitch = std::max(f.number("inputRadius"), 1.0);
    const Vector c = f.vector("inputCenter");
    return Image(std::make_shared<CellNode>(in.node(), pitch, c.pointValue(), dots));
}

Image kaleidoscope(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull() || in.extent().isEmpty())
        return in;
    const double count = std::max(f.number("inputCount"), 1.0);
    const Point c = f.vector("inputCenter").pointValue();
    // Each output radius shows the input at that radius only: the extent is the square about
    // the centre that holds the input's farthest corner.
    const Rect e = in.extent();
    Rect extent = Rect::infinite();
    if (!e.isInfinite()) {
        const double dx = std::max(std::fabs(e.minX() - c.x), std::fabs(e.maxX() - c.x));
        const double dy = std::max(std::fabs(e.minY() - c.y), std::fabs(e.maxY() - c.y));
        const double d = std::ceil(std::hypot(dx, dy)) + 1;
        if (d < Rect::kInfiniteHalf)
            extent = Rect(c.x - d, c.y - d, 2 * d, 2 * d);
    }
    return Image(std::make_shared<TiledWarpNode>(QStringLiteral("CIKaleidoscope"), in.node(), extent,
                                                 kaleidoscopeMap(c, count, f.number("inputAngle"))));
}

Image opTile(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull() || in.extent().isEmpty())
        return in;
    const double width = std::max(f.number("inputWidth"), 1.0);
    const double scale = f.number("inputScale");
    const Point c = f.vector("inputCenter").pointValue();
    // A pixel reads within (1 + |scale|)·width/√2 of itself.
    const double reach = std::ceil(width * (1 + std::fabs(scale)));
    const Rect e = in.extent();
    const Rect extent = e.isInfinite() || !(reach < Rect::kInfiniteHalf) ? Rect::infinite() : e.insetBy(-reach, -reach);
    return Image(std::make_shared<TiledWarpNode>(QStringLiteral("CIOpTile"), in.node(), extent,
                                                 opTileMap(c, width, scale, f.number("inputAngle"))));
}

} // namespace
} // namespace stylize

void registerBuiltinStylizeFilters()
{
    using namespace stylize;
    const FilterInput image = FilterInput::image(kCIInputImageKey);
    const FilterInput centre =
        FilterInput::vector(QStringLiteral("inputCenter"), QVariant::fromValue(Vector{150, 150}), kCIAttributeTypePosition);
    const FilterInput angle = FilterInput::number(QStringLiteral("inputAngle"), 0, kCIAttributeTypeAngle)
                                  .slider(-std::numbers::pi, std::numbers::pi)
                                  .identity(0);
    const QStringList stylizeCategory{kCICategoryStylize};
    const QStringList halftoneCategory{kCICategoryHalftoneEffect};
    const QStringList tileCategory{kCICategoryTileEffect};

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIPixellate"), QStringLiteral("Pixelate"), stylizeCategory,
        {image, centre, FilterInput::number(QStringLiteral("inputScale"), 8, kCIAttributeTypeDistance).range(1, {}).slider(1, 100)},
        pixellate);
    const FilterInput pitch =
        FilterInput::number(QStringLiteral("inputRadius"), 20, kCIAttributeTypeDistance).range(1, {}).slider(1, 100).identity(1);
    ColorToneFilter::registerBuiltin(QStringLiteral("CICrystallize"), QStringLiteral("Crystallize"), stylizeCategory,
                                     {image, pitch, centre}, [](const ColorToneFilter &f) { return cells(f, false); });
    ColorToneFilter::registerBuiltin(QStringLiteral("CIPointillize"), QStringLiteral("Pointillize"), stylizeCategory,
                                     {image, pitch, centre}, [](const ColorToneFilter &f) { return cells(f, true); });

    const QList<FilterInput> screen{
        image, centre, angle,
        FilterInput::number(QStringLiteral("inputWidth"), 6, kCIAttributeTypeDistance).range(1, {}).slider(2, 50),
        FilterInput::number(QStringLiteral("inputSharpness"), 0.7).range(0, 1).slider(0, 1)};
    ColorToneFilter::registerBuiltin(QStringLiteral("CIDotScreen"), QStringLiteral("Dot Screen"), halftoneCategory, screen,
                                     [](const ColorToneFilter &f) { return halftone(f, true); });
    ColorToneFilter::registerBuiltin(QStringLiteral("CILineScreen"), QStringLiteral("Line Screen"), halftoneCategory, screen,
                                     [](const ColorToneFilter &f) { return halftone(f, false); });

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIKaleidoscope"), QStringLiteral("Kaleidoscope"), tileCategory,
        {image, FilterInput::number(QStringLiteral("inputCount"), 6).range(1, {}).slider(1, 64), centre, angle}, kaleidoscope);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIOpTile"), QStringLiteral("Op Tile"), tileCategory,
        {image, centre, FilterInput::number(QStringLiteral("inputScale"), 2.8).range(0, {}).slider(0.1, 10).identity(1), angle,
         FilterInput::number(QStringLiteral("inputWidth"), 65, kCIAttributeTypeDistance).range(0, {}).slider(1, 1000).identity(65)},
        opTile);

    const QList<FilterInput> glowInputs{
        image, FilterInput::number(QStringLiteral("inputRadius"), 10, kCIAttributeTypeDistance).range(0, {}).slider(0, 100).identity(0),
        FilterInput::number(QStringLiteral("inputIntensity"), 0.5).range(0, {}).slider(0, 1).identity(0)};
    ColorToneFilter::registerBuiltin(QStringLiteral("CIBloom"), QStringLiteral("Bloom"), stylizeCategory, glowInputs,
                                     [](const ColorToneFilter &f) { return glow(f, true); });
    ColorToneFilter::registerBuiltin(QStringLiteral("CIGloom"), QStringLiteral("Gloom"), stylizeCategory, glowInputs,
                                     [](const ColorToneFilter &f) { return glow(f, false); });

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CILineOverlay"), QStringLiteral("Line Overlay"), stylizeCategory,
        {image,
         FilterInput::number(QStringLiteral("inputNRNoiseLevel"), 0.07).range(0, {}).slider(0, 0.1).identity(0).display(QStringLiteral("NR Noise Level")),
         FilterInput::number(QStringLiteral("inputNRSharpness"), 0.71).range(0, {}).slider(0, 2).identity(0).display(QStringLiteral("NR Sharpness")),
         FilterInput::number(QStringLiteral("inputEdgeIntensity"), 1).range(0, {}).slider(0, 200).identity(0),
         FilterInput::number(QStringLiteral("inputThreshold"), 0.1).range(0, {}).slider(0, 1).identity(0),
         FilterInput::number(QStringLiteral("inputContrast"), 50).range(0.25, {}).slider(0.25, 200).identity(1)},
        lineOverlay);
}
