// Following the player: the parked work when an item turns ready, the failed-item paths,
// playback starting and stopping, and playing to the end; and the window's own part, its
// play/pause button and editing switch.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ControllerTestSupport.h"
#include "app/GLVideoController.h"
#include "PlayerStateTestSupport.h"
#include "playback/PreviewSurface.h"
#include "controls/PlayPauseButton.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "platform/media/ManualPlayerClock.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/WallClockAudioOutput.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "playback/FrameTracking.h"
#include "app/WindowAssembly.h"
#include "playback/PlayerNeighbours.h"
#include "playback/PlaybackEngine.h"
#include "playback/MediumOpening.h"

namespace {

// Records the window's steps the follower calls and the engine's own plain seeks, in order.
class RecordingRig : public PlayerStateRig, public NoFrameSteps
{
public:
    // One line per event, so a test can compare the whole sequence as text. A wrong order fails
    // just as a missing call does.
    QStringList calls;
    RecordingRig()
    {
        // The engine gets a plain pointer to the rig itself, so the cursor and rectangle steps it
        // asks for end up in the same list as its seeks.
        playback().collaborators().frameSteps = this;
        // The rig's window object is the connection's context, so the connection ends with it.
        // Seeks of a kind other than Plain and PreviousTime leave no entry.
        QObject::connect(&playback(), &PlaybackEngine::seekRequested, &window, [this](const PlaybackEngine::SeekRequest &seek) {
            // The pending flag is read while the signal is being emitted, so the entry shows
            // whether the slider was already marked when the seek was asked for. The flag is
            // written as 1 or 0.
            if (seek.kind == PlaybackEngine::SeekRequest::Plain)
                calls << QStringLiteral("seek %1 slider=%2").arg(seek.seconds).arg(playback().isPending(PlaybackJob::UpdateVideoSliderFromImageView));
            else if (seek.kind == PlaybackEngine::SeekRequest::PreviousTime)
                calls << QStringLiteral("previous %1").arg(seek.seconds);
        });
    }
    void updateTimelineCursorWithTime(double) override { calls << QStringLiteral("cursor"); }
    void updateCompositingRectForAllFilters() override
    {
        // Written so that a missing player or a missing item can be recorded too: the entry then
        // says output=-1, which differs from an item without outputs (output=0).
        const PlayerItemRef item = playback().playerState().player ? playback().playerState().player->currentItem() : nullptr;
        calls << QStringLiteral("rects output=%1 timer=%2")
                     .arg(item ? item->outputs().size() : -1)
                     .arg(playback().videoTimer() != nullptr);
    }
    void loadProjectOfMedium() override { calls << QStringLiteral("load"); }
};

// Counts one notification name posted by one object, for the life of the counter.
struct PostCounter
{
    // The identity the registration is made and removed under. Each counter has its own, so
    // several can listen to the same name at once without one ending another's registration.
    QObject observer;
    int count = 0;
    PostCounter(const QString &name, const QObject *object)
    {
        NotificationCenter::defaultCenter().addObserver(&observer, name, object,
                                                        [this](const Notification &) { ++count; });
    }
    // The registered callback holds this counter's address, so it has to be gone before the
    // counter is.
    ~PostCounter() { NotificationCenter::defaultCenter().removeObserver(&observer); }
};

// A window with a player on a manual clock and an item of a short movie.
struct Fixture
{
    // Play time moves when a test advances this clock and stands still otherwise, so a test
    // decides when the movie reaches its end.
    ManualPlayerClockRef clock = ManualPlayerClock::create(0.0);
    RecordingRig controller;
    PlayerItemRef item;

    // Without waiting, the item's real status is left open and the test feeds the follower
    // whatever status it needs. Tests that really play or seek to a time pass true.
    explicit Fixture(bool waitForReady = false)
    {
        controller.playback().playerState().player = std::make_shared<Player>(std::make_unique<WallClockAudioOutput>(clock));
        item = PlayerItem::playerItemWithAsset(
            Asset::assetWithURL(QUrl::fromLocalFile(controllertest::noAudio25Movie())));
        controller.playback().playerState().player->replaceCurrentItemWithPlayerItem(item);
        // A timeout is not reported here. The tests that ask for the wait assert the item's status
        // as their first step.
        if (waitForReady)
            testenv::waitUntil([&] { return item->status() == PlayerItem::StatusReadyToPlay; }, 20000);
        // The rate reaches the follower as the player set-up wires it; the status is given
        // by each test itself.
        QObject::connect(controller.playback().playerState().player.get(), &Player::rateChanged, &controller.window,
                         [this](double rate) { controller.follower().playerRateDidChange(rate); });
    }
    // Runs before the members are destroyed, so no video timer is left to fire into an engine that
    // is going away.
    ~Fixture() { controller.playback().invalidateVideoTimer(); }
};

// Parks twelve jobs, reports the item ready once and compares the resulting steps with a fixed
// sequence. Afterwards no job may still be pending, and a second report must not repeat any of
// them.
TEST(PlayerState, ItemTurningReadyCompletesTheParkedWorkInOrder)
{
    Fixture f;
    RecordingRig &c = f.controller;
    // Block 1 is the two-second clip after the first four seconds, so it spans 4 to 6. Its chosen
    // part runs from 4 + 0.25 * 2 = 4.5 to 4 + 0.5 * 2 = 5. These are the four timeline seeks
    // expected below.
    c.timeline.clipLengths = {4.0, 2.0, 6.0};
    c.timeline.selectedBlock = 1;
    c.timeline.blockPercentStartTime = 0.25;
    c.timeline.blockPercentEndTime = 0.5;
    // The output is made but not yet attached to the item. Attaching it is one of the parked jobs,
    // so output=1 in the log shows that the job ran.
    c.playback().playerState().output =
        PlayerItemVideoOutput::outputWithOutputSettings(c.playback().playerItemOutputSettings());
    c.fromDocument = true;
    // The two restored positions differ, 7.5 for the previous time and 3 for the seek time, so the
    // log shows which value each seek took.
    editPlayerTimeRecord(c.playback(), [&](PlayerTimeRecord &record) { record.timeValue = 7.5; });
    c.playback().playerState().seekTime = 3.0;
    const std::initializer_list<PlaybackJob> parked{
        PlaybackJob::AddPlayerItemOutput, PlaybackJob::StartVideoTimer, PlaybackJob::UpdateStaticPixelBuffer,
        PlaybackJob::LoadDocumentStateData, PlaybackJob::CompleteSeekToPreviousTime, PlaybackJob::CompleteSeekToTime,
        PlaybackJob::CompleteSeekStartFromTimelineView, PlaybackJob::CompleteSeekEndFromTimelineView,
        PlaybackJob::CompleteSeekStartTemporaryFTV, PlaybackJob::CompleteSeekEndTemporaryFTV,
        PlaybackJob::UpdateTimeForTimelineView, PlaybackJob::MixVideoWithCurrentTimeRange};
    for (const PlaybackJob job : parked)
        c.playback().setPending(job);
    PostCounter posts(QStringLiteral("playerStateChanged"), &c.window);

    c.follower().playerItemStatusDidChange(PlayerItem::StatusReadyToPlay);

    // The first entry already sees the output attached and the timer made, so both jobs must be
    // finished before the rectangles are updated. The previous time comes next, then the seek
    // time, the block's start and end, its chosen start and end, and the cursor last.
    const QStringList expected{
        "rects output=1 timer=1", "previous 7.5",           "seek 3 slider=1",
        "seek 4 slider=1",        "seek 6 slider=1",        "seek 4.5 slider=1",
        "seek 5 slider=1",        "cursor",
    };
    EXPECT_EQ(c.calls, expected) << c.calls.join(", ").toStdString();
    EXPECT_EQ(posts.count, 1);
    EXPECT_EQ(c.playback().phase(), PlaybackPhase::Ready);
    ASSERT_TRUE(c.playheadTime);
    EXPECT_DOUBLE_EQ(*c.playheadTime, c.playback().currentTime());
    // Twelve jobs give eight immediate entries, so the log alone can't show that each one was
    // taken. The flags do.
    for (const PlaybackJob job : parked)
        EXPECT_FALSE(c.playback().isPending(job)) << int(job);
    // The project's state loads after a zero delay, once. The last seek lands on the player's
    // own schedule, before or after that, and moves the timeline's cursor again.
    EXPECT_TRUE(testenv::waitUntil([&] { return c.calls.contains(QStringLiteral("load")); }));
    // Goes on running the event loop after the first load, so that a second load would have time
    // to appear in the list.
    testenv::spin(20);
    // Everything after the immediate steps. Cursor entries are dropped because their number
    // depends on when the last seek lands, which leaves exactly one load.
    QStringList later = c.calls.mid(expected.size());
    later.removeAll(QStringLiteral("cursor"));
    EXPECT_EQ(later, QStringList{QStringLiteral("load")}) << c.calls.join(", ").toStdString();

    // A second ready item finds nothing parked (a seek of the first may still land).
    c.calls.clear();
    c.follower().playerItemStatusDidChange(PlayerItem::StatusReadyToPlay);
    testenv::spin(20);
    c.calls.removeAll(QStringLiteral("cursor"));
    EXPECT_TRUE(c.calls.isEmpty()) << c.calls.join(", ").toStdString();
    // The state notice is posted for each ready report, with or without parked work.
    EXPECT_EQ(posts.count, 2);
}

// Parked work that can't be carried out is dropped rather than kept: nothing is called, yet each
// flag is cleared, so the job can't start unexpectedly with a later item.
TEST(PlayerState, ParkedWorkWithoutItsConditions)
{
    struct Case
    {
        const char *name;
        qsizetype selected; // -1: no timeline view
        bool fromDocument;
        bool hasSeekTime;
    };
    // Three clips have the indexes 0 to 2, so a selection of 3 has no clip to take a start or end
    // from. Neither case comes from a project, so the parked load has nothing to do either.
    for (const Case &k : {Case{"selection past the clips", 3, false, false}, Case{"no timeline", -1, false, false}}) {
        SCOPED_TRACE(k.name);
        Fixture f;
        RecordingRig &c = f.controller;
        c.timeline.clipLengths = {4.0, 2.0, 6.0};
        c.timeline.selectedBlock = k.selected;
        c.fromDocument = k.fromDocument;
        // The seek to a time is parked without a seek time.
        const std::initializer_list<PlaybackJob> parked{
            PlaybackJob::LoadDocumentStateData, PlaybackJob::CompleteSeekToTime,
            PlaybackJob::CompleteSeekStartFromTimelineView, PlaybackJob::CompleteSeekEndFromTimelineView,
            PlaybackJob::CompleteSeekStartTemporaryFTV, PlaybackJob::CompleteSeekEndTemporaryFTV};
        for (const PlaybackJob job : parked)
            c.playback().setPending(job);
        c.follower().playerItemStatusDidChange(PlayerItem::StatusReadyToPlay);
        // A project load would come after a zero delay, so checking the list at once could miss
        // it.
        testenv::spin(20);
        EXPECT_TRUE(c.calls.isEmpty()) << c.calls.join(", ").toStdString();
        for (const PlaybackJob job : parked)
            EXPECT_FALSE(c.playback().isPending(job)) << int(job);
    }
}

// The fixture reports no ready status first, which makes this a failure of the set-up: it is
// announced with a reason for the document and raises no alert of its own.
TEST(PlayerState, ItemFailingBeforeAnyWasReadyIsAFailedSetUp)
{
    Fixture f;
    RecordingRig &c = f.controller;
    c.playback().setPending(PlaybackJob::StartVideoTimer);
    PostCounter state(QStringLiteral("playerStateChanged"), &c.window);
    PostCounter setup(QStringLiteral("videoControllerSetupNotCompleted"), &c.window);

    c.follower().playerItemStatusDidChange(PlayerItem::StatusFailed);
    // The same failure arrives a second time by the other path. Both counts below must stay at 1.
    c.follower().videoFailed();

    EXPECT_EQ(setup.count, 1);
    EXPECT_EQ(state.count, 1);
    EXPECT_TRUE(c.playback().setupFailureReason().contains("could not be played")) << c.playback().setupFailureReason().toStdString();
    EXPECT_TRUE(c.playback().isPending(PlaybackJob::StartVideoTimer)); // parked with the item
    EXPECT_EQ(c.playback().videoTimer(), nullptr);
    EXPECT_NE(c.playback().phase(), PlaybackPhase::Ready);
    EXPECT_TRUE(c.alerts.isEmpty()); // the document tells the user
}

// The counterpart of the failed set-up: once an item has been ready, a failure pauses the player,
// alerts the user and posts "videoFailed", and it leaves the set-up's notice and reason untouched.
TEST(PlayerState, ItemFailingLaterPausesTellsTheUserOnceAndKeepsTheWindowEditable)
{
    Fixture f(true);
    RecordingRig &c = f.controller;
    ASSERT_EQ(f.item->status(), PlayerItem::StatusReadyToPlay);
    // The fixture doesn't pass the item's status on, so the follower has to be told here that an
    // item was ready. Otherwise the failure below would count as a failed set-up.
    c.follower().playerItemStatusDidChange(PlayerItem::StatusReadyToPlay);
    PostCounter setup(QStringLiteral("videoControllerSetupNotCompleted"), &c.window);
    PostCounter failed(QStringLiteral("videoFailed"), &c.window);
    c.playback().playerState().player->play();
    // Switched off by hand, so that finding it on again below can be put down to the failure.
    c.viewControlsEnabled = false;
    EXPECT_TRUE(c.playback().playerState().isPlaying);

    c.follower().playerItemStatusDidChange(PlayerItem::StatusFailed);
    c.follower().videoFailed(); // the same failure, heard as the end of play failing

    EXPECT_EQ(c.playback().playerState().player->rate(), 0.0);
    EXPECT_FALSE(c.playback().playerState().isPlaying);
    EXPECT_EQ(c.playback().videoTimer(), nullptr);
    EXPECT_TRUE(c.viewControlsEnabled);
    // Two reports of one failure give a single alert.
    ASSERT_EQ(c.alerts.size(), 1);
    EXPECT_TRUE(c.alerts.first().startsWith("The video could not be played. | "));
    EXPECT_EQ(failed.count, 1);
    EXPECT_EQ(setup.count, 0);
    EXPECT_TRUE(c.playback().setupFailureReason().isEmpty());
}

// The rates are given to the follower directly and the player itself stays stopped, so this covers
// the follower's reaction to a change and not the player's timing.
TEST(PlayerState, PlayAndPausePostOnceAndSwitchTheControls)
{
    Fixture f;
    RecordingRig &c = f.controller;
    // Set beforehand, so that the start of playing has a mark to clear.
    c.playback().playerState().videoEnded = true;
    PostCounter posts(QStringLiteral("playerStateChanged"), &c.window);

    c.follower().playerRateDidChange(1.0);
    EXPECT_EQ(posts.count, 1);
    EXPECT_TRUE(c.playback().playerState().isPlaying);
    EXPECT_FALSE(c.playback().playerState().videoEnded);
    EXPECT_NE(c.playback().videoTimer(), nullptr);

    // Fast forward while playing: nothing posted, the timer keeps running.
    QTimer *timer = c.playback().videoTimer();
    c.follower().playerRateDidChange(2.0);
    c.follower().playerRateDidChange(4.0);
    EXPECT_EQ(posts.count, 1);
    // Comparing the pointers shows that the timer was neither stopped nor replaced on the way from
    // 1 to 2 to 4.
    EXPECT_EQ(c.playback().videoTimer(), timer);

    c.follower().playerRateDidChange(0.0);
    EXPECT_EQ(posts.count, 2);
    EXPECT_FALSE(c.playback().playerState().isPlaying);
    EXPECT_EQ(c.playback().videoTimer(), nullptr);

    // A stop while stopped posts nothing.
    c.follower().playerRateDidChange(0.0);
    EXPECT_EQ(posts.count, 2);
}

// The window's own step on "playerStateChanged": its play/pause button, its editing
// switch and, when stopped, the playheads.
TEST(PlayerState, TheWindowSwitchesItsControlsWithThePlayback)
{
    GLVideoController c;
    PlayPauseButton button;
    TimelineView timeline;
    TimelineTimesView ruler;
    c.outlets().playPauseButton = &button;
    c.outlets().timelineView = &timeline;
    c.outlets().timelineTimesView = &ruler;
    // The views are handed out after the outlets are filled, so the window's parts receive this
    // button, timeline and ruler.
    c.assembly().handOutViews();
    c.assembly().playerNeighbours().playerSetUp(QUrl());
    const auto playerStateChanged = [&c] {
        NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("playerStateChanged"), &c);
    };

    // No medium is played here. The test sets the state and posts the notice itself, which tries
    // the window's reaction apart from the follower.
    c.playback().playerState().isPlaying = true;
    playerStateChanged();
    EXPECT_FALSE(c.viewControlsEnabled());
    EXPECT_TRUE(button.isPlay());
    EXPECT_FALSE(button.isPause());

    // A time of -1 can't be a playing position, so a match with the current time below proves that
    // both playheads were written on the stop.
    timeline.setCurrentTimelineTime(-1.0);
    ruler.setCurrentDynamicTimeValue(-1.0);
    c.playback().playerState().isPlaying = false;
    playerStateChanged();
    EXPECT_TRUE(c.viewControlsEnabled());
    EXPECT_FALSE(button.isPlay());
    EXPECT_TRUE(button.isPause());
    EXPECT_DOUBLE_EQ(timeline.currentTimelineTime(), c.playback().currentTime());
    EXPECT_DOUBLE_EQ(ruler.currentDynamicTimeValue(), c.playback().currentTime());
}

// With the window's object tracking given to the engine, stopping ends that tracking.
TEST(PlayerState, StoppingEndsTheTrackingTheEngineWasGiven)
{
    // Reports that it is recording whenever asked, so a stop finds a tracking to end. It is
    // declared before the fixture and therefore outlives the engine that points to it.
    struct Tracking : FrameTracking
    {
        int ends = 0;
        bool isRecordingFrameTracking() const override { return true; }
        bool processTrackingPixelBuffer(const PixelBufferRef &, const MediaTime &) override { return true; }
        void endFrameTracking() override { ++ends; }
    } tracking;
    Fixture f;
    RecordingRig &c = f.controller;
    c.playback().collaborators().frameTracking = &tracking;
    c.follower().playerRateDidChange(1.0);
    // Starting must leave the tracking alone. The stop that follows ends it exactly once.
    EXPECT_EQ(tracking.ends, 0);
    c.follower().playerRateDidChange(0.0);
    EXPECT_EQ(tracking.ends, 1);
    c.playback().collaborators().frameTracking = nullptr;
}

TEST(PlayerState, PlayingToTheEndStopsAndMarksTheEnd)
{
    Fixture f(true);
    RecordingRig &c = f.controller;
    ASSERT_EQ(f.item->status(), PlayerItem::StatusReadyToPlay);
    c.playback().updatePlayerItemObserver();
    c.follower().playerItemStatusDidChange(PlayerItem::StatusReadyToPlay);

    c.playback().playerState().player->play();
    EXPECT_TRUE(c.playback().playerState().isPlaying);
    EXPECT_NE(c.playback().videoTimer(), nullptr);
    // One second at normal rate carries the playhead to the end of the short movie. The stop
    // itself is noticed while the event loop runs, hence the wait.
    f.clock->advance(1.0);
    ASSERT_TRUE(testenv::waitUntil([&] { return c.playback().playerState().player->rate() == 0.0; }, 10000));
    EXPECT_FALSE(c.playback().playerState().isPlaying);
    EXPECT_TRUE(c.playback().playerState().videoEnded);
    EXPECT_EQ(c.playback().videoTimer(), nullptr);

    // Playing again clears the mark.
    c.playback().playerState().player->seekToTime(MediaTime::zero());
    // The rate change reaches the follower within this call, so the cleared mark and the new timer
    // can be checked straight away.
    c.playback().playerState().player->play();
    EXPECT_FALSE(c.playback().playerState().videoEnded);
    EXPECT_NE(c.playback().videoTimer(), nullptr);
    c.playback().playerState().player->pause();
}

// The end's notice is delivered on a later pass of the event loop than the stop itself: a
// play pressed in between (here: queued before the notice) keeps playing.
TEST(PlayerState, PlayPressedBeforeTheEndsNoticeArrivesKeepsPlaying)
{
    Fixture f(true);
    RecordingRig &c = f.controller;
    ASSERT_EQ(f.item->status(), PlayerItem::StatusReadyToPlay);
    c.playback().updatePlayerItemObserver();
    c.follower().playerItemStatusDidChange(PlayerItem::StatusReadyToPlay);
    Player *player = c.playback().playerState().player.get();
    PostCounter ends(PlayerItemDidPlayToEndTimeNotification, f.item.get());
    // Lets the restart happen once. The closing pause also brings the rate to 0, and without this
    // guard it would queue a call holding references to locals that are about to go.
    bool restarted = false;
    // Connected after the fixture's own connection, so the follower has already dealt with the
    // stop when the restart is queued.
    QObject::connect(player, &Player::rateChanged, &c.window, [&](double rate) {
        if (rate != 0.0 || restarted)
            return;
        restarted = true;
        QMetaObject::invokeMethod(qApp, [&] {
            EXPECT_EQ(ends.count, 0) << "the notice came before the click";
            player->seekToTime(MediaTime::zero());
            player->play();
        }, Qt::QueuedConnection);
    });

    player->play();
    f.clock->advance(1.0);
    ASSERT_TRUE(testenv::waitUntil([&] { return ends.count == 1; }, 10000));
    // Leaves time for anything the notice sets off. The clock isn't advanced again, so the
    // restarted player can't reach the end a second time and a stop here would come from the late
    // notice.
    testenv::spin(20);
    EXPECT_TRUE(restarted);
    EXPECT_EQ(player->rate(), 1.0);
    EXPECT_TRUE(c.playback().playerState().isPlaying);
    player->pause();
}

TEST(PlayerState, TimeJumpsMarkTheEndOnlyAtTheEnd)
{
    Fixture f(true);
    RecordingRig &c = f.controller;
    ASSERT_EQ(f.item->status(), PlayerItem::StatusReadyToPlay);
    c.playback().updatePlayerItemObserver();
    // Posted by hand while the player is still at the start: a jump alone must not count as the
    // end.
    NotificationCenter::defaultCenter().postNotificationName(PlayerItemTimeJumpedNotification, f.item.get());
    EXPECT_FALSE(c.playback().playerState().videoEnded);
    // The player's own jump notice, from a seek to the end.
    bool done = false;
    // Zero tolerances ask for the exact end. A seek landing a little earlier would not be a jump
    // to the end.
    c.playback().playerState().player->seekToTime(f.item->duration(), MediaTime::zero(), MediaTime::zero(),
                                       [&](bool) { done = true; });
    ASSERT_TRUE(testenv::waitUntil([&] { return done; }, 10000));
    // The jump notice may come on a later pass than the seek's completion.
    testenv::spin(5);
    EXPECT_TRUE(c.playback().playerState().videoEnded);
}

// Each case sets a rate, takes one step and compares the new rate. Fast forward doubles a rate
// already above 1 up to 32, so 2 becomes 4, and starts at 2 from anything else, so -4 becomes 2.
// Rewind mirrors this with negative rates down to -32. Play/pause stops any running rate and
// starts a stopped player at 1.
TEST(PlayerState, TransportSteps)
{
    struct Case
    {
        const char *name;
        double rate;
        void (PlaybackEngine::*action)();
        double expected;
    };
    const Case cases[] = {
        {"play from pause", 0, &PlaybackEngine::playPauseToggle, 1},
        {"pause while playing", 1, &PlaybackEngine::playPauseToggle, 0},
        {"play/pause during fast forward pauses", 2, &PlaybackEngine::playPauseToggle, 0},
        {"play/pause during rewind pauses", -4, &PlaybackEngine::playPauseToggle, 0},
        {"fast forward from pause", 0, &PlaybackEngine::fastForward, 2},
        {"fast forward while playing", 1, &PlaybackEngine::fastForward, 2},
        {"fast forward again", 2, &PlaybackEngine::fastForward, 4},
        {"fast forward at the limit", 32, &PlaybackEngine::fastForward, 32},
        {"fast forward from rewind", -4, &PlaybackEngine::fastForward, 2},
        {"rewind from pause", 0, &PlaybackEngine::rewind, -2},
        {"rewind again", -2, &PlaybackEngine::rewind, -4},
        {"rewind during fast forward", 4, &PlaybackEngine::rewind, -2},
        {"rewind at the limit", -32, &PlaybackEngine::rewind, -32},
    };
    Fixture f(true);
    RecordingRig &c = f.controller;
    ASSERT_EQ(f.item->status(), PlayerItem::StatusReadyToPlay);
    bool done = false;
    // A tenth of a second in, the player is at neither end of the movie: rewinding has somewhere
    // to go, and play doesn't have to start again from 0.
    c.playback().playerState().player->seekToTime(MediaTime::make(1, 10), MediaTime::zero(), MediaTime::zero(),
                                       [&](bool) { done = true; });
    ASSERT_TRUE(testenv::waitUntil([&] { return done; }, 10000));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c.playback().playerState().player->setRate(k.rate);
        (c.playback().*k.action)();
        EXPECT_EQ(c.playback().playerState().player->rate(), k.expected);
        // Each case begins from a stopped player, whatever rate the one before left.
        c.playback().playerState().player->pause();
    }
    // None of the steps above may ask for a seek. Changing the rate is all they do away from the
    // end.
    EXPECT_TRUE(c.calls.isEmpty());

    // At the end, play starts again from 0.
    done = false;
    c.playback().playerState().player->seekToTime(f.item->duration(), MediaTime::zero(), MediaTime::zero(),
                                       [&](bool) { done = true; });
    ASSERT_TRUE(testenv::waitUntil([&] { return done; }, 10000));
    c.playback().playPauseToggle();
    // The restart is a plain seek that doesn't mark the slider as the strip's to move, hence
    // slider=0.
    EXPECT_EQ(c.calls, QStringList{"seek 0 slider=0"});
    EXPECT_EQ(c.playback().playerState().player->rate(), 1.0);
    c.playback().playerState().player->pause();

    // Without a player nothing happens.
    PlayerStateRig empty;
    // This rig was never given a player, so each step has to cope with a null one.
    empty.playback().playPauseToggle();
    empty.playback().fastForward();
    empty.playback().rewind();
    EXPECT_FALSE(empty.playback().playerState().isPlaying);
}

// A display surface that always takes a frame and notes the player's time.
class ShowingSurface : public PreviewSurface
{
public:
    explicit ShowingSurface(const PlaybackEngine &playback) : m_playback(playback) {}
    QList<double> shownAt;
    // Never holds a frame back, so what is shown depends on the engine alone.
    bool videoLayerIsReadyForMoreMediaData() const override { return true; }
    void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &) override
    {
        // Notes the player's position at the moment of showing, not the frame's own time; -1
        // stands for no player.
        shownAt << (m_playback.playerState().player ? m_playback.playerState().player->currentTime().seconds() : -1.0);
    }
    void showWindowForFirstFrame() override {}

private:
    const PlaybackEngine &m_playback;
};

TEST(PlayerState, AnOpenedMovieShowsItsFirstFrameAndPlayingShowsTheNextOnes)
{
    GLVideoController c;
    ShowingSurface surface(c.playback());
    // Installed before the medium is opened, so that the first frame can't be missed.
    c.playback().collaborators().surface = &surface;
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
    ASSERT_TRUE(c.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(MediaFixtures::indexedFrames()), semaphore));
    // Polls the semaphore without blocking, because the opening needs the event loop to go on
    // running. The signal tells that the opening is over, not that it succeeded, so the player is
    // checked next.
    ASSERT_TRUE(testenv::waitUntil([&] { return semaphore->wait(0); }, 30000));
    ASSERT_TRUE(c.playback().playerState().player);
    // The item turns ready on its own: the parked output and timer are completed, the
    // first frame is shown and the window is editable.
    ASSERT_TRUE(testenv::waitUntil([&] { return !surface.shownAt.isEmpty(); }, 30000));
    EXPECT_FALSE(c.playback().isPending(PlaybackJob::AddPlayerItemOutput));
    EXPECT_FALSE(c.playback().isPending(PlaybackJob::StartVideoTimer));
    EXPECT_TRUE(c.playback().playerState().itemWasReady);
    EXPECT_TRUE(c.viewControlsEnabled());
    EXPECT_DOUBLE_EQ(surface.shownAt.first(), 0.0);

    c.playback().playerState().player->play();
    EXPECT_FALSE(c.viewControlsEnabled());
    // The count alone could be met by the first frame shown repeatedly at time 0. Asking for a
    // time past 0.05 as well shows that later positions reached the surface.
    EXPECT_TRUE(testenv::waitUntil([&] { return surface.shownAt.size() >= 4 && surface.shownAt.last() > 0.05; }, 30000))
        << surface.shownAt.size();
    c.playback().playerState().player->pause();
    EXPECT_TRUE(c.viewControlsEnabled());
    EXPECT_EQ(c.playback().videoTimer() == nullptr, true);
    c.clearPlayer();
}

} // namespace
