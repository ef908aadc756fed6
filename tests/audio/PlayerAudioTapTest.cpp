// The player tap: one decision per slice from the slice's start, silence frame by frame
// over the soundtrack ranges, the level meter's feed, and a storm of main-thread changes
// during rendering that must never touch the sound.

#include <gtest/gtest.h>

#include "audio/PlayerAudioTap.h"
#include "audio/PlayerTapFeed.h"
#include "effects/audio/TapSupport.h"
#include "platform/media/AudioProcessingTapRender.h"
#include "platform/media/AudioProcessingTapSource.h"
#include "platform/media/MediaFormat.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kFrames = 64;

MediaTime seconds(double s)
{
    return MediaTime::makeWithSeconds(s, 48000);
}

TimeRange range(double start, double end)
{
    return TimeRange::make(seconds(start), seconds(end - start));
}

// Delivers a constant level per buffer (0.5 on the first, 0.25 on the second …), playing at
// composition time `start` (invalid when negative).
class ConstantSource : public AudioProcessingTapSource
{
public:
    double start = 0.0;

    OSStatus sourceAudio(int64_t numberFrames, AudioBufferList *list, AudioProcessingTapFlags *flagsOut,
                         TimeRange *timeRangeOut, int64_t *numberFramesOut) override
    {
        for (uint32_t i = 0; i < list->mNumberBuffers; ++i) {
            auto *samples = static_cast<float *>(list->mBuffers[i].mData);
            const size_t count = list->mBuffers[i].mDataByteSize / 4;
            for (size_t s = 0; s < count; ++s)
                samples[s] = levelOf(i, s, list->mBuffers[i].mNumberChannels);
        }
        if (flagsOut)
            *flagsOut = 0;
        if (timeRangeOut)
            *timeRangeOut = start < 0 ? TimeRange::invalid()
                                      : TimeRange::make(seconds(start), MediaTime::make(numberFrames, 48000));
        if (numberFramesOut)
            *numberFramesOut = numberFrames;
        return kAudioProcessingTapNoErr;
    }

    // Interleaved buffers alternate the two levels.
    static float levelOf(uint32_t buffer, size_t sample, uint32_t channels)
    {
        const uint32_t channel = channels > 1 ? uint32_t(sample % channels) : buffer;
        return channel == 0 ? 0.5f : 0.25f;
    }
};

enum class Layout { PlanarStereo, Mono, InterleavedStereo };

struct Slice
{
    std::vector<std::vector<float>> buffers;
    uint32_t channels = 1; // per buffer
};

// One slice through the tap at `start`, in a fresh render.
Slice runSlice(const AudioProcessingTapRef &tap, double start, Layout layout = Layout::PlanarStereo,
               AudioStreamBasicDescription format = AudioStreamBasicDescription::floatNonInterleaved(48000, 2))
{
    ConstantSource source;
    source.start = start;
    if (layout == Layout::Mono)
        format.mChannelsPerFrame = 1;
    if (layout == Layout::InterleavedStereo)
        format.mFormatFlags &= ~AudioStreamBasicDescription::kAudioFormatFlagIsNonInterleaved;
    auto render = AudioProcessingTapRender::begin(tap, kFrames, format, &source);
    Slice slice;
    if (!render)
        return slice;
    const uint32_t buffers = layout == Layout::PlanarStereo ? 2 : 1;
    const uint32_t channels = layout == Layout::InterleavedStereo ? 2 : 1;
    slice.buffers.assign(buffers, std::vector<float>(size_t(kFrames * channels)));
    slice.channels = channels;
    AudioBufferList list;
    list.mNumberBuffers = buffers;
    for (uint32_t i = 0; i < buffers; ++i)
        list.mBuffers[i] = {channels, uint32_t(slice.buffers[i].size() * 4), slice.buffers[i].data()};
    int64_t frames = 0;
    AudioProcessingTapFlags flags = 0;
    render->process(kFrames, 0, &list, &frames, &flags);
    return slice;
}

// Every sample of the slice divided by what the source gave; -1 when the slice is not one
// factor throughout.
double factorOf(const Slice &slice)
{
    double factor = -2.0;
    for (size_t b = 0; b < slice.buffers.size(); ++b) {
        for (size_t s = 0; s < slice.buffers[b].size(); ++s) {
            const double f = slice.buffers[b][s] / ConstantSource::levelOf(uint32_t(b), s, slice.channels);
            if (factor == -2.0)
                factor = f;
            else if (std::fabs(f - factor) > 1e-6)
                return -1.0;
        }
    }
    return factor;
}

// Ranges of a small two-clip composition: a transition 10–12 s, a later transition record
// 10.5–11 s (never reached: the first record wins), a zero-length transition at 30 s, a
// fade-in 20–22 s overlapping a fade-out 21–23 s, and one clip 0–40 s at 48 kHz.
CompositionTapStateRef composition()
{
    auto state = std::make_shared<CompositionTapState>();
    using Kind = CompositionTapState::ContextRange::Kind;
    state->contextTimeRanges = {{Kind::Transition, range(10, 12)}, {Kind::Transition, range(10.5, 11)},
                                {Kind::FadeIn, range(20, 22)},     {Kind::FadeOut, range(21, 23)},
                                {Kind::Transition, range(30, 30)}};
    state->clips = {{range(0, 40), 48000}};
    return state;
}

struct TapFixture
{
    std::shared_ptr<PlayerTapFeed> feed = std::make_shared<PlayerTapFeed>();
    AudioProcessingTapRef tap;
    PlayerAudioTap::Context *context = nullptr;

    TapFixture()
    {
        feed->setBuildState(composition());
        feed->setMuteRanges({range(35, 36)});
        tap = PlayerAudioTap::create(feed);
        context = PlayerAudioTap::context(tap);
        context->trackSampleRate = 48000;
    }
};

TEST(PlayerAudioTap, OneDecisionPerSliceFromItsStart)
{
    struct Case
    {
        const char *what;
        bool transitionTrack;
        double t;
        double gain;
        double expected;
        double timeFactor = 1.0;
    };
    const Case cases[] = {
        {"full gain passes", false, 5, 1.0, 1.0},
        {"gain above 1 passes", false, 5, 2.0, 1.0},
        {"half gain", false, 5, 0.5, 0.5},
        {"negative gain", false, 5, -1.0, 0.0},
        {"NaN gain", false, 5, NAN, 0.0},
        {"incoming side at its start", true, 10, 1.0, 0.0},
        {"incoming side halfway (first record only)", true, 11, 1.0, 0.5},
        {"incoming side at its end", true, 12, 1.0, 1.0},
        {"outgoing side at its start", false, 10, 1.0, 1.0},
        {"outgoing side halfway", false, 11, 1.0, 0.5},
        {"outgoing side at its end", false, 12, 1.0, 0.0},
        {"ramp times global volume", false, 11, 0.5, 0.25},
        {"transition track outside transitions", true, 5, 1.0, 0.0},
        {"zero-length range, main track", false, 30, 1.0, 0.0},
        {"zero-length range, transition track", true, 30, 1.0, 0.0},
        {"fade-in", false, 20.5, 1.0, 0.25},
        {"fade-in times fade-out", false, 21.5, 1.0, 0.75 * 0.75},
        {"fades skip the transition track", true, 20.5, 1.0, 0.0},
        {"muted clip", false, 35.5, 1.0, 0.0},
        {"muted clip on the transition track", true, 35, 1.0, 0.0},
        {"invalid start", false, -1, 1.0, 0.0},
        {"time factor: 10-12 s acts as 5-6 s", true, 5.5, 1.0, 0.5, 0.5},
        {"time factor: 10 s is outside", true, 11, 1.0, 0.0, 0.5},
    };
    for (const Case &c : cases) {
        TapFixture f;
        f.context->gain = c.gain;
        f.context->isTransitionTrack = c.transitionTrack;
        f.context->timeFactor = c.timeFactor;
        const Slice slice = runSlice(f.tap, c.t);
        ASSERT_EQ(slice.buffers.size(), 2u) << c.what;
        EXPECT_NEAR(factorOf(slice), c.expected, 1e-6) << c.what;
    }
}

// The frames of a slice at 5 s that a soundtrack range silences: exactly those from the
// frame where the range starts to the one where it ends, in every layout and at the time
// factor of an export at another speed; a slice all inside a range is not metered.
TEST(PlayerAudioTap, SoundtrackRangesSilenceTheirFramesExactly)
{
    const double frame = 1.0 / 48000;
    struct Case
    {
        const char *what;
        std::vector<TimeRange> ranges;
        Layout layout;
        double timeFactor;
        // The silent frames [from, to), at most two spans; the rest plays unchanged.
        std::vector<std::pair<int64_t, int64_t>> silent;
        bool metered;
    };
    const auto at = [&](double frames) { return 5 + frames * frame; };
    const Case cases[] = {
        {"all inside", {range(0, 10)}, Layout::PlanarStereo, 1, {{0, kFrames}}, false},
        {"all before", {range(0, 5)}, Layout::PlanarStereo, 1, {}, true},
        {"all after", {range(at(kFrames), 10)}, Layout::PlanarStereo, 1, {}, true},
        {"starts inside", {range(at(16), 10)}, Layout::PlanarStereo, 1, {{16, kFrames}}, true},
        {"ends inside", {range(0, at(40))}, Layout::PlanarStereo, 1, {{0, 40}}, true},
        {"mono", {range(at(16), 10)}, Layout::Mono, 1, {{16, kFrames}}, true},
        {"interleaved", {range(0, at(40))}, Layout::InterleavedStereo, 1, {{0, 40}}, true},
        {"one ends, another starts", {range(0, at(8)), range(at(56), 10)}, Layout::PlanarStereo, 1,
         {{0, 8}, {56, kFrames}}, true},
        {"time factor: twice the times", {range(2 * at(32), 20)}, Layout::PlanarStereo, 0.5, {{32, kFrames}}, true},
    };
    for (const Case &c : cases) {
        TapFixture f;
        f.feed->setSoundtrackRanges(c.ranges);
        f.feed->setNotifyAudioMetering(true);
        f.context->timeFactor = c.timeFactor;
        const Slice slice = runSlice(f.tap, 5, c.layout);
        ASSERT_FALSE(slice.buffers.empty()) << c.what;
        for (size_t b = 0; b < slice.buffers.size(); ++b) {
            for (size_t s = 0; s < slice.buffers[b].size(); ++s) {
                const int64_t i = int64_t(s / slice.channels);
                bool silent = false;
                for (const auto &[from, to] : c.silent)
                    silent = silent || (from <= i && i < to);
                ASSERT_EQ(slice.buffers[b][s], silent ? 0.0f : ConstantSource::levelOf(uint32_t(b), s, slice.channels))
                    << c.what << ", frame " << i;
            }
        }
        double left = -1, right = -1;
        EXPECT_EQ(f.feed->takeLevels(left, right), c.metered) << c.what;
    }
}

TEST(PlayerAudioTap, FullGainIsBitIdenticalAndOtherFormatsPass)
{
    TapFixture f;
    const Slice slice = runSlice(f.tap, 5);
    ASSERT_EQ(slice.buffers.size(), 2u);
    EXPECT_EQ(slice.buffers[0], std::vector<float>(kFrames, 0.5f));
    EXPECT_EQ(slice.buffers[1], std::vector<float>(kFrames, 0.25f));

    // Not float PCM: the source passes whatever the volume, and nothing is metered.
    TapFixture g;
    g.context->gain = 0.0;
    g.feed->setNotifyAudioMetering(true);
    AudioStreamBasicDescription integer = AudioStreamBasicDescription::floatNonInterleaved(48000, 2);
    integer.mFormatFlags = AudioStreamBasicDescription::kAudioFormatFlagIsSignedInteger
                           | AudioStreamBasicDescription::kAudioFormatFlagIsNonInterleaved;
    EXPECT_DOUBLE_EQ(factorOf(runSlice(g.tap, 11, Layout::PlanarStereo, integer)), 1.0);
    double left = 0, right = 0;
    EXPECT_FALSE(g.feed->takeLevels(left, right));
}

TEST(PlayerAudioTap, MetersThePlayingClipAfterEveryGain)
{
    const double interleaved = std::sqrt((0.5 * 0.5 + 0.25 * 0.25) / 2);
    struct Case
    {
        const char *what;
        Layout layout;
        double t;
        double gain;
        bool transitionTrack;
        double trackRate;
        bool notify;
        bool metered;
        double left, right;
    };
    const Case cases[] = {
        {"planar stereo: left and right", Layout::PlanarStereo, 5, 1.0, false, 48000, true, true, 0.5, 0.25},
        {"mono: both from one buffer", Layout::Mono, 5, 1.0, false, 48000, true, true, 0.5, 0.5},
        {"interleaved: one level for both", Layout::InterleavedStereo, 5, 1.0, false, 48000, true, true,
         interleaved, interleaved},
        {"after the volume", Layout::PlanarStereo, 5, 0.5, false, 48000, true, true, 0.25, 0.125},
        {"after a ramp", Layout::PlanarStereo, 11, 1.0, false, 48000, true, true, 0.25, 0.125},
        {"muted clip meters silence", Layout::PlanarStereo, 35.5, 1.0, false, 48000, true, true, 0, 0},
        {"other rate than the clip's", Layout::PlanarStereo, 5, 1.0, false, 44100, true, false, 0, 0},
        {"transition track", Layout::PlanarStereo, 11, 1.0, true, 48000, true, false, 0, 0},
        {"meter not shown", Layout::PlanarStereo, 5, 1.0, false, 48000, false, false, 0, 0},
        {"no clip at t", Layout::PlanarStereo, 45, 1.0, false, 48000, true, false, 0, 0},
    };
    for (const Case &c : cases) {
        TapFixture f;
        f.context->gain = c.gain;
        f.context->isTransitionTrack = c.transitionTrack;
        f.context->trackSampleRate = c.trackRate;
        f.feed->setNotifyAudioMetering(c.notify);
        runSlice(f.tap, c.t, c.layout);
        double left = -1, right = -1;
        ASSERT_EQ(f.feed->takeLevels(left, right), c.metered) << c.what;
        if (c.metered) {
            EXPECT_NEAR(left, c.left, 1e-6) << c.what;
            EXPECT_NEAR(right, c.right, 1e-6) << c.what;
        }
        // Taken once: the meter keeps its values until the next metered slice.
        EXPECT_FALSE(f.feed->takeLevels(left, right)) << c.what;
    }
}

TEST(PlayerAudioTap, BufferRoutinesStayInsideTheirBuffers)
{
    // Seven bytes: one whole sample; the three bytes past it are never touched.
    unsigned char bytes[8] = {1, 1, 1, 1, 7, 7, 7, 9};
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0] = {1, 7, bytes};
    TapSupport::silenceBufferList(&list);
    const unsigned char expected[8] = {0, 0, 0, 0, 7, 7, 7, 9};
    EXPECT_TRUE(std::equal(bytes, bytes + 8, expected));

    // The RMS never reads past the buffer, whatever frame count is claimed.
    float samples[4] = {1, 1, 1, 1};
    list.mBuffers[0] = {2, 4 * 4, samples};
    EXPECT_FLOAT_EQ(PlayerAudioTap::bufferListRMS(&list, 1000, false, 0), 1.0f);
    EXPECT_FLOAT_EQ(PlayerAudioTap::bufferListRMS(&list, 0, false, 0), 0.0f);
    EXPECT_FLOAT_EQ(PlayerAudioTap::bufferListRMS(&list, 4, false, 1), 0.0f);
    list.mBuffers[0].mData = nullptr;
    EXPECT_FLOAT_EQ(PlayerAudioTap::bufferListRMS(&list, 4, false, 0), 0.0f);

    float gained[2] = {0.5f, -1.0f};
    list.mBuffers[0] = {1, 8, gained};
    TapSupport::applyGainToBufferList(&list, 3.0); // clamped to 1
    EXPECT_EQ(gained[0], 0.5f);
    TapSupport::applyGainToBufferList(&list, 0.5);
    EXPECT_EQ(gained[1], -0.5f);
}

// The main thread rebuilds, mutes, unmutes and changes the volume while one render runs
// slice after slice at a time none of it touches: every slice must come out whole and
// unchanged (no click, no doubled level, no silence), and retired snapshots must all go.
TEST(PlayerAudioTap, SettingsChangedWhileRenderingNeverTouchTheSound)
{
    TapFixture f;
    f.feed->setNotifyAudioMetering(true);
    ConstantSource source;
    source.start = 5;
    auto render = AudioProcessingTapRender::begin(f.tap, kFrames,
                                                  AudioStreamBasicDescription::floatNonInterleaved(48000, 2), &source);
    ASSERT_TRUE(render);

    std::atomic<bool> stop{false};
    std::atomic<int> slices{0}, bad{0};
    std::thread audio([&] {
        std::vector<float> left(kFrames), right(kFrames);
        while (!stop.load()) {
            AudioBufferList list;
            list.mNumberBuffers = 2;
            list.mBuffers[0] = {1, kFrames * 4, left.data()};
            list.mBuffers[1] = {1, kFrames * 4, right.data()};
            int64_t frames = 0;
            AudioProcessingTapFlags flags = 0;
            render->process(kFrames, 0, &list, &frames, &flags);
            for (int64_t s = 0; s < kFrames; ++s) {
                if (left[size_t(s)] != 0.5f || right[size_t(s)] != 0.25f) {
                    ++bad;
                    break;
                }
            }
            ++slices;
        }
    });

    for (int i = 0; i < 2000 || slices.load() < 200; ++i) {
        auto state = std::make_shared<CompositionTapState>(*composition());
        state->contextTimeRanges.push_back({CompositionTapState::ContextRange::FadeOut, range(100 + i, 101 + i)});
        f.feed->setBuildState(state);
        f.feed->setMuteRanges(i % 2 ? std::vector<TimeRange>{range(40, 41)} : std::vector<TimeRange>{});
        f.context->gain = i % 2 ? 1.0 : 2.0;
        double left = 0, right = 0;
        if (f.feed->takeLevels(left, right)) {
            EXPECT_DOUBLE_EQ(left, 0.5);
            EXPECT_DOUBLE_EQ(right, 0.25);
        }
        if (i > 100000)
            break;
    }
    stop = true;
    audio.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GE(slices.load(), 200);
    render.reset();
    // Once the render let go, one more publication releases every retired state.
    f.feed->setMuteRanges({});
    EXPECT_EQ(f.context->snapshot.retiredCount(), 0u);
}

TEST(PlayerAudioTap, OutlivesItsFeedOwnerOnTheLastSnapshot)
{
    AudioProcessingTapRef tap;
    {
        auto feed = std::make_shared<PlayerTapFeed>();
        feed->setMuteRanges({range(0, 10)});
        tap = PlayerAudioTap::create(feed);
    }
    // The tap shares the feed: the last snapshot still mutes.
    EXPECT_DOUBLE_EQ(factorOf(runSlice(tap, 5)), 0.0);
    EXPECT_DOUBLE_EQ(factorOf(runSlice(tap, 11)), 1.0);
    EXPECT_EQ(PlayerAudioTap::context(AudioProcessingTapRef()), nullptr);
}

} // namespace
