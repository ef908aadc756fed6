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

#include "platform/image/ColorToneFilter.h"
#include "platform/image/ImageNode.h"
#include "platform/image/KernelMath.h"
#include "platform/image/RenderPass.h"
#include "platform/image/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

// Bilinear colours of the points xy[2i], xy[2i + 1] of `input` (premultiplied RGBA into
// out[4i]). The points are sorted into rows, and each run of points on the same pair of pixel
// rows, no more than kGap pixels apart, reads one two-row band of the input: a cell filter
// asks for a few hundred points per strip, which this reads in a few small bands instead of
// rendering the whole neighbourhood.
void samplePoints(RenderPass &pass, const ImageNode &input, const std::vector<double> &xy, float *out)
{
    constexpr int64_t kGap = 32;
    struct Tap {
        int64_t ix, iy;
        float tx, ty;
        size_t index;
    };
    const size_t n = xy.size() / 2;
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
    for (size_t a = 0; a < taps.size();) {
        size_t b = a + 1;
        while (b < taps.size() && taps[b].iy == taps[a].iy && taps[b].ix - taps[b - 1].ix <= kGap)
            ++b;
        const PixelRect band{int(taps[a].ix), int(taps[a].iy), int(taps[b - 1].ix - taps[a].ix) + 2, 2};
        const ptrdiff_t stride = ptrdiff_t(band.w) * 4;
        RenderPass::Scratch block = pass.scratch(size_t(band.area()) * 4);
        input.evaluate(pass, band, block.data(), stride);
        for (size_t k = a; k < b; ++k) {
            const Tap &t = taps[k];
            const float *p = block.data() + (t.ix - band.x) * 4;
            float *o = out + 4 * t.index;
            for (int c = 0; c < 4; ++c) {
                const float bottom = p[c] + (p[4 + c] - p[c]) * t.tx;
                const float top = p[stride + c] + (p[stride + 4 + c] - p[stride + c]) * t.tx;
                o[c] = bottom + (top - bottom) * t.ty;
            }
        }
        a = b;
    }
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
            samplePoints(pass, *inputs()[0], xy, colours.data());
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
        samplePoints(pass, *inputs()[0], xy, colours.data());

        const float pitch = float(p);
        for (int y = 0; y < r.h; ++y) {
            const double fy = (r.y + y + 0.5 - m_centre.y) / p, cellY = std::floor(fy);
            const float py = float(fy - cellY);
            const int cj = int(cellY - j0);
            float *out = dst + y * stride;
            for (int x = 0; x < r.w; ++x) {
                const double fx = (r.x + x + 0.5 - m_centre.x) / p, cellX = std::floor(fx);
                const float px = float(fx - cellX);
                const int ci = int(cellX - i0);
                float best = std::numeric_limits<float>::infinity();
                size_t nearest = 0;
                for (int dj = -1; dj <= 1; ++dj) {
                    const size_t rowStart = size_t(cj + dj) * size_t(ni);
                    for (int di = -1; di <= 1; ++di) {
                        const size_t k = rowStart + size_t(ci + di);
                        const float dx = float(di) + sx[k] - px, dy = float(dj) + sy[k] - py;
                        const float d = dx * dx + dy * dy;
                        if (d < best)
                            best = d, nearest = k;
                    }
                }
                const float *c = colours.data() + 4 * nearest;
                float *o = out + 4 * x;
                if (!m_dots) {
                    std::memcpy(o, c, 4 * sizeof(float));
                    continue;
                }
                const float cover = kernelmath::clamp01((kDotRadius - std::sqrt(best)) * pitch + 0.5f);
                for (int k = 0; k < 4; ++k)
                    o[k] = 1 - cover + c[k] * cover;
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

// A warp made tile by tile, each tile reading the bounding box of its own source positions:
// a fold or a tile boundary sends neighbouring pixels far apart, which no region of
// interest of a whole strip would bound tightly. A tile whose box is much larger than itself
// is split; a small tile that still reads scattered points reads them one by one.
class TiledWarpNode final : public ImageNode {
public:
    TiledWarpNode(const QString &label, NodeRef input, const Rect &extent, PositionMap map)
        : ImageNode(label, extent, {std::move(input)}), m_map(std::move(map))
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        constexpr int kTile = 64;
        for (int ty = r.y; ty < r.maxY(); ty += kTile)
            for (int tx = r.x; tx < r.maxX(); tx += kTile) {
                const PixelRect t{tx, ty, std::min(kTile, r.maxX() - tx), std::min(kTile, r.maxY() - ty)};
                warpTile(pass, t, dst + (ty - r.y) * stride + ptrdiff_t(tx - r.x) * 4, stride);
            }
    }

private:
    void warpTile(RenderPass &pass, const PixelRect &t, float *dst, ptrdiff_t stride) const
    {
        const size_t n = size_t(t.area());
        std::vector<double> xy(2 * n);
        for (int j = 0; j < t.h; ++j)
            m_map(t.x, t.y + j, t.w, xy.data() + 2 * size_t(j) * size_t(t.w));
        double x0 = kFar, y0 = kFar, x1 = -kFar, y1 = -kFar;
        for (size_t i = 0; i < n; ++i) {
            double &x = xy[2 * i], &y = xy[2 * i + 1];
            if (!(std::fabs(x - 0.5) < kFar && std::fabs(y - 0.5) < kFar)) {
                x = y = kFar * 2; // read as nothing
                continue;
            }
            x0 = std::min(x0, std::floor(x - 0.5)), x1 = std::max(x1, std::floor(x - 0.5));
            y0 = std::min(y0, std::floor(y - 0.5)), y1 = std::max(y1, std::floor(y - 0.5));
        }
        if (x1 < x0) {
            pixelrows::zero(dst, stride, t.w, t.h);
            return;
        }
        const PixelRect box = PixelRect::fromEdges(int64_t(x0), int64_t(y0), int64_t(x1) + 2, int64_t(y1) + 2);
        const int64_t area = box.area();
        if (area > 4 * t.area() + 4096 && t.w * t.h > 256) {
            const int hw = (t.w + 1) / 2, hh = (t.h + 1) / 2;
            for (const PixelRect &q : {PixelRect{t.x, t.y, hw, hh}, PixelRect{t.x + hw, t.y, t.w - hw, hh},
                                       PixelRect{t.x, t.y + hh, hw, t.h - hh}, PixelRect{t.x + hw, t.y + hh, t.w - hw, t.h - hh}})
                if (!q.isEmpty())
                    warpTile(pass, q, dst + (q.y - t.y) * stride + ptrdiff_t(q.x - t.x) * 4, stride);
            return;
        }
        if (area > (int64_t(1) << 18)) {
            std::vector<float> colours(4 * n);
            samplePoints(pass, *inputs()[0], xy, colours.data());
            for (int j = 0; j < t.h; ++j)
                std::memcpy(dst + j * stride, colours.data() + 4 * size_t(j) * size_t(t.w), size_t(t.w) * 4 * sizeof(float));
            return;
        }
        // Every position's four taps lie inside the box (it was made from the same floors).
        const ptrdiff_t bs = ptrdiff_t(box.w) * 4;
        RenderPass::Scratch block = pass.scratch(size_t(area) * 4);
        inputs()[0]->evaluate(pass, box, block.data(), bs);
        for (int j = 0; j < t.h; ++j) {
            float *out = dst + j * stride;
            const double *p = xy.data() + 2 * size_t(j) * size_t(t.w);
            for (int i = 0; i < t.w; ++i) {
                const double x = p[2 * i] - 0.5, y = p[2 * i + 1] - 0.5;
                float *o = out + 4 * i;
                if (x > kFar) {
                    o[0] = o[1] = o[2] = o[3] = 0;
                    continue;
                }
                const double fx = std::floor(x), fy = std::floor(y);
                const float tx = float(x - fx), ty = float(y - fy);
                const float *a = block.data() + (int64_t(fy) - box.y) * bs + (int64_t(fx) - box.x) * 4;
                for (int c = 0; c < 4; ++c) {
                    const float bottom = a[c] + (a[4 + c] - a[c]) * tx;
                    const float top = a[bs + c] + (a[bs + 4 + c] - a[bs + c]) * tx;
                    o[c] = bottom + (top - bottom) * ty;
                }
            }
        }
    }

    PositionMap m_map;
};

// The angle about the centre, less inputAngle, folded into `count` wedges each mirrored about
// its middle: every wedge shows the slice of the input from inputAngle to inputAngle + π/count
// and its mirror image, so the pattern has count-fold symmetry and no seams.
PositionMap kaleidoscopeMap(Point c, double count, double angle)
{
    const double wedge = 2 * std::numbers::pi / count;
    return [c, wedge, angle](int x, int y, int n, double *xy) {
        const double dy = y + 0.5 - c.y;
        for (int i = 0; i < n; ++i) {
            const double dx = x + i + 0.5 - c.x;
            const double d = std::sqrt(dx * dx + dy * dy);
            double t = std::fmod(std::atan2(dy, dx) - angle, wedge);
            if (t < 0)
                t += wedge;
            const double a = angle + std::min(t, wedge - t);
            xy[2 * i] = c.x + d * std::cos(a);
            xy[2 * i + 1] = c.y + d * std::sin(a);
        }
    };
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
// code): t is reduced to one period, then the cosine is a sine over [−π/2, π/2].
inline float cosTurns(float t)
{
    const float f = t - std::floor(t);            // [0, 1)
    const float a = std::fabs(f - 0.5f);          // cos(2πf) = −cos(2πa)
    const float s = 2 * std::numbers::pi_v<float> * (0.25f - a); // cos(2πa) = sin(s)
    const float s2 = s * s;
    const float sine = s * (1 + s2 * (-1.0f / 6 + s2 * (1.0f / 120 + s2 * (-1.0f / 5040 + s2 * (1.0f / 362880)))));
    return -sine;
}

// Grey clamp(½ + k(L + p − 1)), p the screen at the pixel: ½ + ½cos(2πu/w) for lines (u
// across them), ¼(2 + cos 2πu/w + cos 2πv/w) for dots; k = 1/max(1 − sharpness, 0.001).
// Alpha is kept.
Image halftone(const ColorToneFilter &f, bool dots)
{
    const Image in = f.image();
    const Vector centre = f.vector("inputCenter", Vector{150, 150});
    const double angle = f.number("inputAngle", 0);
    const float width = float(std::max(f.number("inputWidth", 6), 1.0));
    const float k = float(1 / std::max(1 - f.number("inputSharpness", 0.7), 0.001));
    const double cs = std::cos(angle), sn = std::sin(angle);
    // The screen repeats every width across and along its lines, so the centre counts only
    // modulo the width in the turned frame: kept small, the per-pixel terms stay precise in
    // floats even for a far-off centre.
    auto phase = [width](double v) { return std::isfinite(v) ? float(std::fmod(v, double(width))) : 0.0f; };
    const float u0 = phase(-centre.x() * sn + centre.y() * cs), v0 = phase(centre.x() * cs + centre.y() * sn);
    const float fc = float(cs), fs = float(sn), inv = 1 / width;
    const char *name = dots ? "CIDotScreen" : "CILineScreen";
    return colortone::applyPerPixelAt(name, in, [=](float c[4], float x, float y) {
        const float u = (-x * fs + y * fc - u0) * inv;
        const float v = (x * fc + y * fs - v0) * inv;
        const float p = dots ? 0.25f * (2 + cosTurns(u) + cosTurns(v)) : 0.5f + 0.5f * cosTurns(u);
        const float grey = kernelmath::clamp01(0.5f + k * (colortone::luma(c) + p - 1));
        c[0] = c[1] = c[2] = grey;
    });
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

// mix(c, screen(c, b), i) for bloom, mix(c, c·b, i) for gloom, b the Gaussian blur of the
// input (edges repeated, so a finite image does not darken at its borders).
Image glow(const ColorToneFilter &f, bool bloom)
{
    const Image in = f.image();
    const double radius = std::min(f.number("inputRadius", 10), kMaxSigma);
    const float i = bounded(f.number("inputIntensity", 0.5), kMaxGain);
    if (in.isNull() || i == 0)
        return in;
    const Image blurred =
        radius > 0 ? in.imageByClampingToExtent().imageByApplyingGaussianBlur(radius).imageByCroppingToRect(in.extent()) : in;
    const char *name = bloom ? "CIBloom" : "CIGloom";
    return colortone::applyPerPixelPair(name, in, blurred, [i, bloom](float c[4], const float b[4]) {
        for (int k = 0; k < 3; ++k) {
            const float target = bloom ? 1 - (1 - c[k]) * (1 - b[k]) : c[k] * b[k];
            c[k] += (target - c[k]) * i;
        }
    });
}

// Row iy of a sampler view from column x − 1 to x + count, transparent where it has nothing.
void readLumaRow(const SamplerView &v, int x, int iy, int count, float *luma)
{
    const int cy = iy - v.y0;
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
    nr->setValue(QStringLiteral("inputNoiseLevel"), f.number("inputNRNoiseLevel", 0.07));
    nr->setValue(QStringLiteral("inputSharpness"), f.number("inputNRSharpness", 0.71));
    const Image smooth = nr->outputImage();
    if (smooth.isNull())
        return {};
    const float intensity = bounded(f.number("inputEdgeIntensity", 1), kMaxFactor) * 0.25f;
    const float threshold = bounded(f.number("inputThreshold", 0.1), kMaxFactor);
    const float contrast = bounded(f.number("inputContrast", 50), kMaxFactor);
    const Image lines = colortone::applyNeighbourhood(
        "CILineOverlay", smooth.imageByClampingToExtent(), 1, 1, 0, 0, [=](const KernelSpan &s) {
            const SamplerView &v = *s.samplers[0];
            std::vector<float> rows(3 * size_t(s.count + 2));
            float *l[3] = {rows.data(), rows.data() + s.count + 2, rows.data() + 2 * (s.count + 2)};
            for (int j = 0; j < 3; ++j)
                readLumaRow(v, s.x, s.y - 1 + j, s.count, l[j]);
            for (int i = 0; i < s.count; ++i) {
                const float gx = (l[0][i + 2] + 2 * l[1][i + 2] + l[2][i + 2]) - (l[0][i] + 2 * l[1][i] + l[2][i]);
                const float gy = (l[2][i] + 2 * l[2][i + 1] + l[2][i + 2]) - (l[0][i] + 2 * l[0][i + 1] + l[0][i + 2]);
                const float g = std::sqrt(gx * gx + gy * gy) * intensity;
                float *o = s.out + 4 * i;
                o[0] = o[1] = o[2] = 0;
                o[3] = unitOrZero((g - threshold) * contrast);
            }
        });
    return lines.imageByCroppingToRect(in.extent());
}

// --- Filters made of the nodes above ---------------------------------------------------------

Image pixellate(const ColorToneFilter &f)
{
    const Image in = f.image();
    const double scale = f.number("inputScale", 8);
    if (in.isNull() || !(scale > 1) || in.extent().isEmpty())
        return in;
    const Vector c = f.vector("inputCenter", Vector{150, 150});
    return Image(std::make_shared<PixellateNode>(in.node(), scale, c.pointValue()));
}

Image cells(const ColorToneFilter &f, bool dots)
{
    const Image in = f.image();
    if (in.isNull() || in.extent().isEmpty())
        return in;
    const double pitch = std::max(f.number("inputRadius", 20), 1.0);
    const Vector c = f.vector("inputCenter", Vector{150, 150});
    return Image(std::make_shared<CellNode>(in.node(), pitch, c.pointValue(), dots));
}

Image kaleidoscope(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull() || in.extent().isEmpty())
        return in;
    const double count = std::max(f.number("inputCount", 6), 1.0);
    const Point c = f.vector("inputCenter", Vector{150, 150}).pointValue();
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
                                                 kaleidoscopeMap(c, count, f.number("inputAngle", 0))));
}

Image opTile(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull() || in.extent().isEmpty())
        return in;
    const double width = std::max(f.number("inputWidth", 65), 1.0);
    const double scale = f.number("inputScale", 2.8);
    const Point c = f.vector("inputCenter", Vector{150, 150}).pointValue();
    // A pixel reads within (1 + |scale|)·width/√2 of itself.
    const double reach = std::ceil(width * (1 + std::fabs(scale)));
    const Rect e = in.extent();
    const Rect extent = e.isInfinite() || !(reach < Rect::kInfiniteHalf) ? Rect::infinite() : e.insetBy(-reach, -reach);
    return Image(std::make_shared<TiledWarpNode>(QStringLiteral("CIOpTile"), in.node(), extent,
                                                 opTileMap(c, width, scale, f.number("inputAngle", 0))));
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
