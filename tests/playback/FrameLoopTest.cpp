/*
 * Drives the playback engine's frame loop by hand and checks what each tick does: whether it asks
 * the output for a new frame, copies it, and hands it to the preview or to tracking. A test adopts
 * a medium with a frame rate, sets the rig's flags and scripted answers, then calls the engine's
 * tick, forced pull or notification entry directly. The rig's counters and lists tell the outcome,
 * along with pixelBufferCount, the engine's run of looks that found nothing. The last tests swap
 * the script for an output keyed to frame slots and set the player's time themselves, so nothing
 * waits on real time.
 */
#include <gtest/gtest.h>

#include "PreviewTestSupport.h"
#include "playback/FrameTracking.h"
#include "playback/PlaybackEngine.h"

#include <QTimer>

#include <cmath>
#include <map>
#include <set>

namespace {

TEST(FrameLoopTest, TickDuringSeekOrBeforeReadyChangesNothing)
{
    PreviewRig controller;
    {
        // The medium is changed in a copy and given back whole through adoptMedium; the braces
        // keep the moved-from copy out of the rest of the test.
        PlayedMedium medium = controller.playback().medium();
        medium.fps = 30;
        controller.playback().adoptMedium(std::move(medium));
    }
    // Neither zero nor near the limit of 60 at this rate: a tick that got through would show
    // either way, as 0 after a new frame or as 8 after an empty look.
    controller.playback().previewPipeline().pixelBufferCount = 7;
    // A frame is waiting, so zero looks and copies below mean the ticks were held back, not that
    // there was nothing to fetch.
    controller.newFrameScript = {true};

    // The two conditions are tried one at a time: the seek flag is cleared before the item becomes
    // unready, so each has to stop a tick alone.
    controller.playback().playerState().isSeeking = true;
    controller.playback().updateFrame();
    controller.playback().playerState().isSeeking = false;
    controller.ready = false;
    controller.playback().updateFrame();

    EXPECT_EQ(controller.playback().previewPipeline().pixelBufferCount, 7u);
    EXPECT_EQ(controller.hasNewCalls, 0);
    EXPECT_EQ(controller.copyCalls, 0);
    EXPECT_TRUE(controller.enqueued.isEmpty());
}

TEST(FrameLoopTest, OutputThatDeliversNothingIsRemadeAfterTwoSecondsOfTicks)
{
    // The limit is two seconds of frames: 25 fps gives 50 and 30 gives 60. At 29.97 the product is
    // 59.94, which has to come out as 60 rather than be cut to 59.
    const std::pair<double, int> cases[] = {{25.0, 50}, {29.97, 60}, {30.0, 60}};
    for (const auto &[fps, limit] : cases) {
        SCOPED_TRACE(fps);
        PreviewRig controller;
        {
            PlayedMedium medium = controller.playback().medium();
            medium.fps = fps;
            controller.playback().adoptMedium(std::move(medium));
        }
        // With no script set, each look finds nothing and adds one to the count. At 25 fps this
        // makes 49 looks and a count of 49, one short of the limit.
        for (int tick = 1; tick < limit; ++tick)
            controller.playback().updateFrame();
        EXPECT_EQ(controller.playback().previewPipeline().pixelBufferCount, quint64(limit - 1));
        EXPECT_EQ(controller.hasNewCalls, limit - 1);

        const auto before = controller.playback().playerState().output;
        controller.playback().updateFrame(); // the limit: the output is made anew, nothing is pulled
        EXPECT_EQ(controller.playback().previewPipeline().pixelBufferCount, 0u);
        EXPECT_EQ(controller.hasNewCalls, limit - 1);
        EXPECT_TRUE(controller.playback().playerState().output);
        EXPECT_NE(controller.playback().playerState().output, before);

        // The new output starts its own count: this tick looks again and leaves 1, so another full
        // two seconds must pass before the next remake.
        controller.playback().updateFrame();
        EXPECT_EQ(controller.playback().previewPipeline().pixelBufferCount, 1u);
    }
}

// The count measures whether the output delivers, not whether the preview accepts. Two empty looks
// bring it to 2; the third finds a frame and copies it, which zeroes the count although the
// surface then refuses the frame.
TEST(FrameLoopTest, NewFrameResetsTheCountEvenWhenThePreviewRefusesIt)
{
    PreviewRig controller;
    {
        PlayedMedium medium = controller.playback().medium();
        medium.fps = 30;
        controller.playback().adoptMedium(std::move(medium));
    }
    controller.layerReady = false;
    controller.newFrameScript = {false, false, true};
    controller.playback().updateFrame();
    controller.playback().updateFrame();
    EXPECT_EQ(controller.playback().previewPipeline().pixelBufferCount, 2u);
    controller.playback().updateFrame();
    EXPECT_EQ(controller.playback().previewPipeline().pixelBufferCount, 0u);
    EXPECT_EQ(controller.copyCalls, 1);
    EXPECT_TRUE(controller.enqueued.isEmpty());
    EXPECT_FALSE(controller.playback().originalPixelBuffer()); // refused: not held
}

// The rig is not playing here, so the timer has only to bring one frame to the screen. Acceptance
// by the preview ends it, not the copy: otherwise a frame refused by a busy surface would leave
// the paused picture stale with no tick to come.
TEST(FrameLoopTest, PausedTimerStopsAfterTheFirstAcceptedFrameNotARefusedOne)
{
    PreviewRig controller;
    {
        PlayedMedium medium = controller.playback().medium();
        medium.fps = 25;
        controller.playback().adoptMedium(std::move(medium));
    }
    controller.playback().startVideoTimer();
    // A fatal check, since the lines below go through the pointer.
    ASSERT_TRUE(controller.playback().videoTimer());
    // The first tick looks at once; later ones are armed one at a time against the clock.
    EXPECT_TRUE(controller.playback().videoTimer()->isSingleShot());
    EXPECT_EQ(controller.playback().videoTimer()->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(controller.playback().videoTimer()->interval(), 0);

    controller.layerReady = false;
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    EXPECT_TRUE(controller.playback().videoTimer()) << "a refused frame leaves the timer running";

    controller.layerReady = true;
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    EXPECT_FALSE(controller.playback().videoTimer());
    EXPECT_EQ(controller.enqueued.size(), 1);
}

TEST(FrameLoopTest, PlayingTimerNeverStopsItselfAndOnlyOneTimerExists)
{
    PreviewRig controller;
    {
        PlayedMedium medium = controller.playback().medium();
        medium.fps = 30;
        controller.playback().adoptMedium(std::move(medium));
    }
    controller.playing = true;
    controller.playback().startVideoTimer();
    // The second start must not leave two timers ticking, which would look at the output twice as
    // often.
    controller.playback().startVideoTimer();
    int running = 0;
    // Active timers are counted rather than all children, so one that is stopped but still owned
    // by the engine does no harm.
    for (const QTimer *timer : controller.playback().findChildren<QTimer *>())
        running += timer->isActive() ? 1 : 0;
    EXPECT_EQ(running, 1);
    // While paused, the first accepted frame would end the timer; while playing, five in a row
    // leave it in place until invalidateVideoTimer drops it.
    for (int i = 0; i < 5; ++i) {
        controller.newFrameScript = {true};
        controller.playback().updateFrame();
    }
    EXPECT_TRUE(controller.playback().videoTimer());
    EXPECT_EQ(controller.enqueued.size(), 5);
    controller.playback().invalidateVideoTimer();
    EXPECT_FALSE(controller.playback().videoTimer());
}

TEST(FrameLoopTest, FirstCopiedFrameShowsTheWindowOnce)
{
    PreviewRig controller;
    {
        PlayedMedium medium = controller.playback().medium();
        medium.fps = 30;
        controller.playback().adoptMedium(std::move(medium));
    }
    // The window is shown by a pending job that waits for the first copied frame. An empty look
    // leaves the job set, a copy runs and clears it, and later copies find nothing left to do.
    controller.playback().setPending(PlaybackJob::ShowWindow);
    controller.playback().updateFrame(); // nothing new: the window waits
    EXPECT_EQ(controller.windowShows, 0);
    EXPECT_TRUE(controller.playback().isPending(PlaybackJob::ShowWindow));

    controller.layerReady = false; // refused, but copied: the window is shown all the same
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    EXPECT_EQ(controller.windowShows, 1);
    EXPECT_FALSE(controller.playback().isPending(PlaybackJob::ShowWindow));

    controller.layerReady = true;
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    EXPECT_EQ(controller.windowShows, 1);
}

TEST(FrameLoopTest, TrackingTakesTheFramesInsteadOfThePreview)
{
    PreviewRig controller;
    {
        PlayedMedium medium = controller.playback().medium();
        medium.fps = 30;
        controller.playback().adoptMedium(std::move(medium));
    }
    // Tracking is recording but does not yet accept frames, so the buffer reaches it and is turned
    // down; the preview gets nothing even then.
    controller.recordingTracking = true;
    controller.playback().startVideoTimer();
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    EXPECT_EQ(controller.trackedBuffers.size(), 1);
    EXPECT_TRUE(controller.enqueued.isEmpty());
    EXPECT_TRUE(controller.playback().videoTimer()) << "a refused tracking frame leaves the timer running";

    // Not playing, so a frame accepted by tracking ends the timer just as one accepted by the
    // preview does.
    controller.trackingAccepts = true;
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    EXPECT_FALSE(controller.playback().videoTimer());
}

// The window's object tracking, given to the engine, takes the frames in place of the
// one given before while it records; what it shows becomes the held frame, shown as it is.
TEST(FrameLoopTest, TheWindowsTrackingTakesTheFramesAndShowsThemUnfiltered)
{
    // Keeps each buffer it is given, so the test can hand the same one back to the engine, and
    // accepts every frame. The recording flag alone decides whether the engine offers it frames.
    struct Tracking : FrameTracking
    {
        bool recording = false;
        QList<PixelBufferRef> frames;
        int ends = 0;
        bool isRecordingFrameTracking() const override { return recording; }
        bool processTrackingPixelBuffer(const PixelBufferRef &buffer, const MediaTime &) override
        {
            frames.append(buffer);
            return true;
        }
        void endFrameTracking() override { ++ends; }
    } tracking;
    // Declared after the tracking object and so destroyed before it: the pointer given to the
    // engine below stays valid until the rig is gone.
    PreviewRig controller;
    {
        PlayedMedium medium = controller.playback().medium();
        medium.fps = 30;
        controller.playback().adoptMedium(std::move(medium));
    }
    controller.playback().collaborators().frameTracking = &tracking;
    controller.recordingTracking = true; // the rig's own tracking is no longer the engine's
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    EXPECT_TRUE(controller.trackedBuffers.isEmpty());
    EXPECT_EQ(controller.enqueued.size(), 1);
    // Only this flag changes between the two ticks: the first frame went to the preview, the
    // second goes to tracking, and the enqueued count stays at 1.
    tracking.recording = true;
    controller.newFrameScript = {true};
    controller.playback().updateFrame();
    ASSERT_EQ(tracking.frames.size(), 1);
    EXPECT_EQ(controller.enqueued.size(), 1);

    controller.playback().showUnfilteredPixelBuffer(tracking.frames.front(), MediaTime::make(20, 600));
    EXPECT_EQ(controller.playback().originalPixelBuffer(), tracking.frames.front());
    ASSERT_EQ(controller.enqueued.size(), 2);
    // The sample carries the very buffer that tracking received, not a filtered copy.
    EXPECT_EQ(controller.enqueued.last()->imageBuffer(), tracking.frames.front());
}

TEST(FrameLoopTest, OutputChangeNotificationsAreIgnoredOnlyWhileAnExportHoldsTheHoverPreview)
{
    struct Case
    {
        bool hoverPreview;
        bool exporting;
        bool pulls;
    };
    // All four combinations: only the hover preview and an export together hold the pull back;
    // either one alone does not.
    const Case cases[] = {{true, true, false}, {true, false, true}, {false, true, true}, {false, false, true}};
    for (const Case &c : cases) {
        PreviewRig controller;
        {
            PlayedMedium medium = controller.playback().medium();
            medium.fps = 30;
            controller.playback().adoptMedium(std::move(medium));
        }
        controller.preferencesTimelineMouseMoved = c.hoverPreview;
        controller.ignoreTimelineMouseMoved = c.exporting;
        // No frame is scripted, so what counts is whether the output was asked, not whether
        // anything was copied.
        controller.playback().outputMediaDataWillChange();
        EXPECT_EQ(controller.hasNewCalls, c.pulls ? 1 : 0);
    }
}

TEST(FrameLoopTest, ForcedPullWhilePausedEnqueuesIntoASurfaceThatIsNotReady)
{
    PreviewRig controller;
    {
        PlayedMedium medium = controller.playback().medium();
        medium.fps = 30;
        controller.playback().adoptMedium(std::move(medium));
    }
    // A forced pull on an unready item cannot look yet, so it stays pending and asks for a
    // notification; it is not counted as an empty look.
    controller.ready = false;
    controller.playback().updateDynamicPixelBuffer();
    EXPECT_TRUE(controller.playback().isPending(PlaybackJob::UpdateDynamicBuffer));
    EXPECT_EQ(controller.notificationRequests, 1);
    EXPECT_EQ(controller.hasNewCalls, 0);
    EXPECT_EQ(controller.playback().previewPipeline().pixelBufferCount, 0u);

    controller.ready = true;
    // A timer tick would have its frame refused by this surface. The forced pull enqueues it all
    // the same, holds it as the original buffer and clears the pending job.
    controller.layerReady = false;
    controller.newFrameScript = {true};
    controller.playback().updateDynamicPixelBuffer();
    EXPECT_EQ(controller.enqueued.size(), 1);
    EXPECT_FALSE(controller.playback().isPending(PlaybackJob::UpdateDynamicBuffer));
    EXPECT_TRUE(controller.playback().originalPixelBuffer());
}

TEST(FrameLoopTest, ForcedPullRemakesTheOutputAtTheLimit)
{
    PreviewRig controller;
    {
        PlayedMedium medium = controller.playback().medium();
        medium.fps = 30;
        controller.playback().adoptMedium(std::move(medium));
    }
    // One short of the limit of 60 at 30 fps, so this single forced pull reaches it and remakes
    // the output without asking it for a frame, as a tick would.
    controller.playback().previewPipeline().pixelBufferCount = 59;
    const auto before = controller.playback().playerState().output;
    controller.playback().updateDynamicPixelBuffer();
    EXPECT_EQ(controller.playback().previewPipeline().pixelBufferCount, 0u);
    EXPECT_EQ(controller.hasNewCalls, 0);
    EXPECT_NE(controller.playback().playerState().output, before);
    EXPECT_EQ(controller.notificationRequests, 2);
}

} // namespace

namespace frameloopclock {

// An output that has a new picture once per frame slot of the player's time, as a player
// decoding ahead has: the first look inside a slot finds it, later ones find nothing.
class SlotOutputRig : public PreviewRig
{
public:
    // Has to equal the adopted medium's fps, or the slots counted here would not line up with
    // those the engine times its ticks by.
    double slotsPerSecond = 30;
    std::map<int64_t, int> looks; // by slot
    std::set<int64_t> delivered;

    bool outputHasNewPixelBufferForItemTime(const MediaTime &time) override
    {
        ++hasNewCalls;
        // The small addition keeps a time on a slot's edge in that slot: one second at 30 fps that
        // rounding turned into 29.9999999999 still counts as slot 30, not 29.
        const int64_t slot = int64_t(std::floor(time.seconds() * slotsPerSecond + 1e-9));
        ++looks[slot];
        // True only when the slot was not in the set before, so a second look in the same slot
        // finds nothing, yet is still counted in looks.
        return delivered.insert(slot).second;
    }
};

} // namespace frameloopclock

// The frame timer on a manual clock: the player's time follows a wall clock at the rate; the
// timer fires after the interval it was armed with plus up to a millisecond of lateness.
// Thirty seconds at each common frame rate, forwards, faster and backwards: every slot is
// looked at once and its frame shown once.
TEST(FrameLoopTest, TimerPullsEveryFrameSlotOnceAgainstThePlayersClock)
{
    const double frameRates[] = {24000.0 / 1001.0, 24, 25, 30000.0 / 1001.0, 30, 50, 60000.0 / 1001.0, 60};
    for (const double fps : frameRates)
        for (const double rate : {1.0, 2.0, -1.0}) {
            SCOPED_TRACE(testing::Message() << fps << " fps at rate " << rate);
            frameloopclock::SlotOutputRig controller;
            controller.slotsPerSecond = fps;
            controller.playing = true;
            {
                PlayedMedium medium = controller.playback().medium();
                medium.fps = fps;
                controller.playback().adoptMedium(std::move(medium));
            }
            controller.playback().playerState().videoRate = rate;
            {
                PlayedMedium medium = controller.playback().medium();
                medium.videoTimeScale = 90000;
                controller.playback().adoptMedium(std::move(medium));
            }
            // Whole slots only: 24000/1001 fps gives 719.28 in thirty seconds, so 719 are played
            // and the cut-off last one is not expected to be pulled.
            const int slotCount = int(std::floor(30.0 * fps));
            // Backwards from inside the last slot.
            const double start = rate > 0 ? 0.0 : (slotCount - 0.5) / fps;
            controller.currentSeconds = start;
            controller.playback().startVideoTimer();

            int64_t wallMicros = 0;
            // A fixed seed makes every run see the same lateness. The unsigned arithmetic may
            // wrap, and the higher bits are reduced to 0 to 999 microseconds.
            unsigned noise = 2024;
            for (;;) {
                // Fetched anew each round, because a tick may leave a different timer or none; the
                // fatal checks come before the pointer is used.
                QTimer *timer = controller.playback().videoTimer();
                ASSERT_TRUE(timer);
                ASSERT_TRUE(timer->isSingleShot());
                noise = noise * 1103515245u + 12345u;
                wallMicros += int64_t(timer->interval()) * 1000 + int64_t((noise >> 16) % 1000);
                const double now = start + rate * double(wallMicros) * 1e-6;
                // Leaves before firing, so no tick falls outside the counted slots: forwards that
                // would look at slot slotCount, backwards at a negative one.
                if (rate > 0 ? now >= slotCount / fps : now < 0.0)
                    break;
                // The time is moved first, because the tick reads it to choose its slot and to arm
                // the next wait. The tick is called directly, as the test runs no event loop to
                // fire the timer.
                controller.currentSeconds = now;
                controller.playback().videoTimerFired();
            }
            controller.playback().invalidateVideoTimer();

            int wrong = 0;
            for (int64_t slot = 0; slot < slotCount; ++slot) {
                const auto it = controller.looks.find(slot);
                const int count = it == controller.looks.end() ? 0 : it->second;
                // Every wrong slot is counted, but only the first three are reported, so a
                // schedule gone astray does not flood the log.
                if (count != 1 && ++wrong <= 3)
                    ADD_FAILURE() << "slot " << slot << " looked at " << count << " times";
            }
            EXPECT_EQ(wrong, 0);
            // With one look per slot, equal numbers of copies and enqueued frames show that no
            // frame was lost on its way from the output to the preview.
            EXPECT_EQ(controller.copyCalls, slotCount);
            EXPECT_EQ(controller.enqueued.size(), slotCount);
            EXPECT_EQ(controller.playback().previewPipeline().pixelBufferCount, 0u);
        }
}

// Ticks during a seek or before the item is ready pull nothing and do not use up the slot:
// the first tick after it pulls at once, in the same slot.
TEST(FrameLoopTest, TimerTickThatCouldNotLookLeavesTheSlotToTheNextTick)
{
    frameloopclock::SlotOutputRig controller;
    controller.playing = true;
    {
        PlayedMedium medium = controller.playback().medium();
        medium.fps = 30;
        controller.playback().adoptMedium(std::move(medium));
    }
    // The middle of slot 30: 1.01667 s times 30 is 30.5. The time stays put for all three ticks,
    // so the last one can pull only if the two held back did not mark the slot as done.
    controller.currentSeconds = 1.0 + 0.5 / 30;
    controller.playback().startVideoTimer();
    controller.playback().playerState().isSeeking = true;
    controller.playback().videoTimerFired();
    controller.playback().playerState().isSeeking = false;
    controller.ready = false;
    controller.playback().videoTimerFired();
    EXPECT_EQ(controller.hasNewCalls, 0);
    controller.ready = true;
    controller.playback().videoTimerFired();
    EXPECT_EQ(controller.copyCalls, 1);
    EXPECT_EQ(controller.looks[30], 1);
}
