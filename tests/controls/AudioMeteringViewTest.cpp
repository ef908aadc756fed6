// The level meter: bar heights by decibels, the two columns with their gap, the gradient
// fixed to the view, the border, and levels that do not repaint by themselves.

#include <gtest/gtest.h>

#include "controls/AudioMeteringView.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// The meter drawn offscreen at its own size, one pixel a point.
QImage drawn(AudioMeteringView &view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    view.render(&image);
    return image;
}

// Rows from the bottom, inside the border, whose pixel at column x is not the background.
int barHeight(const QImage &image, int x)
{
    const QColor background = QColor::fromRgbF(0.18f, 0.17f, 0.18f);
    int rows = 0;
    for (int y = image.height() - 2; y >= 1; --y) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                + std::abs(c.blue() - background.blue())
            <= 3)
            break;
        ++rows;
    }
    return rows;
}

TEST(AudioMeteringView, BarFractionsByDecibels)
{
    struct Case
    {
        double level;
        double fraction;
    };
    const Case cases[] = {{1.0, 1.0},   {0.1, 0.6}, {0.01, 0.2}, {0.001, 0.0}, {0.0001, 0.0},
                          {0.0, 0.0},   {-1.0, 0.0}, {1.5, 1.0}, {2.0, 1.0}};
    for (const Case &c : cases)
        EXPECT_NEAR(AudioMeteringView::barFraction(c.level), c.fraction, 1e-9) << c.level;

    // A 20-point view: 0–9 and 11–20, the gap showing the ground.
    const QRectF left = AudioMeteringView::leftBar(20, 100, 0.5);
    const QRectF right = AudioMeteringView::rightBar(20, 100, 0.5);
    EXPECT_EQ(left, QRectF(0, 0, 9, 50));
    EXPECT_EQ(right, QRectF(11, 0, 9, 50));
}

TEST(AudioMeteringView, DrawsBarsOverTheGroundInsideTheBorder)
{
    AudioMeteringView view;
    view.resize(20, 100);
    EXPECT_DOUBLE_EQ(view.leftChannelValue(), 0.0);
    EXPECT_DOUBLE_EQ(view.rightChannelValue(), 0.0);

    // Level 0: the ground everywhere inside, the border around it.
    QImage image = drawn(view);
    EXPECT_EQ(barHeight(image, 4), 0);
    EXPECT_EQ(barHeight(image, 15), 0);
    const QColor ground = image.pixelColor(10, 50);
    EXPECT_NEAR(ground.redF(), 0.18, 0.01);
    EXPECT_NEAR(ground.greenF(), 0.17, 0.01);
    const QColor border = image.pixelColor(0, 50);
    EXPECT_NEAR(border.redF(), 0.11, 0.01);
    EXPECT_NEAR(border.greenF(), 0.11, 0.01);

    struct Case
    {
        double left, right;
        int leftRows, rightRows; // of the 98 inside the border
    };
    const Case cases[] = {{1.0, 0.1, 98, 59}, {0.01, 0.001, 19, 0}, {2.0, 0.0, 98, 0}};
    for (const Case &c : cases) {
        view.setLeftChannelValue(c.left);
        view.setRightChannelValue(c.right);
        image = drawn(view);
        EXPECT_NEAR(barHeight(image, 4), c.leftRows, 1) << c.left;
        EXPECT_NEAR(barHeight(image, 15), c.rightRows, 1) << c.right;
        // The gap between the bars stays the ground.
        EXPECT_EQ(barHeight(image, 10), 0) << c.left;
    }

    // The gradient belongs to the view: green at the bottom, yellow at 70 %, red at the top.
    view.setLeftChannelValue(1.0);
    image = drawn(view);
    const QColor bottom = image.pixelColor(4, 98), yellow = image.pixelColor(4, 30), top = image.pixelColor(4, 1);
    EXPECT_GT(bottom.green(), 200);
    EXPECT_LT(bottom.red(), 60);
    EXPECT_GT(yellow.red(), 200);
    EXPECT_GT(yellow.green(), 200);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.green(), 60);
}

} // namespace
