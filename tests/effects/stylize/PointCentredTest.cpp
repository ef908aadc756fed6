// The point-centred effects: the vignette and the distortion placed for the frame they draw
// for (preview or export size), each distortion kind wired to its built-in, the well's
// picture as displacement map and background, and the gates that pass the frame.

#include "StylizeTestSupport.h"

#include "effects/stylize/DistortionFilter.h"
#include "effects/stylize/VignetteEffectFilter.h"
#include "platform/image/Vector.h"

#include <QImage>

#include <numbers>

namespace pointcentredtest {
namespace {

using namespace stylizetest;

MediaTime at(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }

template <class T>
std::unique_ptr<T> placed(const char *name, FakePad &pad, Size frame)
{
    auto f = madeAs<T>(name);
    f->setDefaults();
    f->setMousePositionView(&pad);
    f->setDrawingSize(frame);
    f->setTimeScale(600);
    f->setAnimationStart(at(0));
    f->setAnimationEnd(at(10));
    f->setCurrentTime(at(4));
    return f;
}

QPointF centreOf(const QVariantMap &values, const char *key = "inputCenter")
{
    const Vector v = values.value(QLatin1String(key)).value<Vector>();
    return {v.x(), v.y()};
}

double number(const QVariantMap &values, const char *key) { return values.value(QLatin1String(key)).toDouble(); }

TEST(PointCentredEffects, InputsAndNames)
{
    const QStringList animation{"inputCircleStart", "inputCircleRadius", "inputLiveAnimationDuration",
                                "inputAcceleration", "inputSpeed",        "inputRepeat"};
    auto vignette = madeAs<VignetteEffectFilter>("VignetteEffectFilter");
    EXPECT_EQ(vignette->inputKeys(),
              (animation + QStringList{"inputIntensity", "inputFalloff", "inputRadius", "inputSize"}));
    auto distortion = madeAs<DistortionFilter>("DistortionFilter");
    EXPECT_EQ(distortion->inputKeys(),
              (animation + QStringList{"inputDistortionWidth", "inputDistortionRefraction", "inputDistortionScale",
                                       "inputDistortionAngle", "inputRadius", "inputSize"}));
    const QVariantMap a = distortion->customAttributes();
    EXPECT_EQ(a.value(kCIAttributeFilterDisplayName).toString(), QStringLiteral("Distortion Filter"));
    EXPECT_EQ(vignette->customAttributes().value(kCIAttributeFilterDisplayName).toString(),
              QStringLiteral("Vignette Effect"));
    EXPECT_EQ(a.value("inputRepeat").toMap().value(kParameterGroup).toString(), QStringLiteral("Animation"));
    EXPECT_EQ(a.value("inputDistortionRefraction").toMap().value(kCIAttributeMin).toDouble(), -5);
    EXPECT_EQ(a.value("inputDistortionAngle").toMap().value(kCIAttributeType).toString(),
              QLatin1String(kCIAttributeTypeAngle));
    const QVariantMap selected = a.value("inputSelectedFilter").toMap();
    EXPECT_EQ(selected.value(kCIAttributeType).toString(), QLatin1String(kCIAttributeTypeCount));
    EXPECT_EQ(selected.value(kCIAttributeDisplayName).toString(), QStringLiteral("Filter"));

    // A new distortion has its menu and passes frames until a kind is chosen.
    EXPECT_EQ(distortion->menu().size(), 13);
    EXPECT_EQ(distortion->menu().first(), QStringLiteral("No Filter"));
    EXPECT_EQ(distortion->menu().last(), QStringLiteral("Light Tunnel"));
    EXPECT_EQ(distortion->valueForKey("inputSelectedFilter").toInt(), 0);
    EXPECT_EQ(distortion->lastPathIndex(), LiveAnimation::notFound);
    EXPECT_FALSE(distortion->currentPath());
}

TEST(VignetteEffect, SizedFromTheShorterSideAndPlacedOnThePoint)
{
    struct Case
    {
        Size frame;
        double size;
        Rect rect;
        double radius;
    } cases[] = {
        {{1920, 1080}, 1, {825, 405, 270, 270}, 135},
        {{1920, 1080}, 2, {690, 270, 540, 540}, 270},
        {{1080, 1920}, 1, {405, 825, 270, 270}, 135}, // portrait: the width is the shorter side
    };
    FakePad pad;
    for (const Case &c : cases) {
        auto v = placed<VignetteEffectFilter>("VignetteEffectFilter", pad, c.frame);
        v->setValue("inputSize", c.size);
        const QVariantMap values = v->vignetteValues();
        EXPECT_EQ(v->imageRect(), c.rect) << c.frame.width << " " << c.size;
        EXPECT_EQ(number(values, "inputRadius"), c.radius);
        EXPECT_EQ(centreOf(values), QPointF(c.frame.width / 2, c.frame.height / 2));
        EXPECT_EQ(number(values, "inputIntensity"), 0.5);
        EXPECT_EQ(number(values, "inputFalloff"), 0.5);
    }

    // An export at twice the preview's size doubles every pixel quantity and gives the
    // preview's state back afterwards.
    auto v = placed<VignetteEffectFilter>("VignetteEffectFilter", pad, Size{1920, 1080});
    pad.setMousePoint(QPointF(0.25, 0.75));
    v->vignetteValues();
    const Rect preview = v->imageRect();
    v->setFilterHasBlockedParameters(true);
    v->copyFilterParameters();
    v->setDrawingSize(Size{3840, 2160});
    v->setCurrentTime(at(6));
    const QVariantMap exported = v->vignetteValues();
    EXPECT_EQ(v->imageRect(), Rect(preview.x * 2, preview.y * 2, preview.width * 2, preview.height * 2));
    EXPECT_EQ(centreOf(exported), QPointF(960, 1620));
    v->setFilterHasBlockedParameters(false);
    v->restoreFilterParameters();
    EXPECT_EQ(v->imageRect(), preview);
    EXPECT_EQ(v->drawingSize(), (Size{1920, 1080}));
    EXPECT_EQ(v->currentTime(), at(4));
    EXPECT_FALSE(v->filterParameters());
}

TEST(VignetteEffect, DarkensAroundThePointWithinTheTimeRange)
{
    FakePad pad;
    const Rect frame(0, 0, 64, 36);
    auto v = placed<VignetteEffectFilter>("VignetteEffectFilter", pad, Size{64, 36});
    const Image input = flat(frame, Color(0.8, 0.8, 0.8, 1));
    for (double t : {0.0, 10.0}) {
        v->setCurrentTime(at(t));
        const Image out = apply(*v, input);
        EXPECT_EQ(out.extent(), frame);
        const std::vector<float> px = render(out, frame);
        EXPECT_NEAR(pixel(px, frame, 32, 18)[0], 0.8f, 1e-4) << "the centre keeps its colour";
        EXPECT_LT(pixel(px, frame, 0, 0)[0], 0.5f) << "the corner is darker";
    }
    // Outside the range (a tick either side) the frame passes and the moving pad stays.
    v->setValue("inputSelectedLiveAnimation", 1);
    v->setImageRect(Rect(1, 2, 3, 4));
    const int moves = pad.moves;
    for (const MediaTime &t : {at(10) + MediaTime::make(1, 600), at(0) - MediaTime::make(1, 600)}) {
        v->setCurrentTime(t);
        EXPECT_EQ(apply(*v, input), input);
    }
    EXPECT_EQ(pad.moves, moves);
    EXPECT_EQ(v->imageRect(), Rect(1, 2, 3, 4));
}

TEST(DistortionFilter, EachKindWiredToItsBuiltIn)
{
    // 1920 × 1080, the pad at the centre, radius 0.5: a square of 540 around (960, 540).
    const double q = 540;
    const QPointF c(960, 540);
    const double scale = double(0.5f), refraction = double(1.7f), width = double(0.1f);
    struct Case
    {
        quint64 item;
        QVariantMap expected; // the centre is checked apart
        bool centred = true;
    } cases[] = {
        {1, {{"inputScale", scale}, {"inputRadius", q / 2}}},
        {2, {{"inputScale", scale}, {"inputRadius", q / 2}, {"inputAngle", -std::numbers::pi / 2}}},
        {3, {{"inputRadius", q / 2}}},
        {4, {{"inputRadius", q / 2}, {"inputAngle", -std::numbers::pi / 2}}},
        {6, {{"inputRefraction", refraction}, {"inputRadius", q / 2}}, false},
        {7, {{"inputRadius", q / 2}}},
        {8, {{"inputScale", scale}, {"inputRadius", q / 2}}},
        {9, {{"inputWidth", q * width}, {"inputRadius", q / 2}, {"inputRefraction", refraction}}},
        {10, {{"inputRadius", q / 2}, {"inputAngle", -std::numbers::pi / 2}}},
        {11, {{"inputRadius", 10 * q}, {"inputAngle", -std::numbers::pi / 2}}},
        {12, {{"inputRadius", q / 2}, {"inputRotation", -std::numbers::pi / 2}}},
    };
    FakePad pad;
    auto d = placed<DistortionFilter>("DistortionFilter", pad, Size{1920, 1080});
    d->setValue("inputDistortionAngle", 90);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.item);
        const QVariantMap values = d->distortionValues(k.item);
        EXPECT_EQ(d->imageRect(), Rect(690, 270, 540, 540));
        for (auto it = k.expected.begin(); it != k.expected.end(); ++it)
            EXPECT_DOUBLE_EQ(values.value(it.key()).toDouble(), it.value().toDouble()) << it.key().toStdString();
        if (k.centred) {
            EXPECT_EQ(centreOf(values), c);
        } else {
            // The lozenge's two points are both the centre: a circular lens.
            EXPECT_EQ(centreOf(values, "inputPoint0"), c);
            EXPECT_EQ(centreOf(values, "inputPoint1"), c);
        }
        EXPECT_EQ(values.size(), k.expected.size() + (k.centred ? 1 : 2));
        // Every value is an input of the built-in of the item's row.
        const std::unique_ptr<Filter> builtin = Filter::filterWithName(DistortionFilter::menuItems().at(k.item).second);
        ASSERT_TRUE(builtin);
        for (const QString &key : values.keys())
            EXPECT_TRUE(builtin->inputKeys().contains(key)) << key.toStdString();
    }

    // Size 2 magnifies the square about the same centre.
    d->setValue("inputSize", 2);
    const QVariantMap bump = d->distortionValues(1);
    EXPECT_EQ(d->imageRect(), Rect(420, 0, 1080, 1080));
    EXPECT_EQ(number(bump, "inputRadius"), 540);
    EXPECT_EQ(centreOf(bump), c);
}

TEST(DistortionFilter, TheWellPictureAsMapAndAsBackground)
{
    FakePad pad;
    FakeWell well;
    auto d = placed<DistortionFilter>("DistortionFilter", pad, Size{1920, 1080});
    d->setImageView(&well);
    EXPECT_EQ(d->imageView(), &well);
    const Rect frame(0, 0, 1920, 1080);
    const Image input = flat(frame, Color(0, 0.6, 0, 1));

    // Without a picture the displacement passes the frame and is not placed.
    d->setImageRect(Rect(1, 2, 3, 4));
    d->setValue("inputSelectedFilter", 5);
    EXPECT_TRUE(d->distortionValues(5).isEmpty());
    EXPECT_EQ(apply(*d, input), input);
    EXPECT_EQ(d->imageRect(), Rect(1, 2, 3, 4));
    EXPECT_EQ(d->lastSelectedFilter(), 5u);

    // A 400 × 300 picture becomes a grey map at its own pixel size around the point.
    well.picture = QImage(400, 300, QImage::Format_ARGB32_Premultiplied);
    well.picture.fill(QColor(255, 0, 0));
    const QVariantMap values = d->distortionValues(5);
    EXPECT_EQ(d->imageRect(), Rect(760, 390, 400, 300));
    const Image map = values.value("inputDisplacementImage").value<Image>();
    EXPECT_EQ(map.extent(), Rect(760, 390, 400, 300));
    const auto grey = pixel(render(map, Rect(960, 540, 1, 1)), Rect(960, 540, 1, 1), 960, 540);
    EXPECT_NEAR(grey[0], grey[1], 1e-4);
    EXPECT_NEAR(grey[1], grey[2], 1e-4);
    EXPECT_DOUBLE_EQ(number(values, "inputScale"), 1080 * double(0.5f));
    EXPECT_EQ(apply(*d, input).extent(), frame);

    // The hole shows the picture centred on black wherever the hole is; with an empty
    // well it shows the frame.
    d->setValue("inputSelectedFilter", 7);
    const auto at = [&](const Image &out, int x, int y) {
        const Rect r(x, y, 1, 1);
        return pixel(render(out, r), r, x, y);
    };
    const Image holed = apply(*d, input);
    EXPECT_EQ(holed.extent(), frame);
    EXPECT_NEAR(at(holed, 960, 540)[0], 1, 1e-3) << "the picture under the hole";
    EXPECT_NEAR(at(holed, 960, 540)[1], 0, 1e-3);
    const auto black = at(holed, 1200, 540); // in the hole, beside the picture
    EXPECT_NEAR(black[0] + black[1] + black[2], 0, 1e-3);
    EXPECT_NEAR(black[3], 1, 1e-3);
    EXPECT_NEAR(at(holed, 100, 100)[1], 0.6, 1e-3) << "the frame outside the hole";
    well.picture = QImage();
    const Image overFrame = apply(*d, input);
    EXPECT_NEAR(at(overFrame, 960, 540)[1], 0.6, 1e-3);
    EXPECT_NEAR(at(overFrame, 960, 540)[0], 0, 1e-3);
}

TEST(DistortionFilter, GatesAndTheExportSnapshot)
{
    FakePad pad;
    const Rect frame(0, 0, 64, 36);
    const Image input = ramps(frame);
    auto d = placed<DistortionFilter>("DistortionFilter", pad, Size{64, 36});
    d->setValue("inputDistortionAngle", 90);
    d->setValue("inputDistortionWidth", 0.5); // a ring wide enough to see on this small frame
    // Item 0 and items past the menu pass the frame.
    for (int item : {0, 13, 200}) {
        d->setValue("inputSelectedFilter", item);
        EXPECT_EQ(apply(*d, input), input) << item;
    }
    // Every kind changes the frame within the range, both ends included, and keeps its extent.
    for (int item = 1; item <= 12; ++item) {
        if (item == 5)
            continue;
        d->setValue("inputSelectedFilter", item);
        for (double t : {0.0, 10.0}) {
            d->setCurrentTime(at(t));
            const Image out = apply(*d, input);
            EXPECT_EQ(out.extent(), frame) << item;
            EXPECT_GT(maxDifference(render(out, frame), render(input, frame)), 0.01f) << item;
        }
        d->setCurrentTime(at(10) + MediaTime::make(1, 600));
        EXPECT_EQ(apply(*d, input), input) << item;
        d->setCurrentTime(at(4));
    }

    // The export draws for its own size and gives the preview's state back; both steps
    // restart the path search.
    d->setValue("inputSelectedFilter", 1);
    d->distortionValues(1);
    const Rect preview = d->imageRect();
    d->setLastPathIndex(3);
    d->setFilterHasBlockedParameters(true);
    d->copyFilterParameters();
    EXPECT_EQ(d->lastPathIndex(), LiveAnimation::notFound);
    d->setDrawingSize(Size{128, 72});
    d->distortionValues(1);
    EXPECT_EQ(d->imageRect(), Rect(preview.x * 2, preview.y * 2, preview.width * 2, preview.height * 2));
    d->setLastPathIndex(5);
    d->setFilterHasBlockedParameters(false);
    d->restoreFilterParameters();
    EXPECT_EQ(d->imageRect(), preview);
    EXPECT_EQ(d->drawingSize(), (Size{64, 36}));
    EXPECT_EQ(d->lastPathIndex(), LiveAnimation::notFound);
}

} // namespace
} // namespace pointcentredtest
