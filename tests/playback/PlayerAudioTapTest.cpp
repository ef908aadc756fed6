// The controller's player tap: gain clamped to 0..1, silence over the ranges of the chain's
// soundtrack and equaliser effects, nothing read from a controller that has gone.

#include <gtest/gtest.h>

#include "app/GLVideoController.h"
#include "effects/FilterClassRegistry.h"
#include "effects/audio/MusicFilter.h"
#include "effects/audio/OmbrelAudioEQFilter.h"
#include "effects/audio/OmbrelAudioFilter.h"
#include "platform/media/AudioProcessingTapRender.h"
#include "platform/media/AudioProcessingTapSource.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "audio/PlayerAudioTap.h"
#include "playback/PlaybackEngine.h"

#include <QCoreApplication>

#include <cmath>
#include <vector>

namespace {

// Delivers a constant 0.5 on every channel, playing from `start` seconds.
class ConstantSource : public AudioProcessingTapSource
{
public:
    double start = 0;

    OSStatus sourceAudio(int64_t numberFrames, AudioBufferList *list, AudioProcessingTapFlags *flagsOut,
                         TimeRange *timeRangeOut, int64_t *numberFramesOut) override
    {
        for (uint32_t i = 0; i < list->mNumberBuffers; ++i) {
            auto *samples = static_cast<float *>(list->mBuffers[i].mData);
            std::fill(samples, samples + numberFrames, 0.5f);
        }
        if (flagsOut)
            *flagsOut = 0;
        if (timeRangeOut)
            *timeRangeOut =
                TimeRange::make(MediaTime::makeWithSeconds(start, 48000), MediaTime::make(numberFrames, 48000));
        if (numberFramesOut)
            *numberFramesOut = numberFrames;
        return kAudioProcessingTapNoErr;
    }
};

// One 64-frame stereo slice through the tap from `start` s; the first sample of the left
// channel and the last of the right.
std::vector<float> runSlice(const AudioProcessingTapRef &tap, double start = 0)
{
    ConstantSource source;
    source.start = start;
    const auto format = AudioStreamBasicDescription::floatNonInterleaved(48000, 2);
    auto render = AudioProcessingTapRender::begin(tap, 64, format, &source);
    if (!render)
        return {};
    std::vector<float> left(64), right(64);
    AudioBufferList list;
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, 64 * 4, left.data()};
    list.mBuffers[1] = {1, 64 * 4, right.data()};
    int64_t frames = 0;
    AudioProcessingTapFlags flags = 0;
    render->process(64, 0, &list, &frames, &flags);
    return {left[0], right[63]};
}

TEST(PlayerAudioTap, GainIsClamped)
{
    GLVideoController controller;
    auto parameters = MutableAudioMixInputParameters::audioMixInputParameters();
    controller.addTapProcessorToAudioTrackParameter(parameters);
    const AudioProcessingTapRef tap = parameters->audioTapProcessor();
    ASSERT_TRUE(tap);
    // A second call keeps the tap there is.
    controller.addTapProcessorToAudioTrackParameter(parameters);
    EXPECT_EQ(parameters->audioTapProcessor(), tap);

    PlayerAudioTap::Context *context = PlayerAudioTap::context(tap);
    ASSERT_NE(context, nullptr);
    struct Case
    {
        double gain;
        float expected;
    };
    const Case cases[] = {{1.0, 0.5f}, {0.5, 0.25f}, {2.0, 0.5f}, {-1.0, 0.0f}, {NAN, 0.0f}};
    for (const Case &c : cases) {
        context->gain = c.gain;
        const std::vector<float> out = runSlice(tap);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_FLOAT_EQ(out[0], c.expected) << c.gain;
        EXPECT_FLOAT_EQ(out[1], c.expected) << c.gain;
    }
}

// The chain's soundtrack and equaliser effects silence the clips' sound over their ranges,
// as the chain's edits leave them: added, paused, moved and removed; a music effect, which
// plays over the clips' sound, silences nothing.
TEST(PlayerAudioTap, SilencesTheChainsSoundtrackRanges)
{
    FilterClassRegistry::registerEffectTraits();
    GLVideoController controller;
    auto parameters = MutableAudioMixInputParameters::audioMixInputParameters();
    controller.addTapProcessorToAudioTrackParameter(parameters);
    const AudioProcessingTapRef tap = parameters->audioTapProcessor();
    ASSERT_TRUE(tap);
    const auto entry = [](std::shared_ptr<Filter> effect, double start, double end) {
        auto made = std::make_shared<FilterEntry>();
        made->filterObject = std::move(effect);
        made->filterState = true;
        made->filterTime = {MediaTime::makeWithSeconds(start, 600), MediaTime::makeWithSeconds(end, 600)};
        return made;
    };
    const FilterEntryRef soundtrack = entry(std::make_shared<OmbrelAudioFilter>(), 1, 2);
    const FilterEntryRef equaliser = entry(std::make_shared<OmbrelAudioEQFilter>(), 3, 4);
    const FilterEntryRef music = entry(std::make_shared<MusicFilter>(), 5, 6);
    EffectChain &chain = controller.chain();
    // Whether a slice at each whole and half second from 0 to 6.5 s comes out silent, once the
    // turn of the edits has ended (the ranges follow the chain's changes once a turn).
    const auto silentAt = [&] {
        QCoreApplication::processEvents();
        std::string silent;
        for (double t = 0; t <= 6.5; t += 0.5)
            silent += runSlice(tap, t).at(0) == 0.0f ? 'x' : '-';
        return silent;
    };
    chain.setEntries({soundtrack, equaliser, music}, ChainChange::EntriesChange::Added);
    EXPECT_EQ(silentAt(), "--xx--xx------");
    chain.setEntryState(soundtrack, false);
    EXPECT_EQ(silentAt(), "------xx------");
    chain.setEntryState(soundtrack, true);
    chain.setEntryTimeRange(equaliser, MediaTime::makeWithSeconds(4, 600), MediaTime::makeWithSeconds(6, 600));
    EXPECT_EQ(silentAt(), "--xx----xxxx--");
    chain.setEntries({music}, ChainChange::EntriesChange::Removed);
    EXPECT_EQ(silentAt(), "--------------");
}

TEST(PlayerAudioTap, OutlivesItsController)
{
    AudioProcessingTapRef tap;
    {
        GLVideoController controller;
        auto parameters = MutableAudioMixInputParameters::audioMixInputParameters();
        controller.addTapProcessorToAudioTrackParameter(parameters);
        tap = parameters->audioTapProcessor();
    }
    ASSERT_TRUE(tap);
    // The controller is not read any more: the sound passes.
    const std::vector<float> out = runSlice(tap);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_EQ(PlayerAudioTap::context(AudioProcessingTapRef()), nullptr);
}

} // namespace
