#include "PlayerTestSupport.h"

#include "platform/media/AudioProcessingTap.h"
#include "platform/media/AudioProcessingTapRender.h"
#include "platform/media/AudioProcessingTapSource.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

// Named after the file: unity builds compile it together with its neighbours.
namespace playeraudiotest {

using namespace PlayerTestSupport;

namespace {

// Records what the player does with it: prepares, unprepares, and the composition time
// ranges and frame counts of its slices. Passes the track's audio through.
struct TapLog
{
    std::mutex lock;
    int prepares = 0;
    int unprepares = 0;
    double preparedRate = 0.0;
    std::vector<TimeRange> ranges;
    std::vector<int64_t> frames;
};

AudioProcessingTapRef makeTap(TapLog *log)
{
    AudioProcessingTapCallbacks callbacks;
    callbacks.clientInfo = log;
    callbacks.init = [](AudioProcessingTap *, void *clientInfo, void **storage) { *storage = clientInfo; };
    callbacks.prepare = [](AudioProcessingTap *tap, int64_t, const AudioStreamBasicDescription *format) {
        auto *log = static_cast<TapLog *>(AudioProcessingTap::getStorage(tap));
        std::lock_guard<std::mutex> guard(log->lock);
        ++log->prepares;
        log->preparedRate = format->mSampleRate;
    };
    callbacks.unprepare = [](AudioProcessingTap *tap) {
        auto *log = static_cast<TapLog *>(AudioProcessingTap::getStorage(tap));
        std::lock_guard<std::mutex> guard(log->lock);
        ++log->unprepares;
    };
    callbacks.process = [](AudioProcessingTap *tap, int64_t numberFrames, AudioProcessingTapFlags,
                           AudioBufferList *buffers, int64_t *framesOut, AudioProcessingTapFlags *flagsOut) {
        TimeRange range;
        AudioProcessingTap::getSourceAudio(tap, numberFrames, buffers, flagsOut, &range, framesOut);
        auto *log = static_cast<TapLog *>(AudioProcessingTap::getStorage(tap));
        std::lock_guard<std::mutex> guard(log->lock);
        log->ranges.push_back(range);
        log->frames.push_back(numberFrames);
    };
    AudioProcessingTapRef tap;
    AudioProcessingTap::create(callbacks, kAudioProcessingTapCreationFlag_PreEffects, &tap);
    return tap;
}

AssetTrackRef audioTrack(const PlayerItemRef &item)
{
    const auto tracks = item->asset()->tracksWithMediaType(MediaTypeAudio);
    return tracks.empty() ? AssetTrackRef() : tracks.front();
}

AudioMixRef mixWith(const AssetTrackRef &track, AudioProcessingTapRef tap,
                    const std::function<void(MutableAudioMixInputParameters &)> &more = {})
{
    auto parameters = MutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
    parameters->setVolume(1.0f, MediaTime::zero());
    parameters->setAudioTapProcessor(std::move(tap));
    if (more)
        more(*parameters);
    auto mix = MutableAudioMix::audioMix();
    mix->setInputParameters({parameters});
    return mix->copy();
}

// Peak of the left channel over output frames [from, to).
float peak(const std::vector<float> &interleaved, int64_t from, int64_t to)
{
    float p = 0.0f;
    for (int64_t i = std::max<int64_t>(0, from); i < to && size_t(2 * i) < interleaved.size(); ++i)
        p = std::max(p, std::abs(interleaved[size_t(2 * i)]));
    return p;
}

TEST(PlayerAudio, TapRunsInCompositionOrderAtTheOutputRate)
{
    TapLog log; // outlives the player, whose render thread calls into it
    Rig rig;
    ASSERT_TRUE(rig.start());
    rig.item->setAudioMix(mixWith(audioTrack(rig.item), makeTap(&log)));
    ASSERT_TRUE(testenv::waitUntil([&] {
        std::lock_guard<std::mutex> guard(log.lock);
        return log.prepares == 1;
    }));
    rig.player->play();
    rig.advance(0.5, 0.02);
    rig.player->pause();
    std::lock_guard<std::mutex> guard(log.lock);
    EXPECT_EQ(log.preparedRate, rig.output->sampleRate());
    ASSERT_GT(log.ranges.size(), 5u);
    for (size_t i = 1; i < log.ranges.size(); ++i) {
        ASSERT_TRUE(log.ranges[i].start.isNumeric());
        EXPECT_EQ(log.ranges[i].start, log.ranges[i - 1].end()) << "slice " << i;
    }
}

TEST(PlayerAudio, VolumeStepLandsWithinOneSlice)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    rig.item->setAudioMix(mixWith(audioTrack(rig.item), nullptr, [](MutableAudioMixInputParameters &p) {
        p.setVolume(0.0f, MediaTime::make(1, 1));
    }));
    rig.player->play();
    rig.advance(1.5, 0.02);
    const std::vector<float> out = rig.output->frames();
    const int64_t step = int64_t(rig.output->sampleRate()); // output frame of item time 1 s
    const int64_t slice = 1024;
    EXPECT_GT(peak(out, step - 4800, step - slice), 0.05f) << [&] {
        std::string t;
        for (int64_t f = 0; f < int64_t(out.size() / 2); f += 2400)
            t += std::to_string(f) + ":" + std::to_string(peak(out, f, f + 2400)) + " ";
        return t;
    }();
    EXPECT_EQ(peak(out, step + slice, step + 24000), 0.0f);
}

TEST(PlayerAudio, TrackDisabledWhilePlayingIsSilentFromTheNextSlice)
{
    TapLog log; // outlives the player, whose render thread calls into it
    Rig rig;
    ASSERT_TRUE(rig.start());
    rig.item->setAudioMix(mixWith(audioTrack(rig.item), makeTap(&log)));
    rig.player->play();
    rig.advance(0.5, 0.02);
    PlayerItemTrackRef track;
    for (const PlayerItemTrackRef &t : rig.item->tracks())
        if (t->assetTrack()->mediaType() == MediaTypeAudio)
            track = t;
    ASSERT_TRUE(track);
    const int64_t disabledAt = rig.output->ring().writePosition();
    size_t slicesBefore = 0;
    track->setEnabled(false);
    {
        std::lock_guard<std::mutex> guard(log.lock);
        slicesBefore = log.ranges.size();
    }
    rig.advance(0.8, 0.02);
    const std::vector<float> out = rig.output->frames();
    EXPECT_GT(peak(out, 4800, 20000), 0.05f);
    EXPECT_EQ(peak(out, disabledAt + 1024, disabledAt + 20000), 0.0f);
    std::lock_guard<std::mutex> guard(log.lock);
    EXPECT_LE(log.ranges.size(), slicesBefore + 1); // at most the slice in progress
}

// Plays on until the tap has run (the slices already queued were mixed before it came).
void advanceUntilCalled(Rig &rig, TapLog &log)
{
    for (int i = 0; i < 40; ++i) {
        {
            std::lock_guard<std::mutex> guard(log.lock);
            if (!log.ranges.empty())
                return;
        }
        rig.advance(0.02, 0.02);
    }
}

TEST(PlayerAudio, LiveMixSwapKeepsSharedTapsPrepared)
{
    TapLog shared, removed, added;
    Rig rig;
    ASSERT_TRUE(rig.start());
    const AudioProcessingTapRef sharedTap = makeTap(&shared);
    const AssetTrackRef track = audioTrack(rig.item);
    rig.item->setAudioMix(mixWith(track, sharedTap));
    rig.player->play();
    rig.advance(0.2, 0.02);
    // The same tap in a new mix: not prepared again.
    rig.item->setAudioMix(mixWith(track, sharedTap, [](MutableAudioMixInputParameters &p) {
        p.setVolume(0.5f, MediaTime::zero());
    }));
    rig.advance(0.2, 0.02);
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        EXPECT_EQ(shared.prepares, 1);
        EXPECT_EQ(shared.unprepares, 0);
    }
    // Another tap: the old one is unprepared, the new one prepared and called.
    const AudioProcessingTapRef removedTap = makeTap(&removed);
    rig.item->setAudioMix(mixWith(track, removedTap));
    advanceUntilCalled(rig, removed);
    EXPECT_TRUE(testenv::waitUntil([&] {
        std::lock_guard<std::mutex> guard(shared.lock);
        return shared.unprepares == 1;
    }));
    // None, then a new mix.
    rig.item->setAudioMix(nullptr);
    rig.advance(0.1, 0.02);
    rig.item->setAudioMix(mixWith(track, makeTap(&added)));
    advanceUntilCalled(rig, added);
    EXPECT_TRUE(testenv::waitUntil([&] {
        std::lock_guard<std::mutex> guard(removed.lock);
        return removed.unprepares == 1;
    }));
    std::lock_guard<std::mutex> a(removed.lock), b(added.lock);
    EXPECT_EQ(removed.prepares, 1);
    EXPECT_FALSE(removed.ranges.empty());
    EXPECT_EQ(added.prepares, 1);
    EXPECT_FALSE(added.ranges.empty());
}

TEST(PlayerAudio, SwapThroughNoMixKeepsTheTapPrepared)
{
    TapLog log; // outlives the player, whose render thread calls into it
    Rig rig;
    ASSERT_TRUE(rig.start());
    const AssetTrackRef track = audioTrack(rig.item);
    const AudioProcessingTapRef tap = makeTap(&log);
    rig.item->setAudioMix(mixWith(track, tap));
    rig.player->play();
    rig.advance(0.2, 0.02);
    // None, then the new mix, in one go: the tap's units are not rebuilt.
    rig.item->setAudioMix(nullptr);
    rig.item->setAudioMix(mixWith(track, tap, [](MutableAudioMixInputParameters &p) {
        p.setVolume(0.5f, MediaTime::zero());
    }));
    rig.advance(0.2, 0.02);
    std::lock_guard<std::mutex> guard(log.lock);
    EXPECT_EQ(log.prepares, 1);
    EXPECT_EQ(log.unprepares, 0);
}

TEST(PlayerAudio, ReplacingTheItemUnpreparesItsTaps)
{
    TapLog log; // outlives the player, whose render thread calls into it
    Rig rig;
    ASSERT_TRUE(rig.start());
    rig.item->setAudioMix(mixWith(audioTrack(rig.item), makeTap(&log)));
    rig.player->play();
    rig.advance(0.1, 0.02);
    rig.player->replaceCurrentItemWithPlayerItem(nullptr);
    EXPECT_TRUE(testenv::waitUntil([&] {
        std::lock_guard<std::mutex> guard(log.lock);
        return log.unprepares == 1;
    }));
}

TEST(PlayerAudio, DoubleRateKeepsPitchAndHalvesTheTime)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    NotificationCounter ends(PlayerItemDidPlayToEndTimeNotification, rig.item.get());
    rig.player->setRate(2.0);
    rig.advance(1.2, 0.01);
    ASSERT_TRUE(testenv::waitUntil([&] { return ends.count == 1; }));
    const std::vector<float> out = rig.output->frames();
    const double rate = rig.output->sampleRate();
    // 2 s of item time in about 1 s of sound. A loaded machine may leave the output a slice
    // of silence while the decoder catches up (an underrun delays the sound, it drops none),
    // so the sound is measured without such gaps: a 1 kHz tone is never silent for 1 ms.
    const int64_t frames = int64_t(out.size() / 2);
    const int64_t gap = int64_t(rate / 1000.0);
    std::vector<bool> sounding(size_t(frames), false);
    for (int64_t i = 0; i < frames;) {
        if (std::abs(out[size_t(2 * i)]) > 1e-4f) {
            sounding[size_t(i++)] = true;
            continue;
        }
        int64_t end = i;
        while (end < frames && std::abs(out[size_t(2 * end)]) <= 1e-4f)
            ++end;
        const bool inTone = i > 0 && end < frames && end - i < gap;
        for (int64_t j = i; j < end; ++j)
            sounding[size_t(j)] = inTone;
        i = end;
    }
    const auto soundIn = [&](int64_t from, int64_t to) {
        return std::count(sounding.begin() + from, sounding.begin() + to, true);
    };
    ASSERT_GT(soundIn(0, frames), 0);
    EXPECT_NEAR(double(soundIn(0, frames)) / rate, 1.0, 0.06);
    // The tone stays at 1 kHz: count rising zero crossings inside the sound.
    int64_t first = 0;
    while (!sounding[size_t(first)])
        ++first;
    const int64_t from = first + int64_t(0.2 * rate), to = first + int64_t(0.8 * rate);
    ASSERT_LE(to, frames);
    int crossings = 0;
    for (int64_t i = from + 1; i < to; ++i)
        crossings += sounding[size_t(i)] && sounding[size_t(i - 1)] && out[size_t(2 * (i - 1))] < 0.0f
                     && out[size_t(2 * i)] >= 0.0f;
    const double frequency = crossings / (double(soundIn(from, to)) / rate);
    EXPECT_NEAR(frequency, 1000.0, 20.0);
}


// ---- real-time rules ---------------------------------------------------------------------

// A tap that checks its own callbacks: prepare, process and unprepare must come in order
// (process only while prepared) and never two at once. Prepare and unprepare take a while,
// as an effect's set-up does.
struct CheckedTap
{
    enum { Unprepared, Prepared, Busy };
    std::atomic<int> state{Unprepared};
    std::atomic<int> violations{0};
    std::atomic<int> prepares{0};
    std::atomic<int> unprepares{0};
    std::atomic<int> processes{0};

    void enter(int expected)
    {
        if (state.exchange(Busy) != expected)
            ++violations;
    }
};

AudioProcessingTapRef makeCheckedTap(CheckedTap *checked)
{
    AudioProcessingTapCallbacks callbacks;
    callbacks.clientInfo = checked;
    callbacks.init = [](AudioProcessingTap *, void *clientInfo, void **storage) { *storage = clientInfo; };
    callbacks.prepare = [](AudioProcessingTap *tap, int64_t, const AudioStreamBasicDescription *) {
        auto *c = static_cast<CheckedTap *>(AudioProcessingTap::getStorage(tap));
        c->enter(CheckedTap::Unprepared);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        ++c->prepares;
        c->state = CheckedTap::Prepared;
    };
    callbacks.unprepare = [](AudioProcessingTap *tap) {
        auto *c = static_cast<CheckedTap *>(AudioProcessingTap::getStorage(tap));
        c->enter(CheckedTap::Prepared);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        ++c->unprepares;
        c->state = CheckedTap::Unprepared;
    };
    callbacks.process = [](AudioProcessingTap *tap, int64_t numberFrames, AudioProcessingTapFlags,
                           AudioBufferList *buffers, int64_t *framesOut, AudioProcessingTapFlags *flagsOut) {
        auto *c = static_cast<CheckedTap *>(AudioProcessingTap::getStorage(tap));
        c->enter(CheckedTap::Prepared);
        AudioProcessingTap::getSourceAudio(tap, numberFrames, buffers, flagsOut, nullptr, framesOut);
        ++c->processes;
        c->state = CheckedTap::Prepared;
    };
    AudioProcessingTapRef tap;
    AudioProcessingTap::create(callbacks, kAudioProcessingTapCreationFlag_PreEffects, &tap);
    return tap;
}

TEST(PlayerAudio, TapStormWhileRenderingKeepsCallbacksInOrderAndTheSoundGoing)
{
    CheckedTap a, b; // outlive the player, whose render thread calls into them
    Rig rig;
    ASSERT_TRUE(rig.start());
    const AssetTrackRef track = audioTrack(rig.item);
    const AudioProcessingTapRef tapA = makeCheckedTap(&a), tapB = makeCheckedTap(&b);
    rig.item->setAudioMix(mixWith(track, tapA));
    rig.player->play();
    rig.advance(0.1, 0.02);
    // The mix changes every 10 ms of play: a tap kept, swapped, taken out, through none.
    for (int i = 0; i < 120; ++i) {
        switch (i % 5) {
        case 0: rig.item->setAudioMix(mixWith(track, tapB)); break;
        case 1: rig.item->setAudioMix(mixWith(track, tapB, [](MutableAudioMixInputParameters &p) {
                    p.setVolume(0.9f, MediaTime::zero());
                })); break;
        case 2: rig.item->setAudioMix(nullptr); rig.item->setAudioMix(mixWith(track, tapA)); break;
        case 3: rig.item->setAudioMix(nullptr); break;
        default: rig.item->setAudioMix(mixWith(track, tapA)); break;
        }
        rig.advance(0.01, 0.01);
    }
    rig.player->pause();
    rig.item->setAudioMix(nullptr);
    rig.advance(0.05, 0.05);
    EXPECT_TRUE(testenv::waitUntil([&] {
        return a.prepares == a.unprepares && b.prepares == b.unprepares;
    }));
    EXPECT_EQ(a.violations.load(), 0);
    EXPECT_EQ(b.violations.load(), 0);
    EXPECT_GT(a.processes.load(), 0);
    EXPECT_GT(b.processes.load(), 0);
    // The tone went on through every swap: no slice of silence.
    const std::vector<float> out = rig.output->frames();
    const int64_t rate = int64_t(rig.output->sampleRate());
    const int64_t end = std::min<int64_t>(int64_t(out.size() / 2), rate * 13 / 10);
    for (int64_t from = rate / 4; from + 1024 <= end; from += 1024)
        ASSERT_GT(peak(out, from, from + 1024), 0.05f) << "silent at output frame " << from;
}

// A source for a render of the tap outside the player.
class SilentSource : public AudioProcessingTapSource
{
public:
    OSStatus sourceAudio(int64_t numberFrames, AudioBufferList *list, AudioProcessingTapFlags *flagsOut,
                         TimeRange *timeRangeOut, int64_t *numberFramesOut) override
    {
        for (uint32_t c = 0; c < list->mNumberBuffers; ++c)
            std::fill_n(static_cast<float *>(list->mBuffers[c].mData), numberFrames, 0.0f);
        if (flagsOut)
            *flagsOut = 0;
        if (timeRangeOut)
            *timeRangeOut = TimeRange::invalid();
        if (numberFramesOut)
            *numberFramesOut = numberFrames;
        return kAudioProcessingTapNoErr;
    }
};

// The tap's process callback holds up the thread `blocker` until let go.
struct BlockingTap
{
    std::mutex lock;
    std::condition_variable changed;
    std::thread::id blocker;
    bool blocked = false;
    bool released = false;
    std::atomic<int> playerCalls{0};
};

TEST(PlayerAudio, TapBusyInAnotherRenderDoesNotHoldUpThePlayersRender)
{
    BlockingTap blocking; // outlives the player
    AudioProcessingTapCallbacks callbacks;
    callbacks.clientInfo = &blocking;
    callbacks.init = [](AudioProcessingTap *, void *clientInfo, void **storage) { *storage = clientInfo; };
    callbacks.process = [](AudioProcessingTap *tap, int64_t numberFrames, AudioProcessingTapFlags,
                           AudioBufferList *buffers, int64_t *framesOut, AudioProcessingTapFlags *flagsOut) {
        auto *b = static_cast<BlockingTap *>(AudioProcessingTap::getStorage(tap));
        AudioProcessingTap::getSourceAudio(tap, numberFrames, buffers, flagsOut, nullptr, framesOut);
        std::unique_lock<std::mutex> guard(b->lock);
        if (std::this_thread::get_id() != b->blocker) {
            ++b->playerCalls;
            return;
        }
        b->blocked = true;
        b->changed.notify_all();
        b->changed.wait(guard, [&] { return b->released; });
    };
    AudioProcessingTapRef tap;
    ASSERT_EQ(AudioProcessingTap::create(callbacks, kAudioProcessingTapCreationFlag_PreEffects, &tap),
              kAudioProcessingTapNoErr);

    Rig rig;
    ASSERT_TRUE(rig.start());
    rig.item->setAudioMix(mixWith(audioTrack(rig.item), tap));
    rig.player->play();
    rig.advance(0.1, 0.02);
    ASSERT_GT(blocking.playerCalls.load(), 0);

    // Another render (a reader, an export) of the same tap, stuck inside its callback.
    SilentSource source;
    std::thread other([&] {
        {
            std::lock_guard<std::mutex> guard(blocking.lock);
            blocking.blocker = std::this_thread::get_id();
        }
        auto render = AudioProcessingTapRender::begin(
            tap, 1024, AudioStreamBasicDescription::floatNonInterleaved(rig.output->sampleRate(), 2), &source);
        std::vector<float> left(512), right(512);
        AudioBufferList list;
        list.mNumberBuffers = 2;
        float *channels[2] = {left.data(), right.data()};
        for (int c = 0; c < 2; ++c) {
            list.mBuffers[c].mNumberChannels = 1;
            list.mBuffers[c].mDataByteSize = 512 * sizeof(float);
            list.mBuffers[c].mData = channels[c];
        }
        render->process(512, 0, &list, nullptr, nullptr);
    });
    {
        std::unique_lock<std::mutex> guard(blocking.lock);
        ASSERT_TRUE(blocking.changed.wait_for(guard, std::chrono::seconds(20), [&] { return blocking.blocked; }));
    }
    // The player's render goes on meanwhile (the track silent while its tap is taken): the
    // output never runs dry. Each step waits for the output to take what is due and for the
    // render to fill its lead again before the clock moves on. A render held up would never
    // fill it; one that is only slow (a loaded machine) gets as long as it needs.
    const int callsBefore = blocking.playerCalls.load();
    const int64_t underrunBefore = rig.output->ring().underrunFrames();
    const double rate = rig.output->sampleRate();
    // (Failures are only noted here: the other render is let go below whatever happens.)
    bool keptItsLead = true;
    for (int i = 0; i < 25 && keptItsLead; ++i) {
        const int64_t due = int64_t(std::floor(rig.clock->seconds() * rate + 1e-6));
        keptItsLead = testenv::waitUntil([&] {
            return rig.output->ring().readPosition() >= due
                && double(rig.output->ring().queuedFrames()) >= 0.2 * rate;
        }, 20000);
        EXPECT_TRUE(keptItsLead) << "the player's render stopped filling its lead at step " << i;
        rig.clock->advance(0.02);
    }
    const int64_t due = int64_t(std::floor(rig.clock->seconds() * rate + 1e-6));
    EXPECT_TRUE(testenv::waitUntil([&] { return rig.output->ring().readPosition() >= due; }, 20000));
    EXPECT_EQ(rig.output->ring().underrunFrames(), underrunBefore);
    EXPECT_EQ(blocking.playerCalls.load(), callsBefore);
    {
        std::lock_guard<std::mutex> guard(blocking.lock);
        blocking.released = true;
        blocking.changed.notify_all();
    }
    other.join();
    // And the tap is the player's again.
    rig.advance(0.2, 0.02);
    EXPECT_GT(blocking.playerCalls.load(), callsBefore);
}

TEST(PlayerAudio, StallWatchTellsADeviceThatTakesNothingForTwoSeconds)
{
    constexpr int64_t s = 1'000'000'000;
    struct Step
    {
        int64_t taken;
        int64_t at;
        bool stalled;
    };
    AudioOutputStallWatch watch;
    watch.reset(0, 0);
    const Step steps[] = {
        {0, s, false},          // a second without a frame: not yet
        {0, 2 * s - 1, false},
        {0, 2 * s, true},       // two seconds: gone
        {0, 5 * s, true},       // and stays gone
        {480, 5 * s + 1, false}, // it takes again: the watch starts over
        {480, 7 * s, false},
        {480, 7 * s + 1, true},
    };
    for (const Step &step : steps)
        EXPECT_EQ(watch.stalled(step.taken, step.at), step.stalled) << step.taken << " at " << step.at;
}

int64_t hostNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A device that opened and then takes nothing, without ever reporting an error.
class DeadDevice : public AudioOutput
{
public:
    bool start(QString *) override
    {
        ring().reset(0);
        m_watch.reset(0, hostNs());
        return true;
    }
    void stop() override {}
    double sampleRate() const override { return 48000.0; }
    int64_t playedFrames() const override { return ring().readPosition(); }
    bool failed() const override { return m_watch.stalled(ring().readPosition(), hostNs()); }

private:
    mutable AudioOutputStallWatch m_watch;
};

TEST(PlayerAudio, LostDeviceFallsBackToTheWallClockAndPlaysOn)
{
    TapLog log; // outlives the player, whose render thread calls into it
    auto player = std::make_unique<Player>(std::make_unique<DeadDevice>());
    const PlayerItemRef item = PlayerItem::playerItemWithAsset(indexedComposition()->copy());
    player->replaceCurrentItemWithPlayerItem(item);
    ASSERT_TRUE(testenv::waitUntil([&] { return item->status() == PlayerItem::StatusReadyToPlay; }, 20000));
    item->setAudioMix(mixWith(audioTrack(item), makeTap(&log)));
    player->play();
    // Nothing moves while the dead device holds the clock; after two seconds of it the
    // player moves to the wall clock and plays on at the same rate.
    ASSERT_TRUE(testenv::waitUntil(
        [&] { return dynamic_cast<const WallClockAudioOutput *>(player->audioOutput()) != nullptr; }, 10000));
    size_t slicesAtSwitch = 0;
    {
        std::lock_guard<std::mutex> guard(log.lock);
        slicesAtSwitch = log.ranges.size();
    }
    EXPECT_TRUE(testenv::waitUntil([&] { return player->currentTime().seconds() > 0.2; }, 10000));
    EXPECT_EQ(player->rate(), 1.0);
    EXPECT_TRUE(testenv::waitUntil([&] {
        std::lock_guard<std::mutex> guard(log.lock);
        return log.ranges.size() > slicesAtSwitch + 5;
    }, 20000));
    std::lock_guard<std::mutex> guard(log.lock);
    EXPECT_EQ(log.prepares, 1); // the tap stayed prepared across the move
    EXPECT_EQ(log.unprepares, 0);
}

} // namespace

} // namespace playeraudiotest
