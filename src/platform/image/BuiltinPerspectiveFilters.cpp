// Perspective built-ins: perspective transform and correction, straighten and stretch crop.
//
// Each is a resampling node of its own: for every output pixel the source position comes
// from the pixel's position alone (a homography, or for stretch crop one function per
// axis), the input is read bilinearly there, and a tile asks its input only for the source
// region its pixels reach. Per pixel the arithmetic never depends on the tile, so any strip
// layout gives the same bits.
//
// A homography sends part of the plane through infinity. The nodes only draw where its
// denominator is positive (the side the quad or rectangle lies on) and, for the transform,
// within a pixel of the quad, so no tile ever reaches towards infinity; a tile whose source
// region is still large (near the horizon of a strong correction) is split until each part
// reads a bounded block.
#include "platform/image/BuiltinFilters.h"

#include "platform/image/ColorToneFilter.h"
#include "platform/image/ImageNode.h"
#include "platform/image/RenderPass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace perspectivefilters {
namespace {

// A projective map of the plane acting on (x, y, 1).
struct Homography {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    Homography operator*(const Homography &o) const
    {
        Homography r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
        return r;
    }
    // By its adjugate; a singular map gives false.
    bool inverted(Homography &out) const
    {
        const double a = m[1][1] * m[2][2] - m[1][2] * m[2][1];
        const double b = m[1][2] * m[2][0] - m[1][0] * m[2][2];
        const double c = m[1][0] * m[2][1] - m[1][1] * m[2][0];
        const double det = m[0][0] * a + m[0][1] * b + m[0][2] * c;
        if (!(std::fabs(det) > 0) || !std::isfinite(det))
            return false;
        const double k = 1 / det;
        out.m[0][0] = a * k, out.m[1][0] = b * k, out.m[2][0] = c * k;
        out.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
        out.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
        out.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
        out.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
        out.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
        out.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
        return true;
    }
    double w(double x, double y) const { return m[2][0] * x + m[2][1] * y + m[2][2]; }
    // Only where w(x, y) > 0.
    Point apply(double x, double y) const
    {
        const double k = 1 / w(x, y);
        return {(m[0][0] * x + m[0][1] * y + m[0][2]) * k, (m[1][0] * x + m[1][1] * y + m[1][2]) * k};
    }
    // The same map with w positive at (x, y) (a homography is defined up to its scale).
    Homography positiveAt(double x, double y) const
    {
        Homography r = *this;
        if (w(x, y) < 0)
            for (auto &row : r.m)
                for (double &v : row)
                    v = -v;
        return r;
    }
    bool isFinite() const
    {
        for (const auto &row : m)
            for (double v : row)
                if (!std::isfinite(v))
                    return false;
        return true;
    }
};

// The unit square onto the quad: (0, 0) → q[0], (1, 0) → q[1], (1, 1) → q[2], (0, 1) → q[3]
// (Heckbert's closed form).
Homography squareToQuad(const std::array<Point, 4> &q)
{
    Homography h;
    const double sx = q[0].x - q[1].x + q[2].x - q[3].x, sy = q[0].y - q[1].y + q[2].y - q[3].y;
    double g = 0, k = 0;
    if (sx != 0 || sy != 0) {
        const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y;
        const double den = dx1 * dy2 - dx2 * dy1;
        g = (sx * dy2 - dx2 * sy) / den;
        k = (dx1 * sy - sx * dy1) / den;
    }
    h.m[0][0] = q[1].x - q[0].x + g * q[1].x, h.m[0][1] = q[3].x - q[0].x + k * q[3].x, h.m[0][2] = q[0].x;
    h.m[1][0] = q[1].y - q[0].y + g * q[1].y, h.m[1][1] = q[3].y - q[0].y + k * q[3].y, h.m[1][2] = q[0].y;
    h.m[2][0] = g, h.m[2][1] = k, h.m[2][2] = 1;
    return h;
}

// The rectangle onto the unit square.
Homography rectToSquare(const Rect &r)
{
    Homography h;
    h.m[0][0] = 1 / r.width, h.m[0][2] = -r.x / r.width;
    h.m[1][1] = 1 / r.height, h.m[1][2] = -r.y / r.height;
    return h;
}

// a·x + b·y + c ≥ 0.
struct HalfPlane {
    double a = 0, b = 0, c = 0;
    double at(const Point &p) const { return a * p.x + b * p.y + c; }
};

// The convex polygon cut to a half-plane (one Sutherland–Hodgman step).
std::vector<Point> clipped(const std::vector<Point> &polygon, const HalfPlane &h)
{
    std::vector<Point> out;
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const Point &p = polygon[i], &q = polygon[(i + 1) % n];
        const double vp = h.at(p), vq = h.at(q);
        if (vp >= 0)
            out.push_back(p);
        if ((vp >= 0) != (vq >= 0)) {
            const double t = vp / (vp - vq);
            out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
        }
    }
    return out;
}

// Corners in the order bottom-left, bottom-right, top-right, top-left. A usable quad is
// strictly convex, turning the same way at every corner (either way: a mirrored quad is
// fine); a crossing quad, three collinear corners or a repeated corner is not. Also false
// for corners so far out that the arithmetic overflows.
bool isConvex(const std::array<Point, 4> &q, double *orientation)
{
    double sign = 0;
    for (int i = 0; i < 4; ++i) {
        const Point &a = q[size_t(i)], &b = q[size_t((i + 1) % 4)], &c = q[size_t((i + 2) % 4)];
        const double ex = b.x - a.x, ey = b.y - a.y, fx = c.x - b.x, fy = c.y - b.y;
        const double cross = ex * fy - ey * fx;
        const double scale = std::hypot(ex, ey) * std::hypot(fx, fy);
        if (!std::isfinite(cross) || !(scale > 0) || !(std::fabs(cross) > 1e-9 * scale))
            return false;
        if (sign == 0)
            sign = cross > 0 ? 1 : -1;
        else if ((cross > 0) != (sign > 0))
            return false;
    }
    *orientation = sign;
    return true;
}

Rect boundsOf(const std::vector<Point> &points)
{
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Point &p : points)
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The pixels a bilinear read anywhere in `r` touches (grown by one more for rounding).
PixelRect tapsOf(const Rect &r)
{
    return PixelRect::fromEdges(PixelRect::clampEdge(std::floor(r.minX() - 0.5)) - 1,
                                PixelRect::clampEdge(std::floor(r.minY() - 0.5)) - 1,
                                PixelRect::clampEdge(std::floor(r.maxX() - 0.5)) + 3,
                                PixelRect::clampEdge(std::floor(r.maxY() - 0.5)) + 3);
}

// A rendered source region and the bilinear read of it; transparent outside.
struct Source {
    const float *data;
    ptrdiff_t stride;
    PixelRect box;

    using F4 = float __attribute__((vector_size(16)));
    static F4 load(const float *p)
    {
        F4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // The same arithmetic as the engine's sampler views, on all four components at once:
    // lerp along x, then along y.
    static void blend(F4 p00, F4 p10, F4 p01, F4 p11, float tx, float ty, float *out)
    {
        const F4 bottom = p00 + (p10 - p00) * tx;
        const F4 top = p01 + (p11 - p01) * tx;
        const F4 o = bottom + (top - bottom) * ty;
        std::memcpy(out, &o, sizeof o);
    }

    void sample(double x, double y, float *out) const
    {
        const double fx = x - 0.5 - box.x, fy = y - 0.5 - box.y;
        if (!(fx > -1 && fx < box.w && fy > -1 && fy < box.h)) { // also catches NaN
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        // Truncation is the floor here: both are above −1.
        const int ix = int(fx + 1) - 1, iy = int(fy + 1) - 1;
        const float tx = float(fx - ix), ty = float(fy - iy);
        if (ix >= 0 && iy >= 0 && ix + 1 < box.w && iy + 1 < box.h) {
            const float *p00 = data + iy * stride + ptrdiff_t(ix) * 4, *p01 = p00 + stride;
            blend(load(p00), load(p00 + 4), load(p01), load(p01 + 4), tx, ty, out);
            return;
        }
        const auto tap = [&](int cx, int cy) {
            return cx >= 0 && cy >= 0 && cx < box.w && cy < box.h ? load(data + cy * stride + ptrdiff_t(cx) * 4) : F4{0, 0, 0, 0};
        };
        blend(tap(ix, iy), tap(ix + 1, iy), tap(ix, iy + 1), tap(ix + 1, iy + 1), tx, ty, out);
    }
};

// Source positions of pixels first … first + count − 1 of row y under the map. Plain
// arithmetic over arrays, so it becomes vector code.
OMBREL_VECTOR_CLONES void projectRow(const double (&m)[3][3], double y, int first, int count, double *__restrict xs,
                                     double *__restrict ys)
{
    const double m00 = m[0][0], m10 = m[1][0], m20 = m[2][0];
    const double rowX = m[0][1] * y + m[0][2], rowY = m[1][1] * y + m[1][2], rowW = m[2][1] * y + m[2][2];
    for (int i = 0; i < count; ++i) {
        const double x = double(first + i) + 0.5;
        const double k = 1 / (m20 * x + rowW);
        xs[i] = (m00 * x + rowX) * k;
        ys[i] = (m10 * x + rowY) * k;
    }
}

// Positions held inside the rectangle.
OMBREL_VECTOR_CLONES void clampRow(const Rect &r, int count, double *__restrict xs, double *__restrict ys)
{
    const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    for (int i = 0; i < count; ++i) {
        xs[i] = std::min(std::max(xs[i], x0), x1);
        ys[i] = std::min(std::max(ys[i], y0), y1);
    }
}

// What a resampling node does per tile: find the source region, split the tile while that
// region is large, render the region and hand it to `fill`.
class ResamplingNode : public ImageNode {
public:
    using ImageNode::ImageNode;

protected:
    // The source pixels the tile's pixels read (may be empty).
    virtual PixelRect sourceRegion(const PixelRect &r) const = 0;
    // Every pixel of r from the rendered region.
    virtual void fill(const Source &source, const PixelRect &r, float *dst, ptrdiff_t stride) const = 0;

    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const PixelRect &domain = inputs()[0]->domain();
        PixelRect region = sourceRegion(r).intersected(domain);
        // Whole rows of the input cost little more than most of them, and a buffer reads
        // whole rows straight into the block (a part of them goes through a copy).
        if (!domain.isHuge() && region.w >= domain.w / 2)
            region = PixelRect{domain.x, region.y, domain.w, region.h};
        // 2^20 pixels (16 MB of floats) per block; a tile that needs more is halved, down to a
        // single pixel, which reads at most a few.
        if (region.area() > std::max<int64_t>(int64_t(1) << 20, 4 * r.area()) && (r.w > 1 || r.h > 1)) {
            if (r.w >= r.h) {
                const int half = r.w / 2;
                evaluateInside(pass, {r.x, r.y, half, r.h}, dst, stride);
                evaluateInside(pass, {r.x + half, r.y, r.w - half, r.h}, dst + ptrdiff_t(half) * 4, stride);
            } else {
                const int half = r.h / 2;
                evaluateInside(pass, {r.x, r.y, r.w, half}, dst, stride);
                evaluateInside(pass, {r.x, r.y + half, r.w, r.h - half}, dst + half * stride, stride);
            }
            return;
        }
        if (region.isEmpty()) {
            pixelrows::zero(dst, stride, r.w, r.h);
            return;
        }
        RenderPass::Scratch block = pass.scratch(size_t(region.area()) * 4);
        inputs()[0]->evaluate(pass, region, block.data(), ptrdiff_t(region.w) * 4);
        fill(Source{block.data(), ptrdiff_t(region.w) * 4, region}, r, dst, stride);
    }
};

// Output pixel → source position by a homography, drawn where every half-plane of `valid`
// holds at the pixel's centre (transparent elsewhere). With `clampToSource` the position is
// held inside the centres of the source's pixels, which repeats its edge pixels outwards.
class ProjectiveWarpNode final : public ResamplingNode {
public:
    ProjectiveWarpNode(NodeRef input, const Rect &extent, const Homography &toSource, std::vector<HalfPlane> valid,
                       bool clampToSource)
        : ResamplingNode(QStringLiteral("ProjectiveWarp"), extent, {input}), m_map(toSource), m_valid(std::move(valid))
    {
        const PixelRect &d = inputs()[0]->domain();
        m_clamp = clampToSource && !d.isEmpty() && !d.isHuge();
        if (m_clamp)
            m_centres = Rect(d.x + 0.5, d.y + 0.5, d.w - 1, d.h - 1);
    }

protected:
    PixelRect sourceRegion(const PixelRect &r) const override
    {
        std::vector<Point> polygon{{double(r.x), double(r.y)}, {double(r.maxX()), double(r.y)},
                                   {double(r.maxX()), double(r.maxY())}, {double(r.x), double(r.maxY())}};
        for (const HalfPlane &h : m_valid) {
            polygon = clipped(polygon, h);
            if (polygon.empty())
                return {};
        }
        for (Point &p : polygon)
            p = clamped(m_map.apply(p.x, p.y));
        return tapsOf(boundsOf(polygon));
    }

    void fill(const Source &source, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const double(&m)[3][3] = m_map.m;
        thread_local std::vector<double> xs, ys;
        for (int j = 0; j < r.h; ++j) {
            float *out = dst + j * stride;
            const double y = r.y + j + 0.5;
            // The row's pixel centres that every half-plane admits: [lo, hi].
            double lo = -1e300, hi = 1e300;
            for (const HalfPlane &h : m_valid) {
                const double c = h.b * y + h.c;
                if (h.a > 0)
                    lo = std::max(lo, -c / h.a);
                else if (h.a < 0)
                    hi = std::min(hi, -c / h.a);
                else if (c < 0)
                    lo = 1e300;
            }
            const int first = int(std::clamp(std::ceil(lo - 0.5), double(r.x), double(r.maxX())));
            const int last = int(std::clamp(std::floor(hi - 0.5) + 1, double(first), double(r.maxX())));
            std::memset(out, 0, size_t(first - r.x) * 4 * sizeof(float));
            std::memset(out + ptrdiff_t(last - r.x) * 4, 0, size_t(r.maxX() - last) * 4 * sizeof(float));
            const int count = last - first;
            xs.resize(size_t(std::max(count, 0)));
            ys.resize(xs.size());
            projectRow(m, y, first, count, xs.data(), ys.data());
            if (m_clamp)
                clampRow(m_centres, count, xs.data(), ys.data());
            for (int i = 0; i < count; ++i)
                source.sample(xs[size_t(i)], ys[size_t(i)], out + ptrdiff_t(first - r.x + i) * 4);
        }
    }

private:
    Point clamped(const Point &p) const
    {
        if (!m_clamp)
            return p;
        return {std::clamp(p.x, m_centres.minX(), m_centres.maxX()), std::clamp(p.y, m_centres.minY(), m_centres.maxY())};
    }

    Homography m_map;
    std::vector<HalfPlane> m_valid;
    bool m_clamp = false;
    Rect m_centres;
};

// Constraint w ≥ a small fraction of its value at (x, y), where it is positive.
HalfPlane frontOf(const Homography &h, double x, double y)
{
    return {h.m[2][0], h.m[2][1], h.m[2][2] - 1e-9 * h.w(x, y)};
}

struct Quad {
    std::array<Point, 4> corners; // bottom-left, bottom-right, top-right, top-left
    double orientation = 0;
    bool usable = false;

    explicit Quad(const ColorToneFilter &f)
    {
        const Vector bl = f.vector("inputBottomLeft"), br = f.vector("inputBottomRight");
        const Vector tr = f.vector("inputTopRight"), tl = f.vector("inputTopLeft");
        corners = {bl.pointValue(), br.pointValue(), tr.pointValue(), tl.pointValue()};
        usable = isConvex(corners, &orientation);
    }
    Point centroid() const
    {
        return {(corners[0].x + corners[1].x + corners[2].x + corners[3].x) / 4,
                (corners[0].y + corners[1].y + corners[2].y + corners[3].y) / 4};
    }
    // The quad grown by `margin` on every side, as four half-planes.
    std::vector<HalfPlane> grownBy(double margin) const
    {
        std::vector<HalfPlane> planes;
        for (size_t i = 0; i < 4; ++i) {
            const Point &a = corners[i], &b = corners[(i + 1) % 4];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            const double nx = -(b.y - a.y) / len * orientation, ny = (b.x - a.x) / len * orientation;
            planes.push_back({nx, ny, margin - nx * a.x - ny * a.y});
        }
        return planes;
    }
    bool isRect(const Rect &r) const
    {
        return corners[0] == Point{r.minX(), r.minY()} && corners[1] == Point{r.maxX(), r.minY()} &&
               corners[2] == Point{r.maxX(), r.maxY()} && corners[3] == Point{r.minX(), r.maxY()};
    }
};

// The input's extent onto the quad; the output's extent is the quad's bounding box. A quad
// that is not strictly convex, or an input without a finite extent to map, gives an empty
// image.
Image perspectiveTransform(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull())
        return {};
    const Rect e = in.extent();
    const Quad quad(f);
    if (e.isEmpty() || e.isInfinite() || !quad.usable)
        return Image::emptyImage();
    if (quad.isRect(e))
        return in;
    Homography toSource;
    if (!(squareToQuad(quad.corners) * rectToSquare(e)).inverted(toSource))
        return Image::emptyImage();
    const Point c = quad.centroid();
    toSource = toSource.positiveAt(c.x, c.y);
    if (!toSource.isFinite())
        return Image::emptyImage();
    // Pixels within a pixel of the quad still catch its antialiased rim.
    std::vector<HalfPlane> valid = quad.grownBy(1);
    valid.push_back(frontOf(toSource, c.x, c.y));
    const Rect extent = boundsOf({quad.corners.begin(), quad.corners.end()});
    return Image(std::make_shared<ProjectiveWarpNode>(in.node(), extent, toSource, std::move(valid), false));
}

// Cap on how far an uncropped correction reaches beyond its rectangle when the input's
// extent crosses the quad's horizon (the rectified picture is then unbounded).
constexpr double kMaxReach = 4096;

// The quad of the input onto an upright rectangle at its bottom-left corner, as wide as
// the mean of its bottom and top sides and as tall as the mean of its left and right ones.
// Cropped: just that rectangle. Uncropped: all of the input's extent that lies on the
// quad's side of its horizon, rectified.
Image perspectiveCorrection(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull())
        return {};
    const Rect e = in.extent();
    const Quad quad(f);
    if (e.isEmpty() || !quad.usable)
        return Image::emptyImage();
    const auto &q = quad.corners;
    const auto length = [](const Point &a, const Point &b) { return std::hypot(b.x - a.x, b.y - a.y); };
    const Rect rect(q[0].x, q[0].y, (length(q[3], q[2]) + length(q[0], q[1])) / 2, (length(q[0], q[3]) + length(q[1], q[2])) / 2);
    const bool crop = f.number("inputCrop") != 0;
    if (quad.isRect(rect))
        return crop ? in.imageByCroppingToRect(rect) : in;
    const Homography toSource =
        (squareToQuad(q) * rectToSquare(rect)).positiveAt(rect.midX(), rect.midY());
    Homography toOutput;
    if (!toSource.isFinite() || !toSource.inverted(toOutput))
        return Image::emptyImage();
    Rect extent = rect;
    if (!crop) {
        extent = rect.insetBy(-kMaxReach, -kMaxReach);
        if (!e.isInfinite()) {
            const Point c = quad.centroid();
            toOutput = toOutput.positiveAt(c.x, c.y);
            const std::vector<Point> corners{{e.minX(), e.minY()}, {e.maxX(), e.minY()}, {e.maxX(), e.maxY()}, {e.minX(), e.maxY()}};
            bool bounded = true;
            std::vector<Point> mapped;
            for (const Point &p : corners) {
                bounded = bounded && toOutput.w(p.x, p.y) > 1e-9 * toOutput.w(c.x, c.y);
                mapped.push_back(toOutput.apply(p.x, p.y));
            }
            if (bounded)
                extent = boundsOf(mapped);
        }
    }
    return Image(std::make_shared<ProjectiveWarpNode>(in.node(), extent, toSource,
                                                      std::vector<HalfPlane>{frontOf(toSource, rect.midX(), rect.midY())}, false));
}

// Turned by inputAngle about the extent's centre and enlarged just enough that the turned
// picture covers the whole extent; the extent is kept, and the edge pixels are repeated so
// no transparent sliver shows along the border. An infinite input turns about the origin.
Image straighten(const ColorToneFilter &f)
{
    const Image in = f.image();
    const double angle = f.number("inputAngle");
    if (in.isNull() || angle == 0 || in.extent().isEmpty())
        return in;
    const Rect e = in.extent();
    const double cs = std::cos(angle), sn = std::sin(angle);
    double cx = 0, cy = 0, scale = 1;
    if (!e.isInfinite()) {
        cx = e.midX(), cy = e.midY();
        const double ac = std::fabs(cs), as = std::fabs(sn);
        scale = std::max((e.width * ac + e.height * as) / e.width, (e.width * as + e.height * ac) / e.height);
    }
    // source = c + R(−angle)·(p − c) / scale
    Homography toSource;
    toSource.m[0][0] = cs / scale, toSource.m[0][1] = sn / scale;
    toSource.m[1][0] = -sn / scale, toSource.m[1][1] = cs / scale;
    toSource.m[0][2] = cx - (cs * cx + sn * cy) / scale;
    toSource.m[1][2] = cy - (-sn * cx + cs * cy) / scale;
    return Image(std::make_shared<ProjectiveWarpNode>(in.node(), e, toSource, std::vector<HalfPlane>{}, true));
}

// Output pixel → source by one monotone function per axis: u in [−1, 1] across the output
// maps to v = a·u / (1 + (a − 1)|u|) across the crop, which is linear at a = 1 and has
// slope a at the centre and 1/a at the edges. Edge pixels of the source are repeated.
class StretchNode final : public ResamplingNode {
public:
    struct Axis {
        double outputHalf, centre, cropHalf, slope;
        double low, high; // the source's pixel centres
        double operator()(double p) const
        {
            const double u = (p - outputHalf) / outputHalf;
            const double v = slope * u / (1 + (slope - 1) * std::fabs(u));
            return std::clamp(centre + v * cropHalf, low, high);
        }
    };

    StretchNode(NodeRef input, const Rect &extent, Axis x, Axis y)
        : ResamplingNode(QStringLiteral("CIStretchCrop"), extent, {input}), m_x(x), m_y(y)
    {
    }

protected:
    PixelRect sourceRegion(const PixelRect &r) const override
    {
        // Both maps increase, so the tile's edges bound its source.
        const double x0 = m_x(r.x + 0.5), x1 = m_x(r.maxX() - 0.5), y0 = m_y(r.y + 0.5), y1 = m_y(r.maxY() - 0.5);
        return tapsOf(Rect(x0, y0, x1 - x0, y1 - y0));
    }

    // The map is separable: each column's taps and weight are found once per tile, and the
    // rows inside the source need no checks.
    void fill(const Source &source, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        thread_local std::vector<double> columns;
        thread_local std::vector<int> taps;
        thread_local std::vector<float> weights;
        columns.resize(size_t(r.w));
        taps.resize(size_t(r.w));
        weights.resize(size_t(r.w));
        bool inside = true;
        for (int i = 0; i < r.w; ++i) {
            const double x = m_x(r.x + i + 0.5);
            columns[size_t(i)] = x;
            const double fx = x - 0.5 - source.box.x;
            const int ix = int(fx + 1) - 1; // the floor: fx > −1 inside the source
            taps[size_t(i)] = ix;
            weights[size_t(i)] = float(fx - ix);
            inside = inside && fx > -1 && ix >= 0 && ix + 1 < source.box.w;
        }
        for (int j = 0; j < r.h; ++j) {
            const double y = m_y(r.y + j + 0.5);
            float *out = dst + j * stride;
            const double fy = y - 0.5 - source.box.y;
            const int iy = int(fy + 1) - 1;
            if (!inside || !(fy > -1) || iy < 0 || iy + 1 >= source.box.h) {
                for (int i = 0; i < r.w; ++i)
                    source.sample(columns[size_t(i)], y, out + 4 * i);
                continue;
            }
            const float ty = float(fy - iy);
            const float *bottom = source.data + iy * source.stride, *top = bottom + source.stride;
            for (int i = 0; i < r.w; ++i) {
                const ptrdiff_t k = ptrdiff_t(taps[size_t(i)]) * 4;
                Source::blend(Source::load(bottom + k), Source::load(bottom + k + 4), Source::load(top + k),
                              Source::load(top + k + 4), weights[size_t(i)], ty, out + 4 * i);
            }
        }
    }

private:
    Axis m_x, m_y;
};

// The largest central crop of aspect A^(1 − c)·A′^c (A the input's, A′ the target's, c the
// crop amount), stretched to inputSize: at centre stretch 1 linearly, at 0 with the centre
// keeping its aspect and the stretch growing towards the edges of the axis that widens
// more. The output's extent is (0, 0, inputSize). A size under a pixel, an empty or
// infinite input, or values that leave no crop give an empty image.
Image stretchCrop(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull())
        return {};
    const Rect e = in.extent();
    const Vector size = f.vector("inputSize");
    const double width = size.x(), height = size.y();
    if (e.isEmpty() || e.isInfinite() || !(width >= 1 && height >= 1))
        return Image::emptyImage();
    const PixelRect d = PixelRect::covering(e);
    const double c = f.number("inputCropAmount"), stretch = f.number("inputCenterStretchAmount");
    const double aspect = e.width / e.height, target = width / height;
    const double cropAspect = std::pow(aspect, 1 - c) * std::pow(target, c);
    const double cropWidth = cropAspect >= aspect ? e.width : e.height * cropAspect;
    const double cropHeight = cropAspect >= aspect ? e.width / cropAspect : e.height;
    if (!(cropWidth > 0 && cropHeight > 0 && std::isfinite(cropWidth) && std::isfinite(cropHeight)))
        return Image::emptyImage();
    const double sx = width / cropWidth, sy = height / cropHeight;
    // The axis that widens more gets the centre scale of the other at stretch 0, its own
    // mean scale at stretch 1; the slope is held to a range that keeps the map finite.
    const bool horizontal = sx > sy;
    const double mean = horizontal ? sx : sy, other = horizontal ? sy : sx;
    const double centreScale = other + stretch * (mean - other);
    const double slope = centreScale > 0 ? std::clamp(mean / centreScale, 1e-3, 1e3) : 1e3;
    StretchNode::Axis x{width / 2, e.midX(), cropWidth / 2, horizontal ? slope : 1, d.x + 0.5, d.maxX() - 0.5};
    StretchNode::Axis y{height / 2, e.midY(), cropHeight / 2, horizontal ? 1 : slope, d.y + 0.5, d.maxY() - 0.5};
    return Image(std::make_shared<StretchNode>(in.node(), Rect(0, 0, width, height), x, y));
}

} // namespace
} // namespace perspectivefilters

void registerBuiltinPerspectiveFilters()
{
    const FilterInput image = FilterInput::image(kCIInputImageKey);
    const auto corner = [](const char *key, double x, double y) {
        return FilterInput::vector(QString::fromLatin1(key), QVariant::fromValue(Vector{x, y}), kCIAttributeTypePosition);
    };
    const QList<FilterInput> quad{image, corner("inputTopLeft", 118, 484), corner("inputTopRight", 646, 507),
                                  corner("inputBottomRight", 548, 140), corner("inputBottomLeft", 155, 153)};
    const QStringList geometry{kCICategoryGeometryAdjustment};
    ColorToneFilter::registerBuiltin(QStringLiteral("CIPerspectiveTransform"), QStringLiteral("Perspective Transform"),
                                     geometry, quad, perspectivefilters::perspectiveTransform);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIPerspectiveCorrection"), QStringLiteral("Perspective Correction"), geometry,
        quad + QList<FilterInput>{FilterInput::number(QStringLiteral("inputCrop"), 1, kCIAttributeTypeBoolean)},
        perspectivefilters::perspectiveCorrection);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIStraightenFilter"), QStringLiteral("Straighten"), geometry,
        {image, FilterInput::number(QStringLiteral("inputAngle"), 0, kCIAttributeTypeAngle)
                    .slider(-std::numbers::pi, std::numbers::pi)
                    .identity(0)},
        perspectivefilters::straighten);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIStretchCrop"), QStringLiteral("Stretch Crop"), {kCICategoryDistortionEffect},
        {image,
         FilterInput::vector(QStringLiteral("inputSize"), QVariant::fromValue(Vector{1280, 720}), kCIAttributeTypePosition),
         FilterInput::number(QStringLiteral("inputCropAmount"), 0.25).range(0, 1).slider(0, 1),
         FilterInput::number(QStringLiteral("inputCenterStretchAmount"), 0.25).range(0, 1).slider(0, 1)},
        perspectivefilters::stretchCrop);
}
