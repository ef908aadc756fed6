#include <gtest/gtest.h>

#include "PreviewTestSupport.h"
#include "playback/PlaybackEngine.h"

#include <QTimer>

namespace {

TEST(FrameLoopTest, TickDuringSeekOrBeforeReadyChangesNothing)
{
    FakePreviewController controller;
    controller.playback().fps = 30;
    controller.playback().pixelBufferCount = 7;
    controller.newFrameScript = {true};

    controller.playback().isSeeking = true;
    controller.updateFrame();
    controller.playback().isSeeking = false;
    controller.ready = false;
    controller.updateFrame();

    EXPECT_EQ(controller.playback().pixelBufferCount, 7u);
    EXPECT_EQ(controller.hasNewCalls, 0);
    EXPECT_EQ(controller.copyCalls, 0);
    EXPECT_TRUE(controller.enqueued.isEmpty());
}

TEST(FrameLoopTest, OutputThatDeliversNothingIsRemadeAfterTwoSecondsOfTicks)
{
    const std::pair<double, int> cases[] = {{25.0, 50}, {29.97, 60}, {30.0, 60}};
    for (const auto &[fps, limit] : cases) {
        SCOPED_TRACE(fps);
        FakePreviewController controller;
        controller.playback().fps = fps;
        for (int tick = 1; tick < limit; ++tick)
            controller.updateFrame();
        EXPECT_EQ(controller.playback().pixelBufferCount, quint64(limit - 1));
        EXPECT_EQ(controller.hasNewCalls, limit - 1);

        const auto before = controller.playback().playerOutput;
        controller.updateFrame(); // the limit: the output is made anew, nothing is pulled
        EXPECT_EQ(controller.playback().pixelBufferCount, 0u);
        EXPECT_EQ(controller.hasNewCalls, limit - 1);
        EXPECT_TRUE(controller.playback().playerOutput);
        EXPECT_NE(controller.playback().playerOutput, before);

        controller.updateFrame();
        EXPECT_EQ(controller.playback().pixelBufferCount, 1u);
    }
}

TEST(FrameLoopTest, NewFrameResetsTheCountEvenWhenThePreviewRefusesIt)
{
    FakePreviewController controller;
    controller.playback().fps = 30;
    controller.layerReady = false;
    controller.newFrameScript = {false, false, true};
    controller.updateFrame();
    controller.updateFrame();
    EXPECT_EQ(controller.playback().pixelBufferCount, 2u);
    controller.updateFrame();
    EXPECT_EQ(controller.playback().pixelBufferCount, 0u);
    EXPECT_EQ(controller.copyCalls, 1);
    EXPECT_TRUE(controller.enqueued.isEmpty());
    EXPECT_FALSE(controller.playback()._originalPixelBuffer); // refused: not held
}

TEST(FrameLoopTest, PausedTimerStopsAfterTheFirstAcceptedFrameNotARefusedOne)
{
    FakePreviewController controller;
    controller.playback().fps = 25;
    controller.startVideoTimer();
    ASSERT_TRUE(controller.playback().videoTimer);
    EXPECT_EQ(controller.playback().videoTimer->interval(), 40);

    controller.layerReady = false;
    controller.newFrameScript = {true};
    controller.updateFrame();
    EXPECT_TRUE(controller.playback().videoTimer) << "a refused frame leaves the timer running";

    controller.layerReady = true;
    controller.newFrameScript = {true};
    controller.updateFrame();
    EXPECT_FALSE(controller.playback().videoTimer);
    EXPECT_EQ(controller.enqueued.size(), 1);
}

TEST(FrameLoopTest, PlayingTimerNeverStopsItselfAndOnlyOneTimerExists)
{
    FakePreviewController controller;
    controller.playback().fps = 30;
    controller.playing = true;
    controller.startVideoTimer();
    controller.startVideoTimer();
    int running = 0;
    for (const QTimer *timer : controller.findChildren<QTimer *>())
        running += timer->isActive() ? 1 : 0;
    EXPECT_EQ(running, 1);
    for (int i = 0; i < 5; ++i) {
        controller.newFrameScript = {true};
        controller.updateFrame();
    }
    EXPECT_TRUE(controller.playback().videoTimer);
    EXPECT_EQ(controller.enqueued.size(), 5);
    controller.invalidateVideoTimer();
    EXPECT_FALSE(controller.playback().videoTimer);
}

TEST(FrameLoopTest, FirstCopiedFrameShowsTheWindowOnce)
{
    FakePreviewController controller;
    controller.playback().fps = 30;
    controller.playback().phase.needsShowWindow = true;
    controller.updateFrame(); // nothing new: the window waits
    EXPECT_EQ(controller.windowShows, 0);
    EXPECT_TRUE(controller.playback().phase.needsShowWindow);

    controller.layerReady = false; // refused, but copied: the window is shown all the same
    controller.newFrameScript = {true};
    controller.updateFrame();
    EXPECT_EQ(controller.windowShows, 1);
    EXPECT_FALSE(controller.playback().phase.needsShowWindow);

    controller.layerReady = true;
    controller.newFrameScript = {true};
    controller.updateFrame();
    EXPECT_EQ(controller.windowShows, 1);
}

TEST(FrameLoopTest, TrackingTakesTheFramesInsteadOfThePreview)
{
    FakePreviewController controller;
    controller.playback().fps = 30;
    controller.isRecordingFrameTracking = true;
    controller.startVideoTimer();
    controller.newFrameScript = {true};
    controller.updateFrame();
    EXPECT_EQ(controller.trackedBuffers.size(), 1);
    EXPECT_TRUE(controller.enqueued.isEmpty());
    EXPECT_TRUE(controller.playback().videoTimer) << "a refused tracking frame leaves the timer running";

    controller.trackingAccepts = true;
    controller.newFrameScript = {true};
    controller.updateFrame();
    EXPECT_FALSE(controller.playback().videoTimer);
}

TEST(FrameLoopTest, OutputChangeNotificationsAreIgnoredOnlyWhileAnExportHoldsTheHoverPreview)
{
    struct Case
    {
        bool hoverPreview;
        bool exporting;
        bool pulls;
    };
    const Case cases[] = {{true, true, false}, {true, false, true}, {false, true, true}, {false, false, true}};
    for (const Case &c : cases) {
        FakePreviewController controller;
        controller.playback().fps = 30;
        controller.preferencesTimelineMouseMoved = c.hoverPreview;
        controller.ignoreTimelineMouseMoved = c.exporting;
        controller.outputMediaDataWillChange();
        EXPECT_EQ(controller.hasNewCalls, c.pulls ? 1 : 0);
    }
}

TEST(FrameLoopTest, ForcedPullWhilePausedEnqueuesIntoASurfaceThatIsNotReady)
{
    FakePreviewController controller;
    controller.playback().fps = 30;
    controller.ready = false;
    controller.updateDynamicPixelBuffer();
    EXPECT_TRUE(controller.playback().phase.needsUpdateDynamicBuffer);
    EXPECT_EQ(controller.notificationRequests, 1);
    EXPECT_EQ(controller.hasNewCalls, 0);
    EXPECT_EQ(controller.playback().pixelBufferCount, 0u);

    controller.ready = true;
    controller.layerReady = false;
    controller.newFrameScript = {true};
    controller.updateDynamicPixelBuffer();
    EXPECT_EQ(controller.enqueued.size(), 1);
    EXPECT_FALSE(controller.playback().phase.needsUpdateDynamicBuffer);
    EXPECT_TRUE(controller.playback()._originalPixelBuffer);
}

TEST(FrameLoopTest, ForcedPullRemakesTheOutputAtTheLimit)
{
    FakePreviewController controller;
    controller.playback().fps = 30;
    controller.playback().pixelBufferCount = 59;
    const auto before = controller.playback().playerOutput;
    controller.updateDynamicPixelBuffer();
    EXPECT_EQ(controller.playback().pixelBufferCount, 0u);
    EXPECT_EQ(controller.hasNewCalls, 0);
    EXPECT_NE(controller.playback().playerOutput, before);
    EXPECT_EQ(controller.notificationRequests, 2);
}

} // namespace
