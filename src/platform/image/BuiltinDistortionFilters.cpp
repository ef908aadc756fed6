// Distortion built-ins and the vignette effect: the filters that bend or shade a frame about a
// point. Each distortion is a map from output pixel to source position with the bounds of
// where a tile of pixels reads (see DistortionWarp.h), so a distortion covering a corner of
// the frame leaves the rest of it a plain copy.
//
// v = p − c is a pixel centre's offset from the centre c, d = |v|, R the radius. Every
// distortion is the identity where it says so (beyond its radius, at zero strength) with the
// pixel's own centre as its position, so those pixels keep their exact values.
//
// Stored values reach these unchecked: positions and radii are held within ±10^8 pixels
// (beyond any frame, and small enough that no square overflows), negative radii act as 0, and
// a position a formula cannot give (the centre of a hole) samples nothing, so no value gives
// NaN.
#include "platform/image/BuiltinFilters.h"

#include "platform/image/ColorToneFilter.h"
#include "platform/image/DistortionWarp.h"
#include "platform/image/GeneralKernel.h"
#include "platform/image/KernelMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

namespace distortionfilters {

using Reach = DistortionMap::Reach;
using Sources = DistortionMap::Sources;

constexpr double kFar = 1e8;
constexpr double pi = std::numbers::pi;
const double kNowhere = std::numeric_limits<double>::quiet_NaN(); // samples transparent

struct Centre {
    double x = 0, y = 0;
};

Centre pointOf(const ColorToneFilter &f, const char *key)
{
    const Vector v = f.vector(key);
    return {std::clamp(v.x(), -kFar, kFar), std::clamp(v.y(), -kFar, kFar)};
}

Centre centreOf(const ColorToneFilter &f) { return pointOf(f, "inputCenter"); }

double radiusOf(const ColorToneFilter &f, const char *key)
{
    return std::clamp(f.number(key), 0.0, kFar);
}

double valueOf(const ColorToneFilter &f, const char *key)
{
    return std::clamp(f.number(key), -kFar, kFar);
}

Image distort(const Image &in, const Rect &extent, std::shared_ptr<DistortionMap> map)
{
    return imageByApplyingDistortion(in, extent, std::move(map));
}

Sources identity() { return {Reach::Identity, {}}; }
Sources region(const Bounds &b) { return {Reach::Region, b}; }

// The box itself when some of its pixels stay where they are (they read their own centres),
// else nothing: a box far out that reads only near the centre must not read all between.
Bounds keptPart(const Bounds &b, bool someKept) { return someKept ? b : Bounds{}; }

// Bounds of where a radial map sends the pixels of `b` whose distance from c lies between d0
// and d1: along their own rays to distances between r0 and r1, where distance(d) and
// distance(d)/d are monotone. Two bounds hold, the annular sector and the box scaled about c
// by the end factors; the first is tight for a box seen across, the second for one that
// moves little, so their intersection is taken.
Bounds radialMove(const Bounds &b, Centre c, const distortion::Polar &p, double d0, double d1, double r0, double r1)
{
    Bounds out = distortion::sector(c.x, c.y, std::min(r0, r1), std::max(r0, r1), p.a0, p.a1);
    const double k0 = d0 > 0 ? r0 / d0 : 0, k1 = d1 > 0 ? r1 / d1 : 0;
    if (d0 > 0 && std::isfinite(k0) && std::isfinite(k1)) {
        const Bounds near = b.intersected({c.x - d1, c.y - d1, c.x + d1, c.y + d1});
        if (!near.isEmpty())
            out = out.intersected(distortion::scaled(near, c.x, c.y, std::min(k0, k1), std::max(k0, k1)).grownBy(1));
    }
    return out;
}

// Sources of a radial map inside radius R that leaves the pixels beyond it alone.
template <class Distance>
Sources radialSources(const Bounds &b, Centre c, double R, Distance distance)
{
    const distortion::Polar p = distortion::polar(b, c.x, c.y);
    if (p.dmin >= R + 1)
        return identity();
    const double d0 = std::min(p.dmin, R), d1 = std::min(p.dmax, R);
    Bounds out = keptPart(b, p.dmax >= R);
    out.add(radialMove(b, c, p, d0, d1, distance(d0), distance(d1)));
    return region(out);
}

// (1 − s(1 − u²))², the bump's factor on the offset at u = distance / radius.
inline double bumpFactor(double s, double u2)
{
    const double t = 1 - s * (1 - u2);
    return t * t;
}

// Range of the bump's factor for u in [u0, u1]: its root is inside when the two ends' bases
// differ in sign.
std::pair<double, double> bumpFactorRange(double s, double u0, double u1)
{
    const double t0 = 1 - s * (1 - u0 * u0), t1 = 1 - s * (1 - u1 * u1);
    const double lo = t0 * t1 <= 0 ? 0.0 : std::min(t0 * t0, t1 * t1);
    return {lo, std::max(t0 * t0, t1 * t1)};
}

// --- Bump and linear bump ---------------------------------------------------------------

// Samples c + v·(1 − s(1 − (d/R)²))² inside R: s > 0 magnifies the middle, s < 0 shrinks it,
// and the factor is 1 at the rim.
Image bump(const ColorToneFilter &f)
{
    const Image in = f.image();
    const Centre c = centreOf(f);
    const double R = radiusOf(f, "inputRadius"), s = valueOf(f, "inputScale");
    if (in.isNull() || R == 0 || s == 0)
        return in;
    const double R2 = R * R;
    auto m = std::make_shared<DistortionMap>();
    m->map = [c, R2, s](int x, int y, int n, double *p) {
        const double py = y + 0.5, vy = py - c.y;
        for (int i = 0; i < n; ++i) {
            const double px = x + i + 0.5, vx = px - c.x, d2 = vx * vx + vy * vy;
            const bool inside = d2 < R2;
            const double k = inside ? bumpFactor(s, d2 / R2) : 1.0;
            p[2 * i] = inside ? c.x + vx * k : px;
            p[2 * i + 1] = inside ? c.y + vy * k : py;
        }
    };
    m->sources = [c, R, s](const Bounds &b) {
        const distortion::Polar p = distortion::polar(b, c.x, c.y);
        if (p.dmin >= R + 1)
            return identity();
        const auto [k0, k1] = bumpFactorRange(s, std::min(p.dmin, R) / R, std::min(p.dmax, R) / R);
        Bounds out = keptPart(b, p.dmax >= R);
        const Bounds inside = b.intersected({c.x - R, c.y - R, c.x + R, c.y + R});
        if (!inside.isEmpty())
            out.add(distortion::scaled(inside, c.x, c.y, k0, k1));
        return region(out);
    };
    return distort(in, in.extent(), m);
}

struct Vertex {
    double x, y;
};

// The polygon's part where a·x + b·y + k ≥ 0 (Sutherland–Hodgman, one edge).
std::vector<Vertex> clipHalfPlane(const std::vector<Vertex> &poly, double a, double b, double k)
{
    std::vector<Vertex> out;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vertex &p = poly[i], &q = poly[(i + 1) % poly.size()];
        const double sp = a * p.x + b * p.y + k, sq = a * q.x + b * q.y + k;
        if (sp >= 0)
            out.push_back(p);
        if ((sp >= 0) != (sq >= 0)) {
            const double t = sp / (sp - sq);
            out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
        }
    }
    return out;
}

// The bump across the line through c at inputAngle: with e the signed distance from the line
// along its normal n, samples p + n·e·(k − 1), k the bump's factor at |e|/R.
Image bumpLinear(const ColorToneFilter &f)
{
    const Image in = f.image();
    const Centre c = centreOf(f);
    const double R = radiusOf(f, "inputRadius"), s = valueOf(f, "inputScale");
    const double angle = valueOf(f, "inputAngle");
    if (in.isNull() || R == 0 || s == 0)
        return in;
    const double nx = -std::sin(angle), ny = std::cos(angle), R2 = R * R;
    auto m = std::make_shared<DistortionMap>();
    m->map = [c, R2, s, nx, ny](int x, int y, int n, double *p) {
        const double py = y + 0.5, vy = py - c.y;
        for (int i = 0; i < n; ++i) {
            const double px = x + i + 0.5, e = nx * (px - c.x) + ny * vy, e2 = e * e;
            const bool inside = e2 < R2;
            const double shift = inside ? e * (bumpFactor(s, e2 / R2) - 1) : 0.0;
            p[2 * i] = inside ? px + nx * shift : px;
            p[2 * i + 1] = inside ? py + ny * shift : py;
        }
    };
    m->sources = [c, R, s, nx, ny](const Bounds &b) {
        double lo = 1e300, hi = -1e300;
        for (double x : {b.x0, b.x1})
            for (double y : {b.y0, b.y1}) {
                const double e = nx * (x - c.x) + ny * (y - c.y);
                lo = std::min(lo, e), hi = std::max(hi, e);
            }
        const double nearest = lo <= 0 && hi >= 0 ? 0.0 : std::min(std::abs(lo), std::abs(hi));
        if (nearest >= R + 1)
            return identity();
        const double farthest = std::min(std::max(std::abs(lo), std::abs(hi)), R);
        const auto [k0, k1] = bumpFactorRange(s, nearest / R, farthest / R);
        // Each moved pixel lies in the band |e| < R; the move is affine in p for a fixed k, so
        // the band's part of the box, moved by the two extreme factors, bounds them all.
        std::vector<Vertex> poly{{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
        const double e0 = nx * c.x + ny * c.y;
        poly = clipHalfPlane(poly, nx, ny, R - e0);
        poly = clipHalfPlane(poly, -nx, -ny, R + e0);
        Bounds out = keptPart(b, std::max(std::abs(lo), std::abs(hi)) >= R);
        for (const Vertex &v : poly) {
            const double e = nx * (v.x - c.x) + ny * (v.y - c.y);
            for (double k : {k0, k1})
                out.add(v.x + nx * e * (k - 1), v.y + ny * e * (k - 1));
        }
        return region(out);
    };
    return distort(in, in.extent(), m);
}

// --- Pinch, splash, hole -----------------------------------------------------------------

// A pixel at u = d/R inside the disc samples distance R·u^e along its own ray: e = 1/(1 + s)
// for s ≥ 0 pulls a wider middle into the disc's centre, and e = 1 − s continues it to negative
// scales (a bulge); e is 1 at s = 0, and u^e is 1 at the rim, so the disc's edge stays put.
Image pinch(const ColorToneFilter &f)
{
    const Image in = f.image();
    const Centre c = centreOf(f);
    const double R = radiusOf(f, "inputRadius"), s = valueOf(f, "inputScale");
    if (in.isNull() || R == 0 || s == 0)
        return in;
    const double e = s >= 0 ? 1 / (1 + s) : 1 - s, R2 = R * R;
    auto m = std::make_shared<DistortionMap>();
    m->map = [c, R, R2, e](int x, int y, int n, double *p) {
        const double py = y + 0.5, vy = py - c.y;
        for (int i = 0; i < n; ++i) {
            const double px = x + i + 0.5, vx = px - c.x, d2 = vx * vx + vy * vy;
            const bool inside = d2 < R2 && d2 > 0;
            const double k = inside ? std::pow(std::sqrt(d2) / R, e - 1) : 1.0;
            p[2 * i] = inside ? c.x + vx * k : px;
            p[2 * i + 1] = inside ? c.y + vy * k : py;
        }
    };
    m->sources = [c, R, e](const Bounds &b) {
        return radialSources(b, c, R, [R, e](double d) { return R * std::pow(d / R, e); });
    };
    return distort(in, in.extent(), m);
}

// Keeps the disc and repeats each rim point outwards along its ray: outside R a pixel samples
// c + v·R/d.
Image circleSplash(const ColorToneFilter &f)
{
    const Image in = f.image();
    const Centre c = centreOf(f);
    const double R = radiusOf(f, "inputRadius");
    if (in.isNull())
        return in;
    const double R2 = R * R;
    auto m = std::make_shared<DistortionMap>();
    m->map = [c, R, R2](int x, int y, int n, double *p) {
        const double py = y + 0.5, vy = py - c.y;
        for (int i = 0; i < n; ++i) {
            const double px = x + i + 0.5, vx = px - c.x, d2 = vx * vx + vy * vy;
            const bool outside = d2 > R2; // so d > 0
            const double k = outside ? R / std::sqrt(d2) : 1.0;
            p[2 * i] = outside ? c.x + vx * k : px;
            p[2 * i + 1] = outside ? c.y + vy * k : py;
        }
    };
    m->sources = [c, R](const Bounds &b) {
        const distortion::Polar p = distortion::polar(b, c.x, c.y);
        if (p.dmax <= R - 1)
            return identity();
        Bounds out = keptPart(b, p.dmin <= R);
        out.add(distortion::sector(c.x, c.y, R, R, p.a0, p.a1));
        return region(out);
    };
    return distort(in, in.extent(), m);
}

// Transparent inside R; outside, the picture pushed outwards to make room: c + v·√(1 − R²/d²).
Image hole(const ColorToneFilter &f)
{
    const Image in = f.image();
    const Centre c = centreOf(f);
    const double R = radiusOf(f, "inputRadius");
    if (in.isNull() || R == 0)
        return in;
    const double R2 = R * R;
    auto m = std::make_shared<DistortionMap>();
    m->map = [c, R2](int x, int y, int n, double *p) {
        const double py = y + 0.5, vy = py - c.y;
        for (int i = 0; i < n; ++i) {
            const double px = x + i + 0.5, vx = px - c.x, d2 = vx * vx + vy * vy;
            if (!(d2 > R2)) {
                p[2 * i] = p[2 * i + 1] = kNowhere;
                continue;
            }
            const double k = std::sqrt(1 - R2 / d2);
            p[2 * i] = c.x + vx * k;
            p[2 * i + 1] = c.y + vy * k;
        }
    };
    m->sources = [c, R, R2](const Bounds &b) {
        const distortion::Polar p = distortion::polar(b, c.x, c.y);
        if (p.dmax < R - 1)
            return Sources{Reach::Nothing, {}};
        const double d0 = std::max(p.dmin, R);
        const double r0 = std::sqrt(std::max(d0 * d0 - R2, 0.0)), r1 = std::sqrt(std::max(p.dmax * p.dmax - R2, 0.0));
        return region(radialMove(b, c, p, d0, p.dmax, r0, r1));
    };
    return distort(in, in.extent(), m);
}

// --- Circular wrap -------------------------------------------------------------------------

// The picture bent round a circle: its bottom row on the circle of radius R, its rows outwards
// from there, its columns laid clockwise from inputAngle at one pixel of arc length each (so
// the picture reads upright and unmirrored at the top). Transparent inside R and where the
// picture ends; the extent is the square about the outer circle.
Image circularWrap(const ColorToneFilter &f)
{
    const Image in = f.image();
    const Centre c = centreOf(f);
    const double R = radiusOf(f, "inputRadius"), start = valueOf(f, "inputAngle");
    if (in.isNull())
        return in;
    const Rect e = in.extent();
    if (e.isEmpty())
        return Image::emptyImage();
    const bool infinite = e.isInfinite();
    const double x0 = infinite ? 0 : e.x, y0 = infinite ? 0 : e.y;
    const double outer = infinite ? 0 : std::min(R + e.height, 4 * kFar);
    const Rect extent = infinite ? Rect::infinite() : Rect(c.x - outer, c.y - outer, 2 * outer, 2 * outer);
    const double R2 = R * R, turn = 2 * pi;
    auto m = std::make_shared<DistortionMap>();
    m->map = [c, R, R2, start, x0, y0, turn](int x, int y, int n, double *p) {
        const double py = y + 0.5, vy = py - c.y;
        for (int i = 0; i < n; ++i) {
            const double px = x + i + 0.5, vx = px - c.x, d2 = vx * vx + vy * vy;
            if (d2 < R2) {
                p[2 * i] = p[2 * i + 1] = kNowhere;
                continue;
            }
            double t = start - std::atan2(vy, vx);
            t -= turn * std::floor(t / turn);
            p[2 * i] = x0 + R * t;
            p[2 * i + 1] = y0 + (std::sqrt(d2) - R);
        }
    };
    m->sources = [c, R, start, x0, y0, turn](const Bounds &b) {
        const distortion::Polar p = distortion::polar(b, c.x, c.y);
        if (p.dmax < R - 1)
            return Sources{Reach::Nothing, {}};
        double t0 = 0, t1 = turn;
        if (!p.allAngles) {
            const double lo = start - p.a1;
            t0 = lo - turn * std::floor(lo / turn);
            t1 = t0 + (p.a1 - p.a0);
            // Across the seam (or close enough that rounding may put a pixel on either side).
            if (t0 < 1e-6 || t1 > turn - 1e-6)
                t0 = 0, t1 = turn;
        }
        Bounds out;
        out.add(x0 + R * t0, y0 + std::max(p.dmin - R, 0.0));
        out.add(x0 + R * t1, y0 + (p.dmax - R));
        return region(out);
    };
    return distort(in, extent, m);
}

// --- Displacement --------------------------------------------------------------------------

// Samples p + scale·(r − ½, g − ½) of the map's straight colour, weighted by the map's alpha
// so that off the map (and where it fades out) the picture stays undisplaced. The map's
// colour is clamped to 0…1, so no pixel moves further than scale / 2, which bounds what a
// strip reads; the scale is held to ±8192 (half of it, 4096, is the padding read around the
// output).
Image displacement(const ColorToneFilter &f)
{
    const Image in = f.image();
    const Image map = f.image("inputDisplacementImage");
    if (in.isNull() || map.isNull())
        return {};
    const double scale = std::clamp(f.number("inputScale"), -8192.0, 8192.0);
    if (scale == 0)
        return in;
    const int pad = int(std::ceil(std::abs(scale) / 2)) + 2;
    static const auto kernel = GeneralKernel::create(QStringLiteral("CIDisplacementDistortion"), [](const KernelSpan &s) {
        const SamplerView &source = *s.samplers[0];
        const SamplerView &displacement = *s.samplers[1];
        const float k = float(s.number(2));
        const double py = s.y + 0.5;
        for (int i = 0; i < s.count; ++i) {
            float d[4];
            displacement.pixel(s.x + i, s.y, d);
            const float a = kernelmath::clamp01(d[3]);
            const float r = std::clamp(d[0], 0.0f, a), g = std::clamp(d[1], 0.0f, a);
            source.sample(s.x + i + 0.5 + double(k * (r - 0.5f * a)), py + double(k * (g - 0.5f * a)), s.out + 4 * i);
        }
    });
    return kernel->applyWithExtent(in.extent(), {in, map, scale}, [pad](int index, const Rect &dest) {
        return index == 0 ? colortone::grown(dest, pad) : dest;
    });
}

// --- Lenses --------------------------------------------------------------------------------

// The lens profile shared by the glass lozenge and the torus: a pixel at u = e/R across the
// lens (e its offset from the lens's axis) samples offset e·(1 − k(1 − u²)), which is e at the
// rim and e/n at the axis for refraction n ≥ 1 (k = 1 − 1/n, a magnification by n there).
// Below 1, k = n − 1 continues it (the two agree in value and slope at n = 1): the lens then
// shrinks what lies under it.
double lensStrength(double refraction)
{
    return refraction >= 1 ? 1 - 1 / refraction : refraction - 1;
}

// A capsule lens round the segment from point 0 to point 1, radius R: each pixel within R of the
// segment samples towards its nearest point q on it, q + (p − q)·(1 − k(1 − |p − q|²/R²)).
Image glassLozenge(const ColorToneFilter &f)
{
    const Image in = f.image();
    const Centre a = pointOf(f, "inputPoint0"), b = pointOf(f, "inputPoint1");
    const double R = radiusOf(f, "inputRadius"), k = lensStrength(valueOf(f, "inputRefraction"));
    if (in.isNull() || R == 0 || k == 0)
        return in;
    const double ax = b.x - a.x, ay = b.y - a.y, L2 = ax * ax + ay * ay, R2 = R * R;
    auto m = std::make_shared<DistortionMap>();
    m->map = [a, ax, ay, L2, R2, k](int x, int y, int n, double *p) {
        const double py = y + 0.5;
        for (int i = 0; i < n; ++i) {
            const double px = x + i + 0.5;
            const double t = L2 > 0 ? std::clamp(((px - a.x) * ax + (py - a.y) * ay) / L2, 0.0, 1.0) : 0.0;
            const double qx = a.x + ax * t, qy = a.y + ay * t, wx = px - qx, wy = py - qy, e2 = wx * wx + wy * wy;
            const bool inside = e2 < R2;
            const double g = inside ? 1 - k * (1 - e2 / R2) : 1.0;
            p[2 * i] = inside ? qx + wx * g : px;
            p[2 * i + 1] = inside ? qy + wy * g : py;
        }
    };
    Bounds capsule;
    capsule.add(a.x, a.y), capsule.add(b.x, b.y);
    capsule = capsule.grownBy(R);
    m->sources = [capsule, R, k](const Bounds &box) {
        const Bounds touched = box.intersected(capsule.grownBy(1));
        if (touched.isEmpty())
            return identity();
        // No pixel moves further than R·|k|.
        Bounds out = box;
        out.add(touched.grownBy(R * std::abs(k)));
        return region(out);
    };
    return distort(in, in.extent(), m);
}

// A ring lens: centre line at radius R, width W. A pixel at e = d − R, |e| < W/2, samples along
// its ray at R + e·(1 − k(1 − (2e/W)²)).
Image torusLens(const ColorToneFilter &f)
{
    const Image in = f.image();
    const Centre c = centreOf(f);
    const double R = radiusOf(f, "inputRadius"), h = radiusOf(f, "inputWidth") / 2;
    const double k = lensStrength(valueOf(f, "inputRefraction"));
    if (in.isNull() || h == 0 || k == 0)
        return in;
    auto m = std::make_shared<DistortionMap>();
    m->map = [c, R, h, k](int x, int y, int n, double *p) {
        const double py = y + 0.5, vy = py - c.y;
        for (int i = 0; i < n; ++i) {
            const double px = x + i + 0.5, vx = px - c.x, d = std::sqrt(vx * vx + vy * vy), e = d - R;
            const bool inside = std::abs(e) < h && d > 0;
            const double u = e / h;
            const double scale = inside ? (R + e * (1 - k * (1 - u * u))) / d : 1.0;
            p[2 * i] = inside ? c.x + vx * scale : px;
            p[2 * i + 1] = inside ? c.y + vy * scale : py;
        }
    };
    m->sources = [c, R, h, k](const Bounds &b) {
        const distortion::Polar p = distortion::polar(b, c.x, c.y);
        if (p.dmin >= R + h + 1 || p.dmax <= R - h - 1)
            return identity();
        // No pixel moves further than h·|k|.
        return region(b.grownBy(h * std::abs(k)));
    };
    return distort(in, in.extent(), m);
}

// --- Turns ---------------------------------------------------------------------------------

// The positions a turn reads for pixels x … x + n − 1 of the row at py: inside R (d² < R2) the
// pixel turned about c by the table's cosine and sine at its distance, read between two
// entries linearly; outside, its own centre. Entry k of `turns` is its cosine at 2k and its
// sine at 2k + 1.
void turnedPositionsPlain(double *p, int x, int from, int n, double py, double cx, double cy, double R2, double perStep,
                          const double *turns)
{
    const double vy = py - cy;
    for (int i = from; i < n; ++i) {
        const double px = x + i + 0.5, vx = px - cx, d2 = vx * vx + vy * vy;
        if (!(d2 < R2)) {
            p[2 * i] = px, p[2 * i + 1] = py;
            continue;
        }
        const double at = std::sqrt(d2) * perStep;
        const int k = int(at);
        const double f = at - k;
        const double *e = turns + 2 * k;
        const double cs = e[0] + (e[2] - e[0]) * f, sn = e[1] + (e[3] - e[1]) * f;
        p[2 * i] = cx + vx * cs + vy * sn;
        p[2 * i + 1] = cy - vx * sn + vy * cs;
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The same four pixels at a time: the same operations in the same order (no fused
// multiply-adds), so the same positions. Each pixel's two entries are one load of four
// doubles, turned into vectors of the four pixels' cosines and sines by shuffles (gathers
// are slow on some processors). Pixels outside R read entry 0.
__attribute__((target("avx2"))) int turnedPositionsAvx2(double *p, int x, int n, double py, double cx, double cy, double R2,
                                                        double perStep, const double *turns)
{
    alignas(16) int32_t entry[4];
    const __m256d vy = _mm256_set1_pd(py - cy), vyy = _mm256_mul_pd(vy, vy), pyv = _mm256_set1_pd(py);
    const __m256d cxv = _mm256_set1_pd(cx), cyv = _mm256_set1_pd(cy), r2 = _mm256_set1_pd(R2), step = _mm256_set1_pd(perStep);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d px = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x + i), _mm_setr_epi32(0, 1, 2, 3))),
                                         _mm256_set1_pd(0.5));
        const __m256d vx = _mm256_sub_pd(px, cxv);
        const __m256d d2 = _mm256_add_pd(_mm256_mul_pd(vx, vx), vyy);
        const __m256d inside = _mm256_cmp_pd(d2, r2, _CMP_LT_OQ);
        const __m256d at = _mm256_mul_pd(_mm256_sqrt_pd(_mm256_and_pd(d2, inside)), step);
        const __m128i k = _mm256_cvttpd_epi32(at);
        const __m256d f = _mm256_sub_pd(at, _mm256_cvtepi32_pd(k));
        _mm_store_si128(reinterpret_cast<__m128i *>(entry), k);
        // Each: cosine and sine of entry k, then of k + 1.
        const __m256d e0 = _mm256_loadu_pd(turns + 2 * entry[0]), e1 = _mm256_loadu_pd(turns + 2 * entry[1]);
        const __m256d e2 = _mm256_loadu_pd(turns + 2 * entry[2]), e3 = _mm256_loadu_pd(turns + 2 * entry[3]);
        const __m256d cs01 = _mm256_unpacklo_pd(e0, e1), sn01 = _mm256_unpackhi_pd(e0, e1); // k of 0 1, k + 1 of 0 1
        const __m256d cs23 = _mm256_unpacklo_pd(e2, e3), sn23 = _mm256_unpackhi_pd(e2, e3);
        const __m256d c0 = _mm256_permute2f128_pd(cs01, cs23, 0x20), c1 = _mm256_permute2f128_pd(cs01, cs23, 0x31);
        const __m256d s0 = _mm256_permute2f128_pd(sn01, sn23, 0x20), s1 = _mm256_permute2f128_pd(sn01, sn23, 0x31);
        const __m256d cs = _mm256_add_pd(c0, _mm256_mul_pd(_mm256_sub_pd(c1, c0), f));
        const __m256d sn = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_sub_pd(s1, s0), f));
        const __m256d X = _mm256_add_pd(_mm256_add_pd(cxv, _mm256_mul_pd(vx, cs)), _mm256_mul_pd(vy, sn));
        const __m256d Y = _mm256_add_pd(_mm256_sub_pd(cyv, _mm256_mul_pd(vx, sn)), _mm256_mul_pd(vy, cs));
        const __m256d ox = _mm256_blendv_pd(px, X, inside), oy = _mm256_blendv_pd(pyv, Y, inside);
        const __m256d lo = _mm256_unpacklo_pd(ox, oy), hi = _mm256_unpackhi_pd(ox, oy); // x0 y0 x2 y2, x1 y1 x3 y3
        _mm256_storeu_pd(p + 2 * i, _mm256_permute2f128_pd(lo, hi, 0x20));
        _mm256_storeu_pd(p + 2 * i + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    }
    return i;
}
#endif

void turnedPositions(double *p, int x, int n, double py, double cx, double cy, double R2, double perStep,
                     const double *turns)
{
    int from = 0;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (processorHasAvx2())
        from = turnedPositionsAvx2(p, x, n, py, cx, cy, R2, perStep, turns);
#endif
    turnedPositionsPlain(p, x, from, n, py, cx, cy, R2, perStep, turns);
}

// Inside R the picture turned about c by angle·(1 − d/R)^power (twirl 2, vortex 4): the most at
// the centre, nothing at the rim. A positive angle turns it anticlockwise.
Image turn(const ColorToneFilter &f, int power)
{
    const Image in = f.image();
    const Centre c = centreOf(f);
    const double R = radiusOf(f, "inputRadius"), angle = valueOf(f, "inputAngle");
    if (in.isNull() || R == 0 || angle == 0)
        return in;
    const double R2 = R * R;
    const auto amount = [R, angle, power](double d) {
        const double w = 1 - std::min(d, R) / R, w2 = w * w;
        return angle * (power == 2 ? w2 : w2 * w2);
    };
    // The turn's cosine and sine by distance, at steps of at most 1/16 pixel (finer for small
    // radii), read between two steps linearly: a sine and a cosine per pixel cost far more
    // than the sampling. The turn changes by at most 2·power·|angle|/R a pixel, so the
    // positions read this way stay well within a thousandth of a pixel of the exact ones.
    struct TurnTable {
        double step = 1; // distance between entries
        std::vector<double> turns; // cosine and sine of each entry
    };
    auto table = std::make_shared<TurnTable>();
    const int entries = int(std::clamp(std::ceil(R * 16), 4096.0, 65536.0));
    table->step = R / entries;
    table->turns.resize(2 * (size_t(entries) + 2));
    for (int k = 0; k <= entries + 1; ++k) {
        const double phi = amount(k * table->step);
        table->turns[2 * size_t(k)] = std::cos(phi), table->turns[2 * size_t(k) + 1] = std::sin(phi);
    }
    auto m = std::make_shared<DistortionMap>();
    m->map = [c, R2, table](int x, int y, int n, double *p) {
        turnedPositions(p, x, n, y + 0.5, c.x, c.y, R2, 1 / table->step, table->turns.data());
    };
    // A strong turn shears every tile along an arc, so each would read many times its area.
    m->readsInputOnce = true;
    m->moving = {c.x - R, c.y - R, c.x + R, c.y + R};
    m->sources = [c, R, amount](const Bounds &b) {
        const distortion::Polar p = distortion::polar(b, c.x, c.y);
        if (p.dmin >= R + 1)
            return identity();
        // Monotone in d, so the ends of the distances bound the turn.
        const double inner = amount(p.dmin), outer = amount(std::min(p.dmax, R));
        Bounds out = keptPart(b, p.dmax >= R);
        out.add(distortion::sector(c.x, c.y, p.dmin, std::min(p.dmax, R), p.a0 - std::max(inner, outer),
                                   p.a1 - std::min(inner, outer)));
        return region(out);
    };
    return distort(in, in.extent(), m);
}

// Keeps the disc; outside it each pixel samples the rim point at its own angle turned by
// rotation·ln(d/R), so the rim streams out in a spiral.
Image lightTunnel(const ColorToneFilter &f)
{
    const Image in = f.image();
    const Centre c = centreOf(f);
    const double R = radiusOf(f, "inputRadius"), rotation = valueOf(f, "inputRotation");
    if (in.isNull() || R == 0)
        return in;
    const double R2 = R * R;
    auto m = std::make_shared<DistortionMap>();
    m->map = [c, R, R2, rotation](int x, int y, int n, double *p) {
        const double py = y + 0.5, vy = py - c.y;
        for (int i = 0; i < n; ++i) {
            const double px = x + i + 0.5, vx = px - c.x, d2 = vx * vx + vy * vy;
            if (!(d2 > R2)) {
                p[2 * i] = px, p[2 * i + 1] = py;
                continue;
            }
            const double d = std::sqrt(d2), k = R / d;
            if (rotation == 0) { // straight out, as the splash does
                p[2 * i] = c.x + vx * k, p[2 * i + 1] = c.y + vy * k;
                continue;
            }
            const double phi = rotation * std::log(d / R), cs = std::cos(phi), sn = std::sin(phi);
            p[2 * i] = c.x + (vx * cs - vy * sn) * k;
            p[2 * i + 1] = c.y + (vx * sn + vy * cs) * k;
        }
    };
    m->sources = [c, R, rotation](const Bounds &b) {
        const distortion::Polar p = distortion::polar(b, c.x, c.y);
        if (p.dmax <= R - 1)
            return identity();
        const double t0 = rotation * std::log(std::max(p.dmin, R) / R), t1 = rotation * std::log(std::max(p.dmax, R) / R);
        Bounds out = keptPart(b, p.dmin <= R);
        out.add(distortion::sector(c.x, c.y, R, R, p.a0 + std::min(t0, t1), p.a1 + std::max(t0, t1)));
        return region(out);
    };
    return distort(in, in.extent(), m);
}

// --- Vignette effect -----------------------------------------------------------------------

// c·(1 − intensity·smoothstep(R(1 − falloff), R, d)): darker towards the outside, or, with a
// negative intensity, lighter (towards white) by the same measure. Alpha kept.
Image vignetteEffect(const ColorToneFilter &f)
{
    const Image in = f.image();
    const Centre c = centreOf(f);
    const float intensity = float(std::clamp(f.number("inputIntensity"), -kFar, kFar));
    const float R = float(radiusOf(f, "inputRadius")), falloff = float(valueOf(f, "inputFalloff"));
    if (in.isNull() || intensity == 0)
        return in;
    const float cx = float(c.x), cy = float(c.y), inner = R * (1 - falloff);
    const float target = intensity > 0 ? 0.0f : 1.0f, strength = std::abs(intensity);
    return colortone::applyPerPixelAt("CIVignetteEffect", in, [=](float p[4], float x, float y) {
        const float dx = x - cx, dy = y - cy;
        const float w = strength * colortone::smoothstep(inner, R, std::sqrt(dx * dx + dy * dy));
        for (int k = 0; k < 3; ++k)
            p[k] += (target - p[k]) * w;
    });
}

QVariant position(double x, double y) { return QVariant::fromValue(Vector{x, y}); }

FilterInput centreInput()
{
    return FilterInput::vector(QStringLiteral("inputCenter"), position(150, 150), kCIAttributeTypePosition);
}

FilterInput distance(const char *key, double value)
{
    return FilterInput::number(QString::fromLatin1(key), value, kCIAttributeTypeDistance);
}

FilterInput scalar(const char *key, double value) { return FilterInput::number(QString::fromLatin1(key), value); }

FilterInput angleInput(const char *key, double value)
{
    return FilterInput::number(QString::fromLatin1(key), value, kCIAttributeTypeAngle);
}

} // namespace distortionfilters

void registerBuiltinDistortionFilters()
{
    using namespace distortionfilters;
    const FilterInput image = FilterInput::image(kCIInputImageKey);
    const QStringList distortion{kCICategoryDistortionEffect};
    const auto add = [&](const char *name, const char *display, const QList<FilterInput> &inputs,
                         const ColorToneFilter::Output &output) {
        ColorToneFilter::registerBuiltin(QString::fromLatin1(name), QString::fromLatin1(display), distortion, inputs, output);
    };

    add("CIBumpDistortion", "Bump Distortion",
        {image, centreInput(), distance("inputRadius", 300).range(0, {}).slider(0, 600),
         scalar("inputScale", 0.5).slider(-1, 1).identity(0)},
        bump);
    add("CIBumpDistortionLinear", "Bump Distortion Linear",
        {image, centreInput(), distance("inputRadius", 300).range(0, {}).slider(0, 600).identity(0),
         angleInput("inputAngle", 0).slider(0, 2 * pi).identity(0), scalar("inputScale", 0.5).range(-1, {}).slider(0, 1).identity(1)},
        bumpLinear);
    add("CIPinchDistortion", "Pinch Distortion",
        {image, centreInput(), distance("inputRadius", 300).range(0, {}).slider(0, 1000).identity(0),
         scalar("inputScale", 0.5).range(0, {}).slider(0, 2).identity(0)},
        pinch);
    add("CICircleSplashDistortion", "Circle Splash Distortion",
        {image, centreInput(), distance("inputRadius", 150).range(0, {}).slider(0, 1000)}, circleSplash);
    add("CIHoleDistortion", "Hole Distortion",
        {image, centreInput(), distance("inputRadius", 150).range(0.01, {}).slider(0.01, 1000).identity(0.1)}, hole);
    add("CICircularWrap", "Circular Wrap Distortion",
        {image, centreInput(), distance("inputRadius", 150).range(0, {}).slider(0, 600),
         angleInput("inputAngle", 0).slider(-pi, pi).identity(0)},
        circularWrap);
    add("CIDisplacementDistortion", "Displacement Distortion",
        {image, FilterInput::image(QStringLiteral("inputDisplacementImage")),
         distance("inputScale", 50).range(0, {}).slider(0, 200).identity(0)},
        displacement);
    add("CIGlassLozenge", "Glass Lozenge",
        {image, FilterInput::vector(QStringLiteral("inputPoint0"), position(150, 150), kCIAttributeTypePosition),
         FilterInput::vector(QStringLiteral("inputPoint1"), position(350, 150), kCIAttributeTypePosition),
         distance("inputRadius", 100).range(0, {}).slider(0, 1000).identity(100),
         scalar("inputRefraction", 1.7).range(0, {}).slider(0, 5).identity(1)},
        glassLozenge);
    add("CITorusLensDistortion", "Torus Lens Distortion",
        {image, centreInput(), distance("inputRadius", 160).range(0, {}).slider(0, 500).identity(0),
         distance("inputWidth", 80).range(0, {}).slider(0, 200).identity(0),
         scalar("inputRefraction", 1.7).range(0, {}).slider(0, 5).identity(1)},
        torusLens);
    add("CITwirlDistortion", "Twirl Distortion",
        {image, centreInput(), distance("inputRadius", 300).range(0, {}).slider(0, 500).identity(300),
         angleInput("inputAngle", pi).slider(-4 * pi, 4 * pi).identity(0)},
        [](const ColorToneFilter &f) { return turn(f, 2); });
    add("CIVortexDistortion", "Vortex Distortion",
        {image, centreInput(), distance("inputRadius", 300).range(0, {}).slider(0, 800).identity(0),
         angleInput("inputAngle", 56.55).slider(-30 * pi, 30 * pi).identity(0)},
        [](const ColorToneFilter &f) { return turn(f, 4); });
    add("CILightTunnel", "Light Tunnel Distortion",
        {image, centreInput(), angleInput("inputRotation", 0).slider(0, pi / 2).identity(0),
         distance("inputRadius", 100).slider(1, 500).identity(0)},
        lightTunnel);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIVignetteEffect"), QStringLiteral("Vignette Effect"), {kCICategoryColorEffect},
        {image, centreInput(), scalar("inputIntensity", 1).range(-1, 1).slider(-1, 1).identity(0),
         distance("inputRadius", 150).range(0, {}).slider(0, 2000), scalar("inputFalloff", 0.5).range(0, 1).slider(0, 1)},
        vignetteEffect);
}
