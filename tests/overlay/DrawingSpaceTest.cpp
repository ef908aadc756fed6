// Where the frame lies in the video view and the drawn points of the view's points.

#include <gtest/gtest.h>

#include "overlay/DrawingSpace.h"
#include "overlay/MouseEventsView.h"

namespace {

void expectRect(const Rect &r, double x, double y, double w, double h)
{
    EXPECT_NEAR(r.x, x, 0.01);
    EXPECT_NEAR(r.y, y, 0.01);
    EXPECT_NEAR(r.width, w, 0.01);
    EXPECT_NEAR(r.height, h, 0.01);
}

} // namespace

TEST(DrawingSpace, TheFrameFitsTheViewWhateverItsDensity)
{
    // A view wider than the frame's aspect: the frame takes the whole height, centred.
    for (double scaling : {1.0, 2.0})
        expectRect(DrawingSpace::drawingRectFor(Size{800, 300}, scaling, Size{1920, 1080}), 133.33, 0, 533.33, 300);
    // A taller view: the whole width, centred vertically.
    expectRect(DrawingSpace::drawingRectFor(Size{400, 600}, 1, Size{1920, 1080}), 0, 187.5, 400, 225);
    // No frame: no area, and no drawing.
    const Rect none = DrawingSpace::drawingRectFor(Size{800, 300}, 1, Size{0, 1080});
    EXPECT_FALSE(DrawingSpace::holdsDrawing(none));
    EXPECT_TRUE(DrawingSpace::holdsDrawing(Rect(0, 0, 1, 1)));
}

TEST(DrawingSpace, DrawnPointsAreUnclampedFractionsFromTheBottomLeft)
{
    const Rect r = DrawingSpace::drawingRectFor(Size{800, 300}, 1, Size{1920, 1080});
    const QPointF bottomLeft = DrawingSpace::drawnPoint(QPointF(r.x, r.y), r);
    EXPECT_DOUBLE_EQ(bottomLeft.x(), 0);
    EXPECT_DOUBLE_EQ(bottomLeft.y(), 0);
    const QPointF topRight = DrawingSpace::drawnPoint(QPointF(r.maxX(), r.maxY()), r);
    EXPECT_DOUBLE_EQ(topRight.x(), 1);
    EXPECT_DOUBLE_EQ(topRight.y(), 1);
    // The left margin lies before the picture.
    EXPECT_LT(DrawingSpace::drawnPoint(QPointF(50, 150), r).x(), 0);
    const QPointF back = DrawingSpace::viewPoint(QPointF(0.25, 0.75), r);
    EXPECT_DOUBLE_EQ(DrawingSpace::drawnPoint(back, r).x(), 0.25);
    EXPECT_DOUBLE_EQ(DrawingSpace::drawnPoint(back, r).y(), 0.75);
    EXPECT_DOUBLE_EQ(DrawingSpace::referenceLength(r), 300);
}

TEST(DrawingSpace, TheViewFitsItsFrameAtEachPressAndTurnsQtPositionsUp)
{
    MouseEventsView view;
    view.resize(800, 300);
    view.updateDrawingRect();
    EXPECT_FALSE(DrawingSpace::holdsDrawing(view.drawingRect()));
    view.setDrawingSize(Size{1920, 1080});
    view.updateDrawingRect();
    expectRect(view.drawingRect(), 133.33, 0, 533.33, 300);
    // Qt's top-left corner is the view's top-left: y = height.
    EXPECT_EQ(view.viewPointOf(QPointF(10, 0)), QPointF(10, 300));
    EXPECT_EQ(view.viewPointOf(QPointF(10, 300)), QPointF(10, 0));
}
