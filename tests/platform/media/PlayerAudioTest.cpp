#include "PlayerTestSupport.h"

#include "platform/media/AudioProcessingTap.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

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
    EXPECT_GT(peak(out, step - 4800, step - slice), 0.05f);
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
    // 2 s of item time in about 1 s of output frames, from the first sound to the last.
    int64_t first = -1, last = -1;
    for (size_t i = 0; i < out.size() / 2; ++i)
        if (std::abs(out[2 * i]) > 1e-4f) {
            if (first < 0)
                first = int64_t(i);
            last = int64_t(i);
        }
    ASSERT_GE(first, 0);
    EXPECT_NEAR(double(last - first) / rate, 1.0, 0.06);
    // The tone stays at 1 kHz: count rising zero crossings well inside the sound.
    const size_t from = size_t(0.2 * rate), to = size_t(0.8 * rate);
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += out[2 * (i - 1)] < 0.0f && out[2 * i] >= 0.0f;
    const double frequency = crossings / (double(to - from) / rate);
    EXPECT_NEAR(frequency, 1000.0, 20.0);
}

} // namespace
