/*
 * Checks a player from the outside: a test moves a hand-driven clock, lets the event loop turn,
 * then compares the picture index, item time, rate and notifications with values worked out by
 * hand. The clip used by most tests holds 60 numbered frames at 30 per second, so the expected
 * index follows from clock time, rate and start position. Rendering goes on in another thread,
 * which is why results are waited for and not read straight away. Tests that need to see the
 * requests themselves register a recording compositor by name, fetch the item's own instance and
 * read its lists under its lock.
 */
#include "PlayerTestSupport.h"
#include "ReaderFixtures.h"

#include "platform/media/AsynchronousVideoCompositionRequest.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/VideoCompositing.h"

#include "platform/foundation/NotificationCenter.h"

#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

// Named after the file: unity builds compile it together with its neighbours.
namespace playertest {

using namespace PlayerTestSupport;

namespace {

// Start time of frame n at 30 frames a second, as a fraction: frames(31) is exactly 31/30 s. Kept
// rational so that times can be compared with EXPECT_EQ and no tolerance.
MediaTime frames(int n)
{
    return MediaTime::make(n, 30);
}

// ---- frame table ------------------------------------------------------------------------

struct FrameStep
{
    double clockAdvance; // seconds of clock before looking
    // Number read back from the picture shown, not a count of frames delivered.
    int expectedIndex;
};

// One row of the table. The steps add up: each clock advance starts where the one before ended.
struct FrameCase
{
    const char *name;
    double startSeconds; // seek target before playing
    // Item seconds per clock second; negative plays backwards and 0 leaves the item standing while
    // the clock moves.
    double rate;
    std::vector<FrameStep> steps;
};

class PlayerFrameTable : public ::testing::TestWithParam<FrameCase>
{
};

// Looks at the output after each clock step and holds three things together: the index in the
// picture, the time reported with it, and that copying it has used it up.
TEST_P(PlayerFrameTable, CopiesTheFrameDueAtTheClock)
{
    const FrameCase &c = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.start());
    // The seek has to land before the rate is set; otherwise the clock time in the steps would be
    // counted from another position. Rows starting at 0 need no seek.
    if (c.startSeconds > 0) {
        bool done = false;
        // A timescale of 600 holds the starts in the table exactly: 1.8 s is 1080/600, the start
        // of frame 54, and 0.5 s is 300/600, the start of frame 15.
        rig.player->seekToTime(MediaTime::makeWithSeconds(c.startSeconds, 600), MediaTime::zero(), MediaTime::zero(),
                               [&](bool finished) { done = finished; });
        ASSERT_TRUE(testenv::waitUntil([&] { return done; }));
    }
    rig.player->setRate(c.rate);
    EXPECT_EQ(rig.player->rate(), c.rate);
    for (const FrameStep &step : c.steps) {
        // Moves the clock in steps of one frame's length rather than in one leap, which is a case
        // of its own further down.
        rig.advance(step.clockAdvance, 1.0 / 30.0);
        MediaTime shown;
        EXPECT_EQ(rig.shownIndex(&shown), step.expectedIndex) << "at clock " << rig.clock->seconds();
        // The time given with the picture is the frame's own start, not the clock's position: at
        // 1.51 s frame 45 is shown and its time is 1.5 s.
        EXPECT_EQ(shown, frames(step.expectedIndex));
        // The frame just copied is not new at the same time.
        EXPECT_FALSE(rig.videoOutput->hasNewPixelBufferForItemTime(rig.player->currentTime()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, PlayerFrameTable,
    ::testing::Values(FrameCase{"Normal", 0.0, 1.0, {{0.0, 0}, {0.5, 15}, {0.5, 30}, {0.51, 45}}},
                      FrameCase{"Half", 0.0, 0.5, {{1.0, 15}, {1.0, 30}}},
                      FrameCase{"Double", 0.0, 2.0, {{0.25, 15}, {0.25, 30}, {0.4, 54}}},
                      FrameCase{"Rewind", 1.8, -2.0, {{0.1, 48}, {0.3, 30}, {0.4, 6}}},
                      FrameCase{"Paused", 0.5, 0.0, {{0.0, 15}, {1.0, 15}}}),
    [](const ::testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

TEST(Player, NewFrameOnlyWhenTheShownFrameChanges)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(rig.shownIndex(), 0);
    // 1/60 s lies halfway through frame 0, which was copied just above, so a later time alone does
    // not make a picture new.
    EXPECT_FALSE(rig.videoOutput->hasNewPixelBufferForItemTime(MediaTime::make(1, 60)));
    rig.player->play();
    rig.advance(1.0 / 30.0);
    // Waited for, as frame 1 may still be on its way from the render when the clock reaches it.
    EXPECT_TRUE(testenv::waitUntil([&] { return rig.videoOutput->hasNewPixelBufferForItemTime(frames(1)); }));
}

// Reaching zero backwards sets the rate to 0 but is not an end of play, so no end notification may
// come.
TEST(Player, RewindStopsAtZeroWithoutEnding)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    NotificationCounter ends(PlayerItemDidPlayToEndTimeNotification, rig.item.get());
    rig.player->seekToTime(MediaTime::make(1, 2));
    rig.player->setRate(-2.0);
    // From 0.5 s at rate -2 zero is reached after 0.25 clock seconds; 0.4 goes well past it, so
    // the time has to be held at zero and not run to -0.3 s.
    rig.advance(0.4, 0.05);
    EXPECT_TRUE(testenv::waitUntil([&] { return rig.player->rate() == 0.0; }));
    EXPECT_EQ(rig.player->currentTime(), MediaTime::zero());
    // Gives a notification still in the queue the chance to arrive, without which a count of 0
    // would prove little.
    testenv::spin(20);
    EXPECT_EQ(ends.count, 0);
}

// Needs no item: the limits of 32 either way belong to the player, and the signal carries the rate
// after limiting, not the one asked for.
TEST(Player, RateIsClampedAndReported)
{
    Player player(std::make_unique<WallClockAudioOutput>(ManualPlayerClock::create()));
    std::vector<double> reported;
    QObject::connect(&player, &Player::rateChanged, [&](double rate) { reported.push_back(rate); });
    player.setRate(64.0);
    player.setRate(-100.0);
    // NaN compares false with everything, so a plain range check would let it through; it has to
    // come out as 0.
    player.setRate(std::nan(""));
    EXPECT_EQ(reported, (std::vector<double>{32.0, -32.0, 0.0}));
}

// ---- seeks -------------------------------------------------------------------------------

TEST(PlayerSeek, ExactToleranceSupersededClampedAndJumped)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    // Counts the jumps of this item. Those left over from starting are let in by the spin and then
    // cleared, so that the count of 1 below belongs to the first seek alone.
    NotificationCounter jumps(PlayerItemTimeJumpedNotification, rig.item.get());
    testenv::spin(10);
    jumps.count = 0;

    // Exact: the frame shown at 31/30 s, and the time itself.
    bool finished = false;
    rig.player->seekToTime(frames(31), MediaTime::zero(), MediaTime::zero(), [&](bool f) {
        finished = f;
        // Checked inside the completion too: by the time the caller is told, the player must
        // already stand at the target.
        EXPECT_EQ(rig.player->currentTime(), frames(31));
    });
    ASSERT_TRUE(testenv::waitUntil([&] { return finished; }));
    EXPECT_EQ(rig.player->currentTime(), frames(31));
    EXPECT_EQ(rig.shownIndex(), 31);
    EXPECT_TRUE(testenv::waitUntil([&] { return jumps.count == 1; }));

    // With tolerance: anywhere in the window.
    const MediaTime target = MediaTime::makeWithSeconds(1.01, 600);
    // Half a second either way of 1.01 s gives the window 0.51 to 1.51 s that the bounds below
    // use.
    const MediaTime half = MediaTime::make(1, 2);
    finished = false;
    rig.player->seekToTime(target, half, half, [&](bool f) { finished = f; });
    ASSERT_TRUE(testenv::waitUntil([&] { return finished; }));
    // Where in the window the seek lands is left to the player, so the test holds the bounds and
    // not a value.
    const double landed = rig.player->currentTime().seconds();
    EXPECT_GE(landed, 0.51 - 1e-9);
    EXPECT_LE(landed, 1.51 + 1e-9);
    MediaTime shown;
    const int index = rig.shownIndex(&shown);
    // The frame on show may have begun up to one frame before the landing time: landing at 0.51 s
    // shows frame 15, which began at 0.5 s, just outside the window.
    EXPECT_GE(shown.seconds(), 0.51 - 1.0 / 30.0);
    EXPECT_LE(shown.seconds(), 1.51);
    // Picture and time must belong together. Rounded and not cut off, because a start time times
    // 30 can come out a hair below the whole number.
    EXPECT_EQ(index, int(std::lround(shown.seconds() * 30)));

    // Superseded: earlier completions first, with false.
    std::vector<std::pair<int, bool>> completions;
    // The three seeks are issued without the event loop turning in between, so each of the first
    // two is replaced while under way. The index is captured by value, as the loop has moved on
    // when a completion runs.
    for (int i = 0; i < 3; ++i)
        rig.player->seekToTime(frames(10 + i), MediaTime::zero(), MediaTime::zero(),
                               [&completions, i](bool f) { completions.emplace_back(i, f); });
    ASSERT_TRUE(testenv::waitUntil([&] { return completions.size() == 3; }));
    // Order matters as well as the flags: the replaced seeks report in the order they were made,
    // before the one that lands.
    EXPECT_EQ(completions, (std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {2, true}}));
    EXPECT_EQ(rig.shownIndex(), 12);

    // Beyond either end: clamped.
    finished = false;
    // 10 s is far past the 2 s item; the seek still finishes, at the duration.
    rig.player->seekToTime(MediaTime::make(10, 1), MediaTime::zero(), MediaTime::zero(), [&](bool f) { finished = f; });
    ASSERT_TRUE(testenv::waitUntil([&] { return finished; }));
    EXPECT_EQ(rig.player->currentTime(), rig.item->duration());
    // No completion is waited for here: the time read right after the call is already the clamped
    // target.
    rig.player->seekToTime(MediaTime::make(-3, 1));
    EXPECT_EQ(rig.player->currentTime(), MediaTime::zero());
}

TEST(PlayerSeek, RateSurvivesASeek)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    // The rate is set before the seek and never again, so what is read afterwards is what the seek
    // left in force.
    rig.player->setRate(2.0);
    rig.player->seekToTime(MediaTime::make(1, 2));
    EXPECT_EQ(rig.player->rate(), 2.0);
    // 0.5 s plus 0.25 clock seconds at rate 2 makes 1.0 s. At rate 1 it would be 0.75 s, so this
    // also shows that the rate is really applied and not just reported.
    rig.advance(0.25, 1.0 / 30.0);
    EXPECT_NEAR(rig.player->currentTime().seconds(), 1.0, 1e-6);
}

TEST(PlayerSeek, SeekBeforeReadyIsCarriedOutWhenReady)
{
    Player player(std::make_unique<WallClockAudioOutput>(ManualPlayerClock::create()));
    const AssetRef composition = indexedComposition()->copy();
    PlayerItemRef item = PlayerItem::playerItemWithAsset(composition);
    player.replaceCurrentItemWithPlayerItem(item);
    // The premise of the test: the item is not yet ready when the seek is made. Were it ready
    // here, the test would pass without trying the deferred path.
    ASSERT_EQ(item->status(), PlayerItem::StatusUnknown);
    bool finished = false;
    // The seek is kept, not refused: its completion reports true once the item has become ready
    // and the target is reached.
    player.seekToTime(frames(20), MediaTime::zero(), MediaTime::zero(), [&](bool f) { finished = f; });
    ASSERT_TRUE(testenv::waitUntil([&] { return finished; }, 20000));
    EXPECT_EQ(item->status(), PlayerItem::StatusReadyToPlay);
    EXPECT_EQ(player.currentTime(), frames(20));
}

// ---- end and failure -------------------------------------------------------------------

TEST(PlayerEnd, PlaysToTheEndOnce)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    NotificationCounter ends(PlayerItemDidPlayToEndTimeNotification, rig.item.get());
    std::vector<double> rates;
    QObject::connect(rig.player.get(), &Player::rateChanged, [&](double r) { rates.push_back(r); });
    rig.player->play();
    // 2.2 clock seconds, past the end of the 2 s item, so a player that did not stop would go on
    // beyond the duration.
    rig.advance(2.2, 0.1);
    ASSERT_TRUE(testenv::waitUntil([&] { return ends.count > 0; }));
    // Time for a second end notification to turn up, if there were one.
    testenv::spin(30);
    EXPECT_EQ(ends.count, 1);
    EXPECT_EQ(rig.player->rate(), 0.0);
    // 1.0 comes from play() and 0.0 from reaching the end. Any rate reported in between or twice
    // would show here.
    EXPECT_EQ(rates, (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(rig.player->currentTime(), rig.item->duration());
    // No frame starts at the duration itself, 2 s; the last one, from 59/30 s on, stays on show.
    EXPECT_EQ(rig.shownIndex(), 59);
}

// Nothing to play is not a failure: the item becomes ready, with a duration of exactly zero.
TEST(PlayerEnd, EmptyCompositionIsReadyWithZeroDuration)
{
    Player player(std::make_unique<WallClockAudioOutput>(ManualPlayerClock::create()));
    PlayerItemRef item = PlayerItem::playerItemWithAsset(MutableComposition::composition()->copy());
    std::vector<int> statuses;
    // Connected before the item is handed over, because the Unknown status is reported as part of
    // the replacement and would be missed later.
    QObject::connect(&player, &Player::currentItemStatusChanged, [&](int s) { statuses.push_back(s); });
    player.replaceCurrentItemWithPlayerItem(item);
    ASSERT_TRUE(testenv::waitUntil([&] { return item->status() != PlayerItem::StatusUnknown; }));
    EXPECT_EQ(item->status(), PlayerItem::StatusReadyToPlay);
    EXPECT_EQ(item->duration(), MediaTime::zero());
    EXPECT_EQ(statuses, (std::vector<int>{PlayerItem::StatusUnknown, PlayerItem::StatusReadyToPlay}));
}

// Plays a damaged file directly, with no composition around it, so the rig is put together by
// hand. The item can be opened; the failure comes while it plays and must be told as a failure and
// not as an end.
TEST(PlayerEnd, TruncatedFileFailsToPlayToTheEnd)
{
    Rig rig;
    auto output = std::make_unique<RecordingOutput>(rig.clock);
    // The plain pointer is taken before the move: from then on the player owns the output.
    rig.output = output.get();
    rig.player = std::make_unique<Player>(std::move(output));
    const AssetRef file = Asset::assetWithURL(QUrl::fromLocalFile(ReaderFixtures::damaged()));
    ASSERT_TRUE(file);
    rig.item = PlayerItem::playerItemWithAsset(file);
    rig.videoOutput = PlayerItemVideoOutput::outputWithPixelBufferAttributes({});
    rig.item->addOutput(rig.videoOutput);
    NotificationCounter failures(PlayerItemFailedToPlayToEndTimeNotification, rig.item.get());
    NotificationCounter ends(PlayerItemDidPlayToEndTimeNotification, rig.item.get());
    rig.player->replaceCurrentItemWithPlayerItem(rig.item);
    // Asks just that the status has left Unknown; which one it is gets checked after playback.
    ASSERT_TRUE(testenv::waitUntil([&] { return rig.item->status() != PlayerItem::StatusUnknown; }));
    rig.player->play();
    // Like the frame timer: the clock moves on once the frame due has been pulled.
    for (int i = 0; i < 30 && failures.count == 0; ++i) {
        rig.advance(0.05, 0.05);
        // Ends with either a picture or the failure. The result is not looked at, as a frame that
        // never comes is what the damaged part may give; the wait after the loop decides.
        testenv::waitUntil([&] {
            return failures.count > 0 || rig.videoOutput->copyPixelBufferForItemTime(rig.player->currentTime());
        });
    }
    ASSERT_TRUE(testenv::waitUntil([&] { return failures.count > 0; }));
    EXPECT_EQ(failures.count, 1);
    EXPECT_EQ(ends.count, 0);
    EXPECT_EQ(rig.item->status(), PlayerItem::StatusFailed);
    // The failed item also has to carry a text saying why.
    EXPECT_FALSE(rig.item->error().isEmpty());
    EXPECT_EQ(rig.player->rate(), 0.0);
}

// ---- periodic observer -----------------------------------------------------------------

TEST(PlayerObserver, FiresAtEachIntervalOnTheMainThread)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    std::vector<MediaTime> times;
    bool offMain = false;
    const auto token = rig.player->addPeriodicTimeObserverForInterval(MediaTime::make(1, 4), {}, [&](const MediaTime &t) {
        // Once true it stays true, so a single call off the main thread is enough to fail the
        // test.
        offMain = offMain || QThread::currentThread() != qApp->thread();
        times.push_back(t);
    });
    rig.player->play();
    rig.advance(1.0, 1.0 / 30.0);
    rig.player->pause();
    // Multiples of the interval delivered in (from, to]; the calls when playback starts and
    // stops may land on one too, so distinct times are counted.
    auto multiples = [&](double from, double to) {
        // Holds interval numbers, not times, so that two calls at the same multiple count once.
        // With 0.25 s, a call at 0.75 s gives 3 and is counted; one at 0.8 s gives 3.2 and is
        // passed over.
        std::set<int64_t> seen;
        for (const MediaTime &t : times) {
            const double q = t.seconds() / 0.25;
            // The lower bound is left out and the upper one included, with a little slack for
            // rounding: a call at 0 is not counted in (0, 1], one at 1.0 s is.
            if (std::abs(q - std::round(q)) < 1e-9 && t.seconds() > from + 1e-9 && t.seconds() <= to + 1e-9)
                seen.insert(std::llround(q));
        }
        return int(seen.size());
    };
    // The delivered times as text, for the message of a failed expectation.
    auto dump = [&] {
        QStringList list;
        for (const MediaTime &t : times)
            list << QString::number(t.seconds());
        return list.join(QLatin1Char(' ')).toStdString();
    };
    // The multiples are 0.25, 0.5, 0.75 and 1.0 s.
    EXPECT_EQ(multiples(0.0, 1.0), 4) << dump();
    EXPECT_LE(times.size(), 6u) << dump(); // plus one when playback started and one when it stopped
    EXPECT_FALSE(offMain);

    // Twice as many per clock second at rate 2, from 0 once the seek there has landed.
    bool landed = false;
    // Back to 0 with the landing waited for; multiples counted from any other start would not come
    // to four.
    rig.player->seekToTime(MediaTime::zero(), MediaTime::zero(), MediaTime::zero(),
                           [&](bool finished) { landed = finished; });
    ASSERT_TRUE(testenv::waitUntil([&] { return landed; }, 20000));
    // Drops the times of the first run and those the seek may have caused.
    times.clear();
    rig.player->setRate(2.0);
    // Half a clock second at rate 2 covers the same 1.0 s of the item: the interval is measured in
    // item time, not clock time.
    rig.advance(0.5, 1.0 / 30.0);
    rig.player->pause();
    EXPECT_EQ(multiples(0.0, 1.0), 4) << dump();

    rig.player->removeTimeObserver(token);
    times.clear();
    rig.player->play();
    // Playing on from 1.0 to 1.3 s crosses the multiple at 1.25 s, so an observer still in place
    // would have been called.
    rig.advance(0.3, 1.0 / 30.0);
    EXPECT_TRUE(times.empty());
}

TEST(PlayerObserver, RemovedFromInsideItsOwnBlock)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    int calls = 0;
    Player::TimeObserverToken token = 0;
    // The token is captured by reference because it has no value until this call returns; the
    // block reads it when it runs.
    token = rig.player->addPeriodicTimeObserverForInterval(MediaTime::make(1, 10), {}, [&](const MediaTime &) {
        ++calls;
        rig.player->removeTimeObserver(token);
    });
    rig.player->play();
    rig.advance(0.5, 0.5); // five multiples owed at once
    // The first call removes the observer, and the four multiples still owed at that moment must
    // then be dropped.
    EXPECT_EQ(calls, 1);
}

// ---- outputs -----------------------------------------------------------------------------

class CountingDelegate : public QObject, public PlayerItemOutputPullDelegate
{
public:
    void outputMediaDataWillChange(PlayerItemVideoOutput *) override
    {
        ++calls;
        // Goes false at the first call off the main thread and cannot come back.
        onMain = onMain && QThread::currentThread() == qApp->thread();
    }
    int calls = 0;
    bool onMain = true;
};

TEST(PlayerOutput, ChangeNotificationOnceAfterASeek)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(rig.shownIndex(), 0);
    CountingDelegate delegate;
    rig.videoOutput->setDelegate(&delegate);
    // One request is good for one notification: the seek brings it, and the frames after it bring
    // no more.
    rig.videoOutput->requestNotificationOfMediaDataChangeWithAdvanceInterval(0.1);
    testenv::spin(30);
    EXPECT_EQ(delegate.calls, 0); // the frame there was already copied
    rig.player->seekToTime(frames(40));
    ASSERT_TRUE(testenv::waitUntil([&] { return delegate.calls > 0; }));
    testenv::spin(30);
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_TRUE(delegate.onMain);
    EXPECT_EQ(rig.shownIndex(), 40);
}

TEST(PlayerOutput, ReaddedToANewItemDeliversThere)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(rig.shownIndex(), 0);
    PlayerItemRef second = PlayerItem::playerItemWithAsset(indexedComposition()->copy());
    second->setVideoComposition(indexedVideoComposition(second->asset())->copy());
    // Adding the output to a second item takes it from the first without a call to remove it; the
    // two checks below hold both sides of that.
    second->addOutput(rig.videoOutput);
    EXPECT_TRUE(rig.item->outputs().empty());
    EXPECT_EQ(rig.videoOutput->item(), second.get());
    NotificationCounter jumps(PlayerItemTimeJumpedNotification, second.get());
    rig.player->replaceCurrentItemWithPlayerItem(second);
    ASSERT_TRUE(testenv::waitUntil([&] { return second->status() == PlayerItem::StatusReadyToPlay; }));
    rig.player->seekToTime(frames(7));
    EXPECT_EQ(rig.shownIndex(), 7);
    EXPECT_GE(jumps.count, 1);
}

// A second output with its own size and pixel format, added to an item that is already playing out
// to another, gets pictures converted for it.
TEST(PlayerOutput, ScalesToItsSize)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    auto small = PlayerItemVideoOutput::outputWithOutputSettings(
        {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), uint(kCVPixelFormatType_64RGBAHalf)},
         {QString::fromLatin1(kCVPixelBufferWidthKey), 32},
         {QString::fromLatin1(kCVPixelBufferHeightKey), 24},
         {QString::fromLatin1(kCVPixelBufferMetalCompatibilityKey), true}});
    rig.item->addOutput(small);
    PixelBufferRef picture;
    // The assignment inside the condition keeps the very picture that ended the wait, so it is not
    // asked for twice.
    ASSERT_TRUE(testenv::waitUntil([&] { return bool(picture = small->copyPixelBufferForItemTime(MediaTime::zero())); }));
    EXPECT_EQ(picture->width(), 32);
    EXPECT_EQ(picture->height(), 24);
    EXPECT_EQ(picture->pixelFormatType(), kCVPixelFormatType_64RGBAHalf);
}

// ---- compositor --------------------------------------------------------------------------

// Records every request's time and the value it was set up with; answers with the source
// frame, or keeps the requests while `hold` is set.
class RecordingCompositor : public VideoCompositing
{
public:
    // The same format is asked for source frames and for composed ones, which lets a source frame
    // be handed back as the answer untouched.
    QVariantMap sourcePixelBufferAttributes() const override
    {
        return {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), uint(kCVPixelFormatType_32BGRA)}};
    }
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override { return sourcePixelBufferAttributes(); }
    void renderContextChanged(const VideoCompositionRenderContextRef &) override { ++contexts; }
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        // Requests come in on the render's thread while the test reads the lists, so the lock is
        // taken before anything is recorded.
        std::lock_guard<std::mutex> guard(lock);
        times.push_back(request->compositionTime());
        values.push_back(value.load());
        // A held request stays unanswered until it is cancelled; clearing the flag lets later
        // requests through but does not answer those already kept.
        if (hold) {
            held.push_back(request);
            return;
        }
        // Answers with the frame of the first track listed. With no tracks, or no frame for that
        // one, the request ends in an error.
        const std::vector<int32_t> ids = request->sourceTrackIDs();
        PixelBufferRef frame = ids.empty() ? PixelBufferRef() : request->sourceFrameByTrackID(ids.front());
        if (frame)
            request->finishWithComposedVideoFrame(frame);
        else
            request->finishWithError(QStringLiteral("no source"));
    }
    void cancelAllPendingVideoCompositionRequests() override
    {
        // The kept requests are moved out under the lock and finished after it is let go, so that
        // whatever finishing sets off may take it again.
        std::vector<AsynchronousVideoCompositionRequestRef> pending;
        {
            std::lock_guard<std::mutex> guard(lock);
            pending.swap(held);
            cancelled += int(pending.size());
        }
        for (const auto &request : pending)
            request->finishCancelledRequest();
    }
    // Guards the lists and the cancelled count. The atomics below are set and read by the test
    // without it.
    std::mutex lock;
    std::vector<MediaTime> times;
    std::vector<int> values;
    std::vector<AsynchronousVideoCompositionRequestRef> held;
    std::atomic<bool> hold{false};
    std::atomic<int> value{0};
    std::atomic<int> contexts{0}; // renders started (each tells its context)
    // Counts requests that were held when cancelled, not calls to cancel: a cancel with nothing
    // held leaves it as it is.
    int cancelled = 0;
};

// The item makes its compositor from this name, so a test gets at the instance through the item
// and a cast, not from here.
void registerRecording()
{
    VideoCompositing::registerCompositorClass(QStringLiteral("RecordingCompositor"),
                                              [] { return std::make_shared<RecordingCompositor>(); });
}

TEST(PlayerCompositor, SeesEveryShownFrameWithValuesSetBeforeReady)
{
    registerRecording();
    Rig rig;
    // The item's compositor exists as soon as the composition is set; what is set on it
    // before the item is ready stays in force.
    const AssetRef composition = indexedComposition()->copy();
    PlayerItemRef probe = PlayerItem::playerItemWithAsset(composition);
    EXPECT_FALSE(probe->customVideoCompositor());
    auto video = indexedVideoComposition(composition);
    video->setCustomVideoCompositorClass(QStringLiteral("RecordingCompositor"));
    probe->setVideoComposition(video->copy());
    auto compositor = std::dynamic_pointer_cast<RecordingCompositor>(probe->customVideoCompositor());
    ASSERT_TRUE(compositor);
    // Set before any player has the item. If a new compositor were made when the item becomes
    // ready, the value would be back at 0 and the checks at the end would fail.
    compositor->value = 7;
    ASSERT_EQ(probe->status(), PlayerItem::StatusUnknown);

    auto output = std::make_unique<RecordingOutput>(rig.clock);
    rig.output = output.get();
    rig.player = std::make_unique<Player>(std::move(output));
    rig.item = probe;
    rig.videoOutput = PlayerItemVideoOutput::outputWithPixelBufferAttributes({});
    rig.item->addOutput(rig.videoOutput);
    rig.player->replaceCurrentItemWithPlayerItem(rig.item);
    ASSERT_TRUE(testenv::waitUntil([&] { return rig.item->status() == PlayerItem::StatusReadyToPlay; }));
    EXPECT_EQ(rig.item->customVideoCompositor(), compositor);

    rig.player->play();
    std::vector<int> shown;
    // Looks first and advances afterwards, so pass i sees the clock at i/30 s and frame i is due.
    for (int i = 0; i <= 30; ++i) {
        shown.push_back(rig.shownIndex());
        rig.advance(1.0 / 30.0, 1.0 / 30.0);
    }
    for (int i = 0; i <= 30; ++i)
        EXPECT_EQ(shown[size_t(i)], i);
    // The render may still be composing ahead, so the lists are read under the lock.
    std::lock_guard<std::mutex> guard(compositor->lock);
    for (int i = 0; i <= 30; ++i)
        EXPECT_NE(std::find(compositor->times.begin(), compositor->times.end(), frames(i)), compositor->times.end())
            << "frame " << i << " never composed";
    // Holds for all requests, the earliest ones included, not just for those of the frames shown.
    for (int value : compositor->values)
        EXPECT_EQ(value, 7);
}

TEST(PlayerCompositor, SeekCancelsPendingRequests)
{
    registerRecording();
    Rig rig;
    ASSERT_TRUE(rig.start(QStringLiteral("RecordingCompositor")));
    auto compositor = std::dynamic_pointer_cast<RecordingCompositor>(rig.item->customVideoCompositor());
    ASSERT_TRUE(compositor);
    EXPECT_EQ(rig.shownIndex(), 0);
    // Set once frame 0 is out, so that the requests of the next seek pile up unanswered.
    compositor->hold = true;
    rig.player->seekToTime(frames(30));
    // Without at least one held request the second seek would have nothing to cancel.
    ASSERT_TRUE(testenv::waitUntil([&] {
        std::lock_guard<std::mutex> guard(compositor->lock);
        return !compositor->held.empty();
    }));
    int before = 0;
    {
        std::lock_guard<std::mutex> guard(compositor->lock);
        before = compositor->cancelled;
    }
    // Cleared before the second seek, or the requests for frame 45 would be held too and no
    // picture would come.
    compositor->hold = false;
    rig.player->seekToTime(frames(45));
    // The render takes the seek on its own thread: the held requests are cancelled there, so
    // a loaded machine may not have done it by the time the seek call returns.
    EXPECT_TRUE(testenv::waitUntil([&] {
        std::lock_guard<std::mutex> guard(compositor->lock);
        // Both parts are needed: the count shows the requests were cancelled, the empty list that
        // none was left behind.
        return compositor->cancelled > before && compositor->held.empty();
    }));
    EXPECT_EQ(rig.shownIndex(), 45);
}

// Video fallen behind the clock (here the clock leaps a second and a half at once) goes on
// from where its decoder stands: the frames passed over are not composed, and the render is
// not started over from the sync sample.
TEST(PlayerCompositor, BehindTheClockSkipsAheadWithoutStartingOver)
{
    registerRecording();
    Rig rig;
    ASSERT_TRUE(rig.start(QStringLiteral("RecordingCompositor")));
    auto compositor = std::dynamic_pointer_cast<RecordingCompositor>(rig.item->customVideoCompositor());
    ASSERT_TRUE(compositor);
    rig.player->play();
    EXPECT_EQ(rig.shownIndex(), 0);
    // Taken after the first picture, so the render that playback runs on is already counted and
    // any further one shows as a difference.
    const int renders = compositor->contexts.load();
    // Advance and step are the same, so the clock makes one leap from 0 to 1.5 s, where frame 45
    // is due.
    rig.advance(1.5, 1.5);
    EXPECT_EQ(rig.shownIndex(), 45);
    // One ordinary step after the leap, to see that playback goes on from there frame by frame.
    rig.advance(1.0 / 30.0, 1.0 / 30.0);
    EXPECT_EQ(rig.shownIndex(), 46);
    EXPECT_EQ(compositor->contexts.load(), renders) << "the render started over";
    std::lock_guard<std::mutex> guard(compositor->lock);
    // Before the leap the thread was at most the cache's few frames and the render's half
    // second of requests ahead (up to 20).
    for (int i = 25; i < 45; ++i)
        EXPECT_EQ(std::find(compositor->times.begin(), compositor->times.end(), frames(i)), compositor->times.end())
            << "frame " << i << " was composed though the clock had passed it";
}

// Records, per request, which source tracks came with a frame; answers with the first.
class TrackRecordingCompositor : public RecordingCompositor
{
public:
    // Replaces the recording of the base class altogether: times, values and the hold flag play no
    // part here. The lock covers the list alone, and the request is answered after it is released.
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        std::set<int32_t> withFrames;
        PixelBufferRef first;
        for (int32_t id : request->sourceTrackIDs())
            if (PixelBufferRef frame = request->sourceFrameByTrackID(id)) {
                withFrames.insert(id);
                if (!first)
                    first = frame;
            }
        {
            std::lock_guard<std::mutex> guard(lock);
            tracksSeen.push_back(withFrames);
        }
        if (first)
            request->finishWithComposedVideoFrame(first);
        else
            request->finishWithError(QStringLiteral("no source"));
    }
    std::vector<std::set<int32_t>> tracksSeen;
};

TEST(PlayerTracks, DisabledVideoTrackIsNotDecodedWhileTheOtherPlays)
{
    VideoCompositing::registerCompositorClass(QStringLiteral("TrackRecordingCompositor"),
                                              [] { return std::make_shared<TrackRecordingCompositor>(); });
    // Two video tracks of the indexed file, one over the other.
    const AssetRef file = Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::indexedFrames()));
    ASSERT_TRUE(file);
    // Both composition tracks are filled from this one source, so either gives the same numbered
    // picture and the index expected does not depend on which of them answers.
    const AssetTrackRef source = file->tracksWithMediaType(MediaTypeVideo).front();
    auto composition = MutableComposition::composition();
    const TimeRange all = TimeRange::make(MediaTime::zero(), MediaTime::make(2, 1));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(composition->addMutableTrackWithMediaType(MediaTypeVideo)->insertTimeRange(all, source,
                                                                                              MediaTime::zero()));
    const AssetRef immutable = composition->copy();
    auto video = indexedVideoComposition(immutable);
    video->setCustomVideoCompositorClass(QStringLiteral("TrackRecordingCompositor"));

    Rig rig;
    auto output = std::make_unique<RecordingOutput>(rig.clock);
    rig.output = output.get();
    rig.player = std::make_unique<Player>(std::move(output));
    rig.item = PlayerItem::playerItemWithAsset(immutable);
    rig.item->setVideoComposition(video->copy());
    rig.videoOutput = PlayerItemVideoOutput::outputWithPixelBufferAttributes({});
    rig.item->addOutput(rig.videoOutput);
    rig.player->replaceCurrentItemWithPlayerItem(rig.item);
    ASSERT_TRUE(testenv::waitUntil([&] { return rig.item->status() == PlayerItem::StatusReadyToPlay; }, 20000));
    auto compositor = std::dynamic_pointer_cast<TrackRecordingCompositor>(rig.item->customVideoCompositor());
    ASSERT_TRUE(compositor);
    ASSERT_EQ(rig.item->tracks().size(), 2u);
    // The IDs are read from the item rather than assumed, since the compositor sees tracks by ID.
    const int32_t kept = rig.item->tracks()[0]->assetTrack()->trackID();
    const int32_t dropped = rig.item->tracks()[1]->assetTrack()->trackID();

    rig.player->play();
    rig.advance(0.2, 1.0 / 30.0);
    EXPECT_EQ(rig.shownIndex(), 6);
    {
        std::lock_guard<std::mutex> guard(compositor->lock);
        ASSERT_FALSE(compositor->tracksSeen.empty());
        // While both tracks are enabled, the latest request must have come with a frame from each.
        EXPECT_EQ(compositor->tracksSeen.back(), (std::set<int32_t>{kept, dropped}));
    }
    rig.item->tracks()[1]->setEnabled(false);
    // The player looks at the enables on its next tick and composes again from the clock
    // without the track; from the first request without the track on, none has it. The
    // clock stands still until then: moved on while waiting, it could reach the item's end
    // before a loaded machine had composed anything anew.
    size_t from = 0;
    ASSERT_TRUE(testenv::waitUntil([&] {
        std::lock_guard<std::mutex> guard(compositor->lock);
        const auto &seen = compositor->tracksSeen;
        const auto it = std::find(seen.begin(), seen.end(), std::set<int32_t>{kept});
        // A position and not an iterator is kept: the list may grow once the lock is released,
        // which would leave an iterator dangling.
        from = size_t(it - seen.begin());
        return it != seen.end();
    }, 20000)) << [&] { std::lock_guard<std::mutex> guard(compositor->lock); std::string t; for (auto &x : compositor->tracksSeen) { t += "{"; for (int i : x) t += std::to_string(i) + ","; t += "}"; } return t; }() << " kept " << kept;
    // 0.2 s before and 0.5 s now make 0.7 s, frame 21.
    rig.advance(0.5, 1.0 / 30.0);
    // The picture goes on from the track still enabled; the other one gives no frame.
    EXPECT_EQ(rig.shownIndex(), 21);
    std::lock_guard<std::mutex> guard(compositor->lock);
    // Makes sure that the loop below has at least one request to look at.
    ASSERT_GT(compositor->tracksSeen.size(), from);
    for (size_t i = from; i < compositor->tracksSeen.size(); ++i)
        EXPECT_EQ(compositor->tracksSeen[i], std::set<int32_t>{kept}) << "request " << i;
}

TEST(Player, ReplacingTheItemStartsTheNewOneAtZero)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    // Moves the first item away from zero, so that its own time can be told apart from that of the
    // new item.
    rig.player->seekToTime(frames(20));
    std::vector<int> statuses;
    int itemChanges = 0;
    // Connected after the first item became ready, so the statuses recorded are those of the
    // second one.
    QObject::connect(rig.player.get(), &Player::currentItemStatusChanged, [&](int s) { statuses.push_back(s); });
    QObject::connect(rig.player.get(), &Player::currentItemChanged, [&] { ++itemChanges; });
    PlayerItemRef second = PlayerItem::playerItemWithAsset(indexedComposition()->copy());
    rig.player->replaceCurrentItemWithPlayerItem(second);
    // Checked with no wait in between: the change is signalled during the call itself.
    EXPECT_EQ(itemChanges, 1);
    EXPECT_EQ(rig.player->currentTime(), MediaTime::zero());
    // The replaced item keeps the time it was left at; the player's time is that of its current
    // item.
    EXPECT_EQ(rig.item->currentTime(), frames(20));
    ASSERT_TRUE(testenv::waitUntil([&] { return second->status() == PlayerItem::StatusReadyToPlay; }));
    EXPECT_EQ(statuses, (std::vector<int>{PlayerItem::StatusUnknown, PlayerItem::StatusReadyToPlay}));
    // With no item at all the player's time is zero, not the last item's.
    rig.player->replaceCurrentItemWithPlayerItem(nullptr);
    EXPECT_EQ(rig.player->currentTime(), MediaTime::zero());
}

} // namespace

} // namespace playertest
