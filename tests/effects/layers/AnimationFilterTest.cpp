// "Animated Composition" as a user meets it: its inputs and menus, which frames get a layer,
// the layer's size, turn and place, its start, live and end animations, its clip, border and
// shadow, the blend over the frame, what an export keeps, and the colour of a laid video.

#include "LayerTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cmath>

#include "effects/layers/AlphaFilter.h"
#include "effects/layers/LayerGeometry.h"
#include "model/CompositingOperationMenu.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/RenderContext.h"

namespace animationfiltertest {
namespace {

using namespace layertest;

TEST(AnimationFilter, InputsMenusAndRegistration)
{
    AnimationFilter::registerFilter();
    const auto made = Filter::filterWithName(QStringLiteral("AnimationFilter"));
    auto *effect = dynamic_cast<AnimationFilter *>(made.get());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->menu().size(), 30) << "made with its compositing menu";
    EXPECT_EQ(effect->menu().at(29), QStringLiteral("Black to Alpha"));

    const QStringList keys = effect->inputKeys();
    ASSERT_EQ(keys.size(), 28);
    EXPECT_EQ(keys.first(), QStringLiteral("inputBorderColor"));
    EXPECT_EQ(keys.last(), QStringLiteral("inputAudioMix"));
    const QVariantMap attributes = effect->customAttributes();
    const auto attribute = [&](const char *key, const char *name) {
        return attributes.value(QLatin1String(key)).toMap().value(QLatin1String(name));
    };
    // Each group's title stands on the last input of its run.
    EXPECT_EQ(attribute("inputShadowBlur", kParameterGroup).toString(), QStringLiteral("Appearance"));
    EXPECT_EQ(attribute("inputClipRadius", kParameterGroup).toString(), QStringLiteral("Clip"));
    EXPECT_EQ(attribute("inputRepeat", kParameterGroup).toString(), QStringLiteral("Animation"));
    EXPECT_FALSE(attribute("inputCircleStart", kParameterGroup).isValid());
    EXPECT_EQ(attribute("inputSize", kCIAttributeMax).toDouble(), 4.0);
    EXPECT_EQ(attribute("inputOpacity", kCIAttributeMin).toDouble(), 0.1);
    EXPECT_EQ(attribute("inputAudioMix", kCIAttributeDefault).toDouble(), 0.5);
    EXPECT_EQ(attribute("inputBorderColor", kCIAttributeType).toString(), QLatin1String(kCIAttributeTypeOpaqueColor));
    EXPECT_EQ(attribute("inputSelectedFilter", kCIAttributeDisplayName).toString(), QStringLiteral("Filter"));
    EXPECT_TRUE(attributes.contains(QStringLiteral("inputBlendImage")));
    EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), QStringLiteral("Animated Composition"));
    // The menus' choices read 0 until a panel sets them.
    EXPECT_EQ(effect->numberForKey(QStringLiteral("inputSelectedClip")), 0);

    effect->createStartMenu();
    effect->createLiveMenu();
    effect->createEndMenu();
    effect->createClipMenu();
    EXPECT_EQ(effect->startMenu().at(2), QStringLiteral("Zoom In"));
    EXPECT_EQ(effect->endMenu().at(1), QStringLiteral("Fade Out"));
    EXPECT_EQ(effect->liveMenu().size(), 23);
    EXPECT_EQ(effect->clipMenu().last(), QStringLiteral("Star"));

    // With a path the live menu offers only what acts.
    EXPECT_EQ(effect->menuWillOpen(effect->liveMenu()), QList<bool>(23, true));
    effect->setCurrentPath(std::make_shared<PathRecord>());
    const QList<bool> enabled = effect->menuWillOpen(effect->liveMenu());
    EXPECT_EQ(enabled.count(true), 3);
    EXPECT_TRUE(enabled.at(11) && enabled.at(12));
    EXPECT_TRUE(effect->menuWillOpen(effect->startMenu()).isEmpty());
}

TEST(AnimationFilter, WhichFramesGetALayer)
{
    Layered<> l;
    const Image frame = frameOf(Size{960, 540}, Color(0, 0, 1));
    // Item 0: the frame as it came, and the shared layer's bytes untouched.
    l.layer->setFillColor(QColor(10, 20, 30));
    l.layer->fillRect(QRectF(0, 0, 960, 540));
    const QImage before = l.layer->makeImage();
    l.set("inputSelectedFilter", 0);
    EXPECT_EQ(l.output(frame), frame);
    EXPECT_EQ(l.layer->makeImage(), before);
    // A tick outside the range, either side: nothing drawn.
    l.set("inputSelectedFilter", 8);
    for (const MediaTime &outside : {MediaTime::make(-1, 600), MediaTime::make(20 * 600 + 1, 600)}) {
        l.effect->setCurrentTime(outside);
        EXPECT_EQ(l.output(frame), frame);
        EXPECT_EQ(l.layer->makeImage(), before);
    }
    // Both ends are inside.
    l.effect->setCurrentTime(at(20));
    EXPECT_NE(l.output(frame), frame);
    // An empty well gives the frame, whatever else is set.
    l.well.picture = QImage();
    EXPECT_EQ(l.output(frame), frame);
    // An index past "Black to Alpha" too.
    l.well.picture = filled(10, 10, Qt::white);
    l.set("inputSelectedFilter", 30);
    EXPECT_EQ(l.output(frame), frame);
}

TEST(AnimationFilter, SizeTurnAndPlace)
{
    // 1000 × 500 at half the preview's scaling on 960 × 540.
    Layered<> l(Size{960, 540}, 0.5);
    l.well.picture = filled(1000, 500, Qt::white);
    const Image frame = frameOf(Size{960, 540}, Color(0, 0, 0));
    l.output(frame);
    EXPECT_EQ(l.effect->imageRect(), Rect(230, 145, 500, 250));
    EXPECT_EQ(l.alphaAt(231, 146), 255);
    EXPECT_EQ(l.alphaAt(228, 146), 0);
    // A quarter turn clockwise about the same centre.
    l.set("inputRotation", 90);
    l.output(frame);
    const Rect turned = l.effect->imageRect();
    EXPECT_NEAR(turned.x, 355, 1e-6);
    EXPECT_NEAR(turned.y, 20, 1e-6);
    EXPECT_NEAR(turned.width, 250, 1e-6);
    EXPECT_NEAR(turned.height, 500, 1e-6);
    // The offsets move the centre in fractions of the layer; the pad is not told of them.
    l.set("inputRotation", 0);
    l.set("inputXAdjust", 0.25);
    l.output(frame);
    EXPECT_EQ(l.effect->imageRect(), Rect(470, 145, 500, 250));
    EXPECT_EQ(l.pad.moves, 0);
}

TEST(AnimationFilter, StartLiveAndEndAnimations)
{
    Layered<> l;
    const Image frame = frameOf(Size{960, 540}, Color(0, 0, 0));
    // Fade in over 2 s, move right for 5 s twice, zoom out over 1 s: the end begins at 10 s.
    l.set("inputSelectedStartAnimation", 1);
    l.set("inputStartAnimationDuration", 2);
    l.set("inputSelectedLiveAnimation", 1);
    l.set("inputRepeat", 2);
    l.set("inputSpeed", 0.01);
    l.set("inputSelectedEndAnimation", 2);
    l.set("inputEndAnimationDuration", 1);
    l.effect->setCurrentTime(at(9.9));
    l.output(frame);
    const Rect full = l.effect->imageRect();
    EXPECT_NEAR(full.width, 100, 1e-6);
    l.effect->setCurrentTime(at(10.5));
    l.output(frame);
    EXPECT_NEAR(l.effect->imageRect().width, 50, 1e-6);
    l.effect->setCurrentTime(at(11.01));
    const Image after = l.output(frame);
    EXPECT_TRUE(l.layerIsClear()) << "nothing drawn once the end is over";
    EXPECT_EQ(imagetest::maxDifference(imagetest::render(after, Rect(0, 0, 960, 540)),
                                       imagetest::render(frame, Rect(0, 0, 960, 540))),
              0.0f);
    // The live move showed the pad and the video view where the layer stood.
    EXPECT_GT(l.pad.moves, 0);

    // Fade in: half way, half the alpha.
    Layered<> fade;
    fade.set("inputSelectedStartAnimation", 1);
    fade.set("inputStartAnimationDuration", 2);
    fade.output(frame);
    EXPECT_NEAR(fade.alphaAt(480, 270), 128, 1);
    // A duration of 0 switches the animation off.
    fade.set("inputStartAnimationDuration", 0);
    fade.output(frame);
    EXPECT_EQ(fade.alphaAt(480, 270), 255);
}

TEST(AnimationFilter, RevealRegions)
{
    // "Rect Up" at a quarter of its time shows the bottom quarter of the picture; the end's
    // "Rect Up" with a quarter left shows the top quarter. The 100 × 100 picture sits at
    // (430, 220)–(530, 320).
    const Image frame = frameOf(Size{960, 540}, Color(0, 0, 0));
    Layered<> start;
    start.well.picture = filled(100, 100, Qt::white);
    start.set("inputSelectedStartAnimation", 4);
    start.set("inputStartAnimationDuration", 4);
    start.output(frame);
    EXPECT_EQ(start.alphaAt(480, 230), 255);
    EXPECT_EQ(start.alphaAt(480, 250), 0);

    Layered<> end;
    end.well.picture = filled(100, 100, Qt::white);
    end.set("inputSelectedEndAnimation", 4);
    end.set("inputEndAnimationDuration", 4);
    end.effect->setCurrentTime(at(3));
    end.output(frame);
    EXPECT_EQ(end.alphaAt(480, 310), 255);
    EXPECT_EQ(end.alphaAt(480, 290), 0);

    // "Triangle Right Up" grows from the bottom-left corner along a diagonal.
    const Path region = LayerGeometry::revealRegion(true, 5, 0.5, 100, 100);
    EXPECT_TRUE(region.containsPoint(QPointF(49, 50)));
    EXPECT_FALSE(region.containsPoint(QPointF(51, 50)));
    // The end's "Triangle Right Up" shrinks into the top-right corner.
    const Path shrinking = LayerGeometry::revealRegion(false, 5, 0.25, 100, 100);
    EXPECT_TRUE(shrinking.containsPoint(QPointF(80, 80)));
    EXPECT_FALSE(shrinking.containsPoint(QPointF(70, 70)));
}

TEST(AnimationFilter, ClipBorderAndShadow)
{
    const Image frame = frameOf(Size{960, 540}, Color(0, 0, 0));
    // A circle of radius c·min(W, H) shrunk with the clip: c 0.5 on 100 × 100 is inscribed.
    Layered<> circle;
    circle.well.picture = filled(100, 100, Qt::white);
    circle.set("inputSelectedClip", 2);
    circle.output(frame);
    EXPECT_EQ(circle.alphaAt(480, 270), 255);
    EXPECT_EQ(circle.alphaAt(432, 222), 0) << "the corner is cut off";
    // The border straddles the outline: half of it outside the clipped picture.
    circle.set("inputBorderSize", 0.1);
    circle.set("inputBorderColor", QVariant::fromValue(Color(1, 0, 0)));
    circle.output(frame);
    EXPECT_EQ(circle.alphaAt(480, 323), 255);
    EXPECT_EQ(circle.alphaAt(480, 327), 0);
    // One shadow for the clipped group, offset down and right in layer pixels.
    Layered<> shadowed;
    shadowed.well.picture = filled(100, 100, Qt::white);
    shadowed.set("inputShadowBlur", 2); // the tests' layers start without one
    shadowed.set("inputShadowOffsetX", 20);
    shadowed.set("inputShadowOffsetY", -20);
    shadowed.output(frame);
    EXPECT_GT(shadowed.alphaAt(545, 230), 0);
    EXPECT_EQ(shadowed.alphaAt(545, 330), 0);

    // The star: ten corners, the first outer point straight left of the centre.
    const Path star = LayerGeometry::starPathWithCenterX(50, 50, 50, 5, 0.5, QTransform(), 0);
    const QPainterPath &p = star.painterPath();
    EXPECT_NEAR(p.elementAt(0).x, 0, 1e-9);
    EXPECT_NEAR(p.elementAt(0).y, 50, 1e-9);
    QList<QPointF> corners;
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPointF point(std::round(p.elementAt(i).x * 1e6) / 1e6, std::round(p.elementAt(i).y * 1e6) / 1e6);
        if (!corners.contains(point))
            corners.append(point);
    }
    EXPECT_EQ(corners.size(), 10);
    const QList<QPointF> square = LayerGeometry::polygonPointArray(4, 0, 0, 1, 0, 90);
    EXPECT_NEAR(square.first().y(), 1, 1e-9) << "a star rotation of 90 turns it clockwise";
}

// The second-video key's drawing: the same layer without shadow, clip or border.
class Twin : public AnimationFilter
{
public:
    Twin() : AnimationFilter(Variant{false, false, false, true}) {}
};

TEST(AnimationFilter, TheTwinDrawsWithoutShadowClipOrBorder)
{
    // Asked for a clip, a border and a shadow, the twin draws the same pixels and rectangle
    // as the layer effect asked for none.
    const Image frame = frameOf(Size{960, 540}, Color(0, 0, 0));
    Layered<> plain;
    Layered<Twin> twin;
    for (AnimationFilter *effect : {static_cast<AnimationFilter *>(plain.effect.get()),
                                    static_cast<AnimationFilter *>(twin.effect.get())})
        effect->setValue(QStringLiteral("inputRotation"), 30);
    twin.set("inputSelectedClip", 2);
    twin.set("inputBorderSize", 0.2);
    twin.set("inputShadowBlur", 10);
    plain.output(frame);
    twin.output(frame);
    EXPECT_EQ(twin.effect->imageRect(), plain.effect->imageRect());
    EXPECT_EQ(twin.layer->makeImage(), plain.layer->makeImage());
}

TEST(AnimationFilter, BlendingOverTheFrame)
{
    const Rect all(0, 0, 960, 540);
    const Image red = frameOf(Size{960, 540}, Color(1, 0, 0));
    // "Black to Alpha": black shows the frame through, white stays.
    Layered<> l;
    QImage picture = filled(100, 100, Qt::white);
    QPainter(&picture).fillRect(QRect(0, 0, 50, 100), Qt::black);
    l.well.picture = picture;
    l.set("inputSelectedFilter", 29);
    const std::vector<float> pixels = imagetest::render(l.output(red), all);
    const auto at = [&](int x, int y) { return &pixels[size_t((y * 960 + x) * 4)]; };
    EXPECT_NEAR(at(440, 270)[0], 1.0f, 1e-3) << "black left half: the red frame";
    EXPECT_NEAR(at(440, 270)[1], 0.0f, 1e-3);
    EXPECT_NEAR(at(520, 270)[1], 1.0f, 1e-3) << "white right half stays white";

    // Opacity 0.5 halves the layer before the blend; neutral colour controls change nothing.
    l.set("inputSelectedFilter", 8);
    l.set("inputOpacity", 0.5);
    const std::vector<float> half = imagetest::render(l.output(red), all);
    EXPECT_NEAR(half[size_t((270 * 960 + 520) * 4) + 1], 0.5f, 1e-2);
    l.set("inputOpacity", 1);
    l.set("inputSaturation", 0);
    l.set("inputBrightness", -1);
    const std::vector<float> dark = imagetest::render(l.output(red), all);
    EXPECT_NEAR(dark[size_t((270 * 960 + 520) * 4) + 1], 0.0f, 1e-2);

    // Two layer effects in one frame on one shared layer: each shows its own.
    Layered<> first, second;
    second.effect->setCgLayer(first.layer);
    first.pad.setMousePoint(QPointF(0.25, 0.5));
    second.pad.setMousePoint(QPointF(0.75, 0.5));
    first.well.picture = filled(40, 40, Qt::green);
    second.well.picture = filled(40, 40, Qt::blue);
    const Image out = second.output(first.output(red));
    const std::vector<float> both = imagetest::render(out, all);
    EXPECT_NEAR(both[size_t((270 * 960 + 240) * 4) + 1], 1.0f, 1e-3);
    EXPECT_NEAR(both[size_t((270 * 960 + 720) * 4) + 2], 1.0f, 1e-3);
}

TEST(AnimationFilter, EveryBlendOfTheDrawnAreaIsThatOfTheWholeLayer)
{
    // The effect blends only the area it drew; beyond it the shared layer is transparent, so
    // every operation (and black to alpha), with and without colour controls, gives what the
    // same steps give on the whole layer, over a frame that varies in colour and alpha.
    const Rect all(0, 0, 480, 270);
    QImage backdrop(480, 270, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x)
            backdrop.setPixel(x, y, qPremultiply(qRgba(x % 256, y % 256, (x + y) % 256, 128 + (x * y) % 128)));
    const Image frame = Image::imageWithQImage(backdrop);
    Layered<> l(Size{480, 270});
    QImage picture(120, 80, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            picture.setPixel(x, y, x < 30 ? qRgb(0, 0, 0) : qRgb(2 * x, 3 * y, 90));
    l.well.picture = picture;
    l.set("inputShadowBlur", 6);
    l.set("inputRotation", 20);
    l.set("inputOpacity", 0.7);
    for (const bool colour : {false, true}) {
        l.set("inputSaturation", colour ? 1.5 : 1.0);
        l.set("inputBrightness", colour ? 0.1 : 0.0);
        for (quint64 index = 1; index <= AnimationFilter::blackToAlpha; ++index) {
            l.set("inputSelectedFilter", double(index));
            const Image output = l.output(frame);
            ASSERT_LT(l.layer->drawnArea().width(), 240) << "the layer is a small part of the frame";

            Image layer = Image::imageWithQImage(l.layer->makeImage(), l.layer->colorSpace());
            if (colour) {
                const auto controls = Filter::filterWithName(QStringLiteral("CIColorControls"));
                controls->setDefaults();
                controls->setValue(QStringLiteral("inputSaturation"), 1.5);
                controls->setValue(QStringLiteral("inputBrightness"), 0.1);
                layer = imagetest::apply(*controls, layer);
            }
            Image expected;
            if (index == AnimationFilter::blackToAlpha) {
                const auto alpha = AlphaFilter::filterWithName(QStringLiteral("AlphaFilter"));
                expected = CompositingOperationMenu::opacityStep(imagetest::apply(*alpha, layer), 0.7f)
                               .imageByCompositingOverImage(frame);
            } else {
                expected = CompositingOperationMenu::composite(index, layer, frame, 0.7f);
            }
            EXPECT_EQ(imagetest::maxDifference(imagetest::render(output, all), imagetest::render(expected, all)), 0.0f)
                << "operation " << index << (colour ? " with colour controls" : "");
        }
    }
}

TEST(AnimationFilter, AnExportDrawsAStillLayerOnce)
{
    Layered<> l;
    const Image frame = frameOf(Size{960, 540}, Color(0, 0, 0));
    l.effect->setFilterHasBlockedParameters(true);
    l.effect->copyFilterParameters();
    l.effect->setPreviewScaling(1);
    int drawn = 0;
    for (int i = 0; i < 100; ++i) {
        l.effect->setCurrentTime(at(1 + i / 30.0));
        // Something else draws into the shared layer between frames.
        l.layer->clearRect(QRectF(0, 0, 960, 540));
        const Image out = l.output(frame);
        drawn += l.layerIsClear() ? 0 : 1;
        EXPECT_NEAR(imagetest::render(out, Rect(480, 270, 1, 1))[0], 1.0f, 1e-3) << i;
    }
    EXPECT_EQ(drawn, 1);
    // An animated picture is drawn on every frame.
    l.set("inputSelectedLiveAnimation", 5);
    l.layer->clearRect(QRectF(0, 0, 960, 540));
    l.output(frame);
    EXPECT_FALSE(l.layerIsClear());

    // The restore gives the preview back; a restore without a copy changes nothing.
    l.effect->setImageRect(Rect(1, 2, 3, 4));
    l.effect->restoreFilterParameters();
    EXPECT_EQ(l.effect->lastPathIndex(), LiveAnimation::notFound);
    const Rect preview = l.effect->imageRect();
    l.effect->restoreFilterParameters();
    EXPECT_EQ(l.effect->imageRect(), preview);
}

// 320 × 180 at 10 frames a second for 2 s, a test pattern with fine detail: a frame laid at
// the wrong size, place or time shows.
QString patternMovie()
{
    const QString path = MediaFixtures::directory() + QStringLiteral("/layer-pattern.mp4");
    if (!QFileInfo::exists(path))
        MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=320x180:r=10:d=2", "-c:v", "libx264", "-preset",
                                  "ultrafast", "-pix_fmt", "yuv420p", path});
    return path;
}

// The video layer of the preview, and the same at the same time in an export, where a frame
// that is only placed and scaled down onto whole pixels is decoded at its drawn size and laid
// over without the drawing layer.
struct VideoLayered : Layered<>
{
    const Image frame = frameOf(Size{960, 540}, Color(0, 0, 0.5));
    const Rect all{0, 0, 960, 540};
    VideoLayered()
    {
        well.takeVideo(patternMovie());
        set("inputSize", 0.5);
    }
    std::vector<float> at(double seconds)
    {
        effect->setCurrentTime(layertest::at(seconds));
        return imagetest::render(output(frame), all);
    }
    // The preview's picture at each time, then the export's, whose reader starts at `from`.
    std::pair<std::vector<float>, std::vector<float>> previewAndExport(double seconds)
    {
        effect->createNewAssetReaderForTime(MediaTime::zero());
        const std::vector<float> preview = at(seconds);
        effect->copyFilterParameters();
        effect->createNewAssetReaderForTime(MediaTime::zero());
        const std::vector<float> exported = at(seconds);
        effect->restoreFilterParameters();
        return {preview, exported};
    }
};

double meanDifference(const std::vector<float> &a, const std::vector<float> &b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(double(a[i]) - double(b[i]));
    return a.empty() ? 0 : sum / double(a.size());
}

TEST(AnimationFilter, AnExportLaysAVideoFrameAsThePreviewDrawsIt)
{
    // Half size at the centre: laid over at its drawn size, the shared layer left alone,
    // within the two scalers' difference of the drawing, at the same place.
    {
        VideoLayered l;
        l.effect->createNewAssetReaderForTime(MediaTime::zero());
        l.at(1.25);
        const Rect drawnRect = l.effect->imageRect();
        l.effect->copyFilterParameters();
        l.effect->createNewAssetReaderForTime(MediaTime::zero());
        l.layer->clearRect(QRectF(0, 0, 960, 540));
        const std::vector<float> exported = l.at(1.25);
        EXPECT_TRUE(l.layerIsClear());
        EXPECT_EQ(l.effect->imageRect(), drawnRect);
        EXPECT_EQ(drawnRect, Rect(400, 225, 160, 90));
        l.effect->restoreFilterParameters();
        const auto [preview, again] = l.previewAndExport(1.25);
        EXPECT_LT(meanDifference(preview, again), 0.01);
        EXPECT_EQ(again, exported);
        // Outside the laid frame the frame below shows as it was.
        const auto pixel = [&](const std::vector<float> &p, int x, int y) { return &p[size_t((y * 960 + x) * 4)]; };
        EXPECT_EQ(pixel(exported, 399, 270)[2], 0.5f);
        EXPECT_EQ(pixel(exported, 560, 270)[2], 0.5f);
        EXPECT_EQ(pixel(exported, 480, 224)[2], 0.5f);
        EXPECT_EQ(pixel(exported, 480, 315)[2], 0.5f);
    }
    // Whatever else the drawing does, the export draws it from the whole frame as the
    // preview does: the same pixels.
    const struct
    {
        const char *key;
        double value;
    } drawnCases[] = {
        {"inputSize", 1.0},               // the whole frame, laid as it is
        {"inputSize", 0.33},              // off whole pixels
        {"inputSize", 2.0},               // larger than the frame
        {"inputXAdjust", 0.0001},         // off whole pixels
        {"inputRotation", 20},            // turned
        {"inputShadowBlur", 6},           // a shadow
        {"inputSelectedClip", 2},         // clipped
        {"inputBorderSize", 0.1},         // a border
        {"inputSelectedStartAnimation", 1}, // fading in
        {"inputSelectedStartAnimation", 3}, // revealed
    };
    for (const auto &c : drawnCases) {
        SCOPED_TRACE(c.key);
        SCOPED_TRACE(c.value);
        VideoLayered l;
        l.set(c.key, c.value);
        const auto [preview, exported] = l.previewAndExport(1.25);
        EXPECT_EQ(imagetest::maxDifference(preview, exported), 0.0f);
    }
}

TEST(AnimationFilter, AnExportThatStopsLayingAVideoOverDrawsItWholeToTheEnd)
{
    // Laid over at half size for a while, then turned, then straight again: once turned the
    // export draws from whole frames, at the frame's own time, as the preview does.
    VideoLayered l;
    l.effect->createNewAssetReaderForTime(MediaTime::zero());
    std::vector<std::vector<float>> preview;
    const double times[] = {0.25, 0.5, 1.0, 1.5};
    const double turns[] = {0, 0, 20, 0};
    for (int i = 0; i < 4; ++i) {
        l.set("inputRotation", turns[i]);
        preview.push_back(l.at(times[i]));
    }
    l.effect->copyFilterParameters();
    l.effect->createNewAssetReaderForTime(MediaTime::zero());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        l.set("inputRotation", turns[i]);
        l.layer->clearRect(QRectF(0, 0, 960, 540));
        const std::vector<float> exported = l.at(times[i]);
        if (i < 2) {
            EXPECT_TRUE(l.layerIsClear()) << "laid over";
            EXPECT_LT(meanDifference(preview[size_t(i)], exported), 0.01);
        } else {
            EXPECT_FALSE(l.layerIsClear()) << "drawn";
            EXPECT_EQ(imagetest::maxDifference(preview[size_t(i)], exported), 0.0f);
        }
    }
    l.effect->restoreFilterParameters();
}


// 320 × 180 at 10 frames a second for 2 s, a test pattern, with or without the colour tags of
// Rec. 709.
QString patternMovieTagged(bool tagged)
{
    const QString path =
        MediaFixtures::directory() + QStringLiteral("/layer-colour-%1.mp4").arg(tagged ? "709" : "untagged");
    if (QFileInfo::exists(path))
        return path;
    QStringList args{"-f", "lavfi", "-i", "testsrc=s=320x180:r=10:d=2", "-c:v", "libx264", "-preset", "ultrafast",
                     "-pix_fmt", "yuv420p"};
    if (tagged)
        args += QStringList{"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"};
    MediaFixtures::runFfmpeg(args << path);
    return path;
}

TEST(AnimationFilter, AVideoLaidOverItselfShowsTheMoviesCodes)
{
    // The movie laid over itself at full size, opaque, in the preview (drawn into the shared
    // layer) and in an export (laid over directly): rendered into the movie's Rec. 709 its
    // codes are those of the movie under it. A movie that tells no colour has its decoded
    // codes taken as generic RGB, as pictures without a profile are.
    const ColorSpaceRef rec709 = ColorSpace::named(ColorSpace::Name::ITUR_709);
    const struct
    {
        const char *name;
        bool tagged;
        ColorSpaceRef codesIn;
    } cases[] = {
        {"Rec. 709 tagged", true, rec709},
        {"untagged", false, ColorSpace::named(ColorSpace::Name::GenericRGB)},
    };
    const Rect all{0, 0, 320, 180};
    const RenderContext context;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Layered<> l(Size{320, 180});
        l.well.takeVideo(patternMovieTagged(c.tagged));
        l.set("inputSize", 1.0);
        const auto codesOf = [&](const std::vector<float> &values) {
            std::vector<float> codes(values.size());
            for (size_t i = 0; i < values.size(); ++i)
                codes[i] = std::round(values[i] * 255.0f);
            return codes;
        };
        for (const bool exporting : {false, true}) {
            SCOPED_TRACE(exporting ? "export" : "preview");
            if (exporting)
                l.effect->copyFilterParameters();
            l.effect->createNewAssetReaderForTime(MediaTime::zero());
            l.effect->setCurrentTime(at(1.25));
            l.layer->clearRect(QRectF(0, 0, 320, 180));
            const Image laid = l.output(frameOf(Size{320, 180}, Color(0, 0, 1)));
            EXPECT_EQ(l.layerIsClear(), exporting) << "an export lays the frame over without the layer";
            const QImage movie = l.effect->videoReader().videoImage().copy();
            ASSERT_FALSE(movie.isNull());
            ASSERT_EQ(movie.size(), QSize(320, 180));
            const std::vector<float> expected = codesOf(context.renderToFloat(Image::imageWithQImage(movie, c.codesIn), all, rec709));
            const std::vector<float> shown = codesOf(context.renderToFloat(laid, all, rec709));
            EXPECT_LE(imagetest::maxDifference(shown, expected), 2.0f);
            if (exporting)
                l.effect->restoreFilterParameters();
        }
    }
}

} // namespace
} // namespace animationfiltertest
