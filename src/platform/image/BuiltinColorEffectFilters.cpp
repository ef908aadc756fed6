// Colour effect built-ins: monochrome, false colour, sepia, posterize, invert, maximum and
// minimum component, thermal, spot colour, vignette, the photo-effect looks and the overlay
// blend mode.
#include "platform/image/ColorToneFilter.h"

#include <array>
#include <cmath>

namespace colortone {
namespace {

// Implements a family of colour effects as small functions over one pixel and registers them by
// filter name. Registration gives each filter its input declarations and a function; when run,
// that function reads the parameters by key, converts them to float and captures them by value in
// a lambda. applyPerPixel, or applyPerPixelAt where the position matters, runs the lambda, which
// edits the four floats of a pixel in place and leaves the alpha in c[3] alone. The overlay blend
// differs: it takes two images, computes alpha too and builds its own ColorKernel. The key strings
// read by a function must match those declared at registration.
QVariant col(double r, double g, double b, double a = 1) { return QVariant::fromValue(Color(r, g, b, a)); }

// Linear and unclamped: t = 0 gives a, t = 1 gives b, and a t above 1 runs past b.
inline float mix(float a, float b, float t) { return a + (b - a) * t; }

// Rec. 709 luma through black, blue, magenta, red, yellow and white at even steps.
void thermal(float c[4])
{
    // Five gaps between six stops, hence the factor 5 below; adding a stop means changing that
    // factor and the limit on the index as well.
    static constexpr float stops[6][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}};
    const float l = kernelmath::clamp01(luma(c)) * 5;
    // Full luma gives l = 5, which would start a gap after the last stop. Held at 4, it leaves t =
    // 1 and lands exactly on white. A luma of 0.5 gives l = 2.5, i = 2 and t = 0.5, halfway from
    // magenta to red: (1, 0, 0.5).
    const int i = std::min(int(l), 4);
    const float t = l - float(i);
    for (int k = 0; k < 3; ++k)
        c[k] = mix(stops[i][k], stops[i + 1][k], t);
}

// --- Photo effect looks -------------------------------------------------------------------
// Each look is a fixed combination of this family's own operations, applied in one kernel.

void saturate(float c[4], float s)
{
    // The luma is taken once, before the loop changes the components it depends on. Each component
    // then moves along its distance from that grey: s = 0 gives grey, s = 1 changes nothing, and a
    // larger s pushes the components apart, possibly outside 0 to 1, since nothing is clamped
    // here.
    const float l = luma(c);
    for (int k = 0; k < 3; ++k)
        c[k] = l + s * (c[k] - l);
}

void contrast(float c[4], float k)
{
    // Scales the distance from mid grey, so 0.5 stays fixed: with k = 1.1, 0.8 becomes 0.83 and
    // 0.2 becomes 0.17. The ends can pass 0 and 1.
    for (int i = 0; i < 3; ++i)
        c[i] = (c[i] - 0.5f) * k + 0.5f;
}

void grey(float c[4], float v) { c[0] = c[1] = c[2] = v; }

// Lifts black to `floor` (white stays).
void fade(float c[4], float floor)
{
    // Compresses the range 0 to 1 into floor to 1. With a floor of 0.08, black becomes 0.08, 0.5
    // becomes 0.54 and 1 stays 1.
    for (int i = 0; i < 3; ++i)
        c[i] = floor + c[i] * (1 - floor);
}

// Picks the look by exact comparison of the name. Transfer has no comparison of its own: a name
// that matches none of the branches ends up with its curves, so a new look needs a branch here as
// well as a row in the registration table.
Image photoEffect(const char *name, const Image &in)
{
    const QByteArray look(name);
    if (look == "CIPhotoEffectMono")
        return applyPerPixel(name, in, [](float c[4]) { grey(c, luma(c)); });
    if (look == "CIPhotoEffectNoir") {
        // An S curve around 0.5: shadows at 0.25 drop to 0.12 and highlights at 0.75 rise to 0.88,
        // while black, mid grey and white keep their places. The lambda owns a copy of the curve,
        // so it does not depend on this local.
        const MonotoneCurve s({{0, 0}, {0.25, 0.12}, {0.5, 0.5}, {0.75, 0.88}, {1, 1}});
        return applyPerPixel(name, in, [s](float c[4]) { grey(c, s(luma(c))); });
    }
    if (look == "CIPhotoEffectTonal") {
        // Much flatter than the Noir curve, with lifted black (0.03) and lowered white (0.98), so
        // the greys reach neither end of the range.
        const MonotoneCurve s({{0, 0.03}, {0.25, 0.23}, {0.5, 0.5}, {0.75, 0.77}, {1, 0.98}});
        return applyPerPixel(name, in, [s](float c[4]) { grey(c, s(luma(c))); });
    }
    if (look == "CIPhotoEffectChrome")
        return applyPerPixel(name, in, [](float c[4]) {
            saturate(c, 1.2f);
            contrast(c, 1.1f);
        });
    if (look == "CIPhotoEffectFade")
        return applyPerPixel(name, in, [](float c[4]) {
            saturate(c, 0.7f);
            fade(c, 0.08f);
        });
    if (look == "CIPhotoEffectInstant")
        return applyPerPixel(name, in, [](float c[4]) {
            saturate(c, 0.85f);
            fade(c, 0.06f);
            // The channel gains come after the fade and so tint the lifted black too: black ends
            // as (0.063, 0.06, 0.054) and white as (1.05, 1, 0.9).
            c[0] *= 1.05f, c[2] *= 0.9f;
        });
    if (look == "CIPhotoEffectProcess")
        return applyPerPixel(name, in, [](float c[4]) {
            // Cool shadows, warm highlights.
            const float l = kernelmath::clamp01(luma(c));
            // The luma was read before any channel changes, so all three shifts use the same
            // weight. Black moves by (-0.04, 0, +0.06) and white by (+0.05, +0.01, -0.05); at a
            // luma of 0.5 the three shifts are equal at +0.005, which leaves the midtones without
            // a cast.
            c[0] += -0.04f * (1 - l) + 0.05f * l;
            c[1] += 0.01f * l;
            c[2] += 0.06f * (1 - l) - 0.05f * l;
        });
    // CIPhotoEffectTransfer: warm vintage curves per channel.
    const MonotoneCurve red({{0, 0.05}, {0.25, 0.3}, {0.5, 0.56}, {0.75, 0.8}, {1, 1}});
    const MonotoneCurve green({{0, 0.03}, {0.25, 0.26}, {0.5, 0.51}, {0.75, 0.76}, {1, 0.97}});
    // Blue is compressed hardest at the top, which makes the highlights warm: white becomes (1,
    // 0.97, 0.88), while black is lifted to (0.05, 0.03, 0.06).
    const MonotoneCurve blue({{0, 0.06}, {0.25, 0.22}, {0.5, 0.44}, {0.75, 0.68}, {1, 0.88}});
    return applyPerPixel(name, in, [red, green, blue](float c[4]) {
        c[0] = red(c[0]), c[1] = green(c[1]), c[2] = blue(c[2]);
    });
}

Image spotColor(const ColorToneFilter &f)
{
    // One colour replacement. It is filled by position from a braced list, so the order of the
    // fields must follow the order of the values given in the loop below.
    struct Range {
        float centre[3], replacement[3], closeness, contrast;
    };
    // The columns are centre, replacement, closeness and contrast. The names must equal those that
    // the registration builds from the numbers 1 to 3.
    static const char *keys[3][4] = {
        {"inputCenterColor1", "inputReplacementColor1", "inputCloseness1", "inputContrast1"},
        {"inputCenterColor2", "inputReplacementColor2", "inputCloseness2", "inputContrast2"},
        {"inputCenterColor3", "inputReplacementColor3", "inputCloseness3", "inputContrast3"}};
    std::array<Range, 3> ranges{};
    for (size_t n = 0; n < 3; ++n) {
        const Color c = f.color(keys[n][0], Color()), r = f.color(keys[n][1], Color());
        ranges[n] = {{float(c.r), float(c.g), float(c.b)},
                     {float(r.r), float(r.g), float(r.b)},
                     float(f.number(keys[n][2], 0)),
                     float(f.number(keys[n][3], 0))};
    }
    // Within `closeness` of the centre (RGB distance) a pixel takes the replacement; the
    // edge softens from closeness·contrast out to closeness (contrast 1: a hard edge).
    return applyPerPixel("CISpotColor", f.image(), [ranges](float c[4]) {
        // The ranges run one after the other on the same pixel, so a later range measures its
        // distance from the colour an earlier one has produced. Their order therefore affects the
        // result where ranges overlap.
        for (const Range &r : ranges) {
            const float d = std::sqrt((c[0] - r.centre[0]) * (c[0] - r.centre[0]) + (c[1] - r.centre[1]) * (c[1] - r.centre[1]) +
                                      (c[2] - r.centre[2]) * (c[2] - r.centre[2]));
            // With the first range's defaults, closeness 0.22 and contrast 0.98, inner is 0.2156:
            // up to that distance the replacement is complete, and from 0.22 on the pixel is
            // unchanged. The clamp keeps inner from passing closeness when contrast is above 1.
            const float inner = r.closeness * kernelmath::clamp01(r.contrast);
            // A closeness of zero switches the range off, even for a pixel that equals the centre
            // colour.
            const float w = r.closeness > 0 ? 1 - smoothstep(inner, r.closeness, d) : 0.0f;
            for (int k = 0; k < 3; ++k)
                c[k] = mix(c[k], r.replacement[k], w);
        }
    });
}

Image vignette(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull())
        return {};
    const Rect e = in.extent();
    const float intensity = float(f.number("inputIntensity"));
    // Intensity zero would multiply every pixel by 1, so the input is handed back without running
    // a kernel.
    if (intensity == 0 || e.isInfinite() || e.isEmpty())
        return in; // no centre to measure from on an unbounded image
    const float cx = float(e.midX()), cy = float(e.midY());
    // Radius 1 reaches from the centre to the corners, as half the diagonal is the corner
    // distance. An 80 by 60 image has a reach of 50.
    const float reach = float(f.number("inputRadius") * std::hypot(e.width, e.height) / 2);
    // A zero radius darkens everything fully by the intensity (no division by zero).
    return applyPerPixelAt("CIVignette", in, [intensity, cx, cy, reach](float c[4], float x, float y) {
        const float d = std::hypot(x - cx, y - cy);
        const float ramp = reach > 0 ? smoothstep(0, 1, d / reach) : 1.0f;
        // With intensity 0.5 and a reach of 50, a pixel 25 away has ramp 0.5 and is scaled by
        // 0.75, and a corner by 0.5. A negative intensity brightens instead: at -1 the corners are
        // doubled.
        const float k = 1 - intensity * ramp;
        c[0] *= k, c[1] *= k, c[2] *= k;
    });
}

// The separable overlay blend in premultiplied form: the background's value chooses
// multiply (dark) or screen (light).
Image overlay(const ColorToneFilter &f)
{
    const Image src = f.image(), dst = f.image(kCIInputBackgroundImageKey);
    if (src.isNull() || dst.isNull())
        return {};
    const auto kernel = ColorKernel::create(QStringLiteral("CIOverlayBlendMode"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            // Input 0 is the source and input 1 the background, in the order of the list passed to
            // applyWithExtent below.
            const float *S = s.inputs[0] + 4 * i, *B = s.inputs[1] + 4 * i;
            const float sa = S[3], ba = B[3];
            float o[4];
            for (int k = 0; k < 3; ++k) {
                const float sc = S[k], bc = B[k];
                // Comparing 2 * bc with ba tests whether the straight background value is at most
                // one half, without dividing by alpha. For opaque pixels and a source of 0.4, a
                // background of 0.25 gives 0.2 and one of 0.75 gives 0.7. Both branches give sc *
                // ba at the boundary, so there is no step between them.
                const float both = 2 * bc <= ba ? 2 * sc * bc : sa * ba - 2 * (ba - bc) * (sa - sc);
                // The last two terms let each image show where the other is transparent; with a
                // background alpha of 0 the result is just the source.
                o[k] = both + sc * (1 - ba) + bc * (1 - sa);
            }
            o[3] = sa + ba - sa * ba;
            float *out = s.out + 4 * i;
            out[0] = o[0], out[1] = o[1], out[2] = o[2], out[3] = o[3];
        }
    });
    // The union is needed because either image still shows where the other has no pixels.
    return kernel->applyWithExtent(src.extent().united(dst.extent()), {src, dst});
}

} // namespace

// Registers the filters with their inputs, defaults, limits and functions. The functions run
// later, on a filter instance, so their lambdas capture nothing that lives only during this call.
void registerColorEffectFilters()
{
    const FilterInput image = FilterInput::image(kCIInputImageKey);
    const QStringList effect{kCICategoryColorEffect};
    // Shared by monochrome and sepia. Identity 0 fits both, as their mix with t = 0 returns the
    // original pixel.
    auto intensity = [] { return FilterInput::number(QStringLiteral("inputIntensity"), 1).range(0, {}).slider(0, 1).identity(0); };

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIColorMonochrome"), QStringLiteral("Color Monochrome"), effect,
        {image, FilterInput::color(QStringLiteral("inputColor"), col(0.6, 0.45, 0.3), kCIAttributeTypeOpaqueColor), intensity()},
        [](const ColorToneFilter &f) {
            const Color m = f.color("inputColor");
            const float tint[3] = {float(m.r), float(m.g), float(m.b)};
            const float t = float(f.number("inputIntensity"));
            return applyPerPixel("CIColorMonochrome", f.image(), [tint0 = tint[0], tint1 = tint[1], tint2 = tint[2], t](float c[4]) {
                const float l = luma(c);
                // The tint is scaled by the luma, so black stays black and at full intensity white
                // becomes the tint itself.
                c[0] = mix(c[0], l * tint0, t), c[1] = mix(c[1], l * tint1, t), c[2] = mix(c[2], l * tint2, t);
            });
        });

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIFalseColor"), QStringLiteral("False Color"), effect,
        {image, FilterInput::color(QStringLiteral("inputColor0"), col(0.3, 0, 0)).display(QStringLiteral("Color 1")),
         FilterInput::color(QStringLiteral("inputColor1"), col(1, 0.9, 0.8)).display(QStringLiteral("Color 2"))},
        [](const ColorToneFilter &f) {
            const Color a = f.color("inputColor0"), b = f.color("inputColor1");
            // The first three entries are the colour for black and the last three the colour for
            // white, hence the offset of 3 below. The alpha of the two colours is not used.
            const std::array<float, 6> ab{float(a.r), float(a.g), float(a.b), float(b.r), float(b.g), float(b.b)};
            return applyPerPixel("CIFalseColor", f.image(), [ab](float c[4]) {
                const float l = luma(c);
                for (int k = 0; k < 3; ++k)
                    c[k] = mix(ab[size_t(k)], ab[size_t(k) + 3], l);
            });
        });

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CISepiaTone"), QStringLiteral("Sepia Tone"), effect, {image, intensity()},
        [](const ColorToneFilter &f) {
            const float t = float(f.number("inputIntensity"));
            return applyPerPixel("CISepiaTone", f.image(), [t](float c[4]) {
                // Copies are needed because c[0] is overwritten before the green and blue rows
                // read the original red. The rows do not sum to 1: at full intensity white becomes
                // (1.351, 1.203, 0.937).
                const float r = c[0], g = c[1], b = c[2];
                c[0] = mix(r, 0.393f * r + 0.769f * g + 0.189f * b, t);
                c[1] = mix(g, 0.349f * r + 0.686f * g + 0.168f * b, t);
                c[2] = mix(b, 0.272f * r + 0.534f * g + 0.131f * b, t);
            });
        });

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIColorPosterize"), QStringLiteral("Color Posterize"), effect,
        {image, FilterInput::number(QStringLiteral("inputLevels"), 6).range(1, {}).slider(2, 30).identity(300)},
        [](const ColorToneFilter &f) {
            // Fewer than two levels would divide by zero: they act as two.
            const float n = float(std::max(2.0, f.number("inputLevels")));
            return applyPerPixel("CIColorPosterize", f.image(), [n](float c[4]) {
                // The range 0 to 1 is cut into n equal bins, spread so that the first gives 0 and
                // the last 1. With n = 6, 0.5 falls in bin 3 and becomes 0.6. An input of exactly
                // 1 would give bin 6, which the clamp brings back to 5.
                for (int k = 0; k < 3; ++k)
                    c[k] = std::clamp(std::floor(c[k] * n), 0.0f, n - 1) / (n - 1);
            });
        });

    ColorToneFilter::registerBuiltin(QStringLiteral("CIColorInvert"), QStringLiteral("Color Invert"), effect, {image},
                                     [](const ColorToneFilter &f) {
                                         return applyPerPixel("CIColorInvert", f.image(), [](float c[4]) {
                                             c[0] = 1 - c[0], c[1] = 1 - c[1], c[2] = 1 - c[2];
                                         });
                                     });
    ColorToneFilter::registerBuiltin(QStringLiteral("CIMaximumComponent"), QStringLiteral("Maximum Component"), effect, {image},
                                     [](const ColorToneFilter &f) {
                                         return applyPerPixel("CIMaximumComponent", f.image(),
                                                              [](float c[4]) { grey(c, std::max({c[0], c[1], c[2]})); });
                                     });
    ColorToneFilter::registerBuiltin(QStringLiteral("CIMinimumComponent"), QStringLiteral("Minimum Component"), effect, {image},
                                     [](const ColorToneFilter &f) {
                                         return applyPerPixel("CIMinimumComponent", f.image(),
                                                              [](float c[4]) { grey(c, std::min({c[0], c[1], c[2]})); });
                                     });
    ColorToneFilter::registerBuiltin(QStringLiteral("CIThermal"), QStringLiteral("Thermal"), effect, {image},
                                     [](const ColorToneFilter &f) { return applyPerPixel("CIThermal", f.image(), thermal); });

    // The first column must match the comparisons in photoEffect letter for letter; the second is
    // the display name.
    static const char *looks[8][2] = {{"CIPhotoEffectChrome", "Photo Effect Chrome"},   {"CIPhotoEffectFade", "Photo Effect Fade"},
                                      {"CIPhotoEffectInstant", "Photo Effect Instant"}, {"CIPhotoEffectMono", "Photo Effect Mono"},
                                      {"CIPhotoEffectNoir", "Photo Effect Noir"},       {"CIPhotoEffectProcess", "Photo Effect Process"},
                                      {"CIPhotoEffectTonal", "Photo Effect Tonal"},     {"CIPhotoEffectTransfer", "Photo Effect Transfer"}};
    for (const auto &look : looks) {
        // The lambda below keeps this pointer after the loop has ended. That works because it
        // points to a string literal, which lives as long as the program.
        const char *name = look[0];
        ColorToneFilter::registerBuiltin(QString::fromLatin1(name), QString::fromLatin1(look[1]), effect, {image},
                                         [name](const ColorToneFilter &f) {
                                             const Image in = f.image();
                                             // The null input is answered here, as photoEffect
                                             // does not test for it.
                                             return in.isNull() ? Image() : photoEffect(name, in);
                                         });
    }

    QList<FilterInput> spot{image};
    const double centres[3][3] = {{0.0784, 0.0627, 0.0706}, {0.5255, 0.3059, 0.3451}, {0.9216, 0.4549, 0.3333}};
    const double replacements[3][3] = {{0.4392, 0.1922, 0.1961}, {0.9137, 0.5608, 0.5059}, {0.9098, 0.7529, 0.6078}};
    const double closeness[3] = {0.22, 0.15, 0.5}, contrasts[3] = {0.98, 0.98, 0.99};
    // Declares four inputs for each of the three ranges. The suffix n + 1 yields the names listed
    // in spotColor's key table, so the two must change together.
    for (int n = 0; n < 3; ++n) {
        const auto &c = centres[n];
        const auto &r = replacements[n];
        spot << FilterInput::color(QStringLiteral("inputCenterColor%1").arg(n + 1), col(c[0], c[1], c[2]))
             << FilterInput::color(QStringLiteral("inputReplacementColor%1").arg(n + 1), col(r[0], r[1], r[2]))
             << FilterInput::number(QStringLiteral("inputCloseness%1").arg(n + 1), closeness[n]).range(0, {}).slider(0, 0.5)
             << FilterInput::number(QStringLiteral("inputContrast%1").arg(n + 1), contrasts[n]).range(0, {}).slider(0, 1);
    }
    ColorToneFilter::registerBuiltin(QStringLiteral("CISpotColor"), QStringLiteral("Spot Color"), effect, spot, spotColor);

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIVignette"), QStringLiteral("Vignette"), effect,
        {image, FilterInput::number(QStringLiteral("inputIntensity"), 0).range(-1, 1).slider(-1, 1).identity(0),
         FilterInput::number(QStringLiteral("inputRadius"), 1).range(0, 2).slider(0, 2)},
        vignette);

    ColorToneFilter::registerBuiltin(QStringLiteral("CIOverlayBlendMode"), QStringLiteral("Overlay Blend Mode"),
                                     {kCICategoryCompositeOperation},
                                     {image, FilterInput::image(kCIInputBackgroundImageKey)}, overlay);
}

} // namespace colortone
