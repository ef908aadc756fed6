// A player's render that cannot keep up with its clock: frames that would be composed after
// their time are passed over one here and there, the frames it composes come in their own
// time, and it never falls behind the clock. The clock here is the render's own work: each
// frame composed moves it on by a fixed cost (and takes at least as long), so the run is the
// same on any machine, however loaded.

#include "PlayerTestSupport.h"

#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/RenderPace.h"
#include "platform/media/VideoRenderPipeline.h"

#include "platform/foundation/ThreadPriority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace PlayerTestSupport;

namespace renderpacingtest {

// Passes the source frame through; each request takes `cost` seconds and moves the item
// clock on by as much.
class SlowCompositor : public VideoCompositing
{
public:
    SlowCompositor(std::atomic<double> &clock, double cost) : m_clock(clock), m_cost(cost) {}

    struct Composed
    {
        double frameTime; // seconds
        double doneAt;    // the item clock when it was composed
    };
    std::vector<Composed> composed() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_composed;
    }

    QVariantMap sourcePixelBufferAttributes() const override
    {
        return {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), uint(kCVPixelFormatType_32BGRA)}};
    }
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override { return sourcePixelBufferAttributes(); }
    void renderContextChanged(const VideoCompositionRenderContextRef &) override {}
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        std::this_thread::sleep_for(std::chrono::duration<double>(m_cost));
        const double doneAt = m_clock.load() + m_cost;
        m_clock.store(doneAt);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_composed.push_back({request->compositionTime().seconds(), doneAt});
        }
        const std::vector<int32_t> tracks = request->sourceTrackIDs();
        request->finishWithComposedVideoFrame(tracks.empty() ? PixelBufferRef()
                                                             : request->sourceFrameByTrackID(tracks.front()));
    }

private:
    std::atomic<double> &m_clock;
    double m_cost;
    mutable std::mutex m_lock;
    std::vector<Composed> m_composed;
};

// Passes the source frame through once it is let through; until then each request waits in
// it (on the render's worker). A cancel lets everything through.
class GatedCompositor : public SourceFrameCompositor
{
public:
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        {
            std::unique_lock<std::mutex> guard(m_lock);
            ++m_requests;
            m_changed.notify_all();
            m_changed.wait(guard, [&] { return m_open; });
        }
        passSourceFrame(request);
    }
    void cancelAllPendingVideoCompositionRequests() override { open(); }

    void open()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits for the first request to come in.
    bool waitForARequest()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_requests > 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_requests = 0;
    bool m_open = false;
};

// Whether `done` answers true within 5 s.
bool within5s(const std::function<bool()> &done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

// Frames every 1/30 s from 0.
FrameTimeList framesAt30(int count)
{
    FrameTimeList times;
    for (int k = 0; k < count; ++k)
        times.append(MediaTime::make(k, 30));
    return times;
}

// Frames every 1/60 s from 0.
FrameTimeList framesAt60(int count)
{
    FrameTimeList times;
    for (int k = 0; k < count; ++k)
        times.append(MediaTime::make(k, 60));
    return times;
}

// A pace given in frames' time at 30 fps (a latency or a cost of passing over < 0: not known).
RenderPace::Pace paceInFrames(double now, double latency, double pass)
{
    RenderPace::Pace pace;
    pace.now = now / 30.0;
    pace.latency = latency < 0 ? -1.0 : latency / 30.0;
    pace.passCost = pass < 0 ? -1.0 : pass / 30.0;
    return pace;
}

} // namespace renderpacingtest

using namespace renderpacingtest;

TEST(RenderPacing, ARenderSlowerThanItsClockDropsFramesEvenlyAndStaysWithIt)
{
    const MutableCompositionRef composition = indexedComposition();
    ASSERT_TRUE(composition);
    const AssetRef asset = composition->copy();
    const VideoCompositionRef video = indexedVideoComposition(asset)->copy();
    const double frame = 1.0 / 30.0;
    const int frames = 60;

    const struct
    {
        double cost;       // frames' time each frame takes to compose
        bool clocked;      // played (a player's clock) or read (an export)
        int maxRun;        // the longest run of frames passed over
        double rate = 1.0; // the rate the clock says the item plays at
    } cases[] = {
        {0.5, true, 0},  // keeps up: every frame
        {1.5, true, 1},  // two of three
        {3.5, true, 3},  // two of seven
        {1.5, false, 0}, // no clock: every frame, however long it takes
        // Fast forward: the real time the decoder takes to catch up (opening, reading the
        // frames passed over) counts many times over at the item's rate, but the clock did
        // not move meanwhile, and the render is as slow as at 1x.
        {1.5, true, 1, 32.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "cost " << c.cost << " frames, " << (c.clocked ? "played" : "read")
                                        << " at " << c.rate << "x");
        std::atomic<double> clock{0.0};
        auto compositor = std::make_shared<SlowCompositor>(clock, c.cost * frame);
        VideoRenderPipeline::Settings settings;
        settings.pixelFormat = kCVPixelFormatType_32BGRA;
        if (c.clocked)
            settings.itemClock = [&clock, rate = c.rate] {
                return VideoRenderPipeline::Settings::ItemClock{clock.load(), rate};
            };
        VideoRenderPipeline pipeline(asset, video, compositor,
                                     TimeRange::make(MediaTime::zero(), MediaTime::make(2, 1)), settings);
        ASSERT_EQ(pipeline.frameTimes().size(), size_t(frames));
        QString error;
        ASSERT_TRUE(pipeline.start(&error)) << error.toStdString();
        std::vector<int> delivered;
        while (const SampleBufferRef sample = pipeline.next())
            delivered.push_back(int(std::lround(sample->presentationTimeStamp().seconds() / frame)));
        EXPECT_FALSE(pipeline.failed()) << pipeline.error().toStdString();

        // What was composed is what is delivered, in order, the last frame always among it.
        const std::vector<SlowCompositor::Composed> composed = compositor->composed();
        ASSERT_EQ(composed.size(), delivered.size());
        ASSERT_FALSE(delivered.empty());
        EXPECT_EQ(delivered.front(), 0);
        EXPECT_EQ(delivered.back(), frames - 1);
        if (!c.clocked || c.cost < 1.0) {
            EXPECT_EQ(delivered.size(), size_t(frames));
            continue;
        }
        // As many frames as the clock leaves time for, give or take the first and the last.
        EXPECT_NEAR(double(delivered.size()), frames / c.cost, 2.0);
        int longestRun = 0;
        // The first frame is composed before the render knows its pace, the last whatever
        // its time; every other one is done before its time is over: never behind the clock.
        for (size_t k = 1; k + 1 < composed.size(); ++k) {
            const int index = delivered[k];
            if (k >= 2) // the first gap is the catching up from the first frame
                longestRun = std::max(longestRun, index - delivered[k - 1] - 1);
            EXPECT_LE(composed[k].doneAt, (index + 1) * frame + 1e-9) << "frame " << index << " came late";
        }
        EXPECT_LE(longestRun, c.maxRun);
    }
}

// The decision itself, on frames at 30 fps, in frames' time: the clock, how long a frame
// takes from the start of its decoding to its composing, and what passing over a frame on
// the way costs, for decoders that read on from the frame after the last one composed.
TEST(RenderPacing, TheNextFrameIsTheFirstNotOverWhenItWouldBeComposed)
{
    const FrameTimeList times = framesAt30(30);

    const struct
    {
        const char *what;
        size_t from, i;
        double now, latency, pass; // frames
        size_t expected;
    } cases[] = {
        {"keeps up", 5, 5, 4.0, 0.5, 0.5, 5},
        {"ahead of the next frame by less than a frame", 5, 5, 5.2, 0.5, 0.5, 5},
        {"behind by several frames, passing over free: the frame due", 2, 2, 5.5, 0.3, 0.0, 5},
        {"behind, passing over costing half a frame: as far again as passing takes", 2, 2, 5.5, 0.3, 0.5, 8},
        {"frames before the one wanted passed over too", 0, 2, 5.5, 0.3, 0.5, 10},
        {"passing over costing more than a frame: the frame due, as if free", 2, 2, 5.5, 0.3, 1.2, 5},
        {"near the end, nothing reached in time before it: the last frame", 22, 22, 25.5, 0.3, 0.95, 29},
        {"passing over gaining little, nothing in time within a quarter of a second: as if free", 2, 2, 5.5, 0.3,
         0.95, 5},
        {"in step, passing over dear: the frame wanted", 5, 5, 4.0, 0.5, 2.0, 5},
        {"the last frame is composed", 29, 29, 40.0, 0.5, 0.5, 29},
        {"past the end: the last frame, nothing beyond", 27, 27, 40.0, 0.0, 0.0, 29},
        {"paused (a seek's frame)", 3, 3, NAN, 0.5, 0.5, 3},
        {"pace not known yet", 3, 3, 9.0, -1.0, -1.0, 3},
        {"cost of passing over not known yet: taken as free", 2, 2, 5.5, 0.3, -1.0, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RenderPace::paceFrame(times, c.from, c.i, paceInFrames(c.now, c.latency, c.pass)), c.expected);
    }
}

// Behind, a render goes on at the next sync sample instead of reading on when that shows
// first: before the frame reading on aims at, or before reading on, late, would be back in
// step; in frames' time at 30 fps, the sync sample at 60 unless said.
TEST(RenderPacing, ARenderBehindGoesOnAtASyncSampleWhenThatIsSooner)
{
    const FrameTimeList times = framesAt30(90);

    const struct
    {
        const char *what;
        size_t from, paced;
        double now, latency, pass; // frames
        size_t sync;
        size_t expected;
    } cases[] = {
        {"in step", 10, 10, 9.5, 0.5, 0.5, 60, 10},
        {"reading on in time", 10, 53, 45.0, 0.2, 0.2, 60, 53},
        {"the sync sample before the frame aimed at", 10, 79, 45.0, 0.2, 0.5, 60, 60},
        {"late, passing over a frame costing more than it lasts", 10, 46, 45.0, 1.5, 1.5, 60, 60},
        {"late, back in step reading on after the sync sample", 10, 53, 45.0, 0.5, 0.9, 60, 60},
        {"under a second behind, reading on late: reading on", 20, 36, 35.0, 0.5, 1.5, 60, 36},
        {"cost of passing over not known yet: taken as free", 10, 46, 45.0, 1.5, -1.0, 60, 46},
        {"no sync sample ahead", 10, 46, 45.0, 1.5, 1.5, 90, 46},
        {"paused", 10, 10, NAN, 1.5, 1.5, 60, 10},
        {"pace not known yet", 10, 10, 45.0, -1.0, -1.0, 60, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RenderPace::syncFrame(times, c.from, c.paced, paceInFrames(c.now, c.latency, c.pass), c.sync),
                  c.expected);
    }
}

// What passing over a frame costs, frame after frame, in milliseconds: learnt from frames
// reached by reading on past others; a seek's cost and a frame reached without passing any
// say nothing of it.
TEST(RenderPacing, PassingOverAFrameCostsWhatReadingOnPastItTook)
{
    const struct
    {
        const char *what;
        std::vector<RenderPace::FrameCost> frames; // took, catching up (ms), passed, sought
        double expected;                           // ms; < 0: not known
    } cases[] = {
        {"none passed yet", {{20, 0, 0, false}}, -1},
        {"two passed over", {{40, 30, 2, false}}, 15},
        {"then a seek", {{40, 30, 2, false}, {300, 280, 40, true}}, 15},
        {"then a frame reached without passing any", {{40, 30, 2, false}, {20, 0, 0, false}}, 15},
        {"then cheaper ones", {{40, 30, 2, false}, {30, 10, 2, false}}, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        double pass = -1.0;
        for (const RenderPace::FrameCost &cost : c.frames)
            pass = RenderPace::passCostAfter(pass, {cost.took / 1000, cost.catchingUp / 1000, cost.passed, cost.sought});
        EXPECT_NEAR(pass < 0 ? -1.0 : pass * 1000, c.expected, 1e-9);
    }
}

// The latency a render aims ahead by, frame after frame, in milliseconds: catching up after
// a jump is paid once, and must not make the render aim further ahead for the frames after
// it, or it passes over more frames, catches up longer and drifts away from the clock.
TEST(RenderPacing, CatchingUpAfterAJumpDoesNotRaiseTheLatency)
{
    const struct
    {
        const char *what;
        std::vector<RenderPace::FrameCost> frames; // took, catching up (ms)
        double expected;                                    // ms
    } cases[] = {
        {"the first frame, its decoder opened", {{300, 290}}, 10},
        {"steady frames", {{10, 0}, {10, 0}, {10, 0}}, 10},
        {"a burst of catching up after a jump", {{10, 0}, {400, 390}, {900, 890}, {10, 0}}, 10},
        {"a frame slower in itself counts", {{10, 0}, {50, 0}}, 20},
        {"catching up counted above what the frame took", {{10, 0}, {100, 150}}, 7.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        double latency = -1.0;
        for (const RenderPace::FrameCost &cost : c.frames)
            latency = RenderPace::latencyAfter(latency, {cost.took / 1000, cost.catchingUp / 1000});
        EXPECT_NEAR(latency * 1000, c.expected, 1e-9);
    }
}

// A played render of a 60 fps source with a sync sample every 4 s, frame after frame as the
// render's worker goes, on a clock moved by its work: each frame is chosen by the pace
// (RenderPace::next) and reached by decoding the pictures passed over on the way (or, where
// the sync sample before it lies more than a quarter of a second ahead, as the decoders do,
// by seeking there and decoding from it); its own picture is decoded and converted on the
// worker, then composed on the compositor's thread, one frame at a time, while the worker
// goes on with the next. The worker waits while it is half a second ahead, as a played
// render's does. Costs are in seconds, given by the clock.
struct SimulatedRender
{
    struct Costs
    {
        double decode;  // a picture passed over
        double own;     // the frame's own picture decoded and converted
        double compose; // the frame composed
    };
    std::function<Costs(double now)> costs;
    static constexpr double kSeek = 0.030;
    static constexpr size_t kSyncEvery = 240;

    struct Composed
    {
        size_t frame;
        double doneAt;
    };
    std::vector<Composed> run(const FrameTimeList &times) const
    {
        RenderPace pace;
        std::vector<Composed> composed;
        double now = 0.0;
        double composerFree = 0.0;
        size_t from = times.size(); // the frame after the last composed; none yet
        const auto syncFrom = [&](size_t k) { return std::min(times.size(), (k + kSyncEvery - 1) / kSyncEvery * kSyncEvery); };
        for (size_t i = 0; i < times.size(); ++i) {
            now = std::max(now, times[i].seconds() - 0.5);
            const RenderPace::Choice choice = pace.next(times, from, i, now, syncFrom);
            const size_t j = choice.frame;
            const Costs c = costs(now);
            RenderPace::FrameCost cost;
            const size_t reading = from < times.size() ? from : 0;
            const size_t syncBefore = j / kSyncEvery * kSyncEvery;
            cost.sought = from >= times.size() || syncBefore > reading + 15;
            cost.passed = from < times.size() ? j - from : 0;
            cost.catchingUp = cost.sought ? kSeek + double(j - syncBefore) * c.decode : double(j - reading) * c.decode;
            const double started = now;
            now += cost.catchingUp + c.own;
            composerFree = std::max(composerFree, now) + c.compose;
            cost.took = composerFree - started;
            composed.push_back({j, composerFree});
            pace.frameComposed(cost, choice.atSync);
            from = j + 1;
            i = j;
        }
        return composed;
    }
};

// A render whose decoding gets slower than real time for a while (a busy machine) falls
// behind its clock, passing over frames; once its decoding is faster again it comes back in
// step within a bounded time, and from there every frame it composes shows in its time, all
// of them when a frame's work takes less than the frame lasts, else dropped evenly. Passing
// over frames costs their decoding: a render that aimed only as far ahead as a frame takes it
// from its decoding to its composing, where that is longer than a frame lasts, landed late
// jump after jump, passing over as many frames again, and stayed behind.
TEST(RenderPacing, ARenderThatFellBehindComesBackInStepOnceItsDecodingIsFastAgain)
{
    const FrameTimeList times = framesAt60(1200); // 20 s
    const SimulatedRender::Costs slow = {0.020, 0.024, 0.004}, slower = {0.030, 0.030, 0.006};
    const struct
    {
        const char *what;
        double slowUntil; // clock seconds
        SimulatedRender::Costs slow, fast;
        double within;  // seconds from slowUntil
        size_t maxRun;  // frames missed in a row from then on
    } cases[] = {
        {"slower than real time for half a second, then every frame faster", 0.5, slow, {0.012, 0.012, 0.006}, 1.0, 0},
        {"for two seconds", 2.0, slow, {0.012, 0.012, 0.006}, 1.5, 0},
        {"for three seconds, far slower", 3.0, slower, {0.012, 0.012, 0.006}, 1.0, 0},
        {"then passing over faster, a frame's own work slower", 1.0, slow, {0.014, 0.018, 0.004}, 2.0, 3},
        {"then passing over a little faster, a frame's own work slower", 1.0, slow, {0.015, 0.018, 0.004}, 4.0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedRender render;
        render.costs = [&c](double now) { return now < c.slowUntil ? c.slow : c.fast; };
        const std::vector<SimulatedRender::Composed> composed = render.run(times);
        ASSERT_FALSE(composed.empty());
        EXPECT_EQ(composed.back().frame, times.size() - 1);
        // From then on, each frame composed in its time, and those missed spread out.
        const size_t inStepFrom = times.firstAtOrAfter(MediaTime::makeWithSeconds(c.slowUntil + c.within, 600));
        std::set<size_t> shown;
        std::vector<size_t> late;
        for (const SimulatedRender::Composed &f : composed) {
            if (f.frame + 1 >= times.size() || f.doneAt <= times[f.frame + 1].seconds() + 1e-9)
                shown.insert(f.frame);
            else if (f.frame >= inStepFrom)
                late.push_back(f.frame);
        }
        EXPECT_TRUE(late.empty()) << late.size() << " frames composed late from frame " << inStepFrom
                                  << ", the first " << late.front();
        size_t run = 0, longestRun = 0, longestRunEnd = 0;
        for (size_t k = inStepFrom; k < times.size(); ++k) {
            run = shown.count(k) ? 0 : run + 1;
            if (run > longestRun) {
                longestRun = run;
                longestRunEnd = k;
            }
        }
        EXPECT_LE(longestRun, c.maxRun) << "missed up to frame " << longestRunEnd;
    }
}

// How far a played render composes ahead of a consumer that takes nothing yet: the frames of
// half a second while the item plays forwards, within what its pictures may take at the
// render's size, and only a few while it is paused.
TEST(RenderPacing, APlayedRenderComposesHalfASecondAheadWithinItsMemory)
{
    const MutableCompositionRef composition = indexedComposition();
    ASSERT_TRUE(composition);
    const AssetRef asset = composition->copy();
    const struct
    {
        const char *what;
        bool playing;
        Size renderSize;
        size_t expected;
    } cases[] = {
        {"playing: 0.5 s at 30 fps", true, {64, 48}, 15},
        {"paused", false, {64, 48}, VideoRenderPipeline::kReadAhead},
        {"playing at 2160p: as many BGRA pictures as the memory allows",
         true, {3840, 2160}, size_t(VideoRenderPipeline::kReadAheadBytes / (3840.0 * 2160 * 4))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const MutableVideoCompositionRef video = indexedVideoComposition(asset);
        video->setRenderSize(c.renderSize);
        std::atomic<double> clock{0.0};
        auto compositor = std::make_shared<SlowCompositor>(clock, 0.0);
        VideoRenderPipeline::Settings settings;
        settings.pixelFormat = kCVPixelFormatType_32BGRA;
        settings.readAheadSeconds = 0.5;
        const bool playing = c.playing;
        settings.itemClock = [playing] {
            return playing ? VideoRenderPipeline::Settings::ItemClock{0.0, 1.0} : VideoRenderPipeline::Settings::ItemClock{};
        };
        VideoRenderPipeline pipeline(asset, video->copy(), compositor,
                                     TimeRange::make(MediaTime::zero(), MediaTime::make(2, 1)), settings);
        QString error;
        ASSERT_TRUE(pipeline.start(&error)) << error.toStdString();
        // The worker stops when it is as far ahead as it may be; a moment more shows it stays.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (compositor->composed().size() < c.expected && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(compositor->composed().size(), c.expected);
        pipeline.cancel();
    }
}

// A played render holds a claim of foreground work while fewer than half of the frames it may
// keep ahead are composed ahead of its consumer (pictures made in the background wait
// meanwhile), and lets go once they all are, when its clock stops playing forwards and when
// it is cancelled. A render that is paused or read (an export) claims nothing.
TEST(RenderPacing, APlayedRenderClaimsTheProcessorsUntilItHasReadAhead)
{
    const MutableCompositionRef composition = indexedComposition();
    ASSERT_TRUE(composition);
    const AssetRef asset = composition->copy();
    const VideoCompositionRef video = indexedVideoComposition(asset)->copy();

    enum class Then { LetThrough, Pause, Cancel };
    const struct
    {
        const char *what;
        bool clocked, playing;
        Then then;
    } cases[] = {
        {"played: let go once read ahead", true, true, Then::LetThrough},
        {"played: let go when paused", true, true, Then::Pause},
        {"played: let go when cancelled", true, true, Then::Cancel},
        {"paused", true, false, Then::LetThrough},
        {"read", false, false, Then::LetThrough},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(ForegroundWork::isClaimed());
        std::atomic<double> rate{c.playing ? 1.0 : 0.0};
        auto compositor = std::make_shared<GatedCompositor>();
        VideoRenderPipeline::Settings settings;
        settings.pixelFormat = kCVPixelFormatType_32BGRA;
        settings.readAheadSeconds = 0.5; // 15 frames while playing, 3 otherwise
        if (c.clocked)
            settings.itemClock = [&rate] {
                return rate > 0 ? VideoRenderPipeline::Settings::ItemClock{0.0, rate.load()}
                                : VideoRenderPipeline::Settings::ItemClock{};
            };
        VideoRenderPipeline pipeline(asset, video, compositor,
                                     TimeRange::make(MediaTime::zero(), MediaTime::make(2, 1)), settings);
        QString error;
        ASSERT_TRUE(pipeline.start(&error)) << error.toStdString();
        ASSERT_TRUE(compositor->waitForARequest());
        EXPECT_EQ(ForegroundWork::isClaimed(), c.playing);
        switch (c.then) {
        case Then::LetThrough:
            compositor->open();
            EXPECT_TRUE(within5s([] { return !ForegroundWork::isClaimed(); }));
            // Frames taken one by one are made again at once: the render stays ahead.
            for (int k = 0; k < 5; ++k)
                ASSERT_TRUE(pipeline.next());
            EXPECT_FALSE(ForegroundWork::isClaimed());
            break;
        case Then::Pause:
            rate = 0.0;
            compositor->open();
            EXPECT_TRUE(within5s([] { return !ForegroundWork::isClaimed(); }));
            break;
        case Then::Cancel:
            pipeline.cancel();
            EXPECT_FALSE(ForegroundWork::isClaimed());
            break;
        }
        pipeline.cancel();
        EXPECT_FALSE(ForegroundWork::isClaimed());
    }
}
