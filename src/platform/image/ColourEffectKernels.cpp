/*
 * Computes colour and tone effects on spans of premultiplied RGBA floats and registers them by
 * name. The span functions share one path: they unpremultiply a pixel, change its straight colour
 * and premultiply it into the output, except the selection mask, which writes an opaque pixel
 * directly. They hold no state of their own; images come in through the span's inputs, and numbers
 * are read by their position in the whole signature, samplers counted too. The signatures listed
 * at registration and the indexes used inside the functions therefore have to change together.
 */
#include "ColourEffectKernels.h"

#include "ColorKernel.h"
#include "KernelMath.h"
#include "KernelRegistry.h"
#include "TransferFunction.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

using T = KernelArgument::Type;

// Assignment runs from right to left, so the chosen channel is read before anything can overwrite
// it. Alpha passes through untouched.
template <int Channel>
void broadcastChannel(const KernelSpan &s)
{
    const float *in = s.inputs[0];
    for (int i = 0; i < s.count; ++i) {
        float c[4];
        kernelmath::unpremultiply(in + 4 * i, c);
        c[0] = c[1] = c[2] = c[Channel];
        kernelmath::premultiply(c, s.out + 4 * i);
    }
}

// Both pixels are unpremultiplied with their own alpha first, so the channel moves across as a
// straight value even where the two alphas differ. The pixel is then premultiplied by the alpha of
// the second input.
template <int Channel>
void takeChannel(const KernelSpan &s)
{
    const float *result = s.inputs[0], *input = s.inputs[1];
    for (int i = 0; i < s.count; ++i) {
        float r[4], c[4];
        kernelmath::unpremultiply(result + 4 * i, r);
        kernelmath::unpremultiply(input + 4 * i, c);
        c[Channel] = r[Channel];
        kernelmath::premultiply(c, s.out + 4 * i);
    }
}

float smoothStep(float e0, float e1, float x)
{
    // Equal or reversed edges would divide by zero or flip the ramp, so they become a hard step at
    // e0, where x equal to e0 already counts as 1. A width of 0 in levelFactor() relies on this.
    if (!(e1 > e0))
        return x < e0 ? 0.0f : 1.0f;
    const float t = kernelmath::clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// The factor of a pixel whose reference luma is l: shadow, midtone and highlight weights
// that always sum to at least 1, normalised, so equal factors give that factor exactly.
float levelFactor(float l, float s, float m, float h, float low, float width, float high)
{
    // Each transition is centred on its threshold and reaches `width` to both sides. With low 0.3,
    // width 0.1 and high 0.7, a luma of 0.3 gives ws 0.5, wh 0 and wm 0.5, so factors of 2 for
    // shadows and 1 for midtones yield 1.5.
    const float ws = 1 - smoothStep(low - width, low + width, l);
    const float wh = smoothStep(high - width, high + width, l);
    // Where the shadow and highlight ranges overlap, their weights can add up to more than 1. The
    // midtone weight then stops at 0 and the division by the sum turns the result into an average.
    const float wm = std::max(0.0f, 1 - ws - wh);
    const float sum = ws + wm + wh;
    return s == m && m == h ? s : (ws * s + wm * m + wh * h) / sum;
}

// The first input is the picture that gets changed, and the second only supplies the luma that
// selects the factor. Two samplers occupy positions 0 and 1, which is why the numbers start at 2.
template <bool Saturation>
void level(const KernelSpan &s)
{
    const float fs = float(s.number(2)), fm = float(s.number(3)), fh = float(s.number(4));
    const float low = float(s.number(5)), width = float(s.number(6)), high = float(s.number(7));
    for (int i = 0; i < s.count; ++i) {
        float o[4], f[4];
        kernelmath::unpremultiply(s.inputs[0] + 4 * i, o);
        kernelmath::unpremultiply(s.inputs[1] + 4 * i, f);
        const float k = levelFactor(kernelmath::luma709(f[0], f[1], f[2]), fs, fm, fh, low, width, high);
        if (Saturation) {
            const float l = kernelmath::luma709(o[0], o[1], o[2]);
            // A factor of 0 leaves grey at the pixel's luma, 1 changes nothing and more than 1
            // pushes the channels further apart. The luma itself stays put, because its weights
            // sum to 1.
            for (int c = 0; c < 3; ++c)
                o[c] = l + (o[c] - l) * k;
        } else {
            for (int c = 0; c < 3; ++c)
                o[c] *= k;
        }
        kernelmath::premultiply(o, s.out + 4 * i);
    }
}

void cmyk(const KernelSpan &s)
{
    const float levels[4] = {float(s.number(1)), float(s.number(2)), float(s.number(3)), float(s.number(4))};
    for (int i = 0; i < s.count; ++i) {
        float c[4];
        kernelmath::unpremultiply(s.inputs[0] + 4 * i, c);
        float cmy[3];
        for (int k = 0; k < 3; ++k)
            cmy[k] = 1 - kernelmath::clamp01(c[k]);
        // The part common to all three inks becomes black and the rest is rescaled. With all
        // levels 0, (0.8, 0.4, 0.2) gives cmy (0.2, 0.6, 0.8), key 0.2 and inks (0, 0.5, 0.75),
        // which multiply back to the same colour.
        const float key = std::min({cmy[0], cmy[1], cmy[2]});
        const float rest = 1 - key;
        float inks[4];
        // Pure black leaves no range to divide by, so its coloured inks count as 0 before the
        // levels are added.
        for (int k = 0; k < 3; ++k)
            inks[k] = rest > 1e-6f ? (cmy[k] - key) / rest : 0.0f;
        inks[3] = key;
        for (int k = 0; k < 4; ++k)
            inks[k] = kernelmath::clamp01(inks[k] + levels[k]);
        for (int k = 0; k < 3; ++k)
            c[k] = (1 - inks[k]) * (1 - inks[3]);
        kernelmath::premultiply(c, s.out + 4 * i);
    }
}

void hsv(const KernelSpan &s)
{
    const float sat = float(s.number(1)), value = float(s.number(2)), contrast = float(s.number(3));
    for (int i = 0; i < s.count; ++i) {
        float c[4];
        kernelmath::unpremultiply(s.inputs[0] + 4 * i, c);
        const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
        if (sat != 1 || value != 1) {
            // Every channel lies between min and max: scaling their distance from max scales S,
            // scaling all of them scales V, and the hue stays.
            const float v = mx * value;
            // The cap at 1 keeps the smallest channel from going below 0 when saturation is
            // raised. For (0.8, 0.4, 0.2) with saturation 0.5, chroma drops from 0.75 to 0.375 and
            // the colour becomes (0.8, 0.6, 0.5).
            const float chroma = mx > 0 ? std::min((mx - mn) / mx * sat, 1.0f) : 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float t = mx > mn ? (mx - c[k]) / (mx - mn) : 0.0f; // 0 at max, 1 at min
                c[k] = v * (1 - chroma * t);
            }
        }
        if (contrast != 1)
            for (int k = 0; k < 3; ++k)
                c[k] = (c[k] - 0.5f) * contrast + 0.5f;
        kernelmath::premultiply(c, s.out + 4 * i);
    }
}

// The straight segment replaces the cube root near 0, where the root's slope grows without limit.
// Both branches meet at 6/29, about 0.207, and the inverse tests the cube of f so that it switches
// at the same point.
double labF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16) / 116; }
double labFInverse(double f) { return f * f * f > 216.0 / 24389.0 ? f * f * f : (116 * f - 16) / (24389.0 / 27.0); }

void lab(const KernelSpan &s)
{
    const double sat = s.number(1), lightness = s.number(2);
    // White point for Y = 1. The rows of the matrix below sum to these values, so white and greys
    // land on a = b = 0 and saturation leaves them neutral; changing one without the other would
    // tint them.
    constexpr double xn = 0.95047, zn = 1.08883;
    for (int i = 0; i < s.count; ++i) {
        float c[4];
        kernelmath::unpremultiply(s.inputs[0] + 4 * i, c);
        if (sat != 1 || lightness != 1) {
            const auto linear = [](float v) { return TransferFunction::srgbToLinear(double(std::max(0.0f, v))); };
            const double r = linear(c[0]), g = linear(c[1]), b = linear(c[2]);
            const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
            const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
            const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
            const double fx = labF(x / xn), fy = labF(y), fz = labF(z / zn);
            double L = 116 * fy - 16, A = 500 * (fx - fy), B = 200 * (fy - fz);
            L *= lightness, A *= sat, B *= sat;
            // gx and gz are built from gy, so scaling L moves all three together. White with
            // lightness 0.5 goes from L 100 to 50, giving Y of about 0.184 and an encoded grey of
            // about 0.47.
            const double gy = (L + 16) / 116, gx = gy + A / 500, gz = gy - B / 200;
            const double X = xn * labFInverse(gx), Y = labFInverse(gy), Z = zn * labFInverse(gz);
            const double rl = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
            const double gl = -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z;
            const double bl = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
            // A stronger saturation can leave the RGB gamut and make a linear channel negative;
            // such channels are held at 0 before encoding.
            c[0] = float(TransferFunction::srgbFromLinear(std::max(0.0, rl)));
            c[1] = float(TransferFunction::srgbFromLinear(std::max(0.0, gl)));
            c[2] = float(TransferFunction::srgbFromLinear(std::max(0.0, bl)));
        }
        kernelmath::premultiply(c, s.out + 4 * i);
    }
}

void colourSelection(const KernelSpan &s)
{
    const float tolerance = float(s.number(1)), mix = float(s.number(2));
    const float src[3] = {float(s.number(3)), float(s.number(4)), float(s.number(5))};
    for (int i = 0; i < s.count; ++i) {
        float c[4];
        kernelmath::unpremultiply(s.inputs[0] + 4 * i, c);
        const float dr = c[0] - src[0], dg = c[1] - src[1], db = c[2] - src[2];
        // Dividing by √3, the distance from black to white, puts distances within the unit cube on
        // a 0–1 scale. With tolerance 0.4, a distance of 0.2 is halfway down the ramp and gives
        // half of mix.
        const float distance = std::sqrt(dr * dr + dg * dg + db * db) / std::sqrt(3.0f);
        const float m = mix * (1 - smoothStep(0, tolerance, distance));
        float *o = s.out + 4 * i;
        o[0] = o[1] = o[2] = m;
        o[3] = 1;
    }
}

void toHSL(const float c[3], float &h, float &sat, float &l)
{
    const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    l = (mx + mn) / 2;
    const float d = mx - mn;
    // Greys have no hue, and d would be a zero divisor below, so they report hue 0 and saturation
    // 0.
    if (d <= 0) {
        h = 0, sat = 0;
        return;
    }
    sat = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
    // The largest channel picks the sector of the colour wheel, counted in sixths. The added 6
    // keeps hues between magenta and red positive, so h ends up in 0–1.
    if (mx == c[0])
        h = (c[1] - c[2]) / d + (c[1] < c[2] ? 6 : 0);
    else if (mx == c[1])
        h = (c[2] - c[0]) / d + 2;
    else
        h = (c[0] - c[1]) / d + 4;
    h /= 6;
}

float hueChannel(float p, float q, float t)
{
    // One wrap in each direction is enough, since callers pass a hue in 0–1 shifted by at most a
    // third.
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0f / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5f)
        return q;
    if (t < 2.0f / 3)
        return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

void fromHSL(float h, float sat, float l, float c[3])
{
    if (sat <= 0) {
        c[0] = c[1] = c[2] = l;
        return;
    }
    // q is the highest channel and p the lowest, with l midway between them. Pure red (h 0, sat 1,
    // l 0.5) gives q 1 and p 0.
    const float q = l < 0.5f ? l * (1 + sat) : l + sat - l * sat, p = 2 * l - q;
    c[0] = hueChannel(p, q, h + 1.0f / 3);
    c[1] = hueChannel(p, q, h);
    c[2] = hueChannel(p, q, h - 1.0f / 3);
}

void hslSwap(const KernelSpan &s)
{
    const float fh = float(s.number(1)), fs = float(s.number(2)), fl = float(s.number(3));
    const float target[3] = {float(s.number(4)), float(s.number(5)), float(s.number(6))};
    float th, ts, tl;
    toHSL(target, th, ts, tl);
    for (int i = 0; i < s.count; ++i) {
        float c[4];
        kernelmath::unpremultiply(s.inputs[0] + 4 * i, c);
        if (fh != 0 || fs != 0 || fl != 0) {
            float rgb[3] = {kernelmath::clamp01(c[0]), kernelmath::clamp01(c[1]), kernelmath::clamp01(c[2])};
            float h, sat, l;
            toHSL(rgb, h, sat, l);
            float dh = th - h;
            // Hue is a circle, so a difference of more than half a turn goes the other way round.
            // From 0.9 to 0.1 the difference -0.8 becomes 0.2; at a fraction of 0.5 the hue
            // reaches 1.0, which floor() wraps to 0.
            if (dh > 0.5f)
                dh -= 1;
            if (dh < -0.5f)
                dh += 1;
            h += dh * fh;
            h -= std::floor(h);
            sat += (ts - sat) * fs;
            l += (tl - l) * fl;
            fromHSL(h, sat, l, rgb);
            c[0] = rgb[0], c[1] = rgb[1], c[2] = rgb[2];
        }
        kernelmath::premultiply(c, s.out + 4 * i);
    }
}

void add(const char *name, ColorKernel::Function function, QList<T> signature)
{
    const QString n = QString::fromLatin1(name);
    KernelRegistry::registerKernel(n, ColorKernel::create(n, std::move(function), std::move(signature)));
}

} // namespace

void registerColourEffectKernels()
{
    // Concurrent callers wait until the first has finished registering, so on return the kernels
    // are in the registry.
    static std::once_flag once;
    std::call_once(once, [] {
        add("tonecurvered", broadcastChannel<0>, {T::Sampler});
        add("tonecurvegreen", broadcastChannel<1>, {T::Sampler});
        add("tonecurveblue", broadcastChannel<2>, {T::Sampler});
        add("tonecurveredout", takeChannel<0>, {T::Sampler, T::Sampler});
        add("tonecurvegreenout", takeChannel<1>, {T::Sampler, T::Sampler});
        add("tonecurveblueout", takeChannel<2>, {T::Sampler, T::Sampler});
        add("CMYKKernel", cmyk, {T::Sampler, T::Number, T::Number, T::Number, T::Number});
        const QList<T> levels{T::Sampler, T::Sampler, T::Number, T::Number, T::Number, T::Number, T::Number, T::Number};
        add("levelExposure", level<false>, levels);
        add("levelSaturation", level<true>, levels);
        add("hsv", hsv, {T::Sampler, T::Number, T::Number, T::Number});
        add("lab", lab, {T::Sampler, T::Number, T::Number});
        add("csub", colourSelection, {T::Sampler, T::Number, T::Number, T::Number, T::Number, T::Number});
        add("hslswap", hslSwap, {T::Sampler, T::Number, T::Number, T::Number, T::Number, T::Number, T::Number});
    });
}
