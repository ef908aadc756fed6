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
#include "platform/image/KernelRegistry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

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

    // Behind the axis, the back lies flat only this far: further on, no part of the page has
    // rolled over.
    double backFrom() const { return 2 * d + kPi * radius - pageEnd; }

    // The page point whose front shows at along = p (on the cylinder's near half), as the
    // along coordinate it had on the flat page.
    double frontSource(double p) const { return p <= d ? p : d + radius * std::asin(std::min(1.0, (p - d) / radius)); }
    // The page point whose back shows at along = p: on the cylinder's upper half, or lying
    // flat over the page behind the axis.
    double backSource(double p) const
    {
        if (p <= d)
            return 2 * d + kPi * radius - p;
        return d + radius * (kPi - std::asin(std::min(1.0, (p - d) / radius)));
    }
    bool beyond(double p) const { return p > d + radius; }

    // A warp of the page giving, at each pixel, the source that `source` names, or nothing
    // beyond the cylinder.
    template <class Source>
    std::shared_ptr<DistortionMap> layer(Source source, bool front) const
    {
        auto map = std::make_shared<DistortionMap>();
        const Curl curl = *this;
        map->map = [curl, source](int x, int y, int count, double *positions) {
            const double py = y + 0.5;
            for (int i = 0; i < count; ++i) {
                const double px = x + i + 0.5, p = curl.axes.along(px, py);
                if (curl.beyond(p)) {
                    positions[2 * i] = positions[2 * i + 1] = kNowhere;
                    continue;
                }
                const double move = source(curl, p) - p;
                positions[2 * i] = px + move * curl.axes.ux;
                positions[2 * i + 1] = py + move * curl.axes.uy;
            }
        };
        map->sources = [curl, source, front](const Bounds &centres) {
            const auto [p0, p1] = curl.axes.alongRange(centres);
            if (curl.beyond(p0))
                return DistortionMap::Sources{DistortionMap::Reach::Nothing, {}};
            if (front && p1 <= curl.d)
                return DistortionMap::Sources{DistortionMap::Reach::Identity, {}};
            if (!front && p1 < curl.backFrom())
                return DistortionMap::Sources{DistortionMap::Reach::Nothing, {}};
            const auto [q0, q1] = curl.axes.acrossRange(centres);
            // Both sources are monotone in p on each side of the axis: the ends of the two
            // pieces bound them.
            const double last = std::min(p1, curl.d + curl.radius);
            double lo = 1e300, hi = -1e300;
            for (double p : {p0, std::min(last, curl.d), std::max(p0, std::nextafter(curl.d, 1e300)), last}) {
                if (p < p0 || p > last)
                    continue;
                const double s = source(curl, p);
                lo = std::min(lo, s), hi = std::max(hi, s);
            }
            return DistortionMap::Sources{DistortionMap::Reach::Region, curl.axes.box(lo, hi, q0, q1)};
        };
        return map;
    }
};

// The shading image read along its middle row, from its centre (at the cylinder's crest) to
// its right edge (two radii behind the crest and beyond).
std::shared_ptr<DistortionMap> curlShading(const Curl &curl, const Rect &shading)
{
    const double cx = shading.midX(), cy = shading.midY(), reach = std::max(0.0, shading.width / 2 - 0.5);
    const auto lambda = [curl](double p) { return std::clamp((curl.d + curl.radius - p) / (2 * curl.radius), 0.0, 1.0); };
    auto map = std::make_shared<DistortionMap>();
    map->map = [=](int x, int y, int count, double *positions) {
        const double py = y + 0.5;
        for (int i = 0; i < count; ++i) {
            const double p = curl.axes.along(x + i + 0.5, py);
            const bool back = !curl.beyond(p) && p >= curl.backFrom();
            positions[2 * i] = back ? cx + reach * lambda(p) : kNowhere;
            positions[2 * i + 1] = back ? cy : kNowhere;
        }
    };
    map->sources = [=](const Bounds &centres) {
        const auto [p0, p1] = curl.axes.alongRange(centres);
        if (curl.beyond(p0) || p1 < curl.backFrom())
            return DistortionMap::Sources{DistortionMap::Reach::Nothing, {}};
        return DistortionMap::Sources{DistortionMap::Reach::Region,
                                      Bounds{cx + reach * lambda(p1), cy, cx + reach * lambda(p0), cy}};
    };
    return map;
}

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
    const Image front = imageByApplyingDistortion(in.image, in.both, curl.layer(
        [](const Curl &c, double p) { return c.frontSource(p); }, true));
    const Image back = imageByApplyingDistortion(backside, in.both, curl.layer(
        [](const Curl &c, double p) { return c.backSource(p); }, false));
    const Image shading = withShadow ? Image() : f.image("inputShadingImage");
    const bool lit = !shading.isNull() && !shading.extent().isEmpty() && !shading.extent().isInfinite();
    const Image light = lit ? imageByApplyingDistortion(shading, in.both, curlShading(curl, shading.extent())) : Image();

    // back (lit) over front over the target, the target shadowed in front of the roll.
    const float edge = float(d + radius), inverseReach = shadowReach > 0 ? float(1 / shadowReach) : 0.0f;
    const float amount = float(shadowAmount), ux = float(axes.ux), uy = float(axes.uy);
    const Rect limit = shadowLimit;
    const auto kernel = ColorKernel::create(withShadow ? QStringLiteral("CIPageCurlWithShadowTransition")
                                                       : QStringLiteral("CIPageCurlTransition"),
                                            [=](const KernelSpan &s) {
        const float *B = s.inputs[0], *F = s.inputs[1], *T = s.inputs[2], *L = lit ? s.inputs[3] : nullptr;
        const float y = float(s.y) + 0.5f;
        const bool rowShadowed = amount > 0 && y > limit.minY() && y < limit.maxY();
        for (int i = 0; i < s.count; ++i) {
            const float *b = B + 4 * i, *fr = F + 4 * i, *t = T + 4 * i;
            float shade = 1;
            if (rowShadowed) {
                const float x = float(s.x + i) + 0.5f;
                const float past = (ux * x + uy * y - edge) * inverseReach;
                if (past > 0 && past < 1 && x > limit.minX() && x < limit.maxX())
                    shade = 1 - amount * (1 - past) * (1 - past);
            }
            float bk[4] = {b[0], b[1], b[2], b[3]};
            if (L) {
                const float *l = L + 4 * i;
                for (int n = 0; n < 3; ++n)
                    bk[n] = l[n] * b[3] + b[n] * (1 - l[3]);
            }
            const float keepFront = 1 - fr[3], keepBelow = 1 - bk[3];
            for (int n = 0; n < 3; ++n)
                s.out[4 * i + n] = bk[n] + (fr[n] + t[n] * shade * keepFront) * keepBelow;
            s.out[4 * i + 3] = bk[3] + (fr[3] + t[3] * keepFront) * keepBelow;
        }
    });
    QList<KernelArgument> arguments{back, front, in.target};
    if (lit)
        arguments << light;
    return kernel->applyWithExtent(in.both, arguments);
}

// --- Ripple ----------------------------------------------------------------------------

struct Ring {
    double cx, cy, outer, width, scale;
    double inner() const { return outer - width; }
    // Radial displacement at distance rho inside the ring.
    double displaced(double rho) const { return rho - scale * sinePi(float((rho - inner()) / width)); }
};

// The image (outside the ring, `outside` true) or the target (inside) with the ring's
// displacement; each shows nothing on the other's side. Displaced reads stay inside the
// picture's extent, so the frame's border does not turn transparent.
std::shared_ptr<DistortionMap> rippleLayer(const Ring &ring, bool outside, const Rect &picture)
{
    const double x0 = picture.minX() + 0.5, x1 = picture.maxX() - 0.5, y0 = picture.minY() + 0.5, y1 = picture.maxY() - 0.5;
    const bool clamped = x0 <= x1 && y0 <= y1 && !picture.isInfinite();
    auto map = std::make_shared<DistortionMap>();
    map->map = [=](int x, int y, int count, double *positions) {
        const double py = y + 0.5;
        for (int i = 0; i < count; ++i) {
            const double px = x + i + 0.5, dx = px - ring.cx, dy = py - ring.cy, rho = std::sqrt(dx * dx + dy * dy);
            double sx = px, sy = py;
            if (rho >= ring.outer ? !outside : (rho <= ring.inner() ? outside : false)) {
                sx = sy = kNowhere;
            } else if (rho > ring.inner() && rho < ring.outer) {
                const double k = rho > 0 ? ring.displaced(rho) / rho : 0.0;
                sx = ring.cx + dx * k, sy = ring.cy + dy * k;
                if (clamped)
                    sx = std::clamp(sx, x0, x1), sy = std::clamp(sy, y0, y1);
            }
            positions[2 * i] = sx;
            positions[2 * i + 1] = sy;
        }
    };
    map->sources = [=](const Bounds &centres) {
        const distortion::Polar polar = distortion::polar(centres, ring.cx, ring.cy);
        if (outside ? polar.dmin >= ring.outer : polar.dmax <= ring.inner())
            return DistortionMap::Sources{DistortionMap::Reach::Identity, {}};
        if (outside ? polar.dmax <= ring.inner() : polar.dmin >= ring.outer)
            return DistortionMap::Sources{DistortionMap::Reach::Nothing, {}};
        Bounds b = centres.grownBy(std::abs(ring.scale) + 1);
        // Clamping is monotone in each coordinate: clamped reads stay within the clamped box.
        if (clamped)
            b = Bounds{std::clamp(b.x0, x0, x1), std::clamp(b.y0, y0, y1), std::clamp(b.x1, x0, x1), std::clamp(b.y1, y0, y1)};
        return DistortionMap::Sources{DistortionMap::Reach::Region, b};
    };
    return map;
}

// The shading image's middle row across the ring: its centre at the ring's middle, its
// right edge at the ring's edges.
std::shared_ptr<DistortionMap> rippleShading(const Ring &ring, const Rect &shading)
{
    const double cx = shading.midX(), cy = shading.midY(), reach = std::max(0.0, shading.width / 2 - 0.5);
    const auto place = [ring](double rho) { return std::abs(2 * (rho - ring.inner()) / ring.width - 1); };
    auto map = std::make_shared<DistortionMap>();
    map->map = [=](int x, int y, int count, double *positions) {
        const double py = y + 0.5;
        for (int i = 0; i < count; ++i) {
            const double dx = x + i + 0.5 - ring.cx, dy = py - ring.cy, rho = std::sqrt(dx * dx + dy * dy);
            const bool inRing = rho > ring.inner() && rho < ring.outer;
            positions[2 * i] = inRing ? cx + reach * place(rho) : kNowhere;
            positions[2 * i + 1] = inRing ? cy : kNowhere;
        }
    };
    map->sources = [=](const Bounds &centres) {
        const distortion::Polar polar = distortion::polar(centres, ring.cx, ring.cy);
        if (polar.dmin >= ring.outer || polar.dmax <= ring.inner())
            return DistortionMap::Sources{DistortionMap::Reach::Nothing, {}};
        return DistortionMap::Sources{DistortionMap::Reach::Region, Bounds{cx, cy, cx + reach, cy}};
    };
    return map;
}

Image ripple(const ColorToneFilter &f, const Inputs &in, const Rect &region)
{
    const Vector centre = f.vector("inputCenter");
    const double width = std::max(1.0, f.number("inputWidth"));
    const double scale = f.numberInRange("inputScale");
    const double reach = farthestCorner(region, centre.x(), centre.y());
    const Ring ring{centre.x(), centre.y(), in.t * (reach + width), width, scale};
    const Image outside = imageByApplyingDistortion(in.image, in.both, rippleLayer(ring, true, in.image.extent()));
    const Image inside = imageByApplyingDistortion(in.target, in.both, rippleLayer(ring, false, in.target.extent()));
    const Image shading = f.image("inputShadingImage");
    const bool lit = !shading.isNull() && !shading.extent().isEmpty() && !shading.extent().isInfinite();
    const Image light = lit ? imageByApplyingDistortion(shading, in.both, rippleShading(ring, shading.extent())) : Image();

    const float cx = float(ring.cx), cy = float(ring.cy), r0 = float(ring.inner()), r1 = float(ring.outer);
    const float inverseWidth = float(1 / width);
    const auto kernel = ColorKernel::create(QStringLiteral("CIRippleTransition"), [=](const KernelSpan &s) {
        const float *I = s.inputs[0], *T = s.inputs[1], *L = lit ? s.inputs[2] : nullptr;
        const float dy = float(s.y) + 0.5f - cy;
        for (int i = 0; i < s.count; ++i) {
            const float dx = float(s.x + i) + 0.5f - cx, rho = std::sqrt(dx * dx + dy * dy);
            const float *a = I + 4 * i, *b = T + 4 * i;
            float *out = s.out + 4 * i;
            if (!(rho > r0 && rho < r1)) {
                const float *from = rho >= r1 ? a : b;
                out[0] = from[0], out[1] = from[1], out[2] = from[2], out[3] = from[3];
                continue;
            }
            const float u = (rho - r0) * inverseWidth, k = u * u * (3 - 2 * u);
            for (int n = 0; n < 4; ++n)
                out[n] = b[n] + (a[n] - b[n]) * k;
            if (L) {
                const float *l = L + 4 * i, h = sinePi(u);
                for (int n = 0; n < 3; ++n)
                    out[n] += (l[n] * out[3] - out[n] * l[3]) * h;
            }
        }
    });
    QList<KernelArgument> arguments{outside, inside};
    if (lit)
        arguments << light;
    return kernel->applyWithExtent(in.both, arguments);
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
