#include "KernelRegistry.h"

#include "KernelMath.h"
#include "TinyPlanetWarp.h"
#include "WarpKernel.h"

#include <QDebug>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cmath>

namespace {

using T = KernelArgument::Type;

// (A, B, w) → A·w + B·(1 − w), on premultiplied values, w as given.
void mix(const KernelSpan &s)
{
    const float w = float(s.number(2)), v = 1.0f - w;
    const float *a = s.inputs[0], *b = s.inputs[1];
    float *out = s.out;
    for (int f = 0; f < s.count * 4; ++f)
        out[f] = a[f] * w + b[f] * v;
}

// The span's pixels in a view, in place, or null when the view does not hold all of them.
const float *rowInView(const SamplerView &v, const KernelSpan &s)
{
    if (!v.data || s.y < v.y0 || s.y >= v.y0 + v.height || s.x < v.x0 || s.x + s.count > v.x0 + v.width)
        return nullptr;
    return v.data + (s.y - v.y0) * v.stride + ptrdiff_t(s.x - v.x0) * 4;
}

// (background, image) → image + background·(1 − image.a).
void sourceOver(const KernelSpan &s)
{
    const SamplerView &bg = *s.samplers[0], &fg = *s.samplers[1];
    const float *b = rowInView(bg, s), *f = rowInView(fg, s);
    if (b && f) {
        // Both rows at hand (the common case): a plain loop over them.
        for (int i = 0; i < s.count; ++i) {
            const float k = 1.0f - f[4 * i + 3];
            for (int c = 0; c < 4; ++c)
                s.out[4 * i + c] = f[4 * i + c] + b[4 * i + c] * k;
        }
        return;
    }
    for (int i = 0; i < s.count; ++i) {
        float bp[4], fp[4];
        bg.pixel(s.x + i, s.y, bp);
        fg.pixel(s.x + i, s.y, fp);
        const float k = 1.0f - fp[3];
        for (int c = 0; c < 4; ++c)
            s.out[4 * i + c] = fp[c] + bp[c] * k;
    }
}

// Black becomes transparent: alpha = the largest premultiplied colour component, so the
// picture over black composites back onto anything as it looked over black.
void alpha(const KernelSpan &s)
{
    const float *in = s.inputs[0];
    for (int i = 0; i < s.count; ++i) {
        const float r = in[4 * i], g = in[4 * i + 1], b = in[4 * i + 2];
        s.out[4 * i] = r, s.out[4 * i + 1] = g, s.out[4 * i + 2] = b;
        s.out[4 * i + 3] = std::max(r, std::max(g, b));
    }
}

// (image, saturation, luminosity, contrast), on straight colour:
//   saturation about the Rec. 709 luma, luminosity as a gain, contrast about mid-grey.
// Each step is skipped at its identity value, so (1, 1, 1) passes pixels untouched.
void hsl(const KernelSpan &s)
{
    const float sat = float(s.number(1)), lum = float(s.number(2)), con = float(s.number(3));
    const float *in = s.inputs[0];
    for (int i = 0; i < s.count; ++i) {
        float c[4];
        kernelmath::unpremultiply(in + 4 * i, c);
        if (sat != 1.0f) {
            const float l = kernelmath::luma709(c[0], c[1], c[2]);
            for (int k = 0; k < 3; ++k)
                c[k] = l + (c[k] - l) * sat;
        }
        if (lum != 1.0f)
            for (int k = 0; k < 3; ++k)
                c[k] *= lum;
        if (con != 1.0f)
            for (int k = 0; k < 3; ++k)
                c[k] = (c[k] - 0.5f) * con + 0.5f;
        if (sat != 1.0f || lum != 1.0f || con != 1.0f) {
            for (int k = 0; k < 3; ++k)
                c[k] = std::max(c[k], 0.0f);
            kernelmath::premultiply(c, s.out + 4 * i);
        } else {
            for (int k = 0; k < 4; ++k)
                s.out[4 * i + k] = in[4 * i + k];
        }
    }
}

// Rec. 709 colour difference of straight encoded R'G'B': (Cb, Cr), each within ±0.5 for
// colours in 0 … 1.
void chroma709(float r, float g, float b, float &cb, float &cr)
{
    const float y = kernelmath::luma709(r, g, b);
    cb = (b - y) / 1.8556f;
    cr = (r - y) / 1.5748f;
}

float smoothstep(float edge0, float edge1, float x)
{
    const float t = kernelmath::clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// (image, background, key colour) → each pixel mixed towards the background by how close its
// colour difference is to the key's (see the header).
void chromaKey(const KernelSpan &s)
{
    const Vector key = s.vector(2);
    float keyCb, keyCr;
    chroma709(float(key.x()), float(key.y()), float(key.z()), keyCb, keyCr);
    const float keyAlpha = float(key.w());
    const float *in = s.inputs[0], *background = s.inputs[1];
    for (int i = 0; i < s.count; ++i) {
        float c[4], cb, cr;
        kernelmath::unpremultiply(in + 4 * i, c);
        chroma709(c[0], c[1], c[2], cb, cr);
        const float d = std::sqrt((cb - keyCb) * (cb - keyCb) + (cr - keyCr) * (cr - keyCr));
        const float w = keyAlpha * (1 - smoothstep(0.08f, 0.20f, d));
        for (int k = 0; k < 4; ++k)
            s.out[4 * i + k] = in[4 * i + k] * (1 - w) + background[4 * i + k] * w;
    }
}

// (image, centre angle, angle width, value tolerance) → the pixels of the hue band made
// transparent (see the header).
void hsvKey(const KernelSpan &s)
{
    double centre = std::fmod(s.number(1), 360.0);
    if (centre < 0)
        centre += 360;
    const float halfWidth = float(s.number(2) / 2), lowestValue = float(1 - s.number(3));
    const float *in = s.inputs[0];
    for (int i = 0; i < s.count; ++i) {
        float c[4];
        kernelmath::unpremultiply(in + 4 * i, c);
        const float high = std::max({c[0], c[1], c[2]}), low = std::min({c[0], c[1], c[2]});
        bool keyed = false;
        if (high > 0 && high > low && high >= lowestValue) {
            const float span = high - low;
            float hue = high == c[0] ? (c[1] - c[2]) / span : high == c[1] ? 2 + (c[2] - c[0]) / span : 4 + (c[0] - c[1]) / span;
            hue *= 60;
            if (hue < 0)
                hue += 360;
            const float d = std::fabs(hue - float(centre));
            keyed = std::min(d, 360 - d) <= halfWidth;
        }
        for (int k = 0; k < 4; ++k)
            s.out[4 * i + k] = keyed ? 0.0f : in[4 * i + k];
    }
}

struct KernelTable {
    QMutex mutex;
    QHash<QString, KernelRef> kernels;

    KernelTable()
    {
        kernels.insert(QStringLiteral("mix"), ColorKernel::create(QStringLiteral("mix"), mix, {T::Sampler, T::Sampler, T::Number}));
        kernels.insert(QStringLiteral("sourceover"),
                       GeneralKernel::create(QStringLiteral("sourceover"), sourceOver, {T::Sampler, T::Sampler}));
        kernels.insert(QStringLiteral("alpha"), ColorKernel::create(QStringLiteral("alpha"), alpha, {T::Sampler}));
        kernels.insert(QStringLiteral("hsl"),
                       ColorKernel::create(QStringLiteral("hsl"), hsl, {T::Sampler, T::Number, T::Number, T::Number}));
        kernels.insert(QStringLiteral("GSChromaKeyFilter"),
                       ColorKernel::create(QStringLiteral("GSChromaKeyFilter"), chromaKey, {T::Sampler, T::Sampler, T::Vector}));
        kernels.insert(QStringLiteral("CKHsv"),
                       ColorKernel::create(QStringLiteral("CKHsv"), hsvKey, {T::Sampler, T::Number, T::Number, T::Number}));
        kernels.insert(QStringLiteral("tinyplanet"),
                       WarpKernel::create(QStringLiteral("tinyplanet"), tinyPlanetWarp,
                                          {T::Sampler, T::Vector, T::Number, T::Number, T::Number, T::Number}));
    }
};

KernelTable &kernelTable()
{
    static KernelTable r;
    return r;
}

} // namespace

KernelRef KernelRegistry::kernelWithName(const QString &name)
{
    KernelTable &r = kernelTable();
    QMutexLocker lock(&r.mutex);
    KernelRef k = r.kernels.value(name);
    if (!k)
        qWarning() << "KernelRegistry: no kernel named" << name;
    return k;
}

std::shared_ptr<const ColorKernel> KernelRegistry::colorKernelWithName(const QString &name)
{
    return std::dynamic_pointer_cast<const ColorKernel>(kernelWithName(name));
}

std::shared_ptr<const GeneralKernel> KernelRegistry::generalKernelWithName(const QString &name)
{
    return std::dynamic_pointer_cast<const GeneralKernel>(kernelWithName(name));
}

std::shared_ptr<const WarpKernel> KernelRegistry::warpKernelWithName(const QString &name)
{
    return std::dynamic_pointer_cast<const WarpKernel>(kernelWithName(name));
}

void KernelRegistry::registerKernel(const QString &name, KernelRef kernel)
{
    if (name.isEmpty() || !kernel)
        return;
    KernelTable &r = kernelTable();
    QMutexLocker lock(&r.mutex);
    r.kernels.insert(name, std::move(kernel));
}
