// The image operations that read a neighbourhood of each output pixel: resampling
// transforms, Gaussian blur and Lanczos scaling. Each renders its padded input region into
// a scratch block of the calling thread, then filters it. Per output pixel the arithmetic
// (taps, weights, order of summation) depends only on the pixel's position, so any strip
// layout gives the same bits.

#include "Image.h"

#include "ImageNode.h"
#include "KernelMath.h"
#include "RenderPass.h"
#include "SamplerView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// out[f] = w[0]·c[f] + Σ w[k]·(c[f + k·step] + c[f − k·step]), added for k = 1 … R in that
// order for every f (so the grouping of floats never changes a bit). Each group of floats
// keeps its sum in registers across all the taps.
OMBREL_VECTOR_CLONES void convolveSymmetric(float *__restrict out, const float *__restrict c, size_t step,
                                            const float *__restrict w, int R, size_t n)
{
    // Four AVX2 (eight SSE) registers of sums: enough independent additions per tap to hide
    // their latency, few enough to leave registers for the taps.
    constexpr size_t kLanes = 32;
    size_t f0 = 0;
    for (; f0 + kLanes <= n; f0 += kLanes) {
        float acc[kLanes];
        for (size_t i = 0; i < kLanes; ++i)
            acc[i] = w[0] * c[f0 + i];
        for (int k = 1; k <= R; ++k) {
            const float wk = w[k];
            const float *u = c + f0 + size_t(k) * step, *d = c + f0 - size_t(k) * step;
            for (size_t i = 0; i < kLanes; ++i)
                acc[i] += wk * (u[i] + d[i]);
        }
        for (size_t i = 0; i < kLanes; ++i)
            out[f0 + i] = acc[i];
    }
    for (size_t f = f0; f < n; ++f) {
        float acc = w[0] * c[f];
        for (int k = 1; k <= R; ++k)
            acc += w[k] * (c[f + size_t(k) * step] + c[f - size_t(k) * step]);
        out[f] = acc;
    }
}

OMBREL_VECTOR_CLONES void addScaled(float *__restrict out, const float *__restrict in, float w, size_t n)
{
    for (size_t f = 0; f < n; ++f)
        out[f] += w * in[f];
}

class TransformNode final : public ImageNode {
public:
    TransformNode(NodeRef input, const AffineTransform &t)
        : ImageNode(QStringLiteral("Transform"), t.apply(input->extent()), {input}), m_inverse(t.inverted())
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        // Source positions of the four corner pixel centres bound those of all pixels.
        const Point corners[4] = {{r.x + 0.5, r.y + 0.5}, {r.maxX() - 0.5, r.y + 0.5},
                                  {r.x + 0.5, r.maxY() - 0.5}, {r.maxX() - 0.5, r.maxY() - 0.5}};
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const Point &c : corners) {
            const Point p = m_inverse.apply(c);
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        // Bilinear reads the pixels whose centres lie within one pixel of the position.
        const PixelRect roi = PixelRect::fromEdges(PixelRect::clampEdge(std::floor(x0 - 0.5)),
                                                   PixelRect::clampEdge(std::floor(y0 - 0.5)),
                                                   PixelRect::clampEdge(std::floor(x1 - 0.5)) + 2,
                                                   PixelRect::clampEdge(std::floor(y1 - 0.5)) + 2)
                                  .intersected(inputs()[0]->domain());
        if (roi.isEmpty() || roi.area() > (int64_t(1) << 25)) {
            pixelrows::zero(dst, stride, r.w, r.h);
            return;
        }
        RenderPass::Scratch s = pass.scratch(size_t(roi.area()) * 4);
        inputs()[0]->evaluate(pass, roi, s.data(), ptrdiff_t(roi.w) * 4);
        const SamplerView view{s.data(), ptrdiff_t(roi.w) * 4, roi.x, roi.y, roi.w, roi.h};
        for (int j = 0; j < r.h; ++j) {
            float *out = dst + j * stride;
            for (int i = 0; i < r.w; ++i) {
                const Point p = m_inverse.apply(Point{r.x + i + 0.5, r.y + j + 0.5});
                view.sample(p.x, p.y, out + 4 * i);
            }
        }
    }

private:
    AffineTransform m_inverse;
};

class GaussianBlurNode final : public ImageNode {
public:
    GaussianBlurNode(NodeRef input, double sigma, int radius)
        : ImageNode(QStringLiteral("GaussianBlur"), input->extent().insetBy(-radius, -radius), {input}),
          m_radius(radius)
    {
        setDomain(input->domain().grownBy(radius, radius));
        std::vector<double> w(size_t(radius) + 1);
        double sum = 0;
        for (int k = 0; k <= radius; ++k) {
            w[size_t(k)] = std::exp(-double(k) * k / (2 * sigma * sigma));
            sum += k == 0 ? w[0] : 2 * w[size_t(k)];
        }
        for (double v : w)
            m_weights.push_back(float(v / sum));
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const int R = m_radius;
        const PixelRect padded = r.grownBy(R, R);
        const size_t pw = size_t(padded.w) * 4; // floats per padded row
        RenderPass::Scratch in = pass.scratch(pw * size_t(padded.h));
        inputs()[0]->evaluate(pass, padded, in.data(), ptrdiff_t(pw));
        const float *w = m_weights.data();

        // Vertical pass over the full padded width: tmp row j = output row j. It goes by
        // narrow columns, so the 2R + 1 input rows a column needs stay in cache while every
        // output row of the column takes its turn (whole rows would stream 2R + 1 rows of the
        // strip from memory for every output row). Each float still gets the same
        // operations in the same order.
        RenderPass::Scratch tmp = pass.scratch(pw * size_t(r.h));
        constexpr size_t kColumn = 512; // floats: 2 KB of each of the 2R + 1 rows
        for (size_t c0 = 0; c0 < pw; c0 += kColumn) {
            const size_t n = std::min(kColumn, pw - c0);
            for (int j = 0; j < r.h; ++j) {
                float *acc = tmp.data() + size_t(j) * pw + c0;
                const float *centre = in.data() + size_t(j + R) * pw + c0;
                convolveSymmetric(acc, centre, pw, w, R, n);
            }
        }
        // Horizontal pass into the output.
        const size_t ow = size_t(r.w) * 4;
        for (int j = 0; j < r.h; ++j) {
            const float *centre = tmp.data() + size_t(j) * pw + size_t(R) * 4;
            float *out = dst + j * stride;
            convolveSymmetric(out, centre, 4, w, R, ow);
        }
    }

private:
    int m_radius;
    std::vector<float> m_weights;
};

// Lanczos-3 weights for one output coordinate along one axis.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

double lanczos3(double t)
{
    t = std::abs(t);
    if (t < 1e-12)
        return 1.0;
    if (t >= 3.0)
        return 0.0;
    const double pt = M_PI * t;
    return 3.0 * std::sin(pt) * std::sin(pt / 3.0) / (pt * pt);
}

Taps tapsFor(int outputIndex, double scale)
{
    const double filterScale = std::min(1.0, scale);
    const double support = 3.0 / filterScale;
    const double u = (outputIndex + 0.5) / scale; // source position of the output centre
    Taps taps;
    taps.first = int(std::ceil(u - 0.5 - support));
    const int last = int(std::floor(u - 0.5 + support));
    double sum = 0;
    std::vector<double> w;
    for (int i = taps.first; i <= last; ++i) {
        w.push_back(lanczos3((i + 0.5 - u) * filterScale));
        sum += w.back();
    }
    for (double v : w)
        taps.weights.push_back(float(sum != 0 ? v / sum : 0));
    return taps;
}

class LanczosScaleNode final : public ImageNode {
public:
    LanczosScaleNode(NodeRef input, double sx, double sy)
        : ImageNode(QStringLiteral("LanczosScale"), scaled(input->extent(), sx, sy), {input}), m_sx(sx), m_sy(sy)
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        std::vector<Taps> cols(size_t(r.w)), rows(size_t(r.h));
        int64_t cx0 = INT64_MAX, cx1 = INT64_MIN, cy0 = INT64_MAX, cy1 = INT64_MIN;
        for (int i = 0; i < r.w; ++i) {
            cols[size_t(i)] = tapsFor(r.x + i, m_sx);
            cx0 = std::min<int64_t>(cx0, cols[size_t(i)].first);
            cx1 = std::max<int64_t>(cx1, cols[size_t(i)].first + int64_t(cols[size_t(i)].weights.size()));
        }
        for (int j = 0; j < r.h; ++j) {
            rows[size_t(j)] = tapsFor(r.y + j, m_sy);
            cy0 = std::min<int64_t>(cy0, rows[size_t(j)].first);
            cy1 = std::max<int64_t>(cy1, rows[size_t(j)].first + int64_t(rows[size_t(j)].weights.size()));
        }
        const PixelRect roi = PixelRect::fromEdges(cx0, cy0, cx1, cy1);
        if (roi.isEmpty() || roi.area() > (int64_t(1) << 25)) {
            pixelrows::zero(dst, stride, r.w, r.h);
            return;
        }
        const size_t rw = size_t(roi.w) * 4;
        RenderPass::Scratch in = pass.scratch(rw * size_t(roi.h));
        inputs()[0]->evaluate(pass, roi, in.data(), ptrdiff_t(rw));

        // Horizontal pass: every source row of the region, output columns.
        const size_t ow = size_t(r.w) * 4;
        RenderPass::Scratch tmp = pass.scratch(ow * size_t(roi.h));
        for (int j = 0; j < roi.h; ++j) {
            const float *src = in.data() + size_t(j) * rw;
            float *acc = tmp.data() + size_t(j) * ow;
            for (int i = 0; i < r.w; ++i) {
                const Taps &t = cols[size_t(i)];
                const float *p = src + ptrdiff_t(t.first - roi.x) * 4;
                float s[4] = {0, 0, 0, 0};
                for (size_t k = 0; k < t.weights.size(); ++k)
                    for (int c = 0; c < 4; ++c)
                        s[c] += t.weights[k] * p[4 * k + size_t(c)];
                std::memcpy(acc + 4 * size_t(i), s, sizeof s);
            }
        }
        // Vertical pass into the output.
        for (int j = 0; j < r.h; ++j) {
            const Taps &t = rows[size_t(j)];
            float *out = dst + j * stride;
            std::memset(out, 0, ow * sizeof(float));
            for (size_t k = 0; k < t.weights.size(); ++k)
                addScaled(out, tmp.data() + size_t(t.first - roi.y + int(k)) * ow, t.weights[k], ow);
        }
    }

private:
    static Rect scaled(const Rect &e, double sx, double sy)
    {
        if (e.isInfinite())
            return Rect::infinite();
        return {e.x * sx, e.y * sy, e.width * sx, e.height * sy};
    }

    double m_sx, m_sy;
};

} // namespace

Image imageByResamplingTransform(const NodeRef &node, const AffineTransform &t)
{
    return Image(std::make_shared<TransformNode>(node, t));
}

Image Image::imageByApplyingGaussianBlur(double sigma) const
{
    if (!m_node)
        return {};
    if (!(sigma > 0) || !std::isfinite(sigma))
        return *this;
    // Beyond this the kernel would be wider than any frame the program makes.
    sigma = std::min(sigma, 2000.0);
    const int radius = int(std::ceil(3 * sigma));
    if (m_node->domain().isEmpty())
        return emptyImage();
    return Image(std::make_shared<GaussianBlurNode>(m_node, sigma, radius));
}

Image Image::imageByApplyingLanczosScale(double scale, double aspectRatio) const
{
    if (!m_node)
        return {};
    const double sx = scale * aspectRatio, sy = scale;
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy) || m_node->domain().isEmpty())
        return emptyImage();
    if (sx == 1 && sy == 1)
        return *this;
    return Image(std::make_shared<LanczosScaleNode>(m_node, sx, sy));
}
