// The equaliser effect and its tap: the inputs, when the equaliser is in the signal path and
// what reaches its unit, the order of the live updates, volume per slice and range to the
// frame, and the copy placed as the soundtrack's is.

#include <gtest/gtest.h>

#include "effects/audio/OmbrelAudioEQFilter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/AudioProcessingTapRender.h"
#include "platform/media/AudioProcessingTapSource.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "support/MediaFixtures.h"

#include <cmath>
#include <functional>
#include <vector>

namespace equalizertest {
namespace {

// A constant level from composition time `start`, 48 kHz stereo.
class ConstantSource : public AudioProcessingTapSource
{
public:
    // Seconds on the composition's timeline, while `position` counts the frames delivered since
    // then.
    double start = 0;
    float level = 0.5f;
    int64_t position = 0;
    OSStatus sourceAudio(int64_t n, AudioBufferList *list, AudioProcessingTapFlags *flagsOut, TimeRange *rangeOut,
                         int64_t *framesOut) override
    {
        for (uint32_t c = 0; c < list->mNumberBuffers; ++c)
            std::fill_n(static_cast<float *>(list->mBuffers[c].mData), n, level);
        if (flagsOut)
            *flagsOut = 0;
        // The range tells the tap where the slice lies in the composition. With `start` 0.5 the
        // first slice begins at frame 24000 and the second at 24512.
        if (rangeOut)
            *rangeOut = TimeRange::make(MediaTime::make(int64_t(start * 48000) + position, 48000),
                                        MediaTime::make(n, 48000));
        if (framesOut)
            *framesOut = n;
        position += n;
        return kAudioProcessingTapNoErr;
    }
};

constexpr uint32_t kSlice = 512;

// Plays `slices` slices of the source through the tap in one render; the first channel.
// `during` runs after the slices, while the render (and the tap's unit) still exists.
std::vector<float> play(const AudioProcessingTapRef &tap, ConstantSource &source, int slices,
                        const std::function<void()> &during = {})
{
    // One buffer per channel holds the whole run, so a frame's index is its slice times 512 plus
    // its offset. The right channel has to be there for the stereo format but is dropped at the
    // end.
    std::vector<float> left(size_t(slices) * kSlice), right(left.size());
    auto render = AudioProcessingTapRender::begin(tap, kSlice, AudioStreamBasicDescription::floatNonInterleaved(48000, 2),
                                                  &source);
    // A render that cannot begin gives an empty result, and `during` is not run.
    if (!render)
        return {};
    for (int s = 0; s < slices; ++s) {
        AudioBufferList list;
        list.mNumberBuffers = 2;
        // The slice is written straight into its own part of the buffer: slice 2 starts at sample
        // 1024.
        list.mBuffers[0] = {1, kSlice * 4, left.data() + size_t(s) * kSlice};
        list.mBuffers[1] = {1, kSlice * 4, right.data() + size_t(s) * kSlice};
        int64_t got = 0;
        AudioProcessingTapFlags flags = 0;
        render->process(kSlice, 0, &list, &got, &flags);
    }
    if (during)
        during();
    return left;
}

// Sets the range alone. The gains and the volume stay as the new tap has them, so a test that
// needs others writes them to the context.
AudioProcessingTapRef tapOver(double start, double end)
{
    AudioProcessingTapRef tap = EqualizerTap::create();
    EqualizerTap::Context *c = EqualizerTap::context(tap);
    c->trackStartTime = start;
    c->trackEndTime = end;
    return tap;
}

// Starts from NaN, which equals nothing. A missing unit or a failed read therefore fails the
// caller's comparison instead of passing for a parameter of 0.
float parameter(const EqualizerTap::Context *c, AudioUnitParameterID id)
{
    AudioUnitParameterValue value = std::nanf("");
    if (c->unit)
        AudioUnitGetParameter(c->unit, id, kAudioUnitScope_Global, 0, &value);
    return value;
}

TEST(EqualizerTap, InThePathOnlyWhileSomeGainIsNotZero)
{
    std::array<float, EqualizerTap::kBandCount> gains{};
    struct Case
    {
        float global;
        int band; // -1: none
        float gain;
        bool active;
    };
    // The preamplifier alone, or a single band, is enough to bring the equaliser in, and a cut
    // counts as much as a boost. NaN is not equal to zero, so it counts as a gain too.
    for (const Case &k : {Case{0, -1, 0, false}, Case{3, -1, 0, true}, Case{0, 5, -12, true},
                          Case{0, 2, std::nanf(""), true}}) {
        // The array is shared by the cases. Without the reset, band 5's −12 would still be there
        // in the case meant for band 2 alone.
        gains.fill(0);
        if (k.band >= 0)
            gains[size_t(k.band)] = k.gain;
        EXPECT_EQ(EqualizerTap::activeFor(k.global, gains), k.active) << k.global << " " << k.band;
    }

    // All zero: the unit is never rendered, the source passes as it is.
    AudioProcessingTapRef tap = tapOver(0, 100);
    EqualizerTap::Context *c = EqualizerTap::context(tap);
    ConstantSource source;
    std::vector<float> out = play(tap, source, 4, [c] {
        // A failed ASSERT leaves just this lambda, which is enough to keep the loop below from
        // reading a unit that is not there.
        ASSERT_TRUE(c->unit) << "the ten-band unit exists all the same";
        for (int i = 0; i < EqualizerTap::kBandCount; ++i) {
            // A band's parameter ID is the parameter's base plus the band's index. Bypass is 0
            // even with all gains at zero, so it is the tap, not the bands, that takes the
            // equaliser out of the path.
            EXPECT_EQ(parameter(c, kAUNBandEQParam_FilterType + i), 0.0f);
            EXPECT_EQ(parameter(c, kAUNBandEQParam_BypassBand + i), 0.0f);
            EXPECT_EQ(parameter(c, kAUNBandEQParam_Frequency + i), EqualizerTap::kBandFrequencies[size_t(i)]);
        }
    });
    // The count moves when the unit renders, so zero after four slices shows that the unit was
    // skipped and not merely flat.
    EXPECT_EQ(c->sampleCount.load(), 0.0);
    EXPECT_FLOAT_EQ(out.back(), 0.5f);

    // 1 kHz at −12 dB: band 5 gets it and the unit renders; back to 0, out of the path again.
    gains.fill(0);
    gains[5] = -12;
    // Written between two renders: the context belongs to the tap and keeps gains and sample count
    // from one `play` to the next.
    EqualizerTap::setGains(c, 0, gains);
    ConstantSource more;
    play(tap, more, 2, [c] { EXPECT_EQ(parameter(c, kAUNBandEQParam_Gain + 5), -12.0f); });
    // Two slices of 512 make 1024 frames. The same total is expected after the next run, which is
    // how that run is shown to bypass the unit.
    EXPECT_EQ(c->sampleCount.load(), 2.0 * kSlice);
    gains[5] = 0;
    EqualizerTap::setGains(c, 0, gains);
    EXPECT_FALSE(c->equalizerActive.load());
    ConstantSource last;
    out = play(tap, last, 2);
    EXPECT_EQ(c->sampleCount.load(), 2.0 * kSlice) << "not rendered";
    EXPECT_FLOAT_EQ(out.back(), 0.5f);
}

TEST(EqualizerTap, VolumePerSliceAndRangeToTheFrameWithoutFades)
{
    AudioProcessingTapRef tap = tapOver(0.5, 1.0);
    EqualizerTap::Context *c = EqualizerTap::context(tap);
    c->volume = 0.5;
    ConstantSource source;
    // 1024 frames before 0.5 s is about 0.479 s, so slices 0 and 1 lie before the range and slice
    // 2 begins right on its start. The six slices end near 0.543 s, well before the range does.
    source.start = 0.5 - 2.0 * kSlice / 48000; // two slices before the range
    const std::vector<float> out = play(tap, source, 6);
    EXPECT_EQ(out[kSlice], 0.0f) << "before the range";
    // The very first frame in range is the one to look at, because a fade-in would show here as a
    // value below 0.25.
    EXPECT_FLOAT_EQ(out[2 * kSlice], 0.25f) << "half of the level, no fade";
    EXPECT_FLOAT_EQ(out[5 * kSlice + 7], 0.25f);

    // A slice that reaches the range's start or its end 100 frames in is silent exactly on
    // the frames outside the range.
    for (const double edge : {0.5, 1.0}) {
        // A new tap for each edge, so nothing left over from the first slice can affect the
        // second.
        AudioProcessingTapRef edgeTap = tapOver(0.5, 1.0);
        EqualizerTap::context(edgeTap)->volume = 0.5;
        ConstantSource straddling;
        // Puts the edge at frame 100 of the 512-frame slice.
        straddling.start = edge - 100 / 48000.0;
        const std::vector<float> edgeOut = play(edgeTap, straddling, 1);
        // The expression covers both edges. At 0.5 s the range begins, so frame 99 is silent and
        // frame 100 sounds; at 1.0 s it ends, so frame 99 sounds and frame 100 is silent.
        for (size_t i = 0; i < kSlice; ++i)
            ASSERT_EQ(edgeOut[i], (i < 100) == (edge == 1.0) ? 0.25f : 0.0f) << edge << " s, frame " << i;
    }
}

// An effect whose live updates are logged in order.
class LoggedEQ : public OmbrelAudioEQFilter
{
public:
    QStringList log;
    // Logs first and then calls the base, so the value still reaches the tap and the checks on the
    // context hold for this class too.
    void updateGainValue(double gain, uint32_t index) override
    {
        log << QStringLiteral("band %1 %2").arg(index).arg(gain);
        OmbrelAudioEQFilter::updateGainValue(gain, index);
    }
    void updateGlobalGain() override
    {
        log << QStringLiteral("global");
        OmbrelAudioEQFilter::updateGlobalGain();
    }
};

TEST(OmbrelAudioEQFilter, InputsAndTheOrderOfLiveUpdates)
{
    LoggedEQ effect;
    EXPECT_EQ(effect.inputKeys().first(), QStringLiteral("inputGain16K"));
    EXPECT_EQ(effect.inputKeys().last(), QStringLiteral("inputAudioMix"));
    // Ten bands, the preamplifier and the audio mix make twelve.
    EXPECT_EQ(effect.inputKeys().size(), 12);
    const QVariantMap attributes = effect.customAttributes();
    EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), QStringLiteral("Audio Equalizer"));
    EXPECT_EQ(attributes.value(QStringLiteral("inputGlobalGain")).toMap().value(kCIAttributeDisplayName).toString(),
              QStringLiteral("Preamplifier"));
    EXPECT_EQ(attributes.value(QStringLiteral("inputGain1K")).toMap().value(kCIAttributeMin).toDouble(), -12.0);

    // The copy of a 40 s soundtrack over 0–10 s of a 30 s composition.
    const QString file = MediaFixtures::directory() + QStringLiteral("/eq-soundtrack.wav");
    ASSERT_TRUE(MediaFixtures::runFfmpeg({"-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=40", file}));
    const MutableCompositionRef composition = MutableComposition::composition();
    // An empty range gives the composition its 30 s length without needing any video file.
    composition->addMutableTrackWithMediaType(MediaTypeVideo)
        ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(30, 1)));
    const MutableAudioMixRef mix = MutableAudioMix::audioMix();
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(file));
    effect.setDefaults();
    effect.setCurrentComposition(composition);
    effect.setCurrentAudioMix(mix);
    effect.setPlayerAsset(asset);
    effect.setAudioTrack(asset->tracksWithMediaType(MediaTypeAudio).front());
    effect.setAnimationStart(MediaTime::zero());
    effect.setAnimationEnd(MediaTime::make(10, 1));
    effect.resetAppliedValues();
    effect.addTrackToCompositionAndMixAudio();
    // An ID of −1 means that no track was laid, and everything below depends on the track and its
    // tap.
    ASSERT_NE(effect.trackID(), -1);
    // With the inputs at their defaults, laying the track goes through neither of the logged
    // updates.
    EXPECT_TRUE(effect.log.isEmpty()) << "nothing left its default";
    EqualizerTap::Context *c = EqualizerTap::context(effect.audioMixParameters()->audioTapProcessor());
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->equalizerActive.load());
    EXPECT_EQ(c->trackEndTime.load(), 10.0);

    // Set out of band order on purpose: 8K, 32, 1K and then the preamplifier. The log checked
    // below must follow the update's own order and not this one.
    effect.setValue(QStringLiteral("inputGain8K"), 2.0);
    effect.setValue(QStringLiteral("inputGain32"), -3.0);
    effect.setValue(QStringLiteral("inputGain1K"), 4.0);
    effect.setValue(QStringLiteral("inputGlobalGain"), 1.0);
    effect.setValue(QStringLiteral("inputAudioMix"), 0.5);
    effect.updateAudioMixState();
    // The preamplifier comes first and then the changed bands by rising index. Bands still at
    // their default are not sent, and the audio mix leaves no entry because it goes to the tap's
    // volume.
    EXPECT_EQ(effect.log, (QStringList{"global", "band 0 -3", "band 5 4", "band 8 2"}));
    EXPECT_TRUE(c->equalizerActive.load());
    EXPECT_EQ(c->gains[5].load(), 4.0f);
    EXPECT_EQ(c->volume.load(), 0.5);

    // Muted, then its volume back; around an export, the sample count kept aside.
    effect.muteFilter();
    EXPECT_EQ(c->volume.load(), 0.0);
    // No input has changed since the mute, yet the update has to write the volume again, or the
    // effect would stay silent.
    effect.updateAudioMixState();
    EXPECT_EQ(c->volume.load(), 0.5);
    // Set by hand to stand for playback under way. The copy puts it aside and starts the context
    // from 0; the restore brings 1024 back and drops the snapshot.
    c->sampleCount = 1024;
    effect.copyFilterParameters();
    EXPECT_EQ(c->sampleCount.load(), 0.0);
    effect.restoreFilterParameters();
    EXPECT_EQ(c->sampleCount.load(), 1024.0);
    EXPECT_FALSE(effect.filterParameters());
}

} // namespace
} // namespace equalizertest
