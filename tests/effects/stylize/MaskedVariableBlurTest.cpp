// The masked variable blur: its inputs and menus, where the gradient or the well's picture is
// placed (preview and export), the blur through that mask with the opacity and the radius in
// pixels, and the gates that pass the frame without placing anything.

#include "StylizeTestSupport.h"

#include "effects/stylize/MaskedVariableBlurFilter.h"
#include "platform/image/Vector.h"

#include <QImage>

namespace maskedvariableblurtest {
namespace {

using namespace stylizetest;

MediaTime at(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }

struct Rig
{
    FakePad pad;
    FakeWell well;
    std::unique_ptr<MaskedVariableBlurFilter> blur = madeAs<MaskedVariableBlurFilter>("MaskedVariableBlurFilter");

    explicit Rig(Size frame)
    {
        blur->setDefaults();
        blur->setMousePositionView(&pad);
        blur->setImageView(&well);
        blur->setDrawingSize(frame);
        blur->setTimeScale(600);
        blur->setAnimationStart(at(0));
        blur->setAnimationEnd(at(10));
        blur->setCurrentTime(at(4));
    }
};

// Squares of 4 pixels, black and white: every blur shows on it.
Image checks(const Rect &rect)
{
    const auto kernel = ColorKernel::create(QStringLiteral("testChecks"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const float v = ((s.x + i) / 4 + s.y / 4) % 2 ? 1.0f : 0.0f;
            float *o = s.out + 4 * i;
            o[0] = o[1] = o[2] = v, o[3] = 1;
        }
    });
    return kernel->applyWithExtent(rect, {});
}

Image maskedBlur(const Image &input, const Image &mask, double radius)
{
    return builtIn("CIMaskedVariableBlur", {{"inputImage", QVariant::fromValue(input)},
                                           {"inputMask", QVariant::fromValue(mask)},
                                           {"inputRadius", radius}})
        .imageByCroppingToRect(input.extent());
}

double number(const QVariantMap &values, const char *key) { return values.value(QLatin1String(key)).toDouble(); }

TEST(MaskedVariableBlur, InputsMenusAndNames)
{
    Rig rig(Size{64, 36});
    EXPECT_EQ(rig.blur->inputKeys(),
              (QStringList{"inputCircleStart", "inputCircleRadius", "inputLiveAnimationDuration", "inputAcceleration",
                           "inputSpeed", "inputRepeat", "inputSize", "inputGradientRadiusY", "inputGradientRadiusX",
                           "inputMaskedVariableBlurRadius", "inputOpacity"}));
    const QVariantMap a = rig.blur->customAttributes();
    EXPECT_EQ(a.value(kCIAttributeFilterName).toString(), QStringLiteral("MaskedVariableBlurFilter"));
    EXPECT_EQ(a.value(kCIAttributeFilterDisplayName).toString(), QStringLiteral("Masked Variable Blur"));
    EXPECT_EQ(a.value("inputMaskedVariableBlurRadius").toMap().value(kCIAttributeMax).toDouble(), 100);
    EXPECT_EQ(a.value("inputGradientRadiusX").toMap().value(kCIAttributeDisplayName).toString(),
              QStringLiteral("Gradient Radius 0"));
    EXPECT_EQ(a.value("inputRepeat").toMap().value(kParameterGroup).toString(), QStringLiteral("Animation"));
    for (const char *key : {"inputSelectedGradient", "inputSelectedMask"}) {
        const QVariantMap selected = a.value(key).toMap();
        EXPECT_EQ(selected.value(kCIAttributeType).toString(), QLatin1String(kCIAttributeTypeCount)) << key;
        EXPECT_EQ(selected.value(kCIAttributeDefault), QVariant(0)) << key;
    }
    EXPECT_EQ(a.value("inputSelectedMask").toMap().value(kCIAttributeDisplayName).toString(), QStringLiteral("Mask"));
    EXPECT_TRUE(a.contains("inputBlendImage"));

    // The menus are built by the panel, once.
    EXPECT_TRUE(rig.blur->maskMenu().isEmpty());
    for (int twice = 0; twice < 2; ++twice) {
        rig.blur->createMaskMenu();
        rig.blur->createGradientMenu();
        rig.blur->createLiveMenu();
    }
    EXPECT_EQ(rig.blur->maskMenu(), (QStringList{"Gradient", "Image"}));
    EXPECT_EQ(rig.blur->gradientMenu(), (QStringList{"Radial Gradient", "Gaussian Gradient"}));
    EXPECT_EQ(rig.blur->liveMenu().size(), 13);
    EXPECT_EQ(MaskedVariableBlurFilter::maskMenuTitle(), QStringLiteral("Mask Animation Filter"));
    EXPECT_EQ(MaskedVariableBlurFilter::gradientMenuTitle(), QStringLiteral("Gradient Animation Filter"));
}

TEST(MaskedVariableBlur, WhereTheMaskIsPlaced)
{
    struct Case
    {
        const char *name;
        double radiusX, radiusY, size;
        QPointF point;
        double radial0, radial1, gaussian;
        Rect rect;
    } cases[] = {
        {"defaults", 0.5, 0.5, 1, {0.5, 0.5}, 540, 540, 540, {0, 0, 1920, 1080}},
        {"half size left", 0.5, 0.5, 0.5, {0.25, 0.5}, 540, 540, 540, {0, 270, 960, 540}},
        {"radii 0.2 and 0.6", 0.2, 0.6, 1, {0.5, 0.5}, 216, 648, 648, {0, 0, 1920, 1080}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Size{1920, 1080});
        rig.pad.setMousePoint(c.point);
        rig.blur->setValue("inputGradientRadiusX", c.radiusX);
        rig.blur->setValue("inputGradientRadiusY", c.radiusY);
        rig.blur->setValue("inputSize", c.size);
        const auto [radial, values] = rig.blur->gradientValues(0);
        EXPECT_EQ(radial, QStringLiteral("CIRadialGradient"));
        EXPECT_NEAR(number(values, "inputRadius0"), c.radial0, 1e-3);
        EXPECT_NEAR(number(values, "inputRadius1"), c.radial1, 1e-3);
        const Vector centre = values.value("inputCenter").value<Vector>();
        EXPECT_EQ(QPointF(centre.x(), centre.y()), QPointF(960, 540));
        const auto [gaussian, gaussianValues] = rig.blur->gradientValues(1);
        EXPECT_EQ(gaussian, QStringLiteral("CIGaussianGradient"));
        EXPECT_NEAR(number(gaussianValues, "inputRadius"), c.gaussian, 1e-3);
        EXPECT_TRUE(rig.blur->gradientValues(2).first.isEmpty());

        const Image mask = rig.blur->placedMask();
        EXPECT_EQ(rig.blur->imageRect(), c.rect);
        EXPECT_EQ(mask.extent(), c.rect);
    }

    // The well's picture at its own pixel size, shrunk to the preview; an export draws it at
    // full size on the export's frame, the same place relative to the frame, and gives the
    // preview's state back.
    Rig rig(Size{960, 540});
    rig.well.picture = QImage(800, 600, QImage::Format_ARGB32_Premultiplied);
    rig.well.picture.fill(Qt::white);
    rig.blur->setValue("inputSelectedMask", 1);
    rig.blur->setPreviewScaling(0.5);
    rig.blur->placedMask();
    EXPECT_EQ(rig.blur->imageRect(), Rect(280, 120, 400, 300));

    rig.blur->setFilterHasBlockedParameters(true);
    rig.blur->copyFilterParameters();
    rig.blur->setDrawingSize(Size{1920, 1080});
    rig.blur->setPreviewScaling(1);
    rig.blur->setCurrentTime(at(6));
    rig.blur->placedMask();
    EXPECT_EQ(rig.blur->imageRect(), Rect(560, 240, 800, 600));
    rig.blur->setFilterHasBlockedParameters(false);
    rig.blur->restoreFilterParameters();
    EXPECT_EQ(rig.blur->imageRect(), Rect(280, 120, 400, 300));
    EXPECT_EQ(rig.blur->previewScaling(), 0.5);
    EXPECT_EQ(rig.blur->drawingSize(), (Size{960, 540}));
    EXPECT_EQ(rig.blur->currentTime(), at(4));
    EXPECT_FALSE(rig.blur->savedPreviewScaling());
    // Without a snapshot there is nothing to give back.
    rig.blur->setPreviewScaling(0.25);
    rig.blur->restoreFilterParameters();
    EXPECT_EQ(rig.blur->previewScaling(), 0.25);
}

TEST(MaskedVariableBlur, BlursWhereTheMaskIsAndKeepsTheRestSharp)
{
    const Rect frame(0, 0, 64, 36);
    const Image input = checks(frame);
    const std::vector<float> sharp = render(input, frame);
    Rig rig(Size{64, 36});

    // Half size on the left quarter: the mask covers (0, 9)–(32, 27); the right half stays as
    // it was, the middle of the mask is blurred.
    rig.pad.setMousePoint(QPointF(0.25, 0.5));
    rig.blur->setValue("inputSize", 0.5);
    const Image out = apply(*rig.blur, input);
    EXPECT_EQ(out.extent(), frame);
    const std::vector<float> px = render(out, frame);
    EXPECT_GT(std::fabs(pixel(px, frame, 16, 18)[0] - pixel(sharp, frame, 16, 18)[0]), 0.1f);
    for (int x = 40; x < 64; ++x)
        EXPECT_EQ(pixel(px, frame, x, 18), pixel(sharp, frame, x, 18)) << x;

    // A mask over the whole frame (radii 1 magnified twice): opacity 0.5 blurs as a uniform
    // half-grey mask would; the radius is in pixels whatever the preview's scaling.
    rig.pad.setMousePoint(QPointF(0.5, 0.5));
    rig.blur->setValue("inputSize", 2);
    rig.blur->setValue("inputGradientRadiusX", 1);
    rig.blur->setValue("inputGradientRadiusY", 1);
    rig.blur->setPreviewScaling(0.5);
    // White at `alpha`: premultiplied, its grey is the alpha.
    const auto uniform = [&](double alpha) {
        return Image::imageWithColor(Color(1, 1, 1, alpha)).imageByCroppingToRect(frame);
    };
    EXPECT_LT(maxDifference(render(apply(*rig.blur, input), frame), render(maskedBlur(input, uniform(1), 10), frame)),
              1e-5f);
    rig.blur->setValue("inputOpacity", 0.5);
    EXPECT_LT(maxDifference(render(apply(*rig.blur, input), frame), render(maskedBlur(input, uniform(0.5), 10), frame)),
              1e-5f);

    // The well's picture, turned grey: a white square blurs inside it only.
    rig.blur->setValue("inputOpacity", 1);
    rig.blur->setValue("inputSize", 1);
    rig.blur->setPreviewScaling(1);
    rig.blur->setValue("inputSelectedMask", 1);
    rig.well.picture = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
    rig.well.picture.fill(Qt::yellow);
    const std::vector<float> inPicture = render(apply(*rig.blur, input), frame);
    EXPECT_EQ(rig.blur->imageRect(), Rect(24, 10, 16, 16));
    EXPECT_GT(std::fabs(pixel(inPicture, frame, 32, 18)[0] - pixel(sharp, frame, 32, 18)[0]), 0.1f);
    EXPECT_EQ(pixel(inPicture, frame, 2, 2), pixel(sharp, frame, 2, 2));
}

TEST(MaskedVariableBlur, FramesThatPassPlaceNothing)
{
    const Rect frame(0, 0, 64, 36);
    const Image input = checks(frame);
    Rig rig(Size{64, 36});
    rig.blur->setValue("inputSelectedLiveAnimation", 1); // a motion would move the pad
    rig.blur->setImageRect(Rect(1, 2, 3, 4));
    const auto passes = [&](const char *why) {
        EXPECT_EQ(apply(*rig.blur, input), input) << why;
        EXPECT_EQ(rig.pad.moves, 0) << why;
        EXPECT_EQ(rig.blur->imageRect(), Rect(1, 2, 3, 4)) << why;
    };
    rig.blur->setValue("inputSelectedMask", 1);
    passes("an image mask with an empty well");
    rig.blur->setValue("inputSelectedMask", 0);
    rig.blur->setValue("inputSelectedGradient", 2);
    passes("no such gradient");
    rig.blur->setValue("inputSelectedGradient", 0);
    for (const MediaTime &t : {at(10) + MediaTime::make(1, 600), at(0) - MediaTime::make(1, 600)}) {
        rig.blur->setCurrentTime(t);
        passes("outside the time range");
    }
    // Both ends of the range belong to it.
    rig.blur->setCurrentTime(at(10));
    EXPECT_FALSE(apply(*rig.blur, input) == input);
    EXPECT_TRUE(apply(*rig.blur, Image()).isNull());
}

} // namespace
} // namespace maskedvariableblurtest
