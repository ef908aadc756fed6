// The controller's player tap: gain clamped to 0..1, silence while the soundtrack effect
// replaces the source sound, nothing read from a controller that has gone.

#include <gtest/gtest.h>

#include "app/GLVideoController.h"
#include "platform/media/AudioProcessingTapRender.h"
#include "platform/media/AudioProcessingTapSource.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "audio/PlayerAudioTap.h"
#include "playback/PlaybackEngine.h"

#include <cmath>
#include <vector>

namespace {

// Delivers a constant 0.5 on every channel.
class ConstantSource : public AudioProcessingTapSource
{
public:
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
            *timeRangeOut = TimeRange::make(MediaTime::zero(), MediaTime::make(numberFrames, 48000));
        if (numberFramesOut)
            *numberFramesOut = numberFrames;
        return kAudioProcessingTapNoErr;
    }
};

// One 64-frame stereo slice through the tap; the first sample of each channel.
std::vector<float> runSlice(const AudioProcessingTapRef &tap)
{
    ConstantSource source;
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

TEST(PlayerAudioTap, GainIsClampedAndTheDisabledTrackIsSilent)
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
        bool disabled;
        float expected;
    };
    const Case cases[] = {{1.0, false, 0.5f}, {0.5, false, 0.25f}, {2.0, false, 0.5f}, {-1.0, false, 0.0f},
                          {NAN, false, 0.0f}, {1.0, true, 0.0f}};
    for (const Case &c : cases) {
        context->gain = c.gain;
        controller.playback().audioTapSwitches().assetAudioTrackDisabled = c.disabled;
        const std::vector<float> out = runSlice(tap);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_FLOAT_EQ(out[0], c.expected) << c.gain << " " << c.disabled;
        EXPECT_FLOAT_EQ(out[1], c.expected) << c.gain << " " << c.disabled;
    }
    controller.playback().audioTapSwitches().assetAudioTrackDisabled = false;
}

TEST(PlayerAudioTap, OutlivesItsController)
{
    AudioProcessingTapRef tap;
    {
        GLVideoController controller;
        auto parameters = MutableAudioMixInputParameters::audioMixInputParameters();
        controller.addTapProcessorToAudioTrackParameter(parameters);
        tap = parameters->audioTapProcessor();
        controller.playback().audioTapSwitches().assetAudioTrackDisabled = true;
    }
    ASSERT_TRUE(tap);
    // The controller's flag is not read any more: the sound passes.
    const std::vector<float> out = runSlice(tap);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_EQ(PlayerAudioTap::context(AudioProcessingTapRef()), nullptr);
}

} // namespace
