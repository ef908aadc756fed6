// The record buttons: how they look, which role their outlets give them, and what a click
// does in each role.

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "DrawingBench.h"
#include "overlay/RecordView.h"

namespace {


QImage rendered(RecordView &view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.render(&image);
    return image;
}

// The colour at (x, y), un-premultiplied: the disc's edge is smoothed, so its outermost
// pixels are partly transparent.
void expectColour(const QImage &image, int x, int y, double r, double g, double b)
{
    const QColor c = image.pixelColor(x, y);
    EXPECT_NEAR(c.redF(), r, 0.01) << x << "," << y;
    EXPECT_NEAR(c.greenF(), g, 0.01) << x << "," << y;
    EXPECT_NEAR(c.blueF(), b, 0.01) << x << "," << y;
    EXPECT_GT(c.alpha(), 200) << x << "," << y;
}

} // namespace

TEST(RecordView, ARedDiscWhileIdleAndARedSquareWhileRunning)
{
    RecordView view;
    view.resize(40, 40);
    QImage idle = rendered(view);
    expectColour(idle, 20, 20, 0.95, 0.18, 0.1);
    // The rim: the dark disc shows between the edge and the red inset by 1.5 points.
    expectColour(idle, 20, 0, 0.13, 0.13, 0.13);
    // The corners are outside the disc.
    EXPECT_EQ(idle.pixelColor(0, 0).alpha(), 0);
    view.setSessionIsRunning(true);
    const QImage running = rendered(view);
    expectColour(running, 20, 20, 0.95, 0.18, 0.1);
    expectColour(running, 3, 3, 0.95, 0.18, 0.1);
    expectColour(running, 0, 0, 0.13, 0.13, 0.13);
}

TEST(RecordView, DrawingButtonsToggleTheirModeAndTheOthersOff)
{
    DrawingBench b;
    const DrawingControls &c = b.controls();
    MouseEventsView &v = b.view;
    QTest::mouseClick(c.maskRecordView, Qt::LeftButton);
    EXPECT_TRUE(c.maskRecordView->sessionIsRunning());
    EXPECT_TRUE(v.recordMask());
    EXPECT_TRUE(c.recordMaskButton->isChecked());
    // The path button while masks are drawn: paths on, the mask button idle.
    QTest::mouseClick(c.pathRecordView, Qt::LeftButton);
    EXPECT_TRUE(v.recordPath());
    EXPECT_FALSE(v.recordMask());
    EXPECT_FALSE(c.maskRecordView->sessionIsRunning());
    EXPECT_FALSE(c.recordMaskButton->isChecked());
    EXPECT_TRUE(c.recordPathButton->isChecked());
    EXPECT_EQ(v.drawingSize(), (Size{1920, 1080}));
    // Tracking on, then off again: no mode left.
    QTest::mouseClick(c.trackingRecordView, Qt::LeftButton);
    EXPECT_TRUE(v.recordTracking());
    EXPECT_FALSE(v.recordPath());
    EXPECT_FALSE(c.pathRecordView->sessionIsRunning());
    QTest::mouseClick(c.trackingRecordView, Qt::LeftButton);
    EXPECT_FALSE(c.trackingRecordView->sessionIsRunning());
    EXPECT_FALSE(v.recordTracking() || v.recordPath() || v.recordMask());
    EXPECT_FALSE(c.recordTrackingButton->isChecked());

    // A disabled button keeps its look and does nothing.
    c.pathRecordView->setRecordViewIsDisabled(true);
    QTest::mouseClick(c.pathRecordView, Qt::LeftButton);
    EXPECT_FALSE(c.pathRecordView->sessionIsRunning());
    EXPECT_FALSE(v.recordPath());
}

TEST(RecordView, TheVoiceOverButtonAsksTheRecordingAndNeverTurnsItself)
{
    RecordView button;
    QSignalSpy starts(&button, &RecordView::captureSessionStartAsked);
    QSignalSpy ends(&button, &RecordView::captureSessionEndAsked);
    // Refused until the window lets it take clicks.
    button.mouseDown();
    EXPECT_TRUE(starts.isEmpty());
    button.setRecordViewAcceptsMouseDown(true);
    button.mouseDown();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_TRUE(ends.isEmpty());
    EXPECT_FALSE(button.sessionIsRunning());
    // The recording started: the window set it running; the next click ends it.
    button.setSessionIsRunning(true);
    button.mouseDown();
    EXPECT_EQ(ends.size(), 1);
    EXPECT_TRUE(button.sessionIsRunning());
    button.setRecordViewIsDisabled(true);
    button.mouseDown();
    EXPECT_EQ(ends.size(), 1);
    // A button with a drawing pair is not the voice-over button, whatever else it has.
    MouseEventsView view;
    button.setRecordViewIsDisabled(false);
    button.setTrackingOutlets(&button, &view);
    button.mouseDown();
    EXPECT_EQ(ends.size(), 1);
    EXPECT_FALSE(button.sessionIsRunning());
}
