/*
 * Checks the built-in image filters from the outside, by name and input dictionary, as client code
 * would use them. Small helpers build test images, wrap values as variants and run one filter.
 * Some tests read only the registry, the declared attributes or the extent of the lazy output,
 * while others render the output and compare float pixels. Rendered components are premultiplied
 * by alpha, so expected colours are written that way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "platform/image/AffineTransform.h"
#include "platform/image/BuiltinFilters.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "ImageCoreTestSupport.h"
#include "platform/image/Vector.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace builtinfilterstest {

using imagetest::render;

namespace {

// Components are given unpremultiplied, so red at alpha 0.5 renders as (0.5, 0, 0, 0.5). The crop
// supplies the finite extent that the extent and mask checks rely on.
Image solid(double r, double g, double b, double a, const Rect &extent)
{
    return Image::imageWithColor(Color(r, g, b, a)).imageByCroppingToRect(extent);
}

std::unique_ptr<Filter> make(const char *name)
{
    // EXPECT records the failure but lets execution go on. The ASSERT macros contain a plain
    // return, so they do not compile in a function that returns a value. After a failed lookup the
    // caller receives the null pointer.
    auto f = Filter::filterWithName(QString::fromLatin1(name));
    EXPECT_TRUE(f) << name;
    return f;
}

// Runs one filter on the given inputs. An unknown name gives a null image, the same result as a
// filter that lacks a required input, but the unknown name has already failed the test inside
// make.
Image output(const char *name, const QVariantMap &values)
{
    auto f = make(name);
    if (!f)
        return {};
    // QVariantMap iterates in key order, so inputs are set alphabetically, whatever order the test
    // lists them in.
    for (auto it = values.begin(); it != values.end(); ++it)
        EXPECT_TRUE(f->setValue(it.key(), it.value())) << name << " " << it.key().toStdString();
    return f->outputImage();
}

QVariant v(const Image &image) { return QVariant::fromValue(image); }
QVariant v(const Vector &vector) { return QVariant::fromValue(vector); }

// One-pixel checkerboard, opaque black and white.
Image checkerboard(const Rect &extent)
{
    // The static kernel is created on the first call and shared by later ones; only the extent
    // varies between calls.
    static const auto kernel = ColorKernel::create(QStringLiteral("checker"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            // The span starts at s.x, so s.x + i is the absolute column. An odd column plus row
            // gives white: (0, 0) is black, (1, 0) white and (1, 1) black again. Using i alone
            // would make the pattern depend on how the renderer cuts up its spans.
            const float c = ((s.x + i + s.y) & 1) ? 1.0f : 0.0f;
            s.out[4 * i] = s.out[4 * i + 1] = s.out[4 * i + 2] = c;
            s.out[4 * i + 3] = 1;
        }
    });
    return kernel->applyWithExtent(extent, {});
}

} // namespace

TEST(BuiltinFilters, RegistrationIsIdempotent)
{
    registerBuiltinFilters();
    // The snapshot is taken after one registration, so the test holds whether or not something
    // registered the filters earlier. List equality also compares order and length, so a duplicate
    // or a reshuffled name would fail.
    const QStringList before = FilterRegistry::filterNames();
    registerBuiltinFilters();
    registerBuiltinGeometryFilters();
    EXPECT_EQ(FilterRegistry::filterNames(), before);
    for (const char *name : {"CISourceOverCompositing", "CICrop", "CIAffineTransform", "CIAffineClamp",
                             "CIConstantColorGenerator", "CILanczosScaleTransform", "CIGaussianBlur", "CIColorMatrix",
                             "CIColorClamp", "CIBlendWithMask", "CIBlendWithAlphaMask", "CIMaskToAlpha"})
        EXPECT_TRUE(before.contains(QString::fromLatin1(name))) << name;
}

TEST(BuiltinFilters, AttributeDictionaries)
{
    auto blur = make("CIGaussianBlur");
    const QVariantMap attributes = blur->attributes();
    EXPECT_EQ(attributes.value(kCIAttributeFilterName).toString(), QStringLiteral("CIGaussianBlur"));
    EXPECT_TRUE(attributes.value(kCIAttributeFilterCategories).toStringList().contains(kCICategoryBlur));
    const QVariantMap radius = attributes.value(QStringLiteral("inputRadius")).toMap();
    EXPECT_EQ(radius.value(kCIAttributeClass).toString(), QStringLiteral("NSNumber"));
    EXPECT_EQ(radius.value(kCIAttributeType).toString(), QStringLiteral("CIAttributeTypeScalar"));
    EXPECT_EQ(radius.value(kCIAttributeDefault).toDouble(), 10);
    EXPECT_EQ(radius.value(kCIAttributeMin).toDouble(), 0);
    EXPECT_EQ(radius.value(kCIAttributeSliderMin).toDouble(), 0);
    EXPECT_EQ(radius.value(kCIAttributeSliderMax).toDouble(), 100);
    EXPECT_EQ(radius.value(kCIAttributeIdentity).toDouble(), 0);
    EXPECT_EQ(blur->inputKeys(), (QStringList{QStringLiteral("inputImage"), QStringLiteral("inputRadius")}));

    auto lanczos = make("CILanczosScaleTransform");
    const QVariantMap scale = lanczos->attributes().value(QStringLiteral("inputScale")).toMap();
    EXPECT_EQ(scale.value(kCIAttributeDefault).toDouble(), 1);
    EXPECT_EQ(scale.value(kCIAttributeSliderMin).toDouble(), 0.05);
    EXPECT_EQ(scale.value(kCIAttributeSliderMax).toDouble(), 1.5);
    const QVariantMap aspect = lanczos->attributes().value(QStringLiteral("inputAspectRatio")).toMap();
    EXPECT_EQ(aspect.value(kCIAttributeSliderMin).toDouble(), 0.5);
    EXPECT_EQ(aspect.value(kCIAttributeSliderMax).toDouble(), 2);

    auto matrix = make("CIColorMatrix");
    // The defaults form the identity: the alpha row picks alpha alone and the bias adds nothing. A
    // test that sets one row therefore leaves the other components unchanged.
    EXPECT_EQ(matrix->valueForKey(QStringLiteral("inputAVector")).value<Vector>(), (Vector{0, 0, 0, 1}));
    EXPECT_EQ(matrix->valueForKey(QStringLiteral("inputBiasVector")).value<Vector>(), (Vector{0, 0, 0, 0}));
    EXPECT_EQ(matrix->attributes().value(QStringLiteral("inputRVector")).toMap().value(kCIAttributeClass).toString(),
              QStringLiteral("CIVector"));
    auto generator = make("CIConstantColorGenerator");
    const Color red = generator->valueForKey(QStringLiteral("inputColor")).value<Color>();
    EXPECT_EQ(red.r, 1);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(red.a, 1);
    auto clamp = make("CIColorClamp");
    EXPECT_EQ(clamp->valueForKey(QStringLiteral("inputMaxComponents")).value<Vector>(), (Vector{1, 1, 1, 1}));
}

TEST(BuiltinFilters, Extents)
{
    const Rect box(0, 0, 100, 50);
    const Image in = solid(1, 1, 1, 1, box);
    // A quarter turn maps (x, y) to (-y, x), so the 100 by 50 box ends up spanning x from -50 to 0
    // and y from 0 to 100.
    AffineTransform turn = AffineTransform::makeRotation(std::numbers::pi / 2);
    // When infinite is set, the extent member is ignored and an empty Rect fills its place.
    struct Case { const char *name; QVariantMap values; Rect extent; bool infinite; };
    // Worked sizes: the crop from 10 to 210 meets the box edge at 100, leaving width 90. Lanczos
    // scales height by 0.5 and width by 0.5 × 2, giving 100 by 25. Blur grows each side by 3σ, so
    // σ 2 adds 6 and 100 becomes 112. An alpha bias makes even transparent pixels outside the
    // image visible, hence the infinite extent.
    const Case cases[] = {
        {"CICrop", {}, box, false}, // the default rectangle crops nothing
        {"CICrop", {{"inputRectangle", v(Vector{10, 10, 200, 20})}}, Rect(10, 10, 90, 20), false},
        {"CIAffineTransform", {{"inputTransform", QVariant::fromValue(AffineTransform::makeTranslation(5, 7))}},
         Rect(5, 7, 100, 50), false},
        {"CIAffineTransform", {{"inputTransform", QVariant::fromValue(turn)}}, Rect(-50, 0, 50, 100), false},
        {"CIAffineClamp", {}, Rect(), true},
        {"CILanczosScaleTransform", {{"inputScale", 0.5}, {"inputAspectRatio", 2.0}}, Rect(0, 0, 100, 25), false},
        {"CIGaussianBlur", {{"inputRadius", 2.0}}, Rect(-6, -6, 112, 62), false},
        {"CIGaussianBlur", {{"inputRadius", std::numeric_limits<double>::quiet_NaN()}}, Rect(-30, -30, 160, 110),
         false}, // not finite: the default σ 10
        {"CIColorMatrix", {}, box, false},
        {"CIColorMatrix", {{"inputBiasVector", v(Vector{0, 0, 0, 0.5})}}, Rect(), true},
        {"CIMaskToAlpha", {}, box, false},
    };
    for (const Case &c : cases) {
        // The table is const, so the shared input image goes into a copy.
        QVariantMap values = c.values;
        values.insert(QStringLiteral("inputImage"), v(in));
        const Image out = output(c.name, values);
        ASSERT_FALSE(out.isNull()) << c.name;
        if (c.infinite) {
            EXPECT_TRUE(out.extent().isInfinite()) << c.name;
            continue;
        }
        const Rect e = out.extent();
        // A tolerance is needed because the cosine of π/2 in floating point is tiny but not
        // exactly zero, which shifts the rotated corners slightly.
        EXPECT_NEAR(e.x, c.extent.x, 1e-9) << c.name;
        EXPECT_NEAR(e.y, c.extent.y, 1e-9) << c.name;
        EXPECT_NEAR(e.width, c.extent.width, 1e-9) << c.name;
        EXPECT_NEAR(e.height, c.extent.height, 1e-9) << c.name;
    }
    EXPECT_TRUE(output("CIConstantColorGenerator", {}).extent().isInfinite());
    // A missing image gives no output.
    EXPECT_TRUE(output("CIGaussianBlur", {}).isNull());
    EXPECT_TRUE(output("CISourceOverCompositing", {{"inputImage", v(in)}}).isNull());
}

TEST(BuiltinFilters, GaussianBlurOfALine)
{
    // A vertical one-pixel line: each row of the blur is the sampled Gaussian of σ = 2.
    const Image line = solid(1, 1, 1, 1, Rect(50, 0, 1, 100));
    const Image out = output("CIGaussianBlur", {{"inputImage", v(line)}, {"inputRadius", 2.0}});
    // Row 50 lies far more than 3σ from both ends of the line, so the vertical pass loses nothing.
    // The window reaches 20 pixels, or 10σ, to either side, so it holds the whole horizontal
    // profile.
    const auto r = render(out, Rect(30, 50, 41, 1));
    double sum = 0, peak = 0;
    for (int x = 30; x <= 70; ++x) {
        sum += r.at(x, 50)[3];
        peak = std::max(peak, double(r.at(x, 50)[3]));
    }
    // The centre weight is 1 / (σ√(2π)), which is 0.1995 for σ = 2. The weights must also sum to
    // 1, or blurring would change overall brightness.
    EXPECT_NEAR(peak, 0.1995, 0.001);
    EXPECT_NEAR(r.at(50, 50)[0], 0.1995, 0.001);
    EXPECT_NEAR(sum, 1, 1e-3);
}

TEST(BuiltinFilters, LanczosHalvesACheckerboardToGrey)
{
    const Image out = output("CILanczosScaleTransform", {{"inputImage", v(checkerboard(Rect(0, 0, 64, 64)))},
                                                         {"inputScale", 0.5}});
    const auto r = render(out, Rect(0, 0, 32, 32));
    // Samples keep 6 pixels from the border, where the filter would also reach transparent pixels
    // outside the image. The steps 3 and 5 are odd, so both even and odd rows and columns are
    // visited.
    for (int y = 6; y < 26; y += 3)
        for (int x = 6; x < 26; x += 5) {
            EXPECT_NEAR(r.at(x, y)[0], 0.5, 0.02) << x << "," << y;
            EXPECT_NEAR(r.at(x, y)[3], 1, 0.02);
        }
}

TEST(BuiltinFilters, ColorMatrixOpacityOverABackground)
{
    const Rect box(0, 0, 8, 8);
    const Image layer = solid(0.8, 0.4, 0.2, 1, box);
    const Image background = solid(0.2, 0.6, 1.0, 1, box);
    const Image half = output("CIColorMatrix", {{"inputImage", v(layer)}, {"inputAVector", v(Vector{0, 0, 0, 0.5})}});
    const Image over = output("CISourceOverCompositing", {{"inputImage", v(half)}, {"inputBackgroundImage", v(background)}});
    const auto r = render(over, box);
    // At alpha 0.5 the layer is premultiplied to (0.4, 0.2, 0.1). Half of the background, (0.1,
    // 0.3, 0.5), is added, which gives (0.5, 0.5, 0.6).
    EXPECT_NEAR(r.at(3, 3)[0], 0.5, 1e-6);
    EXPECT_NEAR(r.at(3, 3)[1], 0.5, 1e-6);
    EXPECT_NEAR(r.at(3, 3)[2], 0.6, 1e-6);
    EXPECT_NEAR(r.at(3, 3)[3], 1, 1e-6);

    // Alpha is clamped to 0…1 and the colour premultiplied by it; colour rows mix
    // unpremultiplied components.
    const Image semi = solid(0.5, 0.25, 0, 0.5, box); // premultiplied (0.25, 0.125, 0, 0.5)
    const Image swapped = output("CIColorMatrix", {{"inputImage", v(semi)},
                                                   {"inputRVector", v(Vector{0, 1, 0, 0})},
                                                   {"inputAVector", v(Vector{0, 0, 0, 4})}});
    const auto s = render(swapped, box);
    EXPECT_NEAR(s.at(1, 1)[0], 0.25, 1e-6); // green 0.25 × new alpha 1
    // The alpha row gives 4 × 0.5 = 2, which is clamped to 1.
    EXPECT_NEAR(s.at(1, 1)[3], 1, 1e-6);
}

TEST(BuiltinFilters, ColourAndMaskOperations)
{
    const Rect box(0, 0, 4, 4);
    struct Case { const char *name; QVariantMap values; imagetest::Pixel expected; };
    const Image bright = solid(1.5, 0.5, -0.2, 1, box);
    const Image image = solid(1, 0, 0, 1, box);
    const Image background = solid(0, 0, 1, 1, box);
    // Unequal channels show which one drives the blend: the expected weight 0.25 matches green
    // alone, not red, blue or an average.
    const Image greenMask = solid(0.5, 0.25, 0.5, 1, box);
    // White at alpha 0.75 separates the two mask filters, since a weight taken from
    // unpremultiplied colour would be 1.
    const Image alphaMask = solid(1, 1, 1, 0.75, box);
    const Case cases[] = {
        {"CIColorClamp", {{"inputImage", v(bright)}}, {1, 0.5, 0, 1}},
        {"CIColorClamp", {{"inputImage", v(bright)}, {"inputMinComponents", v(Vector{0, 0.6, 0.1, 0})}}, {1, 0.6, 0.1, 1}},
        {"CIMaskToAlpha", {{"inputImage", v(solid(0.5, 0.5, 0.5, 1, box))}}, {0.5, 0.5, 0.5, 0.5}},
        {"CIBlendWithMask", {{"inputImage", v(image)}, {"inputBackgroundImage", v(background)}, {"inputMaskImage", v(greenMask)}},
         {0.25, 0, 0.75, 1}},
        {"CIBlendWithAlphaMask", {{"inputImage", v(image)}, {"inputBackgroundImage", v(background)}, {"inputMaskImage", v(alphaMask)}},
         {0.75, 0, 0.25, 1}},
        {"CISourceOverCompositing", {{"inputImage", v(solid(1, 0, 0, 0.5, box))}, {"inputBackgroundImage", v(background)}},
         {0.5, 0, 0.5, 1}},
    };
    for (const Case &c : cases) {
        const auto r = render(output(c.name, c.values), box);
        // Stops before at() would index into an empty buffer.
        ASSERT_FALSE(r.data.empty()) << c.name;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(r.at(2, 2)[size_t(k)], c.expected[size_t(k)], 1e-6) << c.name << " component " << k;
    }

    // Outside the mask's extent the weight is 0: the background shows.
    const Image smallMask = solid(1, 1, 1, 1, Rect(0, 0, 2, 4));
    const Image blended = output("CIBlendWithMask", {{"inputImage", v(image)}, {"inputBackgroundImage", v(background)},
                                                     {"inputMaskImage", v(smallMask)}});
    const auto r = render(blended, box);
    // The mask covers columns 0 and 1, so column 0 has weight 1 and column 3 weight 0. Both ends
    // of the blend must reproduce their source exactly, so no tolerance is given.
    EXPECT_EQ(r.at(0, 1)[0], 1);
    EXPECT_EQ(r.at(3, 1)[0], 0);
    EXPECT_EQ(r.at(3, 1)[2], 1);
}

} // namespace builtinfilterstest
