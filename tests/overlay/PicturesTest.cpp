// Dragging the effects' pictures on the video with no drawing mode on.

#include <gtest/gtest.h>

#include "DrawingBench.h"
#include "controls/MousePositionView.h"
#include "controls/PositionPadDelegate.h"
#include "model/capabilities/PathFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "platform/image/Filter.h"

namespace {

// The window's controller as a pad sees it: each positionFilter with the pad's undo flag up
// records one undo step.
class PadController : public QObject, public PositionPadDelegate
{
public:
    explicit PadController(UndoManager &undo) : m_undo(undo) {}
    bool playerItemIsReadyToPlay() const override { return true; }
    bool isPlaying() const override { return false; }
    void positionFilter(MousePositionView *pad) override
    {
        ++calls;
        if (pad->updateUndoForView())
            m_undo.registerUndoWithTarget(this, [](const QVariant &) {}, QVariant());
    }
    int calls = 0;

private:
    UndoManager &m_undo;
};

// A picture on the video: its pad, and the path it may follow.
class PictureEffect : public Filter, public PlacedFilter, public PathFilter
{
public:
    explicit PictureEffect(QObject *controller) { pad.setVideoController(controller); }
    Rect imageRect() const override { return {}; }
    QObject *mousePositionView() const override { return const_cast<MousePositionView *>(&pad); }
    void setPositionDictionary(const VideoRectangleEntryRef &) override {}
    PathRecordRef currentPath() const override { return path; }
    void setCurrentPath(const PathRecordRef &p) override { path = p; }
    MousePositionView pad;
    PathRecordRef path;
};

struct PictureBench : DrawingBench
{
    PadController controller{undo};
    QList<std::shared_ptr<PictureEffect>> effects;

    PictureBench() { view.setAcceptsMouseInputEvents(true); view.setDrawingSize(Size{1920, 1080}); }

    // A picture at `r` in the frame's pixels.
    PictureEffect &place(const Rect &r)
    {
        auto effect = std::make_shared<PictureEffect>(&controller);
        effects.append(effect);
        view.rectangleObjects().append(std::make_shared<VideoRectangleEntry>(VideoRectangleEntry{r, effect.get()}));
        return *effect;
    }
    void down(double x, double y)
    {
        const StrokeEvent e{QPointF(x, y), 0};
        view.mouseDownWithEvent(&e);
    }
    void drag(double x, double y)
    {
        const StrokeEvent e{QPointF(x, y), 0};
        view.mouseDraggedWithEvent(&e);
    }
};

} // namespace

TEST(Pictures, ThePictureAddedLastIsGrabbedAndMovedByThePointer)
{
    PictureBench b;
    // The frame's pixels are 800 / 1920 of a point: (960, 540) is the view's centre.
    PictureEffect &below = b.place(Rect(800, 400, 400, 300));
    PictureEffect &above = b.place(Rect(900, 500, 400, 300));
    b.place(Rect()); // never hit
    b.down(400, 225);
    EXPECT_EQ(b.view.movingIndexObject(), 1);
    b.drag(480, 225);
    b.drag(480, 270);
    EXPECT_NEAR(above.pad.mousePoint().x(), 0.6, 1e-9);
    EXPECT_NEAR(above.pad.mousePoint().y(), 0.6, 1e-9);
    EXPECT_EQ(below.pad.mousePoint(), QPointF(0.5, 0.5));
    // Moves record nothing; the release records one step.
    EXPECT_FALSE(b.undo.canUndo());
    b.view.mouseUp(StrokeEvent{QPointF(1200, 270), 0});
    EXPECT_EQ(b.controller.calls, 3);
    EXPECT_TRUE(b.undo.canUndo());
    // Beyond the picture the pad goes past 1.
    EXPECT_NEAR(above.pad.mousePoint().x(), 0.6 + 720.0 / 800, 1e-9);
    // The index stays until the next press.
    EXPECT_EQ(b.view.movingIndexObject(), 1);
    b.down(10, 10);
    EXPECT_EQ(b.view.movingIndexObject(), MouseEventsView::kNotFound);
}

TEST(Pictures, APictureFollowingAPathHidesThoseBelowAndAGoneEffectIsSkipped)
{
    PictureBench b;
    PictureEffect &below = b.place(Rect(800, 400, 400, 300));
    PictureEffect &follower = b.place(Rect(800, 400, 400, 300));
    follower.setCurrentPath(std::make_shared<PathRecord>());
    b.down(400, 225);
    EXPECT_EQ(b.view.movingIndexObject(), MouseEventsView::kNotFound);
    b.drag(450, 225);
    b.view.mouseUp(StrokeEvent{QPointF(450, 225), 0});
    EXPECT_EQ(below.pad.mousePoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(b.controller.calls, 0);
    // The follower's effect gone: the picture below is grabbed.
    b.effects.removeAt(1);
    b.down(400, 225);
    EXPECT_EQ(b.view.movingIndexObject(), 0);
    // Outside the picture or with no rectangle, nothing.
    b.down(10, 10);
    EXPECT_EQ(b.view.movingIndexObject(), MouseEventsView::kNotFound);
    // A grabbed index past the list moves nothing.
    b.down(400, 225);
    b.view.rectangleObjects().clear();
    b.drag(500, 225);
    EXPECT_EQ(below.pad.mousePoint(), QPointF(0.5, 0.5));
    // Not accepting input (the window busy or playing), nothing is grabbed or moved.
    PictureEffect &idle = b.place(Rect(800, 400, 400, 300));
    b.view.setAcceptsMouseInputEvents(false);
    b.down(400, 225);
    b.drag(500, 225);
    b.view.mouseUp(StrokeEvent{QPointF(500, 225), 0});
    EXPECT_EQ(idle.pad.mousePoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(b.controller.calls, 0);
}
