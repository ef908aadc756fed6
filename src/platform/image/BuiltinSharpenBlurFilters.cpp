// Neighbourhood built-ins: box blur, median, unsharp mask, luminance sharpening, noise
// reduction, edge work and the comic effect. Each neighbourhood step is a general kernel
// that reads its input within a fixed radius; per output pixel the arithmetic depends only
// on its position, so any strip layout gives the same bits.
#include "platform/image/ColorToneFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace colortone {
namespace {

// Row iy of a sampler view from column x (count pixels, plus `pad` on each side) copied
// into `row`, transparent where the view has nothing.
void readRow(const SamplerView &v, int x, int iy, int count, int pad, std::vector<float> &row)
{
    const int n = count + 2 * pad;
    row.assign(size_t(n) * 4, 0.0f);
    const int cy = iy - v.y0;
    if (!v.data || cy < 0 || cy >= v.height)
        return;
    const int first = std::max(x - pad, v.x0), last = std::min(x - pad + n, v.x0 + v.width);
    if (last <= first)
        return;
    std::memcpy(row.data() + size_t(first - (x - pad)) * 4, v.data + cy * v.stride + ptrdiff_t(first - v.x0) * 4,
                size_t(last - first) * 4 * sizeof(float));
}

// Mean of 2r + 1 pixels along a row (transparent outside the input); extent grows by r
// sideways. Summed as running sums in fixed point (2^-24 steps): integer sums are exact, so
// a pixel's value does not depend on where its span starts, and any radius costs the same.
Image horizontalBox(const Image &in, int r)
{
    const double scale = 1.0 / (double(2 * r + 1) * 16777216.0);
    return applyNeighbourhood("CIBoxBlur", in, r, 0, r, 0, [r, scale](const KernelSpan &s) {
        thread_local std::vector<float> row;
        thread_local std::vector<int64_t> fixed;
        readRow(*s.samplers[0], s.x, s.y, s.count, r, row);
        fixed.resize(row.size());
        for (size_t f = 0; f < row.size(); ++f) {
            // Bounded (and NaN-free) before the conversion; far beyond any real pixel value.
            const float v = row[f] > -1e6f ? (row[f] < 1e6f ? row[f] : 1e6f) : -1e6f;
            fixed[f] = int64_t(std::llround(double(v) * 16777216.0));
        }
        int64_t acc[4] = {0, 0, 0, 0};
        for (int k = 0; k < 2 * r; ++k)
            for (int c = 0; c < 4; ++c)
                acc[c] += fixed[size_t(k) * 4 + size_t(c)];
        for (int i = 0; i < s.count; ++i) {
            for (int c = 0; c < 4; ++c) {
                acc[c] += fixed[size_t(i + 2 * r) * 4 + size_t(c)];
                s.out[4 * i + c] = float(double(acc[c]) * scale);
                acc[c] -= fixed[size_t(i) * 4 + size_t(c)];
            }
        }
    });
}

Image boxBlur(const Image &in, int r)
{
    if (in.isNull() || r <= 0)
        return in;
    // Vertical pass first over an extent already grown vertically, then horizontal.
    const auto vertical = GeneralKernel::create(QStringLiteral("CIBoxBlur"), [r](const KernelSpan &s) {
        const SamplerView &v = *s.samplers[0];
        thread_local std::vector<float> row;
        const float scale = 1.0f / float(2 * r + 1);
        std::fill(s.out, s.out + size_t(s.count) * 4, 0.0f);
        const bool covered = v.data && v.x0 <= s.x && v.x0 + v.width >= s.x + s.count;
        for (int dy = -r; dy <= r; ++dy) {
            const int cy = s.y + dy - v.y0;
            const float *p = nullptr;
            if (covered) {
                // The common case: read the view's row in place.
                if (cy < 0 || cy >= v.height)
                    continue;
                p = v.data + cy * v.stride + ptrdiff_t(s.x - v.x0) * 4;
            } else {
                readRow(v, s.x, s.y + dy, s.count, 0, row);
                p = row.data();
            }
            for (int f = 0; f < s.count * 4; ++f)
                s.out[f] += p[f];
        }
        for (int f = 0; f < s.count * 4; ++f)
            s.out[f] *= scale;
    });
    const Rect e = in.extent();
    const Rect tall = e.isInfinite() ? e : Rect(e.x, e.y - r, e.width, e.height + 2 * r);
    const Image columns = vertical->applyWithExtent(tall, {in}, [r](int, const Rect &d) {
        return d.isInfinite() ? d : Rect(d.x, d.y - r, d.width, d.height + 2 * r);
    });
    return horizontalBox(columns, r);
}

// Median of nine (a fixed exchange network).
inline float median9(float p[9])
{
    auto sort2 = [](float &a, float &b) {
        if (b < a)
            std::swap(a, b);
    };
    sort2(p[1], p[2]), sort2(p[4], p[5]), sort2(p[7], p[8]);
    sort2(p[0], p[1]), sort2(p[3], p[4]), sort2(p[6], p[7]);
    sort2(p[1], p[2]), sort2(p[4], p[5]), sort2(p[7], p[8]);
    sort2(p[0], p[3]), sort2(p[5], p[8]), sort2(p[4], p[7]);
    sort2(p[3], p[6]), sort2(p[1], p[4]), sort2(p[2], p[5]);
    sort2(p[4], p[7]), sort2(p[4], p[2]), sort2(p[6], p[4]);
    sort2(p[4], p[2]);
    return p[4];
}

Image median(const Image &in)
{
    return applyNeighbourhood("CIMedianFilter", in, 1, 1, 0, 0, [](const KernelSpan &s) {
        const SamplerView &v = *s.samplers[0];
        thread_local std::vector<float> rows[3];
        for (int j = 0; j < 3; ++j)
            readRow(v, s.x, s.y - 1 + j, s.count, 1, rows[j]);
        for (int i = 0; i < s.count; ++i)
            for (int c = 0; c < 4; ++c) {
                float p[9];
                for (int j = 0; j < 3; ++j)
                    for (int k = 0; k < 3; ++k)
                        p[3 * j + k] = rows[j][size_t(i + k) * 4 + size_t(c)];
                s.out[4 * i + c] = median9(p);
            }
    });
}

inline float lumaOf(const float *p) { return kernelmath::luma709(p[0], p[1], p[2]); }

// Opaque white where the luma's Sobel gradient (normalised so a unit step gives 1) exceeds
// `threshold`, opaque black elsewhere; edges of the input repeated so its border is no edge.
Image edgeMask(const Image &in, float threshold)
{
    const Image source = in.imageByClampingToExtent();
    const Image mask = applyNeighbourhood("CIEdgeWork", source, 1, 1, 0, 0, [threshold](const KernelSpan &s) {
        const SamplerView &v = *s.samplers[0];
        thread_local std::vector<float> rows[3];
        for (int j = 0; j < 3; ++j)
            readRow(v, s.x, s.y - 1 + j, s.count, 1, rows[j]);
        for (int i = 0; i < s.count; ++i) {
            float l[3][3];
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    l[j][k] = lumaOf(rows[j].data() + size_t(i + k) * 4);
            const float gx = (l[0][2] + 2 * l[1][2] + l[2][2]) - (l[0][0] + 2 * l[1][0] + l[2][0]);
            const float gy = (l[2][0] + 2 * l[2][1] + l[2][2]) - (l[0][0] + 2 * l[0][1] + l[0][2]);
            const float e = std::sqrt(gx * gx + gy * gy) * 0.25f > threshold ? 1.0f : 0.0f;
            float *out = s.out + 4 * i;
            out[0] = out[1] = out[2] = e, out[3] = 1;
        }
    });
    return mask.imageByCroppingToRect(in.extent());
}

// Maximum over a (2r + 1)² square, as two passes.
Image dilate(const Image &in, int r)
{
    if (r <= 0)
        return in;
    auto pass = [r](bool horizontal) {
        return [r, horizontal](const KernelSpan &s) {
            const SamplerView &v = *s.samplers[0];
            thread_local std::vector<float> row;
            if (horizontal) {
                readRow(v, s.x, s.y, s.count, r, row);
                for (int i = 0; i < s.count; ++i)
                    for (int c = 0; c < 4; ++c) {
                        float m = row[size_t(i) * 4 + size_t(c)];
                        for (int k = 1; k <= 2 * r; ++k)
                            m = std::max(m, row[size_t(i + k) * 4 + size_t(c)]);
                        s.out[4 * i + c] = m;
                    }
                return;
            }
            std::fill(s.out, s.out + size_t(s.count) * 4, 0.0f);
            for (int dy = -r; dy <= r; ++dy) {
                readRow(v, s.x, s.y + dy, s.count, 0, row);
                for (int f = 0; f < s.count * 4; ++f)
                    s.out[f] = std::max(s.out[f], row[size_t(f)]);
            }
        };
    };
    const Image h = applyNeighbourhood("dilate", in, r, 0, 0, 0, pass(true));
    return applyNeighbourhood("dilate", h, 0, r, 0, 0, pass(false));
}

// One piece of a row of the edge-aware mean: three rows of n + 2 interleaved pixels in (one
// beyond each end), n pixels out. In planes, every neighbour's sum and count taken and the
// left-out ones adding zero, so the loop runs on vectors; the sums run in the order of the
// pixel-by-pixel rule, and adding zero to a sum that starts at +0 changes no bit.
constexpr int kMeanPiece = 128;

OMBREL_VECTOR_CLONES void edgeAwarePiece(const float *const rows[3], int n, float level, float *__restrict out)
{
    alignas(64) float plane[3][4][kMeanPiece + 2];
    alignas(64) float luma[3][kMeanPiece + 2];
    alignas(64) float mean[4][kMeanPiece];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < n + 2; ++i) {
            const float *p = rows[j] + 4 * i;
            for (int c = 0; c < 4; ++c)
                plane[j][c][i] = p[c];
            luma[j][i] = kernelmath::luma709(p[0], p[1], p[2]);
        }
    for (int i = 0; i < n; ++i) {
        const float lc = luma[1][i + 1];
        float acc[4] = {0, 0, 0, 0};
        float count = 0;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) {
                const bool in = std::fabs(luma[j][i + k] - lc) < level || (j == 1 && k == 1);
                for (int c = 0; c < 4; ++c)
                    acc[c] += in ? plane[j][c][i + k] : 0.0f;
                count += in ? 1.0f : 0.0f;
            }
        for (int c = 0; c < 4; ++c)
            mean[c][i] = acc[c] / count;
    }
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            out[4 * i + c] = mean[c][i];
}

// Mean of the 3 × 3 neighbours whose luma differs from the centre's by less than `level`:
// small differences (noise) are smoothed, larger ones (edges, texture) are left alone.
Image edgeAwareMean(const Image &in, float level)
{
    const Image smoothed = applyNeighbourhood("CINoiseReduction", in.imageByClampingToExtent(), 1, 1, 0, 0,
                                              [level](const KernelSpan &s) {
        const SamplerView &v = *s.samplers[0];
        thread_local std::vector<float> copies[3];
        const float *rows[3];
        // The common case reads the view's rows in place; elsewhere copies with transparent
        // pixels where the view has nothing.
        const bool covered = v.data && v.x0 <= s.x - 1 && v.x0 + v.width >= s.x + s.count + 1 && s.y - 1 >= v.y0 &&
                             s.y + 1 < v.y0 + v.height;
        for (int j = 0; j < 3; ++j) {
            if (covered) {
                rows[j] = v.data + (s.y - 1 + j - v.y0) * v.stride + ptrdiff_t(s.x - 1 - v.x0) * 4;
            } else {
                readRow(v, s.x, s.y - 1 + j, s.count, 1, copies[j]);
                rows[j] = copies[j].data();
            }
        }
        for (int i0 = 0; i0 < s.count; i0 += kMeanPiece) {
            const float *piece[3] = {rows[0] + 4 * i0, rows[1] + 4 * i0, rows[2] + 4 * i0};
            edgeAwarePiece(piece, std::min(kMeanPiece, s.count - i0), level, s.out + ptrdiff_t(i0) * 4);
        }
    });
    return smoothed.imageByCroppingToRect(in.extent());
}

// The input blurred with edges repeated, cut back to the input's extent.
Image blurredInside(const Image &in, double sigma)
{
    return in.imageByClampingToExtent().imageByApplyingGaussianBlur(sigma).imageByCroppingToRect(in.extent());
}

Image unsharp(const ColorToneFilter &f)
{
    const Image in = f.image();
    const double radius = f.number("inputRadius");
    const float k = float(f.number("inputIntensity"));
    if (in.isNull() || !(radius > 0) || k == 0)
        return in;
    return applyPerPixelPair("CIUnsharpMask", in, blurredInside(in, radius), [k](float c[4], const float b[4]) {
        for (int i = 0; i < 3; ++i)
            c[i] += k * (c[i] - b[i]);
    });
}

Image sharpenLuminance(const ColorToneFilter &f)
{
    const Image in = f.image();
    const double radius = f.number("inputRadius");
    const float k = float(f.number("inputSharpness"));
    if (in.isNull() || !(radius > 0) || k == 0)
        return in;
    return applyPerPixelPair("CISharpenLuminance", in, blurredInside(in, radius), [k](float c[4], const float b[4]) {
        const float d = k * (luma(c) - luma(b));
        c[0] += d, c[1] += d, c[2] += d;
    });
}

// Differences below the noise level smoothed (edge-aware), then the result sharpened by
// `sharpness` against a second edge-aware pass, so a real edge gains no halo.
Image noiseReduction(const ColorToneFilter &f)
{
    const Image in = f.image();
    const float level = float(f.number("inputNoiseLevel"));
    const float k = float(f.number("inputSharpness"));
    if (in.isNull() || !(level > 0))
        return in;
    const Image smooth = edgeAwareMean(in, level);
    if (k == 0)
        return smooth;
    return applyPerPixelPair("CINoiseReduction", smooth, edgeAwareMean(smooth, level), [k](float c[4], const float b[4]) {
        for (int i = 0; i < 3; ++i)
            c[i] += k * (c[i] - b[i]);
    });
}

constexpr float kEdgeThreshold = 0.1f;

Image edgeWork(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull())
        return {};
    const double radius = f.number("inputRadius");
    const int r = radius > 0 ? int(std::min(radius, 200.0) / 2) : 0;
    return dilate(edgeMask(in, kEdgeThreshold), r).imageByCroppingToRect(in.extent());
}

Image comic(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull())
        return {};
    const Image flat = applyPerPixel("CIComicEffect", median(in), [](float c[4]) {
        for (int k = 0; k < 3; ++k)
            c[k] = std::clamp(std::floor(c[k] * 6), 0.0f, 5.0f) / 5.0f;
    });
    return applyPerPixelPair("CIComicEffect", flat, edgeMask(in, kEdgeThreshold), [](float c[4], const float e[4]) {
        const float keep = 1 - e[0];
        c[0] *= keep, c[1] *= keep, c[2] *= keep;
    });
}

} // namespace

void registerSharpenBlurFilters()
{
    const FilterInput image = FilterInput::image(kCIInputImageKey);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIBoxBlur"), QStringLiteral("Box Blur"), {kCICategoryBlur},
        {image, FilterInput::number(QStringLiteral("inputRadius"), 10, kCIAttributeTypeDistance).range(1, {}).slider(1, 100)},
        [](const ColorToneFilter &f) {
            const double radius = f.number("inputRadius");
            return boxBlur(f.image(), radius > 0 ? int(std::lround(std::min(radius, 1000.0))) : 0);
        });
    ColorToneFilter::registerBuiltin(QStringLiteral("CIMedianFilter"), QStringLiteral("Median"), {kCICategoryBlur}, {image},
                                     [](const ColorToneFilter &f) { return median(f.image()); });
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CINoiseReduction"), QStringLiteral("Noise Reduction"), {kCICategoryBlur},
        {image, FilterInput::number(QStringLiteral("inputNoiseLevel"), 0.02).range(0, {}).slider(0, 0.1).identity(0),
         FilterInput::number(QStringLiteral("inputSharpness"), 0.4).range(0, {}).slider(0, 2).identity(0)},
        noiseReduction);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIUnsharpMask"), QStringLiteral("Unsharp Mask"), {kCICategorySharpen},
        {image, FilterInput::number(QStringLiteral("inputRadius"), 2.5, kCIAttributeTypeDistance).range(0, {}).slider(0, 100).identity(0),
         FilterInput::number(QStringLiteral("inputIntensity"), 0.5).range(0, {}).slider(0, 1).identity(0)},
        unsharp);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CISharpenLuminance"), QStringLiteral("Sharpen Luminance"), {kCICategorySharpen},
        {image, FilterInput::number(QStringLiteral("inputSharpness"), 0.4).slider(0, 2).identity(0),
         FilterInput::number(QStringLiteral("inputRadius"), 1.69).slider(0, 20).identity(0)},
        sharpenLuminance);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIEdgeWork"), QStringLiteral("Edge Work"), {kCICategoryStylize},
        {image, FilterInput::number(QStringLiteral("inputRadius"), 3, kCIAttributeTypeDistance).range(0, {}).slider(0, 20)},
        edgeWork);
    ColorToneFilter::registerBuiltin(QStringLiteral("CIComicEffect"), QStringLiteral("Comic Effect"), {kCICategoryStylize},
                                     {image}, comic);
}

} // namespace colortone
