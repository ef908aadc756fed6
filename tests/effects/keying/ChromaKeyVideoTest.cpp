// The second-video key: its menu's gates, the frame showing through a green layer, and the
// export's still layer drawn once and keyed on every frame.
#include "effects/keying/ChromaKeyVideoFilter.h"
#include "effects/layers/LayerTestSupport.h"

#include <gtest/gtest.h>

namespace chromakeyvideotest {

using layertest::at;
using layertest::filled;
using layertest::frameOf;
using layertest::Layered;

// A picture whose left half is green (the screen) and right half blue (the subject).
QImage greenScreen(int w, int h)
{
    // The blue half takes w - w / 2 columns, so an odd width is covered too: 5 gives 2 green and 3
    // blue. The temporary painter ends with its statement, before the image is returned.
    QImage image = filled(w, h, Qt::green);
    QPainter(&image).fillRect(QRect(w / 2, 0, w - w / 2, h), Qt::blue);
    return image;
}

std::array<float, 4> pixel(const Image &image, int x, int y)
{
    const auto p = imagetest::render(image, Rect(x, y, 1, 1));
    return {p[0], p[1], p[2], p[3]};
}

TEST(ChromaKeyVideoFilter, ItemsOutsideOneTo28LeaveTheFrameAndTheInputsAreTheKeys)
{
    Layered<ChromaKeyVideoFilter> l;
    EXPECT_EQ(l.effect->inputKeys().size(), 19);
    EXPECT_EQ(l.effect->menu().size(), 29);
    EXPECT_EQ(l.effect->customAttributes()
                  .value(QStringLiteral("inputCenterAngle"))
                  .toMap()
                  .value(QLatin1String(kParameterGroup)),
              QStringLiteral("Chroma Key"));
    const Image frame = frameOf(Size{960, 540}, Color(1, 0, 0));
    // The menu has 29 entries, 0 to 28, so 0 is its first entry and 29 lies just past the last.
    // Both must hand back the very same image, not merely an equal render.
    for (const int item : {0, 29}) {
        l.set("inputSelectedFilter", item);
        EXPECT_TRUE(l.output(frame) == frame) << item;
    }
}

TEST(ChromaKeyVideoFilter, TheFrameShowsThroughTheKeyedScreen)
{
    Layered<ChromaKeyVideoFilter> l;
    l.well.picture = greenScreen(960, 540);
    const Image out = l.output(frameOf(Size{960, 540}, Color(1, 0, 0)));
    // The picture is as large as the frame, so x = 240 falls in its green half and x = 720 in its
    // blue one.
    const auto screen = pixel(out, 240, 270), subject = pixel(out, 720, 270);
    EXPECT_NEAR(screen[0], 1, 1e-2);
    EXPECT_NEAR(screen[1], 0, 1e-2);
    EXPECT_NEAR(subject[2], 1, 1e-2);
    EXPECT_NEAR(subject[0], 0, 1e-2);
}

TEST(ChromaKeyVideoFilter, AnExportDrawsAStillOnceAndKeysEveryFrame)
{
    Layered<ChromaKeyVideoFilter> l;
    l.well.picture = greenScreen(960, 540);
    const Image frame = frameOf(Size{960, 540}, Color(1, 0, 0));
    // Block, copy and scale come before the first frame, as the export's setup.
    l.effect->setFilterHasBlockedParameters(true);
    l.effect->copyFilterParameters();
    l.effect->setPreviewScaling(1);
    int drawn = 0;
    for (int i = 0; i < 10; ++i) {
        l.effect->setCurrentTime(at(1 + i / 30.0));
        // Wiped before each output, so that anything found on the layer afterwards was drawn by
        // that one call.
        l.layer->clearRect(QRectF(0, 0, 960, 540));
        const Image out = l.output(frame);
        drawn += l.layerIsClear() ? 0 : 1;
        EXPECT_NEAR(pixel(out, 240, 270)[0], 1, 1e-2) << i;
        EXPECT_NEAR(pixel(out, 720, 270)[2], 1, 1e-2) << i;
    }
    // Only one of the ten frames drew on the layer, yet the pixels above were keyed on each, so
    // the others worked from a kept picture.
    EXPECT_EQ(drawn, 1);
}

} // namespace chromakeyvideotest
