#include <gtest/gtest.h>

#include "PreviewTestSupport.h"
#include "playback/PlaybackEngine.h"

#include <QTimer>

namespace {

TEST(FrameLoopTest, TickDuringSeekOrBeforeReadyChangesNothing)
{
    PreviewRig controller;
    controller.playback().fps = 30;
    controller.playback().pixelBufferCount = 7;
    controller.newFrameScript = {true};

    controller.playback().isSeeking = true;
    controller.playback().updateFrame();
    controller.playback().isSeeking = false;
    controller.ready = false;
    controller.playback().updateFrame();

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
        PreviewRig controller;
        controller.playback().fps = fps;
        for (int tick = 1; tick < limit; ++tick)
            controller.playback().updateFrame();
        EXPECT_EQ(controller.playback().pixelBufferCount, quint64(limit - 1));
        EXPECT_EQ(controller.hasNewCalls, limit - 1);

        const auto before = controller.playback().playerOutput;
        controller.playback().updateFrame(); // the limit: the output is made anew, nothing is pulled
        EXPECT_EQ(controller.playback().pixelBufferCount, 0u);
        EXPECT_EQ(controller.hasNewCalls, limit - 1);
        EXPECT_TRUE(controller.playback().playerOutput);
        EXPECT_NE(controller.playback().playerOutput, before);

        controller.playback().updateFrame();
        EXPECT_EQ(controller.playback().pixelBufferCount, 1u);
    }
}

TEST(FrameLoopTest, NewFrameResetsTheCountEvenWhenThePreviewRefusesIt)
{
    PreviewRig controller;
    controller.playback().fps = 30;
    controller.layerReady = false;
    controller.newFrameScript = {false, false, true};
    controller.playback().updateFrame();
    controller.playback().updateFrame();
    EXPECT_EQ(controller.playback().pixelBufferCount, 2u);
    controller.playback().updateFrame();
    EXPECT_EQ(controller.playback().pixelBufferCount, 0u);
    EXPECT_EQ(controller.copyCalls, 1);
    EXPECT_TRUE(controller.enqueued.isEmpty());
    EXPECT_FALSE(controller.playback()._originalPixelBuffer); // refused: not held
}

TEST(FrameLoopTest, PausedTimerStopsAfterTheFirstAcceptedFrameNotARefusedOne)
{
    PreviewRig controller;
    controller.playback().fps = 25;
    controller.playback().startVideoTimer();
    ASSERT_TRUE(controller.playback().videoTimer);
    EXPECT_EQ(controller.playback().videoTimer->interval(), 40);

    controller.layerReady = false;
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    EXPECT_TRUE(controller.playback().videoTimer) << "a refused frame leaves the timer running";

    controller.layerReady = true;
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    EXPECT_FALSE(controller.playback().videoTimer);
    EXPECT_EQ(controller.enqueued.size(), 1);
}

TEST(FrameLoopTest, PlayingTimerNeverStopsItselfAndOnlyOneTimerExists)
{
    PreviewRig controller;
    controller.playback().fps = 30;
    controller.playing = true;
    controller.playback().startVideoTimer();
    controller.playback().startVideoTimer();
    int running = 0;
    for (const QTimer *timer : controller.playback().findChildren<QTimer *>())
        running += timer->isActive() ? 1 : 0;
    EXPECT_EQ(running, 1);
    for (int i = 0; i < 5; ++i) {
        controller.newFrameScript = {true};
        controller.playback().updateFrame();
    }
    EXPECT_TRUE(controller.playback().videoTimer);
    EXPECT_EQ(controller.enqueued.size(), 5);
    controller.playback().invalidateVideoTimer();
    EXPECT_FALSE(controller.playback().videoTimer);
}

TEST(FrameLoopTest, FirstCopiedFrameShowsTheWindowOnce)
{
    PreviewRig controller;
    controller.playback().fps = 30;
    controller.playback().phase.needsShowWindow = true;
    controller.playback().updateFrame(); // nothing new: the window waits
    EXPECT_EQ(controller.windowShows, 0);
    EXPECT_TRUE(controller.playback().phase.needsShowWindow);

    controller.layerReady = false; // refused, but copied: the window is shown all the same
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    EXPECT_EQ(controller.windowShows, 1);
    EXPECT_FALSE(controller.playback().phase.needsShowWindow);

    controller.layerReady = true;
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    EXPECT_EQ(controller.windowShows, 1);
}

TEST(FrameLoopTest, TrackingTakesTheFramesInsteadOfThePreview)
{
    PreviewRig controller;
    controller.playback().fps = 30;
    controller.isRecordingFrameTracking = true;
    controller.playback().startVideoTimer();
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    EXPECT_EQ(controller.trackedBuffers.size(), 1);
    EXPECT_TRUE(controller.enqueued.isEmpty());
    EXPECT_TRUE(controller.playback().videoTimer) << "a refused tracking frame leaves the timer running";

    controller.trackingAccepts = true;
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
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
        PreviewRig controller;
        controller.playback().fps = 30;
        controller.preferencesTimelineMouseMoved = c.hoverPreview;
        controller.ignoreTimelineMouseMoved = c.exporting;
        controller.playback().outputMediaDataWillChange();
        EXPECT_EQ(controller.hasNewCalls, c.pulls ? 1 : 0);
    }
}

TEST(FrameLoopTest, ForcedPullWhilePausedEnqueuesIntoASurfaceThatIsNotReady)
{
    PreviewRig controller;
    controller.playback().fps = 30;
    controller.ready = false;
    controller.playback().updateDynamicPixelBuffer();
    EXPECT_TRUE(controller.playback().phase.needsUpdateDynamicBuffer);
    EXPECT_EQ(controller.notificationRequests, 1);
    EXPECT_EQ(controller.hasNewCalls, 0);
    EXPECT_EQ(controller.playback().pixelBufferCount, 0u);

    controller.ready = true;
    controller.layerReady = false;
    controller.newFrameScript = {true};
    controller.playback().updateDynamicPixelBuffer();
    EXPECT_EQ(controller.enqueued.size(), 1);
    EXPECT_FALSE(controller.playback().phase.needsUpdateDynamicBuffer);
    EXPECT_TRUE(controller.playback()._originalPixelBuffer);
}

TEST(FrameLoopTest, ForcedPullRemakesTheOutputAtTheLimit)
{
    PreviewRig controller;
    controller.playback().fps = 30;
    controller.playback().pixelBufferCount = 59;
    const auto before = controller.playback().playerOutput;
    controller.playback().updateDynamicPixelBuffer();
    EXPECT_EQ(controller.playback().pixelBufferCount, 0u);
    EXPECT_EQ(controller.hasNewCalls, 0);
    EXPECT_NE(controller.playback().playerOutput, before);
    EXPECT_EQ(controller.notificationRequests, 2);
}

} // namespace
