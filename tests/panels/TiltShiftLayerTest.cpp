// The tilt-shift guide over the video: where the frame shows in the view, where the three
// lines lie in it, and that it draws them only while shown and lets clicks through.

#include "overlay/TiltShiftLayer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tiltshiftlayertest {
namespace {

TEST(TiltShiftLayer, TheFrameFittedInTheViewAndItsLines)
{
    for (double scaling : {1.0, 2.0}) {
        const Rect r = TiltShiftLayer::drawingRectFor(Size{800, 600}, scaling, Size{1920, 1080});
        EXPECT_EQ(r, Rect(0, 75, 800, 450)) << scaling;
        const TiltShiftLayer::Lines lines = TiltShiftLayer::linesIn(r, 0.25, 0.5, 0.75);
        EXPECT_EQ(lines.transition, 300);
        EXPECT_EQ(lines.lower, 187.5);
        EXPECT_EQ(lines.upper, 412.5);
    }
    // A tall frame is fitted by its height; no frame size leaves an empty rectangle in the
    // middle; the lower line never above, the upper never below, the transition line.
    EXPECT_EQ(TiltShiftLayer::drawingRectFor(Size{800, 600}, 1, Size{600, 1200}), Rect(250, 0, 300, 600));
    EXPECT_EQ(TiltShiftLayer::drawingRectFor(Size{800, 600}, 1, Size{0, 0}), Rect(400, 300, 0, 0));
    const TiltShiftLayer::Lines crossed = TiltShiftLayer::linesIn(Rect(0, 0, 100, 100), 0.6, 0.5, 0.4);
    EXPECT_EQ(crossed.lower, 50);
    EXPECT_EQ(crossed.upper, 50);
}

TEST(TiltShiftLayer, DrawsOnlyWhileShownAndLetsClicksThrough)
{
    QWidget view;
    view.resize(800, 600);
    view.show(); // so that its resizes reach the layer at once
    TiltShiftLayer layer(&view);
    layer.setParent(&view);
    EXPECT_TRUE(layer.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(layer.size(), view.size());
    layer.setDrawingSize(Size{1920, 1080});
    layer.setRadii(0.25, 0.5, 0.75);

    const auto grab = [&] {
        QImage image(layer.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        layer.render(&image);
        return image;
    };
    QImage hidden = grab();
    for (int y = 0; y < hidden.height(); y += 7)
        for (int x = 0; x < hidden.width(); x += 7)
            ASSERT_EQ(qAlpha(hidden.pixel(x, y)), 0);

    layer.setShowView(true);
    const QImage shown = grab();
    // y grows downwards in the widget: the transition line at 600 − 300.
    const QColor blue = shown.pixelColor(400, 300);
    EXPECT_GT(blue.blueF(), 0.9);
    EXPECT_LT(blue.redF(), 0.1);
    EXPECT_EQ(shown.pixelColor(400, int(600 - 187.5)), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(400, int(600 - 412.5)), QColor(Qt::white));
    EXPECT_EQ(qAlpha(shown.pixel(400, 250)), 0);

    // The layer follows the view's size while it is over it.
    view.resize(640, 480);
    EXPECT_EQ(layer.size(), QSize(640, 480));
}

} // namespace
} // namespace tiltshiftlayertest
