// Light built-ins: the sunbeams, lenticular halo and star shine generators, the spot light
// and depth of field.
//
// The generators are infinite colour kernels of the pixel position alone, so every render
// and every strip layout gives the same bits. Each is a brightness v (per channel for the
// halo) laid out around the centre: the output is inputColor · v, premultiplied, so the
// light composites over a frame with source-over. Pixels beyond a generator's reach are
// skipped after one distance test.
//
// Stored values reach these filters unchecked; each reads them so that none gives NaN or
// unbounded work: radii below 0 act as 0, widths below 1 px as 1 px, exponents of ten are
// kept within float range, and the spot light's concentration is held above 0.
#include "platform/image/BuiltinFilters.h"

#include "platform/image/ColorToneFilter.h"
#include "platform/image/GeneralKernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace lightfilters {
namespace {

QVariant col(double r, double g, double b, double a = 1) { return QVariant::fromValue(Color(r, g, b, a)); }
QVariant vec2(double x, double y) { return QVariant::fromValue(Vector{x, y}); }

constexpr float kTwoPi = float(2 * std::numbers::pi);

// --- Striations --------------------------------------------------------------------------

// A fixed, smooth random profile round the circle in [0, 1]: value noise at 24, 48 and 96
// cells per turn, 2048 samples, periodic. Rays of the sun and the halo's streaks are this
// profile read at the pixel's angle.
class Striations {
public:
    static const Striations &shared()
    {
        static const Striations table;
        return table;
    }

    // The profile at `turns` (angle / 2π, any real), spread about ½ by `contrast` and
    // clamped to [0, 1].
    float at(float turns, float contrast) const
    {
        const float f = (turns - std::floor(turns)) * float(kSize);
        const int i = std::min(int(f), kSize - 1);
        const float t = f - float(i);
        const float n = m_values[size_t(i)] + (m_values[size_t(i + 1)] - m_values[size_t(i)]) * t;
        return kernelmath::clamp01(0.5f + contrast * (n - 0.5f));
    }

private:
    static constexpr int kSize = 2048;

    Striations()
    {
        // A fixed seed: the same rays on every run and machine (the engine's output is
        // specified by the standard, unlike the library's distributions).
        std::minstd_rand random(20240611);
        constexpr int kOctaves = 3;
        const int cells[kOctaves] = {24, 48, 96};
        const float weights[kOctaves] = {0.5f, 0.3f, 0.2f};
        std::vector<float> values[kOctaves];
        for (int o = 0; o < kOctaves; ++o)
            for (int k = 0; k < cells[o]; ++k)
                values[o].push_back(float(random() - random.min()) / float(random.max() - random.min()));
        float lo = 1e9f, hi = -1e9f;
        std::array<float, kSize> raw{};
        for (int i = 0; i < kSize; ++i) {
            float sum = 0;
            for (int o = 0; o < kOctaves; ++o) {
                const float x = float(i) * float(cells[o]) / float(kSize);
                const int c = int(x);
                const float t = x - float(c), smooth = t * t * (3 - 2 * t);
                const float v0 = values[o][size_t(c)], v1 = values[o][size_t((c + 1) % cells[o])];
                sum += weights[o] * (v0 + (v1 - v0) * smooth);
            }
            raw[size_t(i)] = sum;
            lo = std::min(lo, sum), hi = std::max(hi, sum);
        }
        for (int i = 0; i < kSize; ++i)
            m_values[size_t(i)] = (raw[size_t(i)] - lo) / (hi - lo);
        m_values[kSize] = m_values[0];
    }

    std::array<float, kSize + 1> m_values{};
};

// 10^x as a float, kept finite.
float powerOfTen(double x) { return float(std::min(std::pow(10.0, std::clamp(x, -60.0, 30.0)), 1e30)); }

struct Light {
    float r, g, b, a;
    explicit Light(const Color &c) : r(float(c.r)), g(float(c.g)), b(float(c.b)), a(float(c.a)) {}
    // Brightness v in every channel.
    void put(float *out, float v) const
    {
        const float k = v * a;
        out[0] = r * k, out[1] = g * k, out[2] = b * k, out[3] = k;
    }
};

// An infinite generator, transparent beyond `reach` of the centre: `value(dx, dy, d², out)`
// writes the premultiplied pixel at offset (dx, dy) from the centre.
template <class Value>
Image generator(const char *name, const Vector &centre, float reach, Value value)
{
    const float cx = float(centre.x()), cy = float(centre.y()), outer = reach * reach;
    const auto kernel = ColorKernel::create(QString::fromLatin1(name), [cx, cy, outer, value](const KernelSpan &s) {
        const float dy = float(s.y) + 0.5f - cy;
        for (int i = 0; i < s.count; ++i) {
            const float dx = float(s.x + i) + 0.5f - cx, d2 = dx * dx + dy * dy;
            float *out = s.out + 4 * i;
            if (d2 < outer)
                value(dx, dy, d2, out);
            else
                out[0] = out[1] = out[2] = out[3] = 0;
        }
    });
    return kernel->applyWithExtent(Rect::infinite(), {});
}

// A disc of sunRadius with an antialiased rim, and rays out to maxStriationRadius ·
// sunRadius: a glow falling as (1 − u)² (u the place between the rim and the rays' end)
// whose brightness is raised along the striations by striationStrength. inputTime turns
// the striations, one full turn per unit.
Image sunbeams(const ColorToneFilter &f)
{
    const float radius = float(std::max(0.0, f.number("inputSunRadius")));
    const float reach = radius * float(std::max(1.0, f.number("inputMaxStriationRadius")));
    const float strength = float(f.number("inputStriationStrength"));
    const float contrast = float(f.number("inputStriationContrast"));
    const double time = f.number("inputTime");
    const float turn = float(time - std::floor(time));
    const Light light(f.color("inputColor"));
    const Striations &striations = Striations::shared();
    return generator("CISunbeamsGenerator", f.vector("inputCenter"), reach + 1,
                     [=, &striations](float dx, float dy, float d2, float *out) {
                         const float d = std::sqrt(d2);
                         float v = kernelmath::clamp01(radius + 0.5f - d);
                         if (reach > radius && d > radius - 1) {
                             const float u = kernelmath::clamp01((d - radius) / (reach - radius));
                             const float glow = (1 - u) * (1 - u);
                             const float s = striations.at(std::atan2(dy, dx) / kTwoPi + turn, contrast);
                             v = std::max(v, glow * (0.3f * glow + strength * s));
                         }
                         light.put(out, std::min(v, 1.0f));
                     });
}

// A ring of haloRadius and haloWidth, one ring per colour channel: green at the radius,
// red outside and blue inside it, each moved by (1 − overlap) · width, so at overlap 1 the
// three coincide. Striations streak the ring (turned by inputTime as the sun's are), and a
// small glow falls from full brightness at the centre to nothing at the radius.
Image lenticularHalo(const ColorToneFilter &f)
{
    const float radius = float(std::max(0.0, f.number("inputHaloRadius")));
    const float width = float(std::max(1.0, f.number("inputHaloWidth")));
    const float spread = float((1 - f.number("inputHaloOverlap")) * width);
    const float strength = float(f.number("inputStriationStrength"));
    const float contrast = float(f.number("inputStriationContrast"));
    const double time = f.number("inputTime");
    const float turn = float(time - std::floor(time));
    const Color c = f.color("inputColor");
    const float colour[3] = {float(c.r), float(c.g), float(c.b)}, alpha = float(c.a);
    const Striations &striations = Striations::shared();
    const float half = width / 2;
    const float reach = std::max(radius, radius + std::fabs(spread) + half) + 1;
    return generator("CILenticularHaloGenerator", f.vector("inputCenter"), reach,
                     [=, &striations](float dx, float dy, float d2, float *out) {
                         const float d = std::sqrt(d2);
                         const float core = d < radius ? (1 - d / radius) * (1 - d / radius) * (1 - d / radius) : 0.0f;
                         const float s = striations.at(std::atan2(dy, dx) / kTwoPi + turn, contrast);
                         const float streak = 0.5f * std::max(0.0f, 1 + strength * (2 * s - 1));
                         float top = 0;
                         for (int k = 0; k < 3; ++k) {
                             const float x = (d - radius - float(1 - k) * spread) / half;
                             const float ring = x * x < 1 ? (1 - x * x) * (1 - x * x) : 0.0f;
                             const float v = std::min(1.0f, core + ring * streak);
                             out[k] = colour[k] * v * alpha;
                             top = std::max(top, v);
                         }
                         out[3] = top * alpha;
                     });
}

// A glow of inputRadius and two spikes through the centre at crossAngle and crossAngle +
// π/2, crossScale · radius long and crossWidth wide. A spike's brightness falls as 1/a
// with the distance a along it, scaled by the opacity 10^crossOpacity, and it narrows to
// its tip: its Gaussian width is crossWidth · √(1 − a/L + 10^epsilon), so the smaller
// epsilon, the sharper the tips.
Image starShine(const ColorToneFilter &f)
{
    const float radius = float(std::max(0.0, f.number("inputRadius")));
    const float length = radius * float(std::max(0.0, f.number("inputCrossScale")));
    const double angle = f.number("inputCrossAngle");
    const float opacity = powerOfTen(f.number("inputCrossOpacity"));
    const float width = float(std::max(1.0, f.number("inputCrossWidth")));
    const float epsilon = powerOfTen(f.number("inputEpsilon"));
    const float ux = float(std::cos(angle)), uy = float(std::sin(angle));
    const Light light(f.color("inputColor"));
    const float inverseRadius2 = radius > 0 ? 1 / (radius * radius) : 0.0f;
    const float reach = std::max(radius, length + 4 * width) + 1;
    const float inverseWidth2 = 1 / (width * width);
    return generator("CIStarShineGenerator", f.vector("inputCenter"), reach,
                     [=](float dx, float dy, float d2, float *out) {
                         float v = 0;
                         if (d2 * inverseRadius2 < 1) {
                             const float q = 1 - d2 * inverseRadius2;
                             v = q * q * q;
                         }
                         // The two spikes: along u and along u turned by π/2.
                         const float along[2] = {std::fabs(dx * ux + dy * uy), std::fabs(dy * ux - dx * uy)};
                         for (int k = 0; k < 2; ++k) {
                             const float a = along[k], b = along[1 - k];
                             if (!(a < length))
                                 continue;
                             const float taper = 1 - a / length, spread = taper + epsilon;
                             const float across = b * b * inverseWidth2;
                             if (across > 110 * spread)
                                 continue; // e^−110 is no float: nothing to add
                             const float level = std::min(1.0f, opacity * length / (a + width));
                             v += level * taper * std::exp(-across / spread);
                         }
                         light.put(out, std::min(v, 1.0f));
                     });
}

// The spot light's per-pixel work over planes: the geometry as vector code, the power only
// where the cone reaches.
struct SpotLight {
    float px, py, pz;   // the light
    float dx, dy, dz;   // unit direction from the light to its target
    float exponent;     // 1 / concentration
    float gain[3];      // colour · brightness

    void light(const PlanarSpan &s) const
    {
        thread_local std::vector<float> cones, slopes;
        cones.resize(size_t(s.count));
        slopes.resize(size_t(s.count));
        geometry(float(s.y) + 0.5f, s.x, s.count, cones.data(), slopes.data());
        for (int i = 0; i < s.count; ++i)
            if (cones[size_t(i)] > 0)
                cones[size_t(i)] = std::pow(cones[size_t(i)], exponent);
        shade(s, cones.data(), slopes.data());
    }

    // cone = max(0, −L̂·D̂), slope = L̂z (0 for a light at or below the pixel).
    OMBREL_VECTOR_CLONES void geometry(float y, int x0, int n, float *__restrict cone, float *__restrict slope) const
    {
        const float ly = py - y, lz = pz;
        for (int i = 0; i < n; ++i) {
            const float lx = px - (float(x0 + i) + 0.5f);
            const float len = std::sqrt(lx * lx + ly * ly + lz * lz);
            const bool lit = len > 0 && lz > 0;
            const float inverse = 1 / (lit ? len : 1.0f);
            const float c = -(lx * dx + ly * dy + lz * dz) * inverse;
            cone[i] = lit && c > 0 ? c : 0.0f;
            slope[i] = lit ? lz * inverse : 0.0f;
        }
    }

    OMBREL_VECTOR_CLONES void shade(const PlanarSpan &s, const float *__restrict power, const float *__restrict slope) const
    {
        float *__restrict r = s.r, *__restrict g = s.g, *__restrict b = s.b;
        for (int i = 0; i < s.count; ++i) {
            const float k = slope[i] * power[i];
            r[i] *= gain[0] * k, g[i] *= gain[1] * k, b[i] *= gain[2] * k;
        }
    }
};

// Lit from a point above the image towards a target: each colour is scaled by colour ·
// brightness · L̂z · max(0, −L̂·D̂)^(1/concentration), L̂ the unit vector from the pixel (at
// height 0) to the light and D̂ the unit vector from the light to its target. L̂z is taken
// as 0 for a light below the image, which lights nothing rather than darkening it into
// negative values; a light on its target points straight down.
Image spotLight(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull())
        return {};
    const Vector p = f.vector("inputLightPosition");
    const Vector t = f.vector("inputLightPointsAt");
    const double brightness = f.number("inputBrightness");
    double concentration = f.number("inputConcentration");
    if (!(concentration > 0))
        concentration = 0.001; // the least the slider offers; an exponent of 1/0 has no meaning
    const Color c = f.color("inputColor");
    double dx = t.x() - p.x(), dy = t.y() - p.y(), dz = t.z() - p.z();
    const double dlen = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (dlen > 0 && std::isfinite(dlen))
        dx /= dlen, dy /= dlen, dz /= dlen;
    else
        dx = 0, dy = 0, dz = -1;
    const SpotLight spot{float(p.x()), float(p.y()), float(p.z()), float(dx), float(dy), float(dz),
                         float(std::min(1 / concentration, 1e6)),
                         {float(c.r * brightness), float(c.g * brightness), float(c.b * brightness)}};
    return colortone::applyPlanar("CISpotLight", in, [spot](const PlanarSpan &s) { spot.light(s); });
}

// Blurs ask at most this much padding of their input.
constexpr double kMaxSigma = 4096.0 / 3;

// `name` with the input image and the given numbers set.
Image viaFilter(const char *name, const Image &in, std::initializer_list<std::pair<const char *, double>> values)
{
    auto filter = Filter::filterWithName(QString::fromLatin1(name));
    if (!filter)
        return in;
    filter->setValue(QString::fromLatin1(kCIInputImageKey), QVariant::fromValue(in));
    for (const auto &[key, value] : values)
        filter->setValue(QString::fromLatin1(key), value);
    return filter->outputImage();
}

// Distance from the in-focus line (or point, when its two points coincide) and the blur
// weight it gives: smoothstep from 0 on the line to 1 a reach away.
struct FocusLine {
    double x0, y0, nx = 0, ny = 0, reach;
    bool point;

    FocusLine(double ax, double ay, double bx, double by, double r) : x0(ax), y0(ay), reach(r)
    {
        const double len = std::hypot(bx - ax, by - ay);
        point = !(len > 0) || !std::isfinite(len);
        if (!point)
            nx = -(by - ay) / len, ny = (bx - ax) / len;
    }
    float blurAt(float x, float y) const
    {
        const float dx = x - float(x0), dy = y - float(y0);
        const float d = point ? std::sqrt(dx * dx + dy * dy) : std::fabs(dx * float(nx) + dy * float(ny));
        return colortone::smoothstep(0, float(reach), d);
    }
    // The least distance of any point of the rectangle.
    double nearest(const Rect &r) const
    {
        if (r.isInfinite() || r.isEmpty())
            return 0;
        if (point) {
            const double dx = std::max({r.minX() - x0, 0.0, x0 - r.maxX()}), dy = std::max({r.minY() - y0, 0.0, y0 - r.maxY()});
            return std::hypot(dx, dy);
        }
        double lo = 1e300, hi = -1e300;
        for (const Point &c : {Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()}, Point{r.minX(), r.maxY()}, Point{r.maxX(), r.maxY()}}) {
            const double d = (c.x - x0) * nx + (c.y - y0) * ny;
            lo = std::min(lo, d), hi = std::max(hi, d);
        }
        return lo > 0 ? lo : (hi < 0 ? -hi : 0.0);
    }
};

// The span's row of a view: in place when the view holds all of it, else copied into
// `copy` (transparent where the view has nothing).
const float *rowOf(const SamplerView &v, const KernelSpan &s, std::vector<float> &copy)
{
    if (v.data && s.y >= v.y0 && s.y < v.y0 + v.height && s.x >= v.x0 && s.x + s.count <= v.x0 + v.width)
        return v.data + (s.y - v.y0) * v.stride + ptrdiff_t(s.x - v.x0) * 4;
    copy.resize(size_t(s.count) * 4);
    for (int i = 0; i < s.count; ++i)
        v.pixel(s.x + i, s.y, copy.data() + 4 * i);
    return copy.data();
}

// Saturated and unsharp-masked along the line through the two points (about the point when
// they coincide), blending with distance from it into the Gaussian blur of inputRadius
// (edges repeated, so the frame's border does not darken): fully blurred a quarter of the
// extent's shorter side away, with a smoothstep between. An infinite input blends over
// 256 px.
Image depthOfField(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull())
        return {};
    const double saturation = f.number("inputSaturation");
    const double sharpRadius = std::min(f.number("inputUnsharpMaskRadius"), kMaxSigma);
    const double sharpIntensity = f.number("inputUnsharpMaskIntensity");
    const double blurRadius = std::min(f.number("inputRadius"), kMaxSigma);
    Image sharp = in;
    if (saturation != 1)
        sharp = viaFilter("CIColorControls", sharp, {{"inputSaturation", saturation}});
    if (sharpRadius > 0 && sharpIntensity != 0)
        sharp = viaFilter("CIUnsharpMask", sharp, {{"inputRadius", sharpRadius}, {"inputIntensity", sharpIntensity}});
    const Rect e = in.extent();
    const Image blurred = blurRadius > 0 && !e.isEmpty()
                              ? in.imageByClampingToExtent().imageByApplyingGaussianBlur(blurRadius).imageByCroppingToRect(e)
                              : in;
    if (sharp == in && blurred == in)
        return in;
    const Vector p0 = f.vector("inputPoint0"), p1 = f.vector("inputPoint1");
    const FocusLine line(p0.x(), p0.y(), p1.x(), p1.y(), e.isInfinite() ? 256.0 : std::min(e.width, e.height) / 4);
    const auto kernel = GeneralKernel::create(QStringLiteral("CIDepthOfField"), [line](const KernelSpan &s) {
        thread_local std::vector<float> sharpRow, blurredRow;
        const float *a = rowOf(*s.samplers[0], s, sharpRow), *b = rowOf(*s.samplers[1], s, blurredRow);
        for (int i = 0; i < s.count; ++i) {
            const float w = line.blurAt(float(s.x + i) + 0.5f, float(s.y) + 0.5f);
            float *out = s.out + 4 * i;
            const float *pa = a + 4 * i, *pb = b + 4 * i;
            // Each end exactly its own input, so a tile that never reads the sharp picture
            // (all of it a reach away) gives the same bits as one that does.
            if (w >= 1)
                std::memcpy(out, pb, 4 * sizeof(float));
            else if (w <= 0)
                std::memcpy(out, pa, 4 * sizeof(float));
            else
                for (int k = 0; k < 4; ++k)
                    out[k] = pa[k] + (pb[k] - pa[k]) * w;
        }
    });
    // Tiles that lie a reach or more from the line need no sharp picture.
    return kernel->applyWithExtent(e, {sharp, blurred}, [line](int index, const Rect &dest) {
        return index == 0 && line.nearest(dest) > line.reach + 1 ? Rect() : dest;
    });
}

} // namespace
} // namespace lightfilters

void registerBuiltinLightFilters()
{
    using lightfilters::col;
    using lightfilters::vec2;
    const QString distance = kCIAttributeTypeDistance;
    const auto number = [](const char *key, double def, const QString &type = kCIAttributeTypeScalar) {
        return FilterInput::number(QString::fromLatin1(key), def, type);
    };
    const FilterInput centre = FilterInput::vector(QStringLiteral("inputCenter"), vec2(150, 150), kCIAttributeTypePosition);
    const auto light = [](const QVariant &colour) { return FilterInput::color(QStringLiteral("inputColor"), colour, {}); };
    const FilterInput strength = number("inputStriationStrength", 0.5).range(0, {}).slider(0, 3);
    const FilterInput time = number("inputTime", 0).range(0, 1).slider(0, 1).identity(0);
    const QStringList generators{kCICategoryGenerator};

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CISunbeamsGenerator"), QStringLiteral("Sunbeams"), generators,
        {centre, light(col(1, 0.5, 0)), number("inputSunRadius", 40, distance).range(0, {}).slider(0, 800).identity(40),
         number("inputMaxStriationRadius", 2.58).range(0, {}).slider(0, 10).identity(2.58).display(QStringLiteral("Maximum Striation Radius")),
         FilterInput(strength).identity(0.5), number("inputStriationContrast", 1.375).range(0, {}).slider(0, 5).identity(1.375),
         time},
        lightfilters::sunbeams);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CILenticularHaloGenerator"), QStringLiteral("Lenticular Halo"), generators,
        {centre, light(col(1, 0.9, 0.8)), number("inputHaloRadius", 70, distance).range(0, {}).slider(0, 1000),
         number("inputHaloWidth", 87, distance).range(0, {}).slider(0, 300), number("inputHaloOverlap", 0.77).range(0, {}).slider(0, 1),
         strength, number("inputStriationContrast", 1).range(0, {}).slider(0, 5), time},
        lightfilters::lenticularHalo);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIStarShineGenerator"), QStringLiteral("Star Shine"), generators,
        {centre, light(col(1, 0.8, 0.6)), number("inputRadius", 50, distance).range(0, {}).slider(0, 300),
         number("inputCrossScale", 15).range(0, {}).slider(0, 100).identity(15),
         number("inputCrossAngle", 0.6, kCIAttributeTypeAngle).slider(-std::numbers::pi, std::numbers::pi),
         number("inputCrossOpacity", -2).range(-8, {}).slider(-8, 0).identity(-2),
         number("inputCrossWidth", 2.5, distance).range(0, {}).slider(0.5, 10),
         number("inputEpsilon", -2).range(-8, {}).slider(-8, 0).identity(-2)},
        lightfilters::starShine);

    const FilterInput image = FilterInput::image(kCIInputImageKey);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CISpotLight"), QStringLiteral("Spot Light"), {kCICategoryStylize},
        {image,
         FilterInput::vector(QStringLiteral("inputLightPosition"), QVariant::fromValue(Vector{400, 600, 150}),
                             kCIAttributeTypePosition3),
         FilterInput::vector(QStringLiteral("inputLightPointsAt"), QVariant::fromValue(Vector{200, 200, 0}),
                             kCIAttributeTypePosition3),
         number("inputBrightness", 3, distance).range(0, {}).slider(0, 10).identity(1),
         number("inputConcentration", 0.1).range(0.001, {}).slider(0.001, 1.5).identity(20),
         FilterInput::color(QStringLiteral("inputColor"), col(1, 1, 1), kCIAttributeTypeOpaqueColor)},
        lightfilters::spotLight);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIDepthOfField"), QStringLiteral("Depth of Field"), {kCICategoryStylize},
        {image, FilterInput::vector(QStringLiteral("inputPoint0"), vec2(0, 300), kCIAttributeTypePosition),
         FilterInput::vector(QStringLiteral("inputPoint1"), vec2(300, 300), kCIAttributeTypePosition),
         number("inputSaturation", 1.5).range(0, {}).slider(0, 10), number("inputUnsharpMaskRadius", 2.5).range(0, {}).slider(0, 10),
         number("inputUnsharpMaskIntensity", 0.5).range(0, {}).slider(0, 10), number("inputRadius", 6).range(0, {}).slider(0, 30)},
        lightfilters::depthOfField);
}
