// The shapes the drawing shows, in the view's points with y up.

#include <gtest/gtest.h>

#include "overlay/FeedbackShapes.h"

namespace {

void expectRect(const QRectF &r, double x, double y, double w, double h)
{
    EXPECT_NEAR(r.x(), x, 1e-6);
    EXPECT_NEAR(r.y(), y, 1e-6);
    EXPECT_NEAR(r.width(), w, 1e-6);
    EXPECT_NEAR(r.height(), h, 1e-6);
}

} // namespace

TEST(FeedbackShapes, ClipShapesTakeTheirSizeFromWidthAndHeight)
{
    const QPointF c(100, 50);
    expectRect(FeedbackShapes::clipShape(1, c, 40, 20, 0).boundingRect(), 80, 40, 40, 20);
    expectRect(FeedbackShapes::clipShape(2, c, 40, 20, 0).boundingRect(), 80, 40, 40, 20);
    // A circle as wide as the smaller side, an ellipse as wide as the width and as high.
    expectRect(FeedbackShapes::clipShape(3, c, 40, 20, 0).boundingRect(), 90, 40, 20, 20);
    expectRect(FeedbackShapes::clipShape(4, c, 40, 20, 0).boundingRect(), 80, 40, 40, 20);
    expectRect(FeedbackShapes::clipShape(4, c, 20, 40, 0).boundingRect(), 90, 40, 20, 20);
    // The triangle's apex at the top centre (y up), its base along the bottom.
    const QPainterPath triangle = FeedbackShapes::clipShape(5, c, 40, 20, 0);
    expectRect(triangle.boundingRect(), 80, 40, 40, 20);
    EXPECT_EQ(triangle.elementAt(1).x, 100);
    EXPECT_EQ(triangle.elementAt(1).y, 60);
    EXPECT_TRUE(FeedbackShapes::clipShape(0, c, 40, 20, 0).isEmpty());
    EXPECT_TRUE(FeedbackShapes::clipShape(6, c, 40, 20, 0).isEmpty());
}

TEST(FeedbackShapes, APositiveAngleTurnsClockwiseOnScreen)
{
    // The triangle's apex, straight above the centre, turned by 90° clockwise lies to the
    // right of it (y up).
    const QPointF c(0, 0);
    const QPainterPath turned = FeedbackShapes::clipShape(5, c, 40, 20, 90);
    EXPECT_NEAR(turned.elementAt(1).x, 10, 1e-9);
    EXPECT_NEAR(turned.elementAt(1).y, 0, 1e-9);
    expectRect(FeedbackShapes::clipShape(1, c, 40, 20, 90).boundingRect(), -10, -20, 20, 40);
    // The circle is never turned.
    expectRect(FeedbackShapes::clipShape(3, QPointF(5, 5), 40, 20, 45).boundingRect(), -5, -5, 20, 20);
    expectRect(FeedbackShapes::circle(QPointF(10, 10), 8).boundingRect(), 6, 6, 8, 8);
    expectRect(FeedbackShapes::box(QPointF(10, 10), 8, 4).boundingRect(), 6, 8, 8, 4);
}
