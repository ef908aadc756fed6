// Seeking: rapid seeks refresh once at the final position, precise seeks that seek nothing,
// the slider and timeline hand-over, the timeline cursor, go-to-time, the hover preference,
// parked seeks, and the flags released when the latest seek or a seek back never lands.

#include <gtest/gtest.h>

#include <QLineEdit>

#include "PreviewTestSupport.h"
#include "SeekingTestSupport.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "panels/TimeControls.h"
#include "app/WindowAssembly.h"
#include "playback/PlayerStateFollower.h"
#include "platform/media/Asset.h"
#include "platform/media/AsynchronousVideoCompositionRequest.h"
#include "platform/media/ManualPlayerClock.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/VideoCompositing.h"
#include "platform/media/WallClockAudioOutput.h"
#include "playback/PlaybackEngine.h"
#include "support/SeekLog.h"
#include "controls/SliderDoubleValue.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace seekingtest {

namespace {

using seektest::RecordingWindow;

// At 600 ticks a second the times used here are whole ticks: 0.4 s is 240 and 1.55 s is 930, so
// converting them loses nothing that the comparisons would notice.
MediaTime seconds(double s)
{
    return MediaTime::makeWithSeconds(s, 600);
}

// A composition of `length` seconds with nothing in it.
std::shared_ptr<MutableComposition> emptyComposition(double length)
{
    // The empty range gives the track, and so the composition, a duration without any media. That
    // is enough for tests that need a length to clamp to or to scale by.
    auto composition = MutableComposition::composition();
    composition->addMutableTrackWithMediaType(MediaTypeVideo)
        ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), seconds(length)));
    return composition;
}

TEST(Seeking, SliderDragSeeksPlainlyAndRefreshesOnceAtTheFinalPosition)
{
    GLVideoController c;
    RecordingWindow w(c);
    ASSERT_TRUE(w.openAndWait(controllertest::twoSecondMovie()));
    // Each turn starts a seek without waiting for the one before to land. The flags are checked
    // straight after the call, so they must be raised by the call itself and not by the landing.
    for (double t : {0.4, 0.8, 1.2, 1.6}) {
        setSliderDoubleValue(&w.slider, t);
        c.assembly().timeControls().setCurrentTimeFrom(&w.slider);
        EXPECT_TRUE(c.playback().playerState().isSeeking);
        EXPECT_FALSE(c.playback().playerState().continueTimeObserver);
    }
    // Where the user left the slider; the processing must not move it.
    setSliderDoubleValue(&w.slider, 1.55);
    ASSERT_TRUE(w.waitUntilSettled());

    // Four seeks, one step: the overtaken seeks to 0.4, 0.8 and 1.2 must leave no refresh behind,
    // or the list would be longer.
    ASSERT_EQ(w.steps.size(), 1);
    const RecordingWindow::Step &step = w.steps.first();
    EXPECT_NEAR(step.time, 1.6, 1e-6);
    // Labels and the jump time come before the cursor; the flags are released after it.
    EXPECT_EQ(step.label, "00:00:01");
    EXPECT_NEAR(step.jump.seconds(), 1.6, 1e-3);
    EXPECT_TRUE(step.seeking);
    EXPECT_FALSE(step.observing);
    EXPECT_DOUBLE_EQ(step.slider, 1.55);
    // The slider keeps the user's 1.55 although the player stands at 1.6, because this drag never
    // asked for the slider to follow. A seek that moves it needs UpdateVideoSliderFromImageView
    // pending first.
    EXPECT_DOUBLE_EQ(sliderDoubleValue(&w.slider), 1.55);
    EXPECT_FALSE(c.playback().playerState().isSeeking);
    EXPECT_TRUE(c.playback().playerState().continueTimeObserver);
    EXPECT_NEAR(c.playback().currentTime(), 1.6, 1e-6);
}

TEST(Seeking, PreciseSeeksThatSeekNothing)
{
    GLVideoController c;
    RecordingWindow w(c);
    ASSERT_TRUE(w.openAndWait(controllertest::twoSecondMovie()));
    // Puts the player at 1.0, which the first two cases then ask for again and which each case
    // expects to find unchanged.
    ASSERT_TRUE(c.playback().setCurrentTimeWithMaximumPrecision(1.0));
    ASSERT_TRUE(w.waitUntilSettled());
    // Drops the step of the preparing seek, so that any step found below comes from a case.
    w.steps.clear();

    struct Case
    {
        const char *name;
        double target;
        double compositionStart;
        bool tolerance;
    };
    // The movie lasts two seconds, so 2.5 lies past its end. 0.5 is a valid position in itself and
    // is refused just because that case moves the composition's start to 1.0. NaN compares false
    // with everything, so it can slip through plain range checks and gets its own case.
    const Case cases[] = {
        {"the position the player has", 1.0, 0.0, false},
        {"the position the player has, with a tolerance", 1.0, 0.0, true},
        {"beyond the end", 2.5, 0.0, false},
        {"before the composition's start", 0.5, 1.0, false},
        {"not a number", std::nan(""), 0.0, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c.playback().playerState().compositionStartTime = k.compositionStart;
        // Whatever the flags were, they stay.
        c.playback().playerState().isSeeking = true;
        // Both flags are set to the opposite of their resting values. A refused seek that released
        // them, or that touched them on its way out, would show up in the checks after the call.
        c.playback().playerState().continueTimeObserver = false;
        const bool sought = k.tolerance ? c.playback().setCurrentTimeWithTolerancePrecision(k.target, false)
                                        : c.playback().setCurrentTimeWithMaximumPrecision(k.target);
        EXPECT_FALSE(sought);
        EXPECT_TRUE(c.playback().playerState().isSeeking);
        EXPECT_FALSE(c.playback().playerState().continueTimeObserver);
        // Runs the event loop for a moment: a seek that was issued in spite of the false result
        // would get the chance to land and record a step.
        testenv::spin(30);
        EXPECT_TRUE(w.steps.isEmpty());
        EXPECT_NEAR(c.playback().currentTime(), 1.0, 1e-6);
    }
    // The last case leaves the flags held with no seek in flight that would release them, so they
    // are put back by hand.
    c.playback().playerState().compositionStartTime = 0;
    c.playback().playerState().isSeeking = false;
    c.playback().playerState().continueTimeObserver = true;

    // No movie was opened here. The precise seek reports false even for time 0, and the plain one
    // neither starts nor parks: seekTime stays empty, unlike with an item that is still loading.
    GLVideoController bare;
    EXPECT_FALSE(bare.playback().setCurrentTimeWithMaximumPrecision(0.0));
    bare.playback().setCurrentTime(1.0);
    EXPECT_FALSE(bare.playback().playerState().isSeeking);
    EXPECT_FALSE(bare.playback().playerState().seekTime);
}

TEST(Seeking, RequestedSliderAndTimelineFollowAPreciseSeek)
{
    GLVideoController c;
    RecordingWindow w(c);
    TimelineView timeline;
    TimelineTimesView ruler;
    timeline.resize(1000, 100);
    timeline.drag().isMouseDown = true;
    c.outlets().timelineView = &timeline;
    c.outlets().timelineTimesView = &ruler;
    c.assembly().handOutViews();
    ASSERT_TRUE(w.openAndWait(controllertest::twoSecondMovie()));

    // The request must be raised before the seek. It serves one landing: the processing moves the
    // slider and clears it, which is why the second seek below raises it again.
    c.playback().setPending(PlaybackJob::UpdateVideoSliderFromImageView);
    ASSERT_TRUE(c.playback().setCurrentTimeWithMaximumPrecision(1.2));
    ASSERT_TRUE(w.waitUntilSettled());
    ASSERT_EQ(w.steps.size(), 1);
    EXPECT_NEAR(w.steps.first().slider, 1.2, 1e-6); // moved before the cursor
    EXPECT_FALSE(c.playback().isPending(PlaybackJob::UpdateVideoSliderFromImageView));
    EXPECT_NEAR(timeline.drag().mouseMovedLastSeekTime, 1.2, 1e-6);
    EXPECT_NEAR(timeline.drag().mouseMovedTempLastSeekTime, 1.2, 1e-6);
    EXPECT_TRUE(ruler.canSeekTime());
    EXPECT_NEAR(ruler.currentTimeValue(), 1.2, 1e-6);

    // A plain seek never hands its time to the timeline's mouse tracking.
    timeline.drag().mouseMovedLastSeekTime = -1.0;
    // The -1.0 set above is no time a seek could hand over, so finding exactly that value
    // afterwards shows that nothing was written.
    c.playback().setPending(PlaybackJob::UpdateVideoSliderFromImageView);
    c.playback().setCurrentTime(0.4);
    ASSERT_TRUE(w.waitUntilSettled());
    EXPECT_NEAR(sliderDoubleValue(&w.slider), 0.4, 1e-6);
    EXPECT_EQ(timeline.drag().mouseMovedLastSeekTime, -1.0);
}

TEST(Seeking, TimelineCursorSpansTheLongerOfCompositionAndTimeline)
{
    struct Case
    {
        double timelineDuration, time, x;
    };
    // The view is 1000 wide and the composition 60 s long, so x is time / max(60, timeline
    // duration) × 1000. With 120 the timeline wins: 30 / 120 gives 250. With 40 the composition
    // wins: 30 / 60 gives 500. With no timeline duration, 15 / 60 gives 250.
    for (const Case &k : {Case{120, 30, 250}, Case{40, 30, 500}, Case{0, 15, 250}}) {
        SCOPED_TRACE(k.timelineDuration);
        GLVideoController c;
        TimelineView timeline;
        TimelineTimesView ruler;
        timeline.resize(1000, 100);
        timeline.setTimelineDuration(k.timelineDuration);
        c.outlets().timelineView = &timeline;
        c.outlets().timelineTimesView = &ruler;
        c.assembly().handOutViews();
    c.assembly().handOutViews();
        {
            // Works on a copy of what is played now and swaps just the composition, so the other
            // members are handed back as they were.
            PlayedComposition played = c.playback().played();
            played.composition = emptyComposition(60);
            c.playback().adoptPlayedComposition(std::move(played));
        }
        c.assembly().timeControls().updateTimelineCursorWithTime(k.time);
        EXPECT_EQ(ruler.currentMousePoint(), QPointF(k.x, 0));
        EXPECT_DOUBLE_EQ(ruler.currentTimeValue(), k.time);
        EXPECT_TRUE(ruler.canSeekTime());
    }
}

// The seeks of the controller's playback, each with whether the slider is to follow.
class GoToLog : public SeekLog
{
public:
    // The lambda supplies the text that ends each logged seek, as in "exact 60 slider=1". It holds
    // the controller by reference, so the controller must outlive the log; the tests declare it
    // first for that reason.
    explicit GoToLog(GLVideoController &controller)
        : SeekLog(controller.playback(), [&controller] {
              return QStringLiteral("slider=%1").arg(controller.playback().isPending(PlaybackJob::UpdateVideoSliderFromImageView));
          })
    {
    }
};

// A compositor that renders nothing and ends each request as cancelled. The test needs an item
// that has a custom compositor, not its frames.
class NullCompositor : public VideoCompositing
{
public:
    QVariantMap sourcePixelBufferAttributes() const override { return {}; }
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override { return {}; }
    void renderContextChanged(const VideoCompositionRenderContextRef &) override {}
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        request->finishCancelledRequest();
    }
};

TEST(Seeking, GoToTimeClampsAndPicksTheSeek)
{
    struct Case
    {
        const char *text;
        const char *expected;
    };
    // The composition is 60 s long, so 75 is cut to its end and -3 is raised to 0. Text that holds
    // no number, empty text included, goes to 0 and still seeks.
    const Case cases[] = {
        {"75", "exact 60 slider=1"},
        {"12.5", "exact 12.5 slider=1"},
        {"-3", "exact 0 slider=1"},
        {"abc", "exact 0 slider=1"},
        {"", "exact 0 slider=1"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        // A new controller and log for each case, so the list compared below holds the seeks of
        // this text alone. Comparing the whole list also catches a second, unwanted seek.
        GLVideoController c;
        GoToLog window(c);
        {
            PlayedComposition played = c.playback().played();
            played.composition = emptyComposition(60);
            c.playback().adoptPlayedComposition(std::move(played));
        }
        QLineEdit field(QString::fromLatin1(k.text));
        c.assembly().timeControls().gotoTimeFrom(&field);
        EXPECT_EQ(window.seeks, QStringList{QString::fromLatin1(k.expected)});
    }

    // The program's compositor on the item: the half-second tolerance seek, without play.
    VideoCompositing::registerCompositorClass("SeekingTestCompositor", [] { return std::make_shared<NullCompositor>(); });
    GLVideoController c;
    GoToLog window(c);
    {
        PlayedComposition played = c.playback().played();
        played.composition = emptyComposition(60);
        c.playback().adoptPlayedComposition(std::move(played));
    }
    c.playback().playerState().player = std::make_shared<Player>(std::make_unique<WallClockAudioOutput>(ManualPlayerClock::create(0.0)));
    const PlayerItemRef item = PlayerItem::playerItemWithAsset(emptyComposition(60)->copy());
    auto videoComposition = MutableVideoComposition::videoComposition();
    // The name must match the one registered above, as the compositor is created through it.
    videoComposition->setCustomVideoCompositorClass("SeekingTestCompositor");
    item->setVideoComposition(videoComposition->copy());
    c.playback().playerState().player->replaceCurrentItemWithPlayerItem(item);
    // Without a compositor on the item this would repeat the exact-seek cases above, so the test
    // stops here if there is none. The target of 30 lies inside the 60 s, which leaves the kind of
    // seek as the difference.
    ASSERT_TRUE(item->customVideoCompositor());
    QLineEdit field(QStringLiteral("30"));
    c.assembly().timeControls().gotoTimeFrom(&field);
    EXPECT_EQ(window.seeks, QStringList{"tolerance 30 play=0 slider=1"});
}

TEST(Seeking, HoverSeeksWhileTheExportPanelIsOpenOnlyReleaseTheFlags)
{
    GLVideoController c;
    RecordingWindow w(c);
    ASSERT_TRUE(w.openAndWait(controllertest::twoSecondMovie()));
    // Kept for the comparison after the seek: besides the missing step, the label must show the
    // same text as before.
    const QString label = w.start.text();
    c.projectSettings().preferencesTimelineMouseMoved = true;
    c.setIgnoreTimelineMouseMoved(true);
    ASSERT_TRUE(c.playback().setCurrentTimeWithMaximumPrecision(1.0));
    ASSERT_TRUE(w.waitUntilSettled());
    EXPECT_TRUE(w.steps.isEmpty());
    EXPECT_EQ(w.start.text(), label);
    // Skipping the refresh must not skip the release, or the time observer would stay off after a
    // hover.
    EXPECT_TRUE(c.playback().playerState().continueTimeObserver);

    // The tolerance seek does not consult the preference.
    ASSERT_TRUE(c.playback().setCurrentTimeWithTolerancePrecision(0.4, false));
    ASSERT_TRUE(w.waitUntilSettled());
    EXPECT_EQ(w.steps.size(), 1);
}

TEST(Seeking, PlainSeeksBeforeTheItemIsReadyAreParkedAndTheLastOneRuns)
{
    GLVideoController c;
    RecordingWindow w(c);
    // The player is put together by hand instead of through openAndWait, because the test needs
    // the time before the item is ready.
    c.playback().playerState().player = std::make_shared<Player>(std::make_unique<WallClockAudioOutput>(ManualPlayerClock::create(0.0)));
    const PlayerItemRef item =
        PlayerItem::playerItemWithAsset(Asset::assetWithURL(QUrl::fromLocalFile(controllertest::twoSecondMovie())));
    c.playback().playerState().player->replaceCurrentItemWithPlayerItem(item);
    c.assembly().playerState().followPlayer(*c.playback().playerState().player);
    // If the item were ready already, the seeks below would run at once and nothing would be
    // parked.
    ASSERT_NE(item->status(), PlayerItem::StatusReadyToPlay);

    c.playback().setCurrentTime(0.5);
    c.playback().setCurrentTime(1.5);
    // There is one place for a parked seek, so 1.5 replaces 0.5. Parking does not count as
    // seeking: isSeeking stays false until the seek really starts.
    EXPECT_EQ(c.playback().playerState().seekTime, 1.5);
    EXPECT_TRUE(c.playback().isPending(PlaybackJob::CompleteSeekToTime));
    EXPECT_FALSE(c.playback().playerState().isSeeking);

    // A precise seek while loading is dropped unless it goes to the very start.
    EXPECT_FALSE(c.playback().setCurrentTimeWithMaximumPrecision(1.0));

    ASSERT_TRUE(testenv::waitUntil([&] { return item->status() == PlayerItem::StatusReadyToPlay; }, 20000));
    c.assembly().playerState().playerItemStatusDidChange(PlayerItem::StatusReadyToPlay);
    EXPECT_FALSE(c.playback().isPending(PlaybackJob::CompleteSeekToTime));
    ASSERT_TRUE(w.waitUntilSettled());
    // A single step at 1.5 shows that the replaced seek to 0.5 was never run. The parked time is
    // then empty again, so it cannot run a second time.
    ASSERT_EQ(w.steps.size(), 1);
    EXPECT_NEAR(w.steps.first().time, 1.5, 1e-6);
    EXPECT_FALSE(c.playback().playerState().seekTime);
}

TEST(Seeking, ALatestSeekThatNeverLandsReleasesTheFlags)
{
    GLVideoController c;
    RecordingWindow w(c);
    ASSERT_TRUE(w.openAndWait(controllertest::twoSecondMovie()));
    ASSERT_TRUE(c.playback().setCurrentTimeWithMaximumPrecision(1.0));
    // The item goes before the seek lands: the player reports it unfinished.
    c.playback().playerState().player->replaceCurrentItemWithPlayerItem(
        PlayerItem::playerItemWithAsset(Asset::assetWithURL(QUrl::fromLocalFile(controllertest::twoSecondMovie()))));
    // The wait can end here because the unfinished seek releases the flags too. As the latest
    // seek, it has no successor that would do so in its place.
    ASSERT_TRUE(w.waitUntilSettled());
    EXPECT_TRUE(c.playback().playerState().continueTimeObserver);
    EXPECT_TRUE(w.steps.isEmpty());
    EXPECT_TRUE(c.playback().isPending(PlaybackJob::UpdateDynamicBuffer)); // a pull was asked for
}

TEST(Seeking, ASeekBackThatIsDroppedReleasesTheFlags)
{
    struct Case
    {
        const char *name;
        double seconds;
    };
    GLVideoController c;
    RecordingWindow w(c);
    ASSERT_TRUE(w.openAndWait(controllertest::twoSecondMovie()));
    // The player stands at 0 after opening, and a dropped seek leaves it there for the second
    // case. 5.0 lies past the end of the two-second movie.
    for (const Case &k : {Case{"where the player stands", 0.0}, Case{"past a shortened item", 5.0}}) {
        SCOPED_TRACE(k.name);
        // As a player rebuild leaves them.
        c.playback().playerState().isSeeking = true;
        c.playback().playerState().continueTimeObserver = false;
        c.playback().setPending(PlaybackJob::UpdateDynamicBuffer, false);
        // 7 is just a marker: a pull that has already been answered changes the count, and one
        // still waiting shows as the pending job. The check below accepts either.
        c.playback().previewPipeline().pixelBufferCount = 7;
        c.playback().setCurrentTimeWithPreviousTime(k.seconds);
        // Checked with no wait in between: no landing will follow a dropped seek, so the call
        // itself has to release the flags.
        EXPECT_FALSE(c.playback().playerState().isSeeking);
        EXPECT_TRUE(c.playback().playerState().continueTimeObserver);
        // A pull was asked for: either still pending or already answered by the output.
        EXPECT_TRUE(c.playback().isPending(PlaybackJob::UpdateDynamicBuffer) || c.playback().previewPipeline().pixelBufferCount != 7);
        // The request for the slider outlives a dropped seek, since it is cleared by a landing, as
        // the last check of this test shows.
        EXPECT_TRUE(c.playback().isPending(PlaybackJob::UpdateVideoSliderFromImageView));
    }

    // A seek back that lands goes through the processing and moves the slider.
    c.playback().setCurrentTimeWithPreviousTime(0.8);
    ASSERT_TRUE(w.waitUntilSettled());
    // The steps were not cleared after the loop, so a count of one also shows that neither dropped
    // seek was processed.
    ASSERT_EQ(w.steps.size(), 1);
    EXPECT_NEAR(w.steps.first().slider, 0.8, 1e-6);
    EXPECT_FALSE(c.playback().isPending(PlaybackJob::UpdateVideoSliderFromImageView));
}

} // namespace

} // namespace seekingtest
