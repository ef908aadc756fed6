// Transition built-ins: dissolve, swipe, bars swipe, page curl with and without shadow,
// ripple, flash, copy machine and mod. Each draws the way from "inputImage" to
// "inputTargetImage" as "inputTime" runs from 0 to 1.
//
// What every one of them keeps:
//   - the time is clamped to 0–1; at 0 the output is the image itself and at 1 the target
//     itself (the same graph nodes, so bit for bit), whatever the geometry;
//   - between the two, a pixel that shows the target keeps showing it as time rises: every
//     moving edge moves one way only, every weight grows with time;
//   - the output covers both images' extents; a missing image gives no output.
//
// The algorithms, in the sense of the standard effects of these names. p is a pixel centre's
// position along the direction of inputAngle, and [pmin, pmax] the range of p over the
// extent's corners ("inputExtent"; an empty one means the image's own extent).
//   dissolve      image·(1 − t) + target·t.
//   swipe         an edge across the direction sweeps from pmin − width/2 to pmax + width/2;
//                 behind it the target, ahead the image, and over a band of inputWidth the two
//                 blend linearly while inputColor tints the band's middle at inputOpacity.
//   bars swipe    the image, cut into bars of inputWidth along the direction, slides out
//                 along it; bar k starts k·inputBarOffset later and all have left at t = 1.
//                 The target lies underneath.
//   page curl     the page (the image) rolls up round a cylinder of inputRadius whose axis,
//                 across the direction, travels from pmax to past pmin. Under the cylinder the
//                 nearer half shows the page's front, the upper half its back; the rolled-over
//                 part lies flat on the page, mirrored about the axis, showing the back
//                 ("inputBacksideImage", the image when unset) lit by "inputShadingImage":
//                 brightest (the shading image's centre) on the cylinder's crest, darkening
//                 (towards its edge) over two radii behind it. The target lies underneath.
//   … with shadow as page curl, unlit, and the roll casts a shadow on the target in front of
//                 it: inputShadowAmount at the cylinder falling off quadratically over
//                 inputShadowSize · 2 · inputRadius, limited to the page and, when not empty,
//                 to inputShadowExtent.
//   ripple        a ring of inputWidth grows about inputCenter from nothing until its inner
//                 edge passes the extent's farthest corner; inside it the target, outside the
//                 image; across the ring the two blend, both displaced radially by
//                 inputScale · sin(π·u) (u the place across the ring), and the shading image
//                 (centre to edge as u goes from the ring's middle to its edges) is laid over
//                 them with weight sin(π·u).
//   flash         until t reaches inputFadeThreshold a flash of inputColor grows from
//                 inputCenter: a core that covers the extent's farthest corner at the
//                 threshold, with striations (inputStriationStrength, inputStriationContrast)
//                 reaching inputMaxStriationRadius core radii; then the flash fades linearly
//                 into the target.
//   copy machine  a bar of inputWidth sweeps along the direction; ahead of it the image,
//                 behind it the target, the two swapping at the bar's middle; the bar screens
//                 what lies under it with inputColor at inputOpacity · sin(π·v).
//   mod           a pattern of cells of inputRadius, turned by inputAngle about inputCenter
//                 and growing finer with the distance from it (by 1 + d/inputCompression),
//                 opens holes from the cells' middles outwards, through which the target shows,
//                 until nothing of the image is left.
//
// Stored values reach these filters unchecked; each keeps widths, radii and counts within
// their minimums so that nothing divides by zero, gives NaN or unbounded work. When an extent
// cannot be had (empty or infinite images), the geometric transitions dissolve instead.
#include "platform/image/BuiltinFilters.h"

#include "platform/image/ColorToneFilter.h"
#include "platform/image/DistortionWarp.h"
#include "platform/image/ImageNode.h"
#include "platform/image/KernelRegistry.h"
#include "platform/image/RenderPass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace transitionfilters {
namespace {

constexpr double kPi = std::numbers::pi;
const char *const kTarget = "inputTargetImage";

// Where a pixel's own mapping leads when it has nothing to show: no window holds it, so the
// sampling reads transparent there.
constexpr double kNowhere = -1e7;

struct Inputs {
    Image image, target;
    double t = 0;
    // Set when no drawing is needed: null for a missing input, the image at time 0, the
    // target at time 1.
    std::optional<Image> done;
    Rect both; // the union of the two extents
};

Inputs readInputs(const ColorToneFilter &f)
{
    Inputs in;
    in.image = f.image();
    in.target = f.image(kTarget);
    in.t = f.numberInRange("inputTime");
    if (in.image.isNull() || in.target.isNull())
        in.done = Image();
    else if (in.t <= 0)
        in.done = in.image;
    else if (in.t >= 1)
        in.done = in.target;
    else
        in.both = in.image.extent().united(in.target.extent());
    return in;
}

// The dissolve, also what the geometric transitions fall back to when they have no extent.
Image dissolveOf(const Inputs &in)
{
    // "mix" gives A·w + B·(1 − w).
    static const auto mix = KernelRegistry::colorKernelWithName(QStringLiteral("mix"));
    return mix->applyWithExtent(in.both, {in.target, in.image, in.t});
}

// The rectangle a transition sweeps: inputExtent, or the image's extent when that is empty.
// Nothing when neither is a finite rectangle with area.
std::optional<Rect> sweptRegion(const ColorToneFilter &f, const Inputs &in, const char *key = "inputExtent")
{
    Rect r = f.vector(key, Vector{0, 0, 0, 0}).rectValue();
    if (r.isEmpty())
        r = in.image.extent();
    if (r.isEmpty() || r.isInfinite())
        return std::nullopt;
    return r;
}

// A transition drawn by `draw` over the region it sweeps, once both images are there and
// the time lies strictly between the ends; a dissolve when there is no region.
using Draw = Image (*)(const ColorToneFilter &, const Inputs &, const Rect &region);
ColorToneFilter::Output sweeping(Draw draw)
{
    return [draw](const ColorToneFilter &f) {
        const Inputs in = readInputs(f);
        if (in.done)
            return *in.done;
        const std::optional<Rect> region = sweptRegion(f, in);
        return region ? draw(f, in, *region) : dissolveOf(in);
    };
}

// A unit direction u and the perpendicular v (u turned a quarter counter-clockwise).
struct Axes {
    double ux, uy;
    explicit Axes(double angle) : ux(std::cos(angle)), uy(std::sin(angle)) {}
    double along(double x, double y) const { return ux * x + uy * y; }
    double across(double x, double y) const { return -uy * x + ux * y; }
    // Range of along() (or across()) over the rectangle's corners.
    std::pair<double, double> alongRange(const Rect &r) const { return range(r, ux, uy); }
    std::pair<double, double> acrossRange(const Rect &r) const { return range(r, -uy, ux); }
    // Box of the points whose along lies in [p0, p1] and across in [q0, q1].
    Bounds box(double p0, double p1, double q0, double q1) const
    {
        Bounds b;
        for (double p : {p0, p1})
            for (double q : {q0, q1})
                b.add(p * ux - q * uy, p * uy + q * ux);
        return b;
    }
    std::pair<double, double> alongRange(const Bounds &b) const { return range(Rect(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0), ux, uy); }
    std::pair<double, double> acrossRange(const Bounds &b) const
    {
        return range(Rect(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0), -uy, ux);
    }

private:
    static std::pair<double, double> range(const Rect &r, double dx, double dy)
    {
        double lo = 1e300, hi = -1e300;
        for (double x : {r.minX(), r.maxX()})
            for (double y : {r.minY(), r.maxY()}) {
                const double p = dx * x + dy * y;
                lo = std::min(lo, p), hi = std::max(hi, p);
            }
        return {lo, hi};
    }
};

// Farthest distance from c to a corner of r.
double farthestCorner(const Rect &r, double cx, double cy)
{
    const double dx = std::max(std::abs(r.minX() - cx), std::abs(r.maxX() - cx));
    const double dy = std::max(std::abs(r.minY() - cy), std::abs(r.maxY() - cy));
    return std::hypot(dx, dy);
}

std::array<float, 4> premultipliedColour(const Color &c)
{
    const float a = kernelmath::clamp01(float(c.a));
    return {float(c.r) * a, float(c.g) * a, float(c.b) * a, a};
}

// sin(π·u) for u in [0, 1] (Bhaskara's rational form, within 0.002): the waves and lights
// across a band need its shape, not the library's precision, at a fraction of the cost.
inline float sinePi(float u)
{
    const float q = u * (1 - u);
    return 16 * q / (5 - 4 * q);
}

// x − ⌊x⌋ without a call to floor (which plain x86-64 code makes a library call).
inline float fraction(float x)
{
    x = std::clamp(x, -1e9f, 1e9f); // within an int's range
    const float p = x - float(int(x));
    return p < 0 ? p + 1 : p;
}

// A kernel over the image and the target read at each pixel, with the pixel's position:
// `pixel(x, y, img, tgt, out)` writes the premultiplied result.
template <class Pixel>
Image pairKernel(const char *name, const Inputs &in, Pixel pixel)
{
    const auto kernel = ColorKernel::create(QString::fromLatin1(name), [pixel](const KernelSpan &s) {
        const float *img = s.inputs[0], *tgt = s.inputs[1];
        const float y = float(s.y) + 0.5f;
        for (int i = 0; i < s.count; ++i)
            pixel(float(s.x + i) + 0.5f, y, img + 4 * i, tgt + 4 * i, s.out + 4 * i);
    });
    return kernel->applyWithExtent(in.both, {in.image, in.target});
}

// The image and the target mixed by a weight per pixel: `weights(x, y, count, k)` writes the
// target's weight for the pixels centred at (x + i + ½, y), i < count. Worked out a run of
// pixels at a time in a loop of its own, without branches, the weights go on vectors; the mix
// after it too.
template <class Weights>
Image mixKernel(const char *name, const Inputs &in, Weights weights)
{
    const auto kernel = ColorKernel::create(QString::fromLatin1(name), [weights](const KernelSpan &s) {
        constexpr int kRun = 256;
        float k[kRun];
        const float y = float(s.y) + 0.5f;
        for (int from = 0; from < s.count; from += kRun) {
            const int n = std::min(kRun, s.count - from);
            weights(s.x + from, y, n, k);
            const float *img = s.inputs[0] + 4 * from, *tgt = s.inputs[1] + 4 * from;
            float *out = s.out + 4 * from;
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 4; ++c)
                    out[4 * i + c] = img[4 * i + c] + (tgt[4 * i + c] - img[4 * i + c]) * k[i];
        }
    });
    return kernel->applyWithExtent(in.both, {in.image, in.target});
}

// ---------------------------------------------------------------------------------------

Image dissolve(const ColorToneFilter &, const Inputs &in, const Rect &) { return dissolveOf(in); }

Image swipe(const ColorToneFilter &f, const Inputs &in, const Rect &region)
{
    const Axes axes(f.number("inputAngle"));
    const double width = std::max(0.1, f.number("inputWidth"));
    const auto [pmin, pmax] = axes.alongRange(region);
    const double edge = pmin - width / 2 + in.t * (pmax - pmin + width);
    const Color c = f.color("inputColor");
    const float tint = float(std::clamp(f.number("inputOpacity"), 0.0, 1.0) * std::clamp(c.a, 0.0, 1.0));
    const float colour[3] = {float(c.r), float(c.g), float(c.b)};
    const float ux = float(axes.ux), uy = float(axes.uy), inverseWidth = float(1 / width);
    // Positions relative to the edge, so single precision keeps its bits for the band.
    const float e = float(edge);
    return pairKernel("CISwipeTransition", in, [=](float x, float y, const float *img, const float *tgt, float *out) {
        const float k = kernelmath::clamp01((e - (ux * x + uy * y)) * inverseWidth + 0.5f);
        const float band = tint * (1 - std::abs(2 * k - 1));
        float a = img[3] + (tgt[3] - img[3]) * k;
        for (int n = 0; n < 3; ++n) {
            const float base = img[n] + (tgt[n] - img[n]) * k;
            out[n] = base + (colour[n] * a - base) * band;
        }
        out[3] = a;
    });
}

// The image shifted out bar by bar, over the target.
Image barsSwipe(const ColorToneFilter &f, const Inputs &in, const Rect &page)
{
    const Axes axes(f.number("inputAngle"));
    const double width = std::max(2.0, f.number("inputWidth"));
    const double offset = std::max(1.0, f.number("inputBarOffset"));
    const auto [pmin, pmax] = axes.alongRange(page);
    const auto [qmin, qmax] = axes.acrossRange(page);
    const double length = pmax - pmin;
    const int bars = std::max(1, int(std::ceil((qmax - qmin) / width)));
    const double travel = in.t * (length + (bars - 1) * offset);
    // How far bar k has moved.
    const auto shift = [=](int k) { return std::clamp(travel - k * offset, 0.0, length); };
    const double inverseWidth = 1 / width;
    // Truncation is the floor for the places that lie on the page; the rest clamp to an end bar.
    const auto barAt = [=](double q) { return q <= qmin ? 0 : std::min(int((q - qmin) * inverseWidth), bars - 1); };

    auto map = std::make_shared<DistortionMap>();
    map->map = [=](int x, int y, int count, double *positions) {
        const double py = y + 0.5;
        for (int i = 0; i < count; ++i) {
            const double px = x + i + 0.5;
            const double d = shift(barAt(axes.across(px, py)));
            positions[2 * i] = px - d * axes.ux;
            positions[2 * i + 1] = py - d * axes.uy;
        }
    };
    map->sources = [=](const Bounds &centres) {
        const auto [q0, q1] = axes.acrossRange(centres);
        // Later bars have moved less.
        const double most = shift(barAt(q0)), least = shift(barAt(q1));
        if (most <= 0)
            return DistortionMap::Sources{DistortionMap::Reach::Identity, {}};
        Bounds b;
        for (double d : {least, most})
            b.add(Bounds{centres.x0 - d * axes.ux, centres.y0 - d * axes.uy, centres.x1 - d * axes.ux, centres.y1 - d * axes.uy});
        return DistortionMap::Sources{DistortionMap::Reach::Region, b};
    };
    return imageByApplyingDistortion(in.image, page, map).imageByCompositingOverImage(in.target);
}

// --- Page curl -------------------------------------------------------------------------

// The roll's geometry at one moment: the axis at along = d, the cylinder of radius R over
// (d, d + R]. A page point at arc length s beyond the axis lies, for s < πR, on the cylinder
// at angle s/R; past πR it lies flat again on top of the page, going backwards.
struct Curl {
    Axes axes;
    double d, radius;
    double pageEnd; // the page's far edge along the direction

    double far() const { return d + radius; }
    // Where the back begins to show: nearer, the page points whose back would show there lie
    // beyond the page's far edge. Once the edge has come over the crest and down, the back
    // lies flat behind the axis up to here; before that, only the cylinder's upper half shows
    // it, and before the edge reaches the crest, nothing does.
    double backStart() const
    {
        const double flat = 2 * d + kPi * radius - pageEnd;
        if (flat <= d)
            return flat;
        const double edge = (pageEnd - d) / radius; // the far edge's angle on the cylinder
        return edge < kPi / 2 ? std::numeric_limits<double>::infinity() : d + radius * std::sin(edge);
    }
    // The back is read from a pixel before that, so that the page's far edge keeps the soft
    // edge of its last pixel.
    double backRead() const { return backStart() - 1; }

    // asin((p − d)/R) on the cylinder.
    double angle(double p) const { return std::asin(std::min(1.0, (p - d) / radius)); }
    // The page point whose front shows at along = p (on the cylinder's near half), as the
    // along coordinate it had on the flat page.
    double frontSource(double p) const { return p <= d ? p : d + radius * angle(p); }
    // The page point whose back shows at along = p: on the cylinder's upper half, or lying
    // flat over the page behind the axis.
    double backSource(double p) const { return p <= d ? 2 * d + kPi * radius - p : d + radius * (kPi - angle(p)); }

    // Bounds of where the pixels of `centres` whose along lies in [lo, hi] read, for a
    // source that is monotone in p on each side of the axis. Every such pixel moves along
    // the direction only, by source − p: the box moved by the least and the most of that,
    // cut by the box of the sources' along and across ranges. Behind the axis the back is a
    // mirror image, whose bounds are the mirrored corners.
    template <class Source>
    Bounds reads(const Bounds &centres, double lo, double hi, Source source, bool mirror) const
    {
        Bounds all;
        const auto [q0, q1] = axes.acrossRange(centres);
        const std::pair<double, double> pieces[2] = {{lo, std::min(hi, d)}, {std::max(lo, std::nextafter(d, 1e300)), hi}};
        for (int k = 0; k < 2; ++k) {
            const auto [a, b] = pieces[k];
            if (!(a <= b))
                continue;
            const double sa = source(a), sb = source(b);
            const double ma = sa - a, mb = sb - b;
            Bounds moved{centres.x0 + std::min(ma * axes.ux, mb * axes.ux), centres.y0 + std::min(ma * axes.uy, mb * axes.uy),
                         centres.x1 + std::max(ma * axes.ux, mb * axes.ux), centres.y1 + std::max(ma * axes.uy, mb * axes.uy)};
            if (k == 0 && mirror) {
                moved = Bounds();
                const double line = d + kPi * radius / 2;
                for (double x : {centres.x0, centres.x1})
                    for (double y : {centres.y0, centres.y1}) {
                        const double m = 2 * (line - axes.along(x, y));
                        moved.add(x + m * axes.ux, y + m * axes.uy);
                    }
            }
            // Grown by a hair, so that rounding cannot leave the two disjoint.
            all.add(moved.grownBy(1e-6).intersected(axes.box(std::min(sa, sb), std::max(sa, sb), q0, q1).grownBy(1e-6)));
        }
        return all;
    }
};

using F4 = float __attribute__((vector_size(16)));

inline F4 load4(const float *p)
{
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float *p, F4 v) { std::memcpy(p, &v, sizeof v); }

// A rendered window of an input: pixels [x0, x0 + w) × [y0, y0 + h), row 0 at y0, read
// bilinearly and transparent off it. A position on a pixel centre gives that pixel exactly.
struct Window {
    const float *data = nullptr;
    ptrdiff_t stride = 0;
    int x0 = 0, y0 = 0, w = 0, h = 0;

    F4 at(int ix, int iy) const
    {
        return ix < 0 || iy < 0 || ix >= w || iy >= h ? F4{0, 0, 0, 0} : load4(data + iy * stride + ptrdiff_t(ix) * 4);
    }
    F4 sample(double x, double y) const
    {
        const double fx = x - 0.5 - x0, fy = y - 0.5 - y0;
        if (!(fx > -1 && fy > -1 && fx < w && fy < h)) // NaN too
            return F4{0, 0, 0, 0};
        // Above −1, truncating one more is the floor.
        const int ix = int(fx + 1) - 1, iy = int(fy + 1) - 1;
        const float tx = float(fx - ix), ty = float(fy - iy);
        F4 p00, p10, p01, p11;
        if (ix >= 0 && iy >= 0 && ix + 1 < w && iy + 1 < h) {
            const float *p = data + iy * stride + ptrdiff_t(ix) * 4;
            if (tx == 0 && ty == 0)
                return load4(p);
            p00 = load4(p), p10 = load4(p + 4), p01 = load4(p + stride), p11 = load4(p + stride + 4);
        } else {
            if (tx == 0 && ty == 0)
                return at(ix, iy);
            p00 = at(ix, iy), p10 = at(ix + 1, iy), p01 = at(ix, iy + 1), p11 = at(ix + 1, iy + 1);
        }
        const F4 bottom = p00 + (p10 - p00) * tx;
        const F4 top = p01 + (p11 - p01) * tx;
        return bottom + (top - bottom) * ty;
    }
    // Pixels x … x + n − 1 of row y, transparent off the window.
    void copy(int x, int y, int n, float *out) const
    {
        if (n <= 0)
            return;
        const int from = std::clamp(x0 - x, 0, n), to = std::clamp(x0 + w - x, from, n);
        const bool inside = y >= y0 && y < y0 + h;
        std::memset(out, 0, size_t(inside ? from : n) * 4 * sizeof(float));
        if (!inside)
            return;
        std::memcpy(out + 4 * from, data + (y - y0) * stride + ptrdiff_t(x + from - x0) * 4, size_t(to - from) * 4 * sizeof(float));
        std::memset(out + 4 * to, 0, size_t(n - to) * 4 * sizeof(float));
    }
};

// The input pixels a bilinear read anywhere in `b` touches, within `domain`.
PixelRect footprint(const Bounds &b, const PixelRect &domain)
{
    if (b.isEmpty())
        return {};
    return PixelRect::fromEdges(PixelRect::clampEdge(std::floor(b.x0 - 0.5)) - 1, PixelRect::clampEdge(std::floor(b.y0 - 0.5)) - 1,
                                PixelRect::clampEdge(std::floor(b.x1 - 0.5)) + 3, PixelRect::clampEdge(std::floor(b.y1 - 0.5)) + 3)
        .intersected(domain);
}

Bounds centresOf(const PixelRect &r) { return {r.x + 0.5, r.y + 0.5, r.maxX() - 0.5, r.maxY() - 0.5}; }

// The most input pixels a block may read; past it (only absurd radii or scales spread a
// block's reads that far) the block's layer is transparent.
constexpr int64_t kMostRead = int64_t(1) << 21;

// Where a transition reads its shading image: along the middle row, from the centre to the
// last pixel centre on the right.
struct Shading {
    double x = 0, y = 0, reach = 0;
    explicit Shading(const Rect &extent) : x(extent.midX()), y(extent.midY()), reach(std::max(0.0, extent.width / 2 - 0.5)) {}
    Shading() = default;
};

// The shading image's middle row, already blended between the two pixel rows about its
// middle, read along the row: the same values a bilinear read on the row gives.
struct LightRow {
    std::vector<float> rgba;
    double x0 = 0; // the first pixel's left edge

    LightRow(RenderPass &pass, const ImageNode &shading, const Shading &s)
    {
        const double fy = s.y - 0.5;
        const int iy = int(std::floor(fy));
        const float ty = float(fy - iy);
        const int left = int(std::floor(s.x - 0.5)) - 1, right = int(std::floor(s.x + s.reach - 0.5)) + 3;
        const PixelRect rows{left, iy, right - left, 2};
        std::vector<float> pixels(size_t(rows.area()) * 4);
        shading.evaluate(pass, rows, pixels.data(), ptrdiff_t(rows.w) * 4);
        x0 = left;
        rgba.resize(size_t(rows.w) * 4);
        for (int i = 0; i < rows.w; ++i) {
            const F4 bottom = load4(pixels.data() + 4 * i), top = load4(pixels.data() + 4 * (rows.w + i));
            store4(rgba.data() + 4 * i, bottom + (top - bottom) * ty);
        }
    }
    F4 at(double x) const
    {
        const double fx = x - 0.5 - x0;
        const int n = int(rgba.size() / 4);
        if (!(fx >= 0 && fx < n - 1))
            return F4{0, 0, 0, 0};
        const int ix = int(fx);
        const float t = float(fx - ix);
        const F4 a = load4(rgba.data() + 4 * ix), b = load4(rgba.data() + 4 * ix + 4);
        return a + (b - a) * t;
    }

    // The row prepared for `node` in this pass, or made here into `own` when there is none.
    static const LightRow *of(RenderPass &pass, const ImageNode *node, const ImageNode &shading, const Shading &s,
                              std::optional<LightRow> &own)
    {
        if (const auto *prepared = static_cast<const LightRow *>(pass.prepared(node)))
            return prepared;
        own.emplace(pass, shading, s);
        return &*own;
    }
};

// A layer's input read over a rectangle, as a window.
struct Read {
    RenderPass::Scratch block;
    Window window;
};
std::optional<Read> readRect(RenderPass &pass, const ImageNode &input, const PixelRect &roi)
{
    if (roi.isEmpty() || roi.area() > kMostRead)
        return std::nullopt;
    Read r{pass.scratch(size_t(roi.area()) * 4), {}};
    input.evaluate(pass, roi, r.block.data(), ptrdiff_t(roi.w) * 4);
    r.window = Window{r.block.data(), ptrdiff_t(roi.w) * 4, roi.x, roi.y, roi.w, roi.h};
    return r;
}

// A transition's node drawn block by block, lit by an optional shading image (its last
// input), whose middle row is read once per render.
class LitBlockNode : public ImageNode {
public:
    LitBlockNode(const QString &label, const Rect &extent, std::vector<NodeRef> nodes, const Image &shading)
        : ImageNode(label, extent, withShading(std::move(nodes), shading)), m_lit(!shading.isNull())
    {
        if (m_lit)
            m_shading = Shading(shading.extent());
    }

    void prepare(RenderPass &pass) const override
    {
        if (m_lit)
            pass.setPrepared(this, std::make_shared<LightRow>(pass, *inputs().back(), m_shading));
    }

protected:
    static constexpr int kColumns = 128, kRows = 32;

    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        std::optional<LightRow> own;
        const LightRow *light = m_lit ? LightRow::of(pass, this, *inputs().back(), m_shading, own) : nullptr;
        for (int by = 0; by < r.h; by += kRows)
            for (int bx = 0; bx < r.w; bx += kColumns) {
                const PixelRect b{r.x + bx, r.y + by, std::min(kColumns, r.w - bx), std::min(kRows, r.h - by)};
                block(pass, b, dst + by * stride + ptrdiff_t(bx) * 4, stride, light);
            }
    }
    // Block b (at most kColumns × kRows) into dst; `light` is null when unlit.
    virtual void block(RenderPass &pass, const PixelRect &b, float *dst, ptrdiff_t stride, const LightRow *light) const = 0;
    const Shading &shading() const { return m_shading; }

private:
    static std::vector<NodeRef> withShading(std::vector<NodeRef> nodes, const Image &shading)
    {
        if (!shading.isNull())
            nodes.push_back(shading.node());
        return nodes;
    }

    bool m_lit;
    Shading m_shading;
};

// The page curl drawn in one pass, block by block, layer by layer from the top: the back
// where the page has rolled over, lit by the shading; the front where the back leaves
// something to see; the target where both do. A layer is read only over the part of a block
// where it shows, so opaque pages cost one read per pixel.
class PageCurlNode final : public LitBlockNode {
public:
    struct Shadow {
        float edge = 0, inverseReach = 0, amount = 0;
        Rect limit;
    };

    PageCurlNode(const QString &label, const Rect &extent, const Curl &curl, const Image &image, const Image &backside,
                 const Image &target, const Image &shading, const Shadow &shadow)
        : LitBlockNode(label, extent, {image.node(), backside.node(), target.node()}, shading), m_curl(curl), m_shadow(shadow)
    {
    }

private:
    // The shadow's darkening of the target at pixel centre (x, y).
    float shade(float x, float y) const
    {
        const Shadow &s = m_shadow;
        if (!(s.amount > 0 && y > s.limit.minY() && y < s.limit.maxY() && x > s.limit.minX() && x < s.limit.maxX()))
            return 1;
        const float past = (float(m_curl.axes.ux) * x + float(m_curl.axes.uy) * y - s.edge) * s.inverseReach;
        return past > 0 && past < 1 ? 1 - s.amount * (1 - past) * (1 - past) : 1.0f;
    }

    // A layer's input read over what `reach` bounds.
    static std::optional<Read> read(RenderPass &pass, const ImageNode &input, const Bounds &reach)
    {
        return readRect(pass, input, footprint(reach, input.domain()));
    }

    // The part of block b (rows and columns relative to it) whose `keep` is not zero and
    // whose along lies at most `upTo`.
    PixelRect stillShowing(const PixelRect &b, const float *keep, double upTo) const
    {
        int x0 = b.w, x1 = -1, y0 = b.h, y1 = -1;
        for (int j = 0; j < b.h; ++j) {
            const double py = b.y + j + 0.5;
            for (int i = 0; i < b.w; ++i)
                if (keep[j * b.w + i] != 0 && m_curl.axes.along(b.x + i + 0.5, py) <= upTo)
                    x0 = std::min(x0, i), x1 = std::max(x1, i), y0 = std::min(y0, j), y1 = std::max(y1, j);
        }
        return x1 < 0 ? PixelRect{} : PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    void block(RenderPass &pass, const PixelRect &b, float *dst, ptrdiff_t stride, const LightRow *light) const override
    {
        const Curl &c = m_curl;
        const ImageNode &image = *inputs()[0], &backside = *inputs()[1], &target = *inputs()[2];
        const Bounds centres = centresOf(b);
        const auto [p0, p1] = c.axes.alongRange(centres);
        const double far = c.far(), backRead = c.backRead(), backStart = c.backStart();
        const double ux = c.axes.ux, uy = c.axes.uy;

        if (p0 > far) {
            // Only the target, which the roll has uncovered.
            target.evaluate(pass, b, dst, stride);
            if (m_shadow.amount > 0)
                for (int j = 0; j < b.h; ++j) {
                    const float y = float(b.y + j) + 0.5f;
                    float *out = dst + j * stride;
                    for (int i = 0; i < b.w; ++i) {
                        const float s = shade(float(b.x + i) + 0.5f, y);
                        out[4 * i] *= s, out[4 * i + 1] *= s, out[4 * i + 2] *= s;
                    }
                }
            return;
        }

        // How much of what lies below still shows through, per pixel.
        float keep[kRows * kColumns];
        std::fill_n(keep, b.area(), 1.0f);

        // The back, lit. Where it is read, it writes every pixel of the block; elsewhere the
        // first layer that reaches a pixel writes it.
        bool backWritten = false;
        if (p1 >= backRead) {
            const double lo = std::max(p0, backRead), hi = std::min(p1, far);
            const auto source = [&c](double p) { return c.backSource(p); };
            if (const std::optional<Read> in = read(pass, backside, c.reads(centres, lo, hi, source, true))) {
                backWritten = true;
                const float inverseSpan = float(1 / (2 * c.radius));
                for (int j = 0; j < b.h; ++j) {
                    const double py = b.y + j + 0.5;
                    float *out = dst + j * stride;
                    for (int i = 0; i < b.w; ++i) {
                        const double px = b.x + i + 0.5, p = c.axes.along(px, py);
                        if (!(p >= backRead && p <= far)) {
                            store4(out + 4 * i, F4{0, 0, 0, 0});
                            continue;
                        }
                        const double m = c.backSource(p) - p;
                        F4 v = in->window.sample(px + m * ux, py + m * uy);
                        if (light && p >= backStart) {
                            const float along = std::clamp(float(far - p) * inverseSpan, 0.0f, 1.0f);
                            const F4 l = light->at(shading().x + shading().reach * along);
                            const F4 lit = l * v[3] + v * (1 - l[3]);
                            v = F4{lit[0], lit[1], lit[2], v[3]};
                        }
                        store4(out + 4 * i, v);
                        keep[j * b.w + i] = 1 - v[3];
                    }
                }
            }
        }

        // The front, where the back leaves it to be seen.
        const PixelRect part = stillShowing(b, keep, far);
        if (!part.isEmpty()) {
            const PixelRect f{b.x + part.x, b.y + part.y, part.w, part.h};
            const Bounds fc = centresOf(f);
            const auto [f0, f1] = c.axes.alongRange(fc);
            const auto source = [&c](double p) { return c.frontSource(p); };
            // Where none of it has reached the roll, the page's own pixels.
            const bool flat = f1 <= c.d;
            const std::optional<Read> in = flat ? readRect(pass, image, f)
                                                : read(pass, image, c.reads(fc, f0, std::min(f1, far), source, false));
            for (int j = part.y; j < part.y + part.h; ++j) {
                const double py = b.y + j + 0.5;
                float *out = dst + j * stride;
                const float *own = in && flat ? in->window.data + (j - part.y) * in->window.stride : nullptr;
                for (int i = part.x; i < part.x + part.w; ++i) {
                    float &k = keep[j * b.w + i];
                    F4 v{0, 0, 0, 0};
                    if (flat) {
                        if (own)
                            v = load4(own + 4 * (i - part.x));
                    } else {
                        const double px = b.x + i + 0.5, p = c.axes.along(px, py);
                        if (p > far)
                            continue;
                        const double m = c.frontSource(p) - p;
                        if (in)
                            v = in->window.sample(px + m * ux, py + m * uy);
                    }
                    if (!backWritten) {
                        store4(out + 4 * i, v);
                        k = 1 - v[3];
                    } else if (k != 0) {
                        store4(out + 4 * i, load4(out + 4 * i) + v * k);
                        k *= 1 - v[3];
                    }
                }
            }
        }

        // The target underneath, shadowed in front of the roll.
        const PixelRect under = stillShowing(b, keep, 1e300);
        if (under.isEmpty())
            return;
        const PixelRect t{b.x + under.x, b.y + under.y, under.w, under.h};
        RenderPass::Scratch below = pass.scratch(size_t(t.area()) * 4);
        target.evaluate(pass, t, below.data(), ptrdiff_t(t.w) * 4);
        for (int j = 0; j < t.h; ++j) {
            const float y = float(t.y + j) + 0.5f;
            const double py = t.y + j + 0.5;
            float *out = dst + (under.y + j) * stride + ptrdiff_t(under.x) * 4;
            const float *in = below.data() + ptrdiff_t(j) * t.w * 4, *k = keep + (under.y + j) * b.w + under.x;
            for (int i = 0; i < t.w; ++i) {
                if (k[i] == 0)
                    continue;
                const float s = shade(float(t.x + i) + 0.5f, y) * k[i];
                const F4 v = load4(in + 4 * i), shaded{v[0] * s, v[1] * s, v[2] * s, v[3] * k[i]};
                // A pixel no layer above has reached holds nothing yet.
                const bool covered = backWritten || c.axes.along(t.x + i + 0.5, py) <= far;
                store4(out + 4 * i, covered ? load4(out + 4 * i) + shaded : shaded);
            }
        }
    }

    Curl m_curl;
    Shadow m_shadow;
};

Image pageCurl(const ColorToneFilter &f, const Inputs &in, const Rect &region, bool withShadow)
{
    const double radius = std::max(0.01, f.number("inputRadius"));
    const Axes axes(f.number("inputAngle"));
    const auto [pmin, pmax] = axes.alongRange(region);
    double shadowReach = 0, shadowAmount = 0;
    Rect shadowLimit = region;
    if (withShadow) {
        shadowReach = std::max(0.0, f.number("inputShadowSize")) * 2 * radius;
        shadowAmount = f.numberInRange("inputShadowAmount");
        const Rect limit = f.vector("inputShadowExtent").rectValue();
        if (!limit.isEmpty())
            shadowLimit = shadowLimit.intersected(limit);
    }
    // From the far edge until the cylinder and its shadow have left the extent.
    const double d = pmax - in.t * (pmax - pmin + radius + shadowReach + 1);
    const Curl curl{axes, d, radius, pmax};
    const Image backside = f.image("inputBacksideImage").isNull() ? in.image : f.image("inputBacksideImage");
    const Image shading = withShadow ? Image() : f.image("inputShadingImage");
    const bool lit = !shading.isNull() && !shading.extent().isEmpty() && !shading.extent().isInfinite();
    PageCurlNode::Shadow shadow;
    shadow.edge = float(d + radius);
    shadow.inverseReach = shadowReach > 0 ? float(1 / shadowReach) : 0.0f;
    shadow.amount = float(shadowAmount);
    shadow.limit = shadowLimit;
    return Image(std::make_shared<PageCurlNode>(withShadow ? QStringLiteral("CIPageCurlWithShadowTransition")
                                                           : QStringLiteral("CIPageCurlTransition"),
                                                in.both, curl, in.image, backside, in.target, lit ? shading : Image(), shadow));
}

// --- Ripple ----------------------------------------------------------------------------

struct Ring {
    double cx, cy, outer, width, scale;
    double inner() const { return outer - width; }
    // Radial displacement at distance rho inside the ring.
    double displaced(double rho) const { return rho - scale * sinePi(float((rho - inner()) / width)); }
};

// The ripple drawn in one pass, block by block: outside the ring the image's own pixels,
// inside it the target's, and across it both displaced radially (each read within its own
// picture, so the frame's border does not turn transparent), blended and lit by the shading.
// Rows are cut where the ring's circles cross them, so only the ring's pixels work out a
// distance; a block reads an image only where it shows.
class RippleNode final : public LitBlockNode {
public:
    RippleNode(const Rect &extent, const Ring &ring, const Image &image, const Image &target, const Image &shading)
        : LitBlockNode(QStringLiteral("CIRippleTransition"), extent, {image.node(), target.node()}, shading), m_ring(ring),
          m_imageLimits(limitsOf(image.extent())), m_targetLimits(limitsOf(target.extent()))
    {
    }

private:
    // The pixel centres' range within a picture, where displaced reads are held; none for a
    // picture without pixels.
    struct Limits {
        bool on = false;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    static Limits limitsOf(const Rect &picture)
    {
        Limits l{false, picture.minX() + 0.5, picture.minY() + 0.5, picture.maxX() - 0.5, picture.maxY() - 0.5};
        l.on = l.x0 <= l.x1 && l.y0 <= l.y1 && !picture.isInfinite();
        return l;
    }
    static Bounds limited(Bounds b, const Limits &l)
    {
        // Clamping is monotone in each coordinate: clamped reads stay within the clamped box.
        if (l.on)
            b = Bounds{std::clamp(b.x0, l.x0, l.x1), std::clamp(b.y0, l.y0, l.y1), std::clamp(b.x1, l.x0, l.x1),
                       std::clamp(b.y1, l.y0, l.y1)};
        return b;
    }

    // Where the ring's pixels of a block whose centres lie `polar` about the centre read.
    Bounds ringReads(const distortion::Polar &polar) const
    {
        const Ring &g = m_ring;
        const double lo = std::max(polar.dmin, g.inner()) - std::max(g.scale, 0.0);
        const double hi = std::min(polar.dmax, g.outer) - std::min(g.scale, 0.0);
        if (lo < 0) { // reads that pass through the centre
            const double most = std::max(hi, -lo);
            return Bounds{g.cx - most, g.cy - most, g.cx + most, g.cy + most};
        }
        return distortion::sector(g.cx, g.cy, lo, hi, polar.a0, polar.a1);
    }

    void block(RenderPass &pass, const PixelRect &b, float *dst, ptrdiff_t stride, const LightRow *light) const override
    {
        const Ring &g = m_ring;
        const ImageNode &image = *inputs()[0], &target = *inputs()[1];
        const Bounds centres = centresOf(b);
        const distortion::Polar polar = distortion::polar(centres, g.cx, g.cy);
        const double inner = g.inner(), outer = g.outer;
        if (polar.dmin >= outer) {
            image.evaluate(pass, b, dst, stride);
            return;
        }
        if (polar.dmax <= inner) {
            target.evaluate(pass, b, dst, stride);
            return;
        }
        const Bounds ring = ringReads(polar);
        Bounds imageReads = limited(ring, m_imageLimits), targetReads = limited(ring, m_targetLimits);
        if (polar.dmax >= outer) // the image's own pixels outside the ring
            imageReads.add(centres);
        if (polar.dmin <= inner) // the target's inside
            targetReads.add(centres);
        const std::optional<Read> a = readRect(pass, image, footprint(imageReads, image.domain()));
        const std::optional<Read> t = readRect(pass, target, footprint(targetReads, target.domain()));
        const Window none;
        const Window &aw = a ? a->window : none, &tw = t ? t->window : none;

        const float inverseWidth = float(1 / g.width);
        for (int j = 0; j < b.h; ++j) {
            const double py = b.y + j + 0.5, dy = py - g.cy;
            const int y = b.y + j;
            float *out = dst + j * stride;
            // The columns surely outside the ring's outer circle are the image's, those surely
            // inside its inner one the target's, copied as they stand; the rest are worked out
            // one by one.
            const auto halfChord = [dy](double radius) { return std::sqrt(std::max(0.0, radius * radius - dy * dy)); };
            const double wo = halfChord(outer + 1), left = g.cx - b.x - 0.5;
            const int from = int(std::clamp(std::ceil(left - wo), 0.0, double(b.w)));
            const int to = int(std::clamp(std::floor(left + wo) + 1, double(from), double(b.w)));
            aw.copy(b.x, y, from, out);
            aw.copy(b.x + to, y, b.w - to, out + 4 * to);
            int in0 = to, in1 = to; // the target's columns
            if (inner > 1 && std::abs(dy) < inner - 1) {
                const double wi = halfChord(inner - 1);
                in0 = int(std::clamp(std::floor(left - wi) + 1, double(from), double(to)));
                in1 = int(std::clamp(std::ceil(left + wi), double(in0), double(to)));
                tw.copy(b.x + in0, y, in1 - in0, out + 4 * in0);
            }
            for (int i = from; i < to; ++i) {
                if (i == in0)
                    i = in1;
                if (i >= to)
                    break;
                const double px = b.x + i + 0.5, dx = px - g.cx;
                const double rho = std::sqrt(dx * dx + dy * dy);
                if (rho >= outer) {
                    store4(out + 4 * i, aw.sample(px, py));
                    continue;
                }
                if (rho <= inner) {
                    store4(out + 4 * i, tw.sample(px, py));
                    continue;
                }
                const double k = rho > 0 ? g.displaced(rho) / rho : 0.0;
                const double sx = g.cx + dx * k, sy = g.cy + dy * k;
                const F4 outside = aw.sample(clampX(sx, m_imageLimits), clampY(sy, m_imageLimits));
                const F4 inside = tw.sample(clampX(sx, m_targetLimits), clampY(sy, m_targetLimits));
                const float u = float(rho - inner) * inverseWidth, w = u * u * (3 - 2 * u);
                F4 v = inside + (outside - inside) * w;
                if (light) {
                    const F4 l = light->at(shading().x + shading().reach * std::abs(2 * (rho - inner) / g.width - 1));
                    const F4 lit = v + (l * v[3] - v * l[3]) * sinePi(u);
                    v = F4{lit[0], lit[1], lit[2], v[3]};
                }
                store4(out + 4 * i, v);
            }
        }
    }
    static double clampX(double x, const Limits &l) { return l.on ? std::clamp(x, l.x0, l.x1) : x; }
    static double clampY(double y, const Limits &l) { return l.on ? std::clamp(y, l.y0, l.y1) : y; }

    Ring m_ring;
    Limits m_imageLimits, m_targetLimits;
};

Image ripple(const ColorToneFilter &f, const Inputs &in, const Rect &region)
{
    const Vector centre = f.vector("inputCenter");
    const double width = std::max(1.0, f.number("inputWidth"));
    const double scale = f.numberInRange("inputScale");
    const double reach = farthestCorner(region, centre.x(), centre.y());
    const Ring ring{centre.x(), centre.y(), in.t * (reach + width), width, scale};
    const Image shading = f.image("inputShadingImage");
    const bool lit = !shading.isNull() && !shading.extent().isEmpty() && !shading.extent().isInfinite();
    return Image(std::make_shared<RippleNode>(in.both, ring, in.image, in.target, lit ? shading : Image()));
}

// --- Flash -----------------------------------------------------------------------------

// A fixed, smooth profile of striations round the circle, read by a pseudo-angle that needs
// one division instead of an arctangent: 0–4 once round, the four quadrants each linear in
// dy / (|dx| + |dy|).
class FlashStriations {
public:
    static const FlashStriations &shared()
    {
        static const FlashStriations table;
        return table;
    }
    // The profile in 0–1 at offset (dx, dy) from the centre.
    float at(float dx, float dy) const
    {
        const float sum = std::abs(dx) + std::abs(dy);
        float a = sum > 0 ? dy / sum : 0.0f;
        a = dx < 0 ? 2 - a : (a < 0 ? 4 + a : a);
        const float f = a * (kSize / 4.0f);
        const int i = std::clamp(int(f), 0, kSize - 1);
        return m_values[size_t(i)] + (m_values[size_t(i + 1)] - m_values[size_t(i)]) * (f - float(i));
    }

private:
    static constexpr int kSize = 1024;
    FlashStriations()
    {
        // Whole numbers of waves round the circle, so the profile closes on itself.
        const double waves[4][3] = {{7, 0.35, 0.3}, {17, 0.3, 1.9}, {31, 0.2, 4.1}, {53, 0.15, 2.7}};
        for (int i = 0; i <= kSize; ++i) {
            double v = 0.5;
            for (const auto &w : waves)
                v += 0.5 * w[1] * std::sin(2 * kPi * w[0] * i / kSize + w[2]);
            m_values[size_t(i)] = float(std::clamp(v, 0.0, 1.0));
        }
    }
    std::array<float, kSize + 1> m_values{};
};

Image flash(const ColorToneFilter &f, const Inputs &in, const Rect &region)
{
    const Vector centre = f.vector("inputCenter");
    const double threshold = f.numberInRange("inputFadeThreshold");
    const std::array<float, 4> colour = premultipliedColour(f.color("inputColor"));
    if (in.t >= threshold) {
        // The flash over the whole picture, fading into the target.
        const float k = float((in.t - threshold) / (1 - threshold));
        return pairKernel("CIFlashTransition", in, [=](float, float, const float *img, const float *tgt, float *out) {
            for (int n = 0; n < 4; ++n) {
                const float lit = colour[size_t(n)] + img[n] * (1 - colour[3]);
                out[n] = lit + (tgt[n] - lit) * k;
            }
        });
    }
    // The core is full out to 0.8 of its radius, which reaches the farthest corner at the
    // threshold; the rays run on to maxStriationRadius core radii and fade along the way.
    const double growth = in.t / threshold;
    const float core = float(growth * (farthestCorner(region, centre.x(), centre.y()) + 1) / 0.8);
    const double rays = std::max(0.0, f.number("inputMaxStriationRadius")) - 0.8;
    const float inverseSoft = 1 / (0.2f * core);
    const float inverseRays = rays > 0 ? float(1 / (rays * core)) : 0.0f;
    const float strength = float(std::max(0.0, f.number("inputStriationStrength")));
    const float contrast = float(f.number("inputStriationContrast"));
    const float cx = float(centre.x()), cy = float(centre.y());
    const FlashStriations &striations = FlashStriations::shared();
    return pairKernel("CIFlashTransition", in, [=, &striations](float x, float y, const float *img, const float *, float *out) {
        const float dx = x - cx, dy = y - cy, rho = std::sqrt(dx * dx + dy * dy);
        const float full = kernelmath::clamp01((core - rho) * inverseSoft);
        float level = full;
        if (full < 1 && inverseRays > 0) {
            const float fall = kernelmath::clamp01(1 - (rho - 0.8f * core) * inverseRays);
            if (fall > 0) {
                const float s = kernelmath::clamp01(0.5f + contrast * (striations.at(dx, dy) - 0.5f));
                level = full + (1 - full) * std::min(1.0f, strength * s * fall);
            }
        }
        for (int n = 0; n < 4; ++n)
            out[n] = img[n] * (1 - level * colour[3]) + colour[size_t(n)] * level;
    });
}

// --- Copy machine ----------------------------------------------------------------------

Image copyMachine(const ColorToneFilter &f, const Inputs &in, const Rect &region)
{
    const Axes axes(f.number("inputAngle"));
    const double width = std::max(1.0, f.number("inputWidth"));
    const auto [pmin, pmax] = axes.alongRange(region);
    const float lead = float(pmin + in.t * (pmax - pmin + width));
    const Color c = f.color("inputColor");
    const float light = float(std::max(0.0, f.number("inputOpacity")) * std::clamp(c.a, 0.0, 1.0));
    const float colour[3] = {kernelmath::clamp01(float(c.r)), kernelmath::clamp01(float(c.g)), kernelmath::clamp01(float(c.b))};
    const float ux = float(axes.ux), uy = float(axes.uy), inverseWidth = float(1 / width);
    return pairKernel("CICopyMachineTransition", in, [=](float x, float y, const float *img, const float *tgt, float *out) {
        // v: 0 at the bar's leading edge, 1 at its trailing edge.
        const float v = (lead - (ux * x + uy * y)) * inverseWidth;
        if (!(v > 0 && v < 1)) {
            const float *from = v >= 1 ? tgt : img;
            out[0] = from[0], out[1] = from[1], out[2] = from[2], out[3] = from[3];
            return;
        }
        const float w = colortone::smoothstep(0.4f, 0.6f, v);
        const float l = std::min(1.0f, light * sinePi(v));
        const float a = img[3] + (tgt[3] - img[3]) * w;
        for (int n = 0; n < 3; ++n) {
            const float base = img[n] + (tgt[n] - img[n]) * w;
            out[n] = base + l * colour[n] * (a - base); // screened with the light
        }
        out[3] = a;
    });
}

// --- Mod -------------------------------------------------------------------------------

// A smooth bump per unit: 0 at whole numbers, 1 half-way.
inline float bump(float x)
{
    const float p = fraction(x), q = p * (1 - p);
    return 16 * q * q;
}

Image mod(const ColorToneFilter &f, const Inputs &in, const Rect &)
{
    const Vector centre = f.vector("inputCenter");
    const double angle = f.number("inputAngle");
    const float inverseCell = float(1 / std::max(1.0, f.number("inputRadius")));
    const float inverseCompression = float(1 / std::max(1.0, f.number("inputCompression")));
    const float c = float(std::cos(angle)), s = float(std::sin(angle)), cx = float(centre.x()), cy = float(centre.y());
    // A soft edge of a tenth of the pattern's range; the level runs from just below the
    // pattern's lowest value to just above its highest.
    constexpr float kSoft = 0.1f;
    const float level = float(in.t) * (1 + kSoft);
    return mixKernel("CIModTransition", in, [=](int x, float y, int count, float *k) {
        const float dy = y - cy;
        for (int i = 0; i < count; ++i) {
            const float dx = float(x + i) + 0.5f - cx;
            const float a = dx * c + dy * s, b = dy * c - dx * s;
            const float finer = (1 + std::sqrt(a * a + b * b) * inverseCompression) * inverseCell;
            const float pattern = bump(a * finer) * bump(b * finer);
            k[i] = kernelmath::clamp01((level - (1 - pattern)) * (1 / kSoft));
        }
    });
}

} // namespace
} // namespace transitionfilters

void registerBuiltinTransitionFilters()
{
    using namespace transitionfilters;
    const auto image = [](const char *key) { return FilterInput::image(QString::fromLatin1(key)); };
    const auto number = [](const char *key, double def, const QString &type = kCIAttributeTypeScalar) {
        return FilterInput::number(QString::fromLatin1(key), def, type);
    };
    const auto rectangle = [](const char *key, const Rect &r) {
        return FilterInput::vector(QString::fromLatin1(key), QVariant::fromValue(Vector::withRect(r)), kCIAttributeTypeRectangle);
    };
    const auto colour = [](const Color &c) {
        return FilterInput::color(QStringLiteral("inputColor"), QVariant::fromValue(c), kCIAttributeTypeOpaqueColor);
    };
    const FilterInput centre =
        FilterInput::vector(QStringLiteral("inputCenter"), QVariant::fromValue(Vector{150, 150}), kCIAttributeTypePosition);
    const FilterInput extent = rectangle("inputExtent", Rect(0, 0, 300, 300));
    const FilterInput time = number("inputTime", 0, kCIAttributeTypeTime).range(0, 1).slider(0, 1).identity(0);
    const auto angle = [&](double def) { return number("inputAngle", def, kCIAttributeTypeAngle).slider(-kPi, kPi).identity(0); };
    const FilterInput pictures[2] = {image(kCIInputImageKey), image(kTarget)};
    const auto add = [&](const char *name, const char *display, QList<FilterInput> inputs, const ColorToneFilter::Output &output) {
        inputs.prepend(pictures[1]);
        inputs.prepend(pictures[0]);
        inputs.append(time);
        ColorToneFilter::registerBuiltin(QString::fromLatin1(name), QString::fromLatin1(display), {kCICategoryTransition}, inputs,
                                         output);
    };

    add("CIDissolveTransition", "Dissolve", {}, sweeping(dissolve));
    add("CISwipeTransition", "Swipe",
        {extent, colour(Color(1, 1, 1, 1)), angle(0), number("inputWidth", 300, kCIAttributeTypeDistance).range(0.1, {}).slider(0.1, 800),
         number("inputOpacity", 0).range(0, {}).slider(0, 1)},
        sweeping(swipe));
    add("CIBarsSwipeTransition", "Bars Swipe",
        {angle(kPi), number("inputWidth", 30, kCIAttributeTypeDistance).range(2, {}).slider(2, 300),
         number("inputBarOffset", 10).range(1, {}).slider(1, 100)},
        sweeping(barsSwipe));
    const FilterInput curlRadius = number("inputRadius", 100, kCIAttributeTypeDistance).range(0.01, {}).slider(0.01, 400);
    add("CIPageCurlTransition", "Page Curl",
        {image("inputBacksideImage"), image("inputShadingImage"), extent, angle(0), curlRadius},
        sweeping([](const ColorToneFilter &f, const Inputs &in, const Rect &r) { return pageCurl(f, in, r, false); }));
    add("CIPageCurlWithShadowTransition", "Page Curl With Shadow",
        {image("inputBacksideImage"), rectangle("inputExtent", Rect()), angle(0), curlRadius,
         number("inputShadowSize", 0.5, kCIAttributeTypeDistance).range(0, 1).slider(0, 1),
         number("inputShadowAmount", 0.7, kCIAttributeTypeDistance).range(0, 1).slider(0, 1),
         rectangle("inputShadowExtent", Rect())},
        sweeping([](const ColorToneFilter &f, const Inputs &in, const Rect &r) { return pageCurl(f, in, r, true); }));
    add("CIRippleTransition", "Ripple",
        {image("inputShadingImage"), centre, extent, number("inputWidth", 100, kCIAttributeTypeDistance).range(1, {}).slider(1, 300),
         number("inputScale", 50).range(-50, 50).slider(-50, 50)},
        sweeping(ripple));
    add("CIFlashTransition", "Flash",
        {centre, extent, colour(Color(1, 0.8, 0.6, 1)), number("inputMaxStriationRadius", 2.58).range(0, {}).slider(0, 10),
         number("inputStriationStrength", 0.5).range(0, {}).slider(0, 3),
         number("inputStriationContrast", 1.375).range(0, {}).slider(0, 5),
         number("inputFadeThreshold", 0.85).range(0, 1).slider(0, 1)},
        sweeping(flash));
    add("CICopyMachineTransition", "Copy Machine",
        {extent, colour(Color(0.6, 1, 0.8, 1)), angle(0), number("inputWidth", 200, kCIAttributeTypeDistance).range(0.1, {}).slider(0.1, 500),
         number("inputOpacity", 1.3).range(0, {}).slider(0, 3)},
        sweeping(copyMachine));
    add("CIModTransition", "Mod",
        {centre, angle(2), number("inputRadius", 150, kCIAttributeTypeDistance).range(1, {}).slider(1, 200),
         number("inputCompression", 300, kCIAttributeTypeDistance).range(1, {}).slider(1, 800)},
        sweeping(mod));
}
