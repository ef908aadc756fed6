// The picture blends: where the picture lands (size, preview scaling and export, turn, pad
// point), its opacity, the blend's mask and mixes, and the indexes that pass the frame.

#include <QImage>
#include <QObject>

#include <array>

#include <gtest/gtest.h>

#include "effects/layers/BlendFilter.h"
#include "effects/layers/CompositingFilter.h"
#include "effects/layers/LayerEffects.h"
#include "model/capabilities/ImageWellPicture.h"
#include "platform/image/Filter.h"
#include "support/FakePositionPad.h"
#include "support/ImageTestSupport.h"

namespace {

// The frame of the rendering tests. With the pad at (0.5, 0.5) the picture's centre lands on (100,
// 50), so the 40 × 20 picture at full size covers x 80 to 120 and y 40 to 60. That is why the
// tests probe (100, 50) for inside and (10, 10) for outside.
constexpr Rect kFrame{0, 0, 200, 100};

// Hands out whatever picture holds at the moment of the call, so a test can swap or empty it
// between renders without attaching the well again.
class FakeImageWellPicture : public QObject, public ImageWellPicture
{
public:
    QImage picture;
    QImage image() const override { return picture; }
};

QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The colour is cropped to kFrame so that the input has the frame's extent, against which the
// tests work out where the picture lands.
Image flat(const Color &colour)
{
    return Image::imageWithColor(colour).imageByCroppingToRect(kFrame);
}

// Renders only the one pixel asked for and gives it as red, green, blue, alpha. The origin is
// bottom-left, so a larger y is higher in the frame.
std::array<float, 4> pixelAt(const Image &image, int x, int y)
{
    const std::vector<float> p = imagetest::render(image, Rect(x, y, 1, 1));
    return {p[0], p[1], p[2], p[3]};
}

// An effect as its panel leaves it: a pad, a well, the menu and "Source Over".
template <typename Effect>
struct Placed
{
    // The pad and the well stand before the effect because the effect is given plain pointers to
    // them: members are destroyed in reverse order, so the effect goes first while both still
    // exist.
    FakePositionPad pad{QPointF(0.5, 0.5)};
    FakeImageWellPicture well;
    std::unique_ptr<Effect> effect = std::make_unique<Effect>();

    Placed()
    {
        // The defaults go in first, so that they cannot replace the blend index chosen below.
        effect->setDefaults();
        effect->createMenu();
        effect->setMousePositionView(&pad);
        effect->setImageView(&well);
        effect->setValue(QStringLiteral("inputSelectedFilter"), 8);
        well.picture = filled(40, 20, Qt::white);
    }
    // Sets the input anew on each call. Tests that change a value call this again before they read
    // imageRect(), which follows the last render.
    Image render(const Image &input)
    {
        effect->setValue(kCIInputImageKey, QVariant::fromValue(input));
        return effect->outputImage();
    }
};

} // namespace

TEST(PictureBlend, RegisteredWithTheirMenuAndInputOrders)
{
    registerLayerEffects();
    for (const char *name : {"CompositingFilter", "BlendFilter"}) {
        const auto effect = Filter::filterWithName(QString::fromLatin1(name));
        // The cast gives null both for a name the registry does not know and for a filter of
        // another type, so one check covers the two.
        auto *blend = dynamic_cast<PictureBlendEffect *>(effect.get());
        ASSERT_TRUE(blend) << name;
        blend->createMenu();
        EXPECT_EQ(blend->menu().size(), 29);
        EXPECT_EQ(blend->menu().value(8), QStringLiteral("Source Over"));
        EXPECT_EQ(blend->menuTitle(), QStringLiteral("Compositing Filter"));
    }
    EXPECT_EQ(CompositingFilter().inputKeys(),
              (QStringList{"inputSize", "inputRotation", "inputOpacity"}));
    EXPECT_EQ(BlendFilter().inputKeys(), (QStringList{"inputMix", "inputSize", "inputRotation", "inputOpacity"}));
    const QVariantMap size = BlendFilter().attributes().value(QStringLiteral("inputSize")).toMap();
    EXPECT_EQ(size.value(QLatin1String(kCIAttributeSliderMax)).toDouble(), 4.0);
    EXPECT_EQ(Filter::filterWithName(QStringLiteral("BlendFilter"))->attributes().value(kCIAttributeFilterDisplayName),
              QStringLiteral("Blend Filter"));
}

TEST(PictureBlend, PicturePlacementFollowsSizeScalingTurnAndPad)
{
    // Expected rectangles have their origin bottom-left and are centred on the pad point times the
    // frame size. Size 2 makes 80 × 40 around (100, 50), so it starts at (60, 30). With the pad at
    // (0, 0) the picture would span -20 to 20 and -10 to 10, and the frame leaves 20 × 10 of it.
    struct Case
    {
        const char *what;
        double previewScaling, size, degrees;
        QPointF pad;
        Rect expected;
    };
    // A 40 × 20 picture on a 200 × 100 frame.
    const Case cases[] = {
        {"half size in the preview", 0.5, 1.0, 0, {0.5, 0.5}, Rect(90, 45, 20, 10)},
        {"full size", 1.0, 1.0, 0, {0.5, 0.5}, Rect(80, 40, 40, 20)},
        {"a quarter turn keeps the centre", 1.0, 1.0, 90, {0.5, 0.5}, Rect(90, 30, 20, 40)},
        {"the corner cuts it", 1.0, 1.0, 0, {0, 0}, Rect(0, 0, 20, 10)},
        {"size 2", 1.0, 2.0, 0, {0.5, 0.5}, Rect(60, 30, 80, 40)},
    };
    for (const Case &c : cases) {
        // A new effect for each case, so no size, turn or scaling carries over from the one
        // before.
        Placed<CompositingFilter> placed;
        placed.pad.setMousePoint(c.pad);
        placed.effect->setPreviewScaling(c.previewScaling);
        placed.effect->setValue(QStringLiteral("inputSize"), c.size);
        placed.effect->setValue(QStringLiteral("inputRotation"), c.degrees);
        placed.render(flat(Color(0, 0, 0, 1)));
        const Rect r = placed.effect->imageRect();
        EXPECT_NEAR(r.x, c.expected.x, 1e-6) << c.what;
        EXPECT_NEAR(r.y, c.expected.y, 1e-6) << c.what;
        EXPECT_NEAR(r.width, c.expected.width, 1e-6) << c.what;
        EXPECT_NEAR(r.height, c.expected.height, 1e-6) << c.what;
    }
}

TEST(PictureBlend, AQuarterTurnIsClockwise)
{
    Placed<CompositingFilter> placed;
    QImage picture = filled(40, 20, Qt::blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixelColor(x, y, Qt::red); // the left half
    placed.well.picture = picture;
    placed.effect->setValue(QStringLiteral("inputRotation"), 90);
    const Image out = placed.render(flat(Color(0, 0, 0, 1)));
    // Turned clockwise, the left half stands on top (y up).
    EXPECT_GT(pixelAt(out, 100, 60)[0], 0.99f);
    EXPECT_GT(pixelAt(out, 100, 40)[2], 0.99f);
}

TEST(PictureBlend, ExportRendersAtFullSizeAndGivesThePreviewBack)
{
    Placed<CompositingFilter> placed;
    placed.effect->setPreviewScaling(0.5);
    placed.render(flat(Color(0, 0, 0, 1)));
    const Rect preview = placed.effect->imageRect();
    // The export's sequence: snapshot, full scale, frames, restore.
    placed.effect->copyFilterParameters();
    placed.effect->setPreviewScaling(1.0);
    placed.render(flat(Color(0, 0, 0, 1)));
    EXPECT_EQ(placed.effect->imageRect(), Rect(80, 40, 40, 20));
    placed.effect->restoreFilterParameters();
    // No render comes between the restore and this check: the rectangle itself is part of the
    // snapshot.
    EXPECT_EQ(placed.effect->imageRect(), preview);
    EXPECT_EQ(placed.effect->previewScaling(), 0.5);
    // A restore uses the snapshot up, which is what makes the second restore below one without a
    // snapshot.
    EXPECT_FALSE(placed.effect->filterParameters());
    // A restore without a snapshot changes nothing.
    placed.effect->setPreviewScaling(0.25);
    placed.effect->restoreFilterParameters();
    EXPECT_EQ(placed.effect->previewScaling(), 0.25);
}

TEST(PictureBlend, OpacityScalesThePicturesAlpha)
{
    for (const double opacity : {1.0, 0.1}) {
        Placed<CompositingFilter> placed;
        placed.effect->setValue(QStringLiteral("inputOpacity"), opacity);
        const auto p = pixelAt(placed.render(flat(Color(0, 0, 0, 1))), 100, 50);
        // White over opaque black leaves red equal to the opacity: at 0.1 it is 0.1 × 1 + 0.9 × 0.
        // Alpha stays 1, since the frame below is opaque.
        EXPECT_NEAR(p[0], opacity, 1e-3) << opacity;
        EXPECT_NEAR(p[3], 1.0, 1e-6);
    }
}

TEST(PictureBlend, PassingIndexesAndMissingInputsGiveTheFrame)
{
    const Image frame = flat(Color(0.2, 0.3, 0.4, 1));
    // The menu has 29 entries, 0 to 28, so 29 is the first index past its end; 0 is inside the
    // menu and passes the frame too.
    for (const double index : {0.0, 29.0, -3.0}) {
        Placed<CompositingFilter> compositing;
        compositing.effect->setValue(QStringLiteral("inputSelectedFilter"), index);
        EXPECT_EQ(compositing.render(frame), frame) << index;
        Placed<BlendFilter> blend;
        // The original is supplied here so that the index alone is the reason the frame passes; a
        // missing original is tested separately below.
        blend.effect->setValue(QStringLiteral("inputOriginalImage"), QVariant::fromValue(frame));
        blend.effect->setValue(QStringLiteral("inputSelectedFilter"), index);
        EXPECT_EQ(blend.render(frame), frame) << index;
    }
    Placed<CompositingFilter> empty;
    empty.well.picture = QImage();
    EXPECT_EQ(empty.render(frame), frame);
    Placed<BlendFilter> noOriginal;
    EXPECT_EQ(noOriginal.render(frame), frame);
}

TEST(PictureBlend, BlendMaskShowsTheChainThroughThePictureAndTheOriginalElsewhere)
{
    Placed<BlendFilter> placed;
    const Image chain = flat(Color(1, 0, 0, 1));
    placed.effect->setValue(QStringLiteral("inputOriginalImage"), QVariant::fromValue(flat(Color(0, 0, 1, 1))));
    // The mask is set by hand so that the first render already uses it. With only a picture in the
    // well, the first render would still lay the mixed frame.
    placed.effect->setInputMaskImage(Image::imageWithQImage(placed.well.picture));
    const Image out = placed.render(chain);
    // With a mask the rectangle is the whole frame, not the picture's 40 × 20.
    EXPECT_EQ(placed.effect->imageRect(), kFrame);
    const auto inside = pixelAt(out, 100, 50), outside = pixelAt(out, 10, 10);
    EXPECT_NEAR(inside[0], 1, 1e-3);
    EXPECT_NEAR(inside[2], 0, 1e-3);
    EXPECT_NEAR(outside[0], 0, 1e-3);
    EXPECT_NEAR(outside[2], 1, 1e-3);
}

TEST(PictureBlend, BlendWithoutPictureLaysTheMixedFrameOverTheChain)
{
    Placed<BlendFilter> placed;
    placed.well.picture = QImage();
    placed.effect->setValue(QStringLiteral("inputOriginalImage"), QVariant::fromValue(flat(Color(0, 0, 1, 1))));
    // A mix of 0.25 takes a quarter of the blue original and three quarters of the red chain,
    // hence 0.75 red and 0.25 blue below.
    placed.effect->setValue(QStringLiteral("inputMix"), 0.25);
    const Image out = placed.render(flat(Color(1, 0, 0, 1)));
    EXPECT_EQ(placed.effect->imageRect(), kFrame);
    const auto p = pixelAt(out, 37, 71);
    EXPECT_NEAR(p[0], 0.75, 1e-3);
    EXPECT_NEAR(p[2], 0.25, 1e-3);
    // Half size: the mixed copy covers the middle only.
    placed.effect->setValue(QStringLiteral("inputSize"), 0.5);
    placed.render(flat(Color(1, 0, 0, 1)));
    EXPECT_EQ(placed.effect->imageRect(), Rect(50, 25, 100, 50));
}

TEST(PictureBlend, BlendTakesADroppedPictureFromTheNextRender)
{
    // The well already holds the white picture, but no mask is set, as after a drop.
    Placed<BlendFilter> placed;
    placed.effect->setValue(QStringLiteral("inputOriginalImage"), QVariant::fromValue(flat(Color(0, 0, 1, 1))));
    placed.render(flat(Color(1, 0, 0, 1)));
    // That render still laid the mixed frame; the picture is the mask from now on.
    EXPECT_FALSE(placed.effect->inputMaskImage().isNull());
    const auto outside = pixelAt(placed.render(flat(Color(1, 0, 0, 1))), 10, 10);
    EXPECT_NEAR(outside[2], 1, 1e-3);
}
