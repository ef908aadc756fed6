#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <cmath>

#include "controls/BezierPathInterpolation.h"
#include "controls/ToneCurveView.h"
#include "controls/ToneCurveViewDelegate.h"
#include "platform/foundation/UndoManager.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace tonecurveviewtest {

namespace {

// Stands in for the window's controller: remembers every apply and, like the real one,
// records an undo step holding the previous edit whenever the view's flag is raised.
class FakeCurveController : public QObject, public ToneCurveViewDelegate
{
public:
    struct Call
    {
        bool updateUndo;
        QList<QPointF> points;
    };

    explicit FakeCurveController(ToneCurveView &view)
        : m_lastMoves(view.moves())
        , m_lastPoints(view.percentPoints())
    {
        view.setVideoController(this);
    }

    void viewFilter(ToneCurveView *sender) override
    {
        calls.push_back({sender->updateUndoForView(), sender->percentPoints()});
        if (!sender->updateUndoForView())
            return;
        const QVariantList value{QVariant::fromValue(m_lastMoves), QVariant::fromValue(m_lastPoints)};
        undo.registerUndoWithTarget(
            this, [this, sender](const QVariant &v) { restore(sender, v); },
            QVariantMap{{"object", QVariant::fromValue<QObject *>(sender)}, {"value", value}});
        m_lastMoves = sender->moves();
        m_lastPoints = sender->percentPoints();
    }

    void restore(ToneCurveView *view, const QVariant &record)
    {
        const QVariantList value = record.toMap().value("value").toList();
        view->setMoves(value.at(0).value<QList<bool>>());
        view->setPercentPoints(value.at(1).value<QList<QPointF>>());
        view->setUpdateUndoForView(true);
        viewFilter(view);
    }

    UndoManager undo;
    std::vector<Call> calls;

private:
    QList<bool> m_lastMoves;
    QList<QPointF> m_lastPoints;
};

// Mouse events at points given in the view's own bottom-left-origin coordinates.
void send(ToneCurveView &view, QEvent::Type type, QPointF p)
{
    const QPointF local(p.x(), view.height() - p.y());
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, view.mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

void press(ToneCurveView &view, QPointF p) { send(view, QEvent::MouseButtonPress, p); }
void drag(ToneCurveView &view, QPointF p) { send(view, QEvent::MouseMove, p); }
void release(ToneCurveView &view, QPointF p) { send(view, QEvent::MouseButtonRelease, p); }

QPointF inView(const ToneCurveView &view, int i)
{
    const QPointF f = view.percentPoints().at(i);
    return {f.x() * view.width(), f.y() * view.height()};
}

const QList<QPointF> identity{{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}};

TEST(ToneCurveView, StartsAsTheIdentityCurveOf200Points)
{
    ToneCurveView view;
    EXPECT_EQ(view.size(), QSize(200, 200));
    EXPECT_EQ(view.percentPoints(), identity);
    EXPECT_EQ(view.moves(), QList<bool>(5, false));
    EXPECT_EQ(view.toneCurveViewType(), 3u);
    EXPECT_FALSE(view.setPercentPoints({{0, 0}}));
    EXPECT_FALSE(view.setMoves({true}));
    EXPECT_EQ(view.percentPoints().size(), 5);
}

TEST(ToneCurveView, PressTakesTheLowestIndexWhoseSquareHoldsTheClickAndJumpsThere)
{
    ToneCurveView view;
    FakeCurveController controller(view);
    // Point 2 moved to (60, 50): its square overlaps point 1's at (50, 50).
    view.setPercentPoints({{0, 0}, {0.25, 0.25}, {0.3, 0.25}, {0.75, 0.75}, {1, 1}});
    press(view, {55, 52});
    EXPECT_EQ(view.moves(), (QList<bool>{false, true, false, false, false}));
    EXPECT_EQ(inView(view, 1), QPointF(55, 52));
    EXPECT_EQ(inView(view, 2), QPointF(60, 50));

    // A click outside every square takes nothing and clears the flags.
    press(view, {30, 150});
    EXPECT_EQ(view.moves(), QList<bool>(5, false));
}

TEST(ToneCurveView, PressJumpsIgnoringNeighboursButTheNextDragMustObeyTheRule)
{
    ToneCurveView view;
    FakeCurveController controller(view);
    view.setPercentPoints({{0, 0}, {0.425, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}}); // point 1 at x = 85
    press(view, {92, 100}); // 8 points left of point 2
    ASSERT_TRUE(view.moves().at(2));
    EXPECT_EQ(inView(view, 2), QPointF(92, 100)); // 7 points from point 1, closer than the rule allows

    drag(view, {93, 100}); // still within 10 points of point 1
    EXPECT_EQ(inView(view, 2), QPointF(92, 100));
    drag(view, {96, 120});
    EXPECT_EQ(inView(view, 2), QPointF(96, 120));
}

struct DragCase
{
    const char *name;
    QPointF pressAt;  // takes one point of the identity curve
    QPointF dragTo;
    int taken;
    bool accepted;
};

class ToneCurveDragRule : public ::testing::TestWithParam<DragCase>
{
};

TEST_P(ToneCurveDragRule, RefusedPositionsLeaveThePointWhereItWasUnclamped)
{
    const DragCase &c = GetParam();
    ToneCurveView view;
    FakeCurveController controller(view);
    press(view, c.pressAt);
    ASSERT_TRUE(view.moves().at(c.taken));
    const QList<QPointF> before = view.percentPoints();
    drag(view, c.dragTo);
    QList<QPointF> expected = before;
    if (c.accepted)
        expected[c.taken] = QPointF(c.dragTo.x() / 200, c.dragTo.y() / 200);
    EXPECT_EQ(view.percentPoints(), expected);
    // Whatever happened, the order of the points is kept.
    for (int i = 1; i < 5; ++i)
        EXPECT_LT(view.percentPoints().at(i - 1).x(), view.percentPoints().at(i).x());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToneCurveDragRule,
    ::testing::Values(DragCase{"FirstLeftOf5", {2, 2}, {4.9, 40}, 0, false},
                      DragCase{"FirstAt5", {2, 2}, {5, 40}, 0, true},
                      DragCase{"FirstBelowBottom", {2, 2}, {20, 4}, 0, false},
                      DragCase{"FirstWithin10OfSecond", {2, 2}, {41, 40}, 0, false},
                      DragCase{"AboveTopMinusRadius", {100, 100}, {100, 195.5}, 2, false},
                      DragCase{"AtTopMinusRadius", {100, 100}, {100, 195}, 2, true},
                      DragCase{"MiddleTo10OfRight", {100, 100}, {140, 100}, 2, true},
                      DragCase{"MiddleWithin10OfRight", {100, 100}, {141, 100}, 2, false},
                      DragCase{"MiddleTo10OfLeft", {100, 100}, {60, 100}, 2, true},
                      DragCase{"MiddleWithin10OfLeft", {100, 100}, {59, 100}, 2, false},
                      DragCase{"MiddlePastNeighbour", {100, 100}, {170, 100}, 2, false},
                      DragCase{"LastPastRightEdge", {198, 198}, {196, 150}, 4, false},
                      DragCase{"LastAtRightEdge", {198, 198}, {195, 150}, 4, true},
                      DragCase{"LastWithin10OfFourth", {198, 198}, {159, 150}, 4, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToneCurveView, OneDragIsOneUndoStepAndAPressOnNothingIsNone)
{
    ToneCurveView view;
    FakeCurveController controller(view);
    press(view, {100, 100});
    for (double x = 101; x <= 120; x += 1)
        drag(view, {x, 110});
    drag(view, {190, 110}); // refused: no apply
    release(view, {190, 110});

    ASSERT_FALSE(controller.calls.empty());
    for (size_t i = 0; i + 1 < controller.calls.size(); ++i)
        EXPECT_FALSE(controller.calls[i].updateUndo) << "apply " << i;
    EXPECT_TRUE(controller.calls.back().updateUndo);
    EXPECT_EQ(controller.calls.size(), 1u + 20u + 1u); // press, accepted drags, release
    // The release location itself is not applied.
    EXPECT_EQ(inView(view, 2), QPointF(120, 110));

    const QList<QPointF> dragged = view.percentPoints();
    controller.calls.clear();
    press(view, {30, 150});
    release(view, {30, 150});
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_TRUE(view.updateUndoForView());

    QCoreApplication::processEvents(); // closes the turn's undo group
    ASSERT_TRUE(controller.undo.canUndo());
    controller.undo.undo();
    EXPECT_EQ(view.percentPoints(), identity);
    EXPECT_EQ(view.moves(), QList<bool>(5, false));
    EXPECT_FALSE(controller.undo.canUndo());
    controller.undo.redo();
    EXPECT_EQ(view.percentPoints(), dragged);
    EXPECT_EQ(view.moves(), (QList<bool>{false, false, true, false, false}));
}

TEST(ToneCurveView, EndDotsOfTheIdentityCurveAreDrawnWholeInsideTheFrame)
{
    ToneCurveView view;
    const QColor dot = ToneCurveView::colorForType(3);
    auto pixelAt = [&](QPointF upPoint) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(int(upPoint.x()), view.height() - 1 - int(upPoint.y()));
    };
    auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
            && std::abs(a.blue() - b.blue()) <= 3 && a.alpha() == 255;
    };
    // Centres at (5, 5) and (195, 195): pixels 3 points inside the corners are dot colour.
    EXPECT_TRUE(near(pixelAt({8, 5}), dot));
    EXPECT_TRUE(near(pixelAt({191, 195}), dot));

    // A first point at x = 0 is shifted right and up by the radius, whatever its height.
    view.setPercentPoints({{0, 0.5}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}});
    // Centre (5, 105): these lie more than the radius away from the unshifted (0, 100).
    EXPECT_TRUE(near(pixelAt({8, 105}), dot));
    EXPECT_TRUE(near(pixelAt({5, 107}), dot));
}

TEST(CatmullRomPath, OpenPathRunsFromSecondToLastButOnePoint)
{
    EXPECT_FALSE(BezierPathInterpolation::interpolateCGPointsWithCatmullRom({{0, 0}, {1, 1}, {2, 2}}, false, 0.5f));

    // Evenly spaced points on a line: the controls fall at the thirds of the segment.
    const auto path =
        BezierPathInterpolation::interpolateCGPointsWithCatmullRom({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false, 0.5f);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->elementCount(), 4); // move + one cubic
    EXPECT_EQ(QPointF(path->elementAt(0)), QPointF(1, 1));
    EXPECT_NEAR(path->elementAt(1).x, 4.0 / 3, 1e-6);
    EXPECT_NEAR(path->elementAt(2).x, 5.0 / 3, 1e-6);
    EXPECT_EQ(QPointF(path->elementAt(3)), QPointF(2, 2));

    // The seven points the view uses give four segments from its first to its fifth point.
    const QList<QPointF> seven{{-50, -50}, {0, 0}, {50, 60}, {100, 90}, {150, 170}, {200, 200}, {250, 250}};
    const auto curve = BezierPathInterpolation::interpolateCGPointsWithCatmullRom(seven, false, 0.5f);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->elementCount(), 1 + 4 * 3);
    EXPECT_EQ(QPointF(curve->elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(QPointF(curve->elementAt(curve->elementCount() - 1)), QPointF(200, 200));
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(QPointF(curve->elementAt(3 * i)), seven[i + 1]);
}

// Alpha 0 is the uniform curve: b1 = p1 + (p2 − p0)/6 and b2 = p2 − (p3 − p1)/6. A zero
// chord at alpha 0.5 falls back to exactly that control point on its side only.
TEST(CatmullRomPath, UniformCurveAndCoincidentNeighbourFallBack)
{
    const QList<QPointF> p{{0, 0}, {2, 6}, {7, 3}, {9, 12}};
    const QPointF b1 = p[1] + (p[2] - p[0]) / 6.0, b2 = p[2] - (p[3] - p[1]) / 6.0;
    const auto uniform = BezierPathInterpolation::interpolateCGPointsWithCatmullRom(p, false, 0.0f);
    ASSERT_TRUE(uniform);
    ASSERT_EQ(uniform->elementCount(), 4);
    EXPECT_NEAR(uniform->elementAt(1).x, b1.x(), 1e-9);
    EXPECT_NEAR(uniform->elementAt(1).y, b1.y(), 1e-9);
    EXPECT_NEAR(uniform->elementAt(2).x, b2.x(), 1e-9);
    EXPECT_NEAR(uniform->elementAt(2).y, b2.y(), 1e-9);

    // p0 on p1: the first control point is the uniform one, the second keeps its
    // centripetal value (the same as with a distinct p0).
    const QList<QPointF> coincident{{2, 6}, {2, 6}, {7, 3}, {9, 12}};
    const auto guarded = BezierPathInterpolation::interpolateCGPointsWithCatmullRom(coincident, false, 0.5f);
    const auto centripetal = BezierPathInterpolation::interpolateCGPointsWithCatmullRom(p, false, 0.5f);
    ASSERT_TRUE(guarded && centripetal);
    const QPointF b1c = coincident[1] + (coincident[2] - coincident[0]) / 6.0;
    EXPECT_NEAR(guarded->elementAt(1).x, b1c.x(), 1e-9);
    EXPECT_NEAR(guarded->elementAt(1).y, b1c.y(), 1e-9);
    EXPECT_NEAR(guarded->elementAt(2).x, centripetal->elementAt(2).x, 1e-9);
    EXPECT_NEAR(guarded->elementAt(2).y, centripetal->elementAt(2).y, 1e-9);
}

TEST(CatmullRomPath, ClosedPathCoversEveryPointAndCoincidentPointsStayFinite)
{
    const QList<QPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const auto closed = BezierPathInterpolation::interpolateCGPointsWithCatmullRom(square, true, 0.5f);
    ASSERT_TRUE(closed);
    EXPECT_EQ(QPointF(closed->elementAt(0)), square[0]);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(QPointF(closed->elementAt(3 * i)), square[i % 4]);
    EXPECT_EQ(QPointF(closed->currentPosition()), square[0]);

    const auto repeated =
        BezierPathInterpolation::interpolateCGPointsWithCatmullRom({{5, 5}, {5, 5}, {5, 5}, {9, 9}}, false, 0.5f);
    ASSERT_TRUE(repeated);
    for (int i = 0; i < repeated->elementCount(); ++i) {
        EXPECT_TRUE(std::isfinite(repeated->elementAt(i).x));
        EXPECT_TRUE(std::isfinite(repeated->elementAt(i).y));
    }
    EXPECT_FLOAT_EQ(BezierPathInterpolation::CGPointLength(3, 4), 5.0f);
}

} // namespace

} // namespace tonecurveviewtest
