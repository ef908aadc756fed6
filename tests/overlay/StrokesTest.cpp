// Strokes under the mouse: what a press, the moves and the release record in each mode,
// driven by synthetic events (a place in the view's points, y up, and a time in seconds).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include "DrawingBench.h"
#include "controls/Popover.h"
#include "overlay/ObjectTracking.h"
#include "overlay/RecordView.h"
#include "overlay/ShapeLayer.h"

namespace {


struct StrokeBench : DrawingBench
{
    void down(double x, double y, double t)
    {
        const StrokeEvent e{QPointF(x, y), t};
        view.mouseDownWithEvent(&e);
    }
    void drag(double x, double y, double t)
    {
        const StrokeEvent e{QPointF(x, y), t};
        view.mouseDraggedWithEvent(&e);
    }
    void up(double x, double y, double t) { view.mouseUp(StrokeEvent{QPointF(x, y), t}); }
    PathRecordRef stroke() const { return const_cast<StrokeBench *>(this)->view.pathsArray().value(0); }
    MaskRecordRef maskStroke() const { return const_cast<StrokeBench *>(this)->view.masksArray().value(0); }
};


} // namespace

TEST(Strokes, APathFollowsThePointersMovesOncePastAPointAndItsGranularity)
{
    StrokeBench b;
    b.controls().recordPathButton->click();
    b.preview.time = atSeconds(3);
    b.down(400, 225, 10.0);
    ASSERT_TRUE(b.stroke());
    EXPECT_EQ(b.stroke()->pathPercentPoints, QList<QPointF>{QPointF(0.5, 0.5)});
    EXPECT_EQ(b.stroke()->pathProposedTime, atSeconds(3));
    EXPECT_TRUE(b.view.isPlayingForPath());
    // Moves under a point add up until the pointer is a point away.
    b.drag(400.6, 225, 10.1);
    EXPECT_EQ(b.stroke()->pathPercentPoints.size(), 1);
    b.drag(401.0, 225, 10.2);
    ASSERT_EQ(b.stroke()->pathPercentPoints.size(), 2);
    EXPECT_NEAR(b.stroke()->pathPercentPoints.at(1).x(), 0.5 + 1.0 / 800, 1e-12);
    EXPECT_EQ(b.stroke()->pathTimes.at(1), atSeconds(0.2));
    // The head follows the pointer; the trail goes through every point taken.
    ASSERT_NE(b.view.circlePathLayer(), nullptr);
    EXPECT_NEAR(b.view.circlePathLayer()->path().boundingRect().width(), 0.3 * 450, 1e-6);
    EXPECT_NEAR(b.view.circlePathLayer()->path().boundingRect().center().x(), 401, 1e-6);
    // Beyond the picture the points go below 0.
    b.drag(-100, 225, 10.3);
    EXPECT_LT(b.stroke()->pathPercentPoints.last().x(), 0);
}

TEST(Strokes, MaskPointsNeedMoreThanTheirGranularity)
{
    StrokeBench b;
    // A 400 × 300 picture in a 400 × 300 view.
    b.view.resize(400, 300);
    b.preview.previewSize = Size{1600, 1200};
    b.controls().recordMaskButton->click();
    b.controls().granularityTextField->setText(QStringLiteral("0.5"));
    emit b.controls().granularityTextField->returnPressed();
    b.down(100, 100, 0);
    b.drag(115, 100, 0.1); // 15 points: not more than 300 · 0.5 / 10
    EXPECT_EQ(b.maskStroke()->pathPercentPoints.size(), 1);
    b.drag(115.1, 100, 0.2);
    EXPECT_EQ(b.maskStroke()->pathPercentPoints.size(), 2);
    // The outline goes through the points taken.
    ASSERT_NE(b.view.linePathLayer(), nullptr);
    EXPECT_EQ(b.view.linePathLayer()->path().elementCount(), 2);
}

TEST(Strokes, AClickWithoutMovingGivesTwoPointsWhenTheReleaseComesLater)
{
    for (double release : {0.5, 0.0}) {
        StrokeBench b;
        b.controls().recordPathButton->click();
        b.down(200, 100, 7.0);
        b.up(200, 100, 7.0 + release);
        ASSERT_EQ(b.chain.pathsArray().size(), 1);
        const PathRecordRef path = b.chain.pathsArray().front();
        EXPECT_EQ(path->pathPercentPoints.size(), release > 0 ? 2 : 1);
        EXPECT_EQ(path->pathTimes.last(), atSeconds(release));
        // The stroke's list is emptied, the mode ended, the preview shows the effects again.
        EXPECT_TRUE(b.view.pathsArray().isEmpty());
        EXPECT_FALSE(b.view.recordPath());
        EXPECT_FALSE(b.controls().recordPathButton->isChecked());
        EXPECT_FALSE(b.controls().pathRecordView->sessionIsRunning());
        EXPECT_TRUE(b.view.sublayers().isEmpty());
    }
}

TEST(Strokes, APathIsDrawnOverTheUnfilteredPictureWhileThePlayerRuns)
{
    StrokeBench b;
    b.preview.forceOriginal = false;
    b.controls().recordPathButton->click();
    b.down(100, 100, 1);
    EXPECT_TRUE(b.preview.forceOriginal);
    EXPECT_TRUE(b.preview.clock.isPlaying());
    // While playback runs the view takes no other input, but the stroke goes on.
    b.view.setAcceptsMouseInputEvents(false);
    b.drag(150, 100, 1.5);
    EXPECT_EQ(b.stroke()->pathPercentPoints.size(), 2);
    const int renders = b.preview.staticUpdates;
    b.up(160, 100, 2);
    EXPECT_FALSE(b.preview.forceOriginal);
    EXPECT_FALSE(b.preview.clock.isPlaying());
    EXPECT_EQ(b.preview.staticUpdates, renders + 1);
    EXPECT_EQ(b.chain.pathsArray().front()->pathPercentPoints.size(), 3);
    // The naming popover opens once the release has returned.
    EXPECT_FALSE(b.controls().pathNamePopover->isShown());
    settle();
    EXPECT_TRUE(b.controls().pathNamePopover->isShown());
    b.controls().pathNamePopover->close();

    // Not playing when drawing: the player stays as it was; adding to the selected path keeps
    // the mode on.
    b.controls().recordPathButton->click();
    b.controls().playWhenStartPathCheck->click();
    b.controls().addPathToSelectedPathCheck->click();
    b.view.setAcceptsMouseInputEvents(true);
    b.down(100, 100, 5);
    EXPECT_FALSE(b.preview.clock.isPlaying());
    b.up(100, 100, 5.5);
    EXPECT_TRUE(b.view.recordPath());
    EXPECT_TRUE(b.controls().recordPathButton->isChecked());
}

TEST(Strokes, TheClipShapeBeatsTheChecksAndBrushDabsAddUp)
{
    StrokeBench b;
    b.controls().recordMaskButton->click();
    b.controls().brushCheck->click();
    b.controls().maskClipPopUpButton->setCurrentIndex(3);
    b.controls().maskEraserCheck->click();
    b.down(400, 225, 0);
    ASSERT_TRUE(b.maskStroke());
    EXPECT_EQ(b.maskStroke()->maskType, MaskRecord::Type::ClipShape);
    EXPECT_EQ(b.maskStroke()->maskClipType, MaskRecord::ClipShape::Circle);
    EXPECT_TRUE(b.maskStroke()->maskIsEraser);
    EXPECT_EQ(b.maskStroke()->maskClipXPercent, 0.3);
    // The shape moves with the pointer; it is not left behind.
    b.drag(420, 225, 0.1);
    EXPECT_NEAR(b.view.circlePathLayer()->path().boundingRect().center().x(), 420, 1e-6);
    EXPECT_NEAR(b.view.circlePathLayer()->path().boundingRect().width(), 0.3 * 450, 1e-6);
    b.up(420, 225, 0.2);
    ASSERT_EQ(b.chain.masksArray().size(), 1);
    settle();
    b.controls().maskNamePopover->close();

    // Back to no shape: the brush check decides, and its dabs add up along the stroke.
    b.controls().recordMaskButton->click();
    b.controls().maskClipPopUpButton->setCurrentIndex(0);
    b.down(100, 100, 1);
    EXPECT_EQ(b.maskStroke()->maskType, MaskRecord::Type::Brush);
    b.drag(200, 100, 1.1);
    b.drag(300, 100, 1.2);
    const QRectF dabs = b.view.circlePathLayer()->path().boundingRect();
    EXPECT_NEAR(dabs.width(), 200 + 0.1 * 450, 1e-6);
}

TEST(Strokes, ABoxLetGoOfElsewhereIsCentredThereAndTheLastRequestIsTracked)
{
    StrokeBench b;
    b.preview.clock.rate = 1;
    b.controls().trackingRecordView->mouseDown();
    ASSERT_TRUE(b.view.recordTracking());
    b.down(400, 225, 0);
    EXPECT_FALSE(b.preview.clock.isPlaying());
    ASSERT_NE(b.view.linePathLayer(), nullptr);
    // The box shown is the tracker's: fractions of the picture's width and height.
    EXPECT_NEAR(b.view.linePathLayer()->path().boundingRect().width(), 0.3 * 800, 1e-6);
    b.drag(600, 225, 0.2);
    EXPECT_NEAR(b.view.linePathLayer()->path().boundingRect().center().x(), 600, 1e-6);
    b.up(600, 112.5, 0.3);
    const QList<TrackingRequestEntry> &requests = b.editor.tracking().trackingRequests();
    ASSERT_EQ(requests.size(), 2);
    const Rect last = requests.last().trackingObjectRequest->inputObservation()->boundingBox();
    EXPECT_NEAR(last.x + last.width / 2, 0.75, 1e-9);
    EXPECT_NEAR(last.y + last.height / 2, 0.25, 1e-9);
    ASSERT_EQ(b.chain.trackingArray().size(), 1);
    EXPECT_EQ(b.chain.trackingArray().front()->pathPercentPoints.front(), QPointF(0.75, 0.25));
    // One box and the mode is over.
    EXPECT_FALSE(b.view.recordTracking());
    EXPECT_FALSE(b.controls().trackingRecordView->sessionIsRunning());
    EXPECT_TRUE(b.view.sublayers().isEmpty());
    EXPECT_TRUE(b.view.trackingArray().isEmpty());
    settle();
    EXPECT_TRUE(b.controls().trackingNamePopover->isShown());
}

TEST(Strokes, NothingHappensOverTheSplitPreviewOrWithoutAFrame)
{
    StrokeBench b;
    b.window.show();
    b.controls().recordPathButton->click();
    b.view.setViewIsSplit(true);
    QTest::mousePress(&b.view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&b.view, QPoint(200, 150));
    QTest::mouseRelease(&b.view, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(b.view.pathsArray().isEmpty());
    EXPECT_TRUE(b.chain.pathsArray().isEmpty());
    EXPECT_TRUE(b.view.recordPath());
    // Without the split, the same clicks draw.
    b.view.setViewIsSplit(false);
    QTest::mousePress(&b.view, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_EQ(b.view.pathsArray().size(), 1);
    // Qt's y goes down; drawn points go up.
    EXPECT_NEAR(b.view.pathsArray().front()->pathPercentPoints.front().y(), (450.0 - 100) / 450, 1e-9);
    QTest::mouseRelease(&b.view, Qt::LeftButton, {}, QPoint(100, 100), 300);
    EXPECT_EQ(b.chain.pathsArray().size(), 1);
    settle();
    b.controls().pathNamePopover->close();

    // No medium open: no frame, nothing recorded or shown, and without a player the stroke
    // would start at zero.
    b.preview.previewSize = Size{};
    b.preview.player = false;
    b.controls().recordMaskButton->click();
    b.down(100, 100, 0);
    EXPECT_TRUE(b.view.masksArray().isEmpty());
    EXPECT_TRUE(b.view.sublayers().isEmpty());
    b.up(100, 100, 1);
    EXPECT_TRUE(b.chain.masksArray().isEmpty());
    // The mode is still on: nothing was begun for the release to end.
    EXPECT_TRUE(b.view.recordMask());
    b.preview.previewSize = Size{1920, 1080};
    b.editor.updateMouseEventsDrawingSize();
    b.down(100, 100, 0);
    ASSERT_TRUE(b.maskStroke());
    EXPECT_EQ(b.maskStroke()->pathProposedTime, MediaTime::zero());
}
