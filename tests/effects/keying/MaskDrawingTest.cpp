// The drawn mask: shapes in a grey bitmap of the frame's size, erasers, and the centroid of
// the counted points.
#include "effects/keying/MaskDrawing.h"

#include "platform/image/BitmapContext.h"

#include <gtest/gtest.h>

namespace maskdrawingtest {

// Draws mask records into a grey bitmap and reads single pixels back, 255 where a shape was
// painted and 0 where it was not. Points are given as fractions of the frame with y pointing up.
// The centroid belongs to the latest drawing, so it is read after the draw call, and a drawing
// object may be used again for further records.
MaskRecord record(MaskRecord::Type type, QList<QPointF> points)
{
    MaskRecord r;
    r.maskType = type;
    r.pathPercentPoints = std::move(points);
    return r;
}

// The grey value at (x, y), y up as the drawing space has it.
int grey(const QImage &picture, int x, int y)
{
    // QImage counts rows from the top, so y is flipped: in a picture 1080 high, y 592 is row 1080
    // - 1 - 592 = 487.
    return qGray(picture.pixel(x, picture.height() - 1 - y));
}

TEST(MaskDrawing, ABrushStrokesItsWidthWithRoundEnds)
{
    MaskDrawing drawing;
    MaskRecord brush = record(MaskRecord::Type::Brush, {{0.25, 0.5}, {0.75, 0.5}});
    // 0.1 of 1080 is 108, so the stroke reaches 54 to each side: an offset of 52 is inside and 56
    // outside.
    brush.maskBrushSize = 0.1;
    const QImage picture = drawing.drawNewMask(brush, Rect(0, 0, 1920, 1080));
    ASSERT_EQ(picture.size(), QSize(1920, 1080));
    EXPECT_EQ(drawing.drawingContext()->format(), BitmapContext::Format::Grey8);
    // 108 pixels wide about y = 540.
    EXPECT_EQ(grey(picture, 960, 540 + 52), 255);
    EXPECT_EQ(grey(picture, 960, 540 - 52), 255);
    EXPECT_EQ(grey(picture, 960, 540 + 56), 0);
    // Round ends: beyond the end on the line, not at the corner of a square end.
    EXPECT_EQ(grey(picture, 480 - 50, 540), 255);
    // The line starts at x = 0.25 * 1920 = 480. A point 50 left and 50 up is about 71 away, beyond
    // the radius of 54, though a square end would cover it.
    EXPECT_EQ(grey(picture, 480 - 50, 540 + 50), 0);
    EXPECT_EQ(drawing.pathCentroid(), QPointF(0.5, 0.5));
}

TEST(MaskDrawing, ClipShapesTurnClockwiseAboutTheLastPointButTheCircleDoesNot)
{
    // A triangle of 80 × 80 (0.4 of the shorter side) at the centre of 200 × 200, apex up; turned
    // 90° clockwise, the apex points right.
    MaskRecord triangle = record(MaskRecord::Type::ClipShape, {{0.1, 0.1}, {0.5, 0.5}});
    triangle.maskClipType = MaskRecord::ClipShape::Triangle;
    // The triangle spans 60 to 140 both ways. At y 135 it is about 5 wide and still covers x 100;
    // at y 100 it covers x 80 to 120, so x 135 is empty.
    triangle.maskClipXPercent = triangle.maskClipYPercent = 0.4;
    MaskDrawing drawing;
    QImage picture = drawing.drawNewMask(triangle, Rect(0, 0, 200, 200));
    EXPECT_EQ(grey(picture, 100, 135), 255);
    EXPECT_EQ(grey(picture, 135, 100), 0);
    // The first point (0.1, 0.1) affects neither the place nor the centroid; averaging both would
    // give 0.3.
    EXPECT_EQ(drawing.pathCentroid(), QPointF(0.5, 0.5)); // the last point, once
    triangle.maskClipAngle = 90;
    picture = drawing.drawNewMask(triangle, Rect(0, 0, 200, 200));
    EXPECT_EQ(grey(picture, 135, 100), 255);
    EXPECT_EQ(grey(picture, 55, 100), 0);
    EXPECT_EQ(grey(picture, 100, 135), 0);

    MaskRecord circle = triangle;
    circle.maskClipType = MaskRecord::ClipShape::Circle;
    circle.maskClipXPercent = 0.4;
    // The copied record still has the 90° angle. The larger x size does not widen the circle, as
    // the check at 23 above the centre shows.
    circle.maskClipYPercent = 0.2; // radius 0.1 · 200 = 20
    picture = drawing.drawNewMask(circle, Rect(0, 0, 200, 200));
    EXPECT_EQ(grey(picture, 100, 117), 255);
    EXPECT_EQ(grey(picture, 117, 100), 255);
    EXPECT_EQ(grey(picture, 100, 123), 0);
}

TEST(MaskDrawing, ErasersPaintBlackAndCountNothing)
{
    struct Case
    {
        const char *name;
        bool mainIsEraser;
        QList<QPointF> mainPoints;
        bool eraserSubmask;
        QPointF centroid;
    };
    // The centroid is the mean of the counted points: (0.2 + 0.8 + 0.8) / 3 = 0.6 and (0.2 + 0.2 +
    // 0.8) / 3 = 0.4. With no counted points it is (0, 0).
    const Case cases[] = {
        {"an eraser-only main record counts nothing", true, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}}, false, {0, 0}},
        {"an eraser submask leaves the main record's points", false, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}}, true,
         {0.6, 0.4}},
        {"a one-point polygon counts 1", false, {{0.3, 0.7}}, false, {0.3, 0.7}},
        {"a polygon without points counts nothing", false, {}, false, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MaskRecord main = record(MaskRecord::Type::Selection, c.mainPoints);
        main.maskIsEraser = c.mainIsEraser;
        if (c.eraserSubmask) {
            auto eraser = std::make_shared<MaskRecord>(record(MaskRecord::Type::ClipShape, {{0.7, 0.3}}));
            eraser->maskIsEraser = true;
            // A shape 10 pixels wide about (70, 30), inside the triangle. Were its point counted,
            // the centroid's x would move from 0.6 to 0.625.
            eraser->maskClipXPercent = eraser->maskClipYPercent = 0.1;
            main.addSubmask(eraser);
        }
        MaskDrawing drawing;
        const QImage picture = drawing.drawNewMask(main, Rect(0, 0, 100, 100));
        EXPECT_NEAR(drawing.pathCentroid().x(), c.centroid.x(), 1e-12);
        EXPECT_NEAR(drawing.pathCentroid().y(), c.centroid.y(), 1e-12);
        if (c.eraserSubmask) {
            EXPECT_EQ(grey(picture, 70, 30), 0);  // erased
            EXPECT_EQ(grey(picture, 75, 50), 255); // still in the polygon
        }
        if (c.mainIsEraser) {
            EXPECT_EQ(grey(picture, 70, 30), 0);
        }
    }
}

TEST(MaskDrawing, TheBitmapIsKeptForOneSizeAndMadeAnewForAnother)
{
    MaskDrawing drawing;
    const MaskRecord dot = record(MaskRecord::Type::ClipShape, {{0.5, 0.5}});
    // The height 48.7 is cut to 48, so the next call with 48 finds a bitmap of its size and keeps
    // it. Rounding to 49 would force a new one.
    drawing.drawNewMask(dot, Rect(0, 0, 64, 48.7));
    const auto first = drawing.drawingContext();
    EXPECT_EQ(first->height(), 48);
    drawing.drawNewMask(dot, Rect(0, 0, 64, 48));
    EXPECT_EQ(drawing.drawingContext(), first);
    drawing.drawNewMask(dot, Rect(0, 0, 32, 48));
    EXPECT_NE(drawing.drawingContext(), first);
    // The mask image takes the size of the latest drawing, not of the first bitmap.
    EXPECT_EQ(drawing.customMaskImage().extent(), Rect(0, 0, 32, 48));
}

} // namespace maskdrawingtest
