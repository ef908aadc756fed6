// The audio effects' tap: which units take part and in what order they pull, the volume,
// fades and repeat limit decided once per slice, the range to the frame, requests from the
// main thread that act from the next slice, and units remade for another format.

#include <gtest/gtest.h>

#include "effects/audio/EffectAudioTap.h"
#include "platform/audio/AudioUnitTestSupport.h"
#include "platform/media/AudioProcessingTapRender.h"
#include "platform/media/AudioProcessingTapSource.h"

#include <cmath>
#include <vector>

namespace {

using audiotest::Planar;

// A signal held in memory, played from composition time `start`; beyond its end, silence.
class SignalSource : public AudioProcessingTapSource
{
public:
    // One vector for each channel, with at least one channel needed. A list with more buffers than
    // channels gets the last channel repeated.
    Planar samples;
    // Used for the time stamps here and for the stream format in play, so the two agree.
    double rate = 48000;
    double start = 0;
    // The next frame to hand out. It carries on from fetch to fetch and is not reset by a new
    // render.
    int64_t position = 0;
    int fetches = 0;

    OSStatus sourceAudio(int64_t numberFrames, AudioBufferList *list, AudioProcessingTapFlags *flagsOut,
                         TimeRange *timeRangeOut, int64_t *numberFramesOut) override
    {
        ++fetches;
        for (uint32_t c = 0; c < list->mNumberBuffers; ++c) {
            auto *out = static_cast<float *>(list->mBuffers[c].mData);
            // With two buffers and a mono signal, the second buffer takes index min(1, 0) = 0, the
            // same samples as the first.
            const std::vector<float> &in = samples[std::min<size_t>(c, samples.size() - 1)];
            for (int64_t i = 0; i < numberFrames; ++i)
                out[i] = size_t(position + i) < in.size() ? in[size_t(position + i)] : 0.0f;
        }
        if (flagsOut)
            *flagsOut = 0;
        // The stamp is the composition time of the first frame handed out: with a start of 20 s at
        // 48000, the second slice of 512 frames begins at 20 + 512 / 48000, about 20.0107 s. The
        // tap's range and fades are tested through this time.
        if (timeRangeOut)
            *timeRangeOut = TimeRange::make(MediaTime::makeWithSeconds(start + double(position) / rate, int32_t(rate)),
                                            MediaTime::make(numberFrames, int32_t(rate)));
        if (numberFramesOut)
            *numberFramesOut = numberFrames;
        // Moved on only after the stamp is written; earlier, each slice would carry the time of
        // its end.
        position += numberFrames;
        return kAudioProcessingTapNoErr;
    }
};

constexpr uint32_t kSlice = 512;

// Plays `frames` of `source` through the tap in slices, in one render.
Planar play(const AudioProcessingTapRef &tap, SignalSource &source, size_t frames, uint32_t channels = 2)
{
    // The render lives for this call only, while the tap and its context belong to the caller and
    // can be played again, in another format too.
    auto render = AudioProcessingTapRender::begin(
        tap, kSlice, AudioStreamBasicDescription::floatNonInterleaved(source.rate, channels), &source);
    Planar out(channels, std::vector<float>(frames));
    if (!render)
        return {};
    for (size_t done = 0; done < frames; done += kSlice) {
        // The last slice may be shorter: 1000 frames play as 512 and then 488.
        const uint32_t n = uint32_t(std::min<size_t>(kSlice, frames - done));
        AudioBufferList list;
        list.mNumberBuffers = channels;
        // Each buffer holds one channel of 4-byte floats and points straight into the result, so
        // the tap writes in place and nothing is copied afterwards.
        for (uint32_t c = 0; c < channels; ++c)
            list.mBuffers[c] = {1, n * 4, out[c].data() + done};
        int64_t got = 0;
        AudioProcessingTapFlags flags = 0;
        render->process(n, 0, &list, &got, &flags);
    }
    return out;
}

SignalSource constantSource(size_t frames, float level = 0.5f, double start = 0)
{
    // Both channels hold the same level, so whatever gain the tap applies can be read from either
    // one.
    SignalSource s;
    s.samples = {std::vector<float>(frames, level), std::vector<float>(frames, level)};
    s.start = start;
    return s;
}

// A tap whose effect spans [start, end] at full volume.
AudioProcessingTapRef makeTap(double start = 0, double end = 100)
{
    AudioProcessingTapRef tap = EffectAudioTap::create();
    EffectAudioTap::Context *c = EffectAudioTap::context(tap);
    c->trackStartTime = start;
    c->trackEndTime = end;
    return tap;
}

// The units as the chain should run them, fed straight from the signal: the reference.
Planar throughUnits(const std::vector<EffectAudioTap::Unit> &order, const EffectAudioTap::UnitValues &v,
                    const Planar &signal, size_t frames)
{
    // Indexed by the unit's enum value, so the entries must stay in the order low shelf, time
    // pitch, reverb, band pass.
    static constexpr OSType kSubTypes[] = {kAudioUnitSubType_LowShelfFilter, kAudioUnitSubType_NewTimePitch,
                                           kAudioUnitSubType_MatrixReverb, kAudioUnitSubType_BandPassFilter};
    audiotest::Source source;
    source.samples = signal;
    // Held through pointers, so the units stay where they are while the vector grows.
    std::vector<std::unique_ptr<audiotest::Unit>> units;
    for (const EffectAudioTap::Unit u : order) {
        units.push_back(std::make_unique<audiotest::Unit>(kSubTypes[u]));
        audiotest::Unit &unit = *units.back();
        // The first unit pulls from the signal and each later one from the unit added just before
        // it. For a low shelf followed by a band pass, the band pass therefore pulls from the low
        // shelf, which pulls from the signal.
        const AURenderCallbackStruct input =
            units.size() == 1 ? source.input() : AURenderCallbackStruct{audiotest::pullFromUnit, units[units.size() - 2]->get()};
        EXPECT_EQ(unit.setUp(input, 2, kSlice), kAudioUnitNoErr);
        switch (u) {
        case EffectAudioTap::LowShelf:
            unit.set(kAULowShelfParam_CutoffFrequency, v.lowShelfCutoff);
            unit.set(kAULowShelfParam_Gain, v.lowShelfGain);
            break;
        case EffectAudioTap::TimePitch:
            unit.set(kNewTimePitchParam_Pitch, v.pitch);
            break;
        case EffectAudioTap::Reverb:
            unit.set(kReverbParam_DryWetMix, v.reverbWetDryMix);
            unit.set(kReverbParam_SmallLargeMix, v.reverbSmallLargeMix);
            break;
        case EffectAudioTap::BandPass:
            unit.set(kBandpassParam_CenterFrequency, v.bandPassCenterFrequency);
            unit.set(kBandpassParam_Bandwidth, v.bandPassBandwidth);
            break;
        default:
            break;
        }
    }
    // Rendering the last unit pulls through all those before it, so the order must name at least
    // one unit.
    return units.back()->render(frames, kSlice);
}

// The largest difference between two samples at the same place. Only channels and frames that both
// results hold are compared.
double maxDifference(const Planar &a, const Planar &b)
{
    double worst = 0;
    for (size_t c = 0; c < std::min(a.size(), b.size()); ++c)
        for (size_t i = 0; i < std::min(a[c].size(), b[c].size()); ++i)
            worst = std::max(worst, double(std::fabs(a[c][i] - b[c][i])));
    return worst;
}

TEST(EffectAudioTap, UnitsJoinTheChainByTheirInputs)
{
    using V = EffectAudioTap::UnitValues;
    struct Case
    {
        const char *what;
        V values;
        bool lowShelf, pitch, reverb, bandPass;
    };
    // The neutral pitch is not 0, so setting 0 counts as a change and brings the pitch unit in.
    V pitch0;
    pitch0.pitch = 0;
    // Changes the bandwidth and leaves the centre frequency at its default: one of the two
    // differing is enough to enable the band pass.
    V centreOnly;
    centreOnly.bandPassBandwidth = 600;
    V shelf;
    shelf.lowShelfGain = 6;
    V wet;
    wet.reverbWetDryMix = 20;
    const Case cases[] = {
        {"neutral", V{}, false, false, false, false},
        {"pitch 0 is a change", pitch0, false, true, false, false},
        {"band pass unless both at 11025", centreOnly, false, false, false, true},
        {"shelf gain", shelf, true, false, false, false},
        {"wet/dry", wet, false, false, true, false},
    };
    // The decision needs the values alone, with no tap or context, and each case changes a single
    // field, so at most one unit may answer yes.
    for (const Case &c : cases) {
        EXPECT_EQ(EffectAudioTap::enabledBy(EffectAudioTap::LowShelf, c.values), c.lowShelf) << c.what;
        EXPECT_EQ(EffectAudioTap::enabledBy(EffectAudioTap::TimePitch, c.values), c.pitch) << c.what;
        EXPECT_EQ(EffectAudioTap::enabledBy(EffectAudioTap::Reverb, c.values), c.reverb) << c.what;
        EXPECT_EQ(EffectAudioTap::enabledBy(EffectAudioTap::BandPass, c.values), c.bandPass) << c.what;
    }
}

TEST(EffectAudioTap, EachUnitPullsFromTheNearestEnabledOneBeforeIt)
{
    // Eight slices, 4096 frames, so the units' state has to carry over from one slice to the next
    // for the output to match the reference.
    const size_t frames = 8 * kSlice;
    // The channels differ, so a mix-up between them would show as a difference.
    Planar signal = {audiotest::sine(300, frames), audiotest::sine(2000, frames)};
    // Clicks fall on frames 0, 997, 1994, 2991 and 3988 of the left channel. As 997 is no multiple
    // of the slice length, they land at different places within their slices.
    for (size_t i = 0; i < frames; i += 997)
        signal[0][i] += 0.3f; // clicks for the reverb to ring
    using U = EffectAudioTap::Unit;
    EffectAudioTap::UnitValues all;
    all.lowShelfGain = 9;
    all.pitch = 300;
    all.reverbWetDryMix = 40;
    all.reverbSmallLargeMix = 70;
    all.bandPassCenterFrequency = 1000;
    all.bandPassBandwidth = 2400;
    struct Case
    {
        std::vector<U> chain;
    };
    // Several chains leave out units in the middle, so a unit must reach past the disabled ones.
    // Each list keeps the tap's own order, because the reference runs the units exactly as listed.
    const Case cases[] = {{{U::LowShelf}},
                          {{U::BandPass}},
                          {{U::LowShelf, U::BandPass}},
                          {{U::LowShelf, U::Reverb}},
                          {{U::TimePitch, U::BandPass}},
                          {{U::LowShelf, U::TimePitch, U::Reverb, U::BandPass}}};
    for (const Case &c : cases) {
        EffectAudioTap::UnitValues values; // neutral but for the units of the case
        for (const U u : c.chain) {
            if (u == U::LowShelf)
                values.lowShelfGain = all.lowShelfGain;
            if (u == U::TimePitch)
                values.pitch = all.pitch;
            if (u == U::Reverb) {
                values.reverbWetDryMix = all.reverbWetDryMix;
                values.reverbSmallLargeMix = all.reverbSmallLargeMix;
            }
            if (u == U::BandPass) {
                values.bandPassCenterFrequency = all.bandPassCenterFrequency;
                values.bandPassBandwidth = all.bandPassBandwidth;
            }
        }
        // A new tap for each case, so no filter memory or reverb tail from the previous one can
        // reach the comparison.
        AudioProcessingTapRef tap = makeTap();
        EffectAudioTap::Context *context = EffectAudioTap::context(tap);
        EffectAudioTap::setUnitValues(context, values);
        SignalSource source;
        // The tap and the reference get the same signal, each starting from its first frame.
        source.samples = signal;
        const Planar out = play(tap, source, frames);
        const Planar expected = throughUnits(c.chain, values, signal, frames);
        EXPECT_LT(maxDifference(out, expected), 1e-6) << c.chain.size() << " units, first " << c.chain.front();
        // The count moves on by each frame that went through the units, 4096 here; with all units
        // neutral it stays at 0, as the next test shows.
        EXPECT_DOUBLE_EQ(context->sampleCount.load(), double(frames));
    }
}

TEST(EffectAudioTap, NeutralUnitsFetchTheSourceDirectly)
{
    AudioProcessingTapRef tap = makeTap();
    EffectAudioTap::Context *context = EffectAudioTap::context(tap);
    // Default values enable no unit.
    EffectAudioTap::setUnitValues(context, {});
    SignalSource source = constantSource(4 * kSlice);
    const Planar out = play(tap, source, 4 * kSlice);
    // Compared exactly: at full volume with no unit in the way, samples must come through
    // unchanged.
    EXPECT_EQ(out[0], std::vector<float>(4 * kSlice, 0.5f));
    // One fetch for each of the four slices; a second fetch within a slice would skip part of the
    // signal.
    EXPECT_EQ(source.fetches, 4);
    EXPECT_EQ(context->sampleCount.load(), 0.0);
}

// The first sample of each slice after the tap, for a constant 0.5 source starting at
// composition time `sourceStart`.
std::vector<double> sliceGains(const AudioProcessingTapRef &tap, double sourceStart, size_t slices)
{
    SignalSource source = constantSource(slices * kSlice, 0.5f, sourceStart);
    const Planar out = play(tap, source, slices * kSlice);
    std::vector<double> gains;
    // Dividing by the source's 0.5 turns a sample into a gain: 0.125 out means a gain of 0.25.
    for (size_t s = 0; s < slices; ++s)
        gains.push_back(out[0][s * kSlice] / 0.5);
    return gains;
}

TEST(EffectAudioTap, VolumeFadesAndRepeatPerSliceTheRangeToTheFrame)
{
    // 512 frames at 48000, about 0.0107 s: the step that places a case one slice before or after
    // an edge.
    const double slice = kSlice / 48000.0;
    struct Case
    {
        const char *what;
        double t;  // the slice's start
        // A fade is the share of its length that has passed or is left, times the volume. At 10.5
        // s a 2 s fade-in from 10 s gives 0.5 / 2 = 0.25, or 0.125 at half volume; at 34 s a 5 s
        // fade-out to 35 s gives 1 / 5 = 0.2.
        double volume, fadeIn, fadeOut;
        // With a ratio of 2.5, one repeat of the 10 s piece ends at 20 s, so 19 s sounds and one
        // slice past 20 s does not. Three repeats would reach 40 s, beyond the effect's end. A
        // ratio of 1 lifts the limit.
        double ratio, repeat;
        // Where both fades apply, the fade-in counts alone: at 11 s it gives 1 / 4 = 0.25 and the
        // fade-out would give 24 / 30 = 0.8, yet 0.25 is expected, not their product of 0.2.
        double expected;
    };
    // The effect spans 10 s to 35 s; one play lasts 10 s.
    const Case cases[] = {
        {"full volume", 20, 1.0, 0, 0, 0, 0, 1.0},
        {"half volume", 20, 0.5, 0, 0, 0, 0, 0.5},
        {"before the range", 10 - slice, 1.0, 0, 0, 0, 0, 0.0},
        {"at the range's start", 10, 1.0, 0, 0, 0, 0, 1.0},
        {"the last frame before the end plays", 35 - 1 / 48000.0, 1.0, 0, 0, 0, 0, 1.0},
        {"silent from the end on", 35, 1.0, 0, 0, 0, 0, 0.0},
        {"after the end", 35 + slice, 1.0, 0, 0, 0, 0, 0.0},
        {"fade-in 2 s, 0.5 s in", 10.5, 1.0, 2, 0, 0, 0, 0.25},
        {"fade-in at half volume", 10.5, 0.5, 2, 0, 0, 0, 0.125},
        {"fade-out 5 s, 1 s before the end", 34, 1.0, 0, 5, 0, 0, 0.2},
        {"fade-in wins over fade-out", 11, 1.0, 4, 30, 0, 0, 0.25},
        {"repeat 1: silent after one play", 20 + slice, 1.0, 0, 0, 2.5, 1, 0.0},
        {"repeat 1: the first play sounds", 19, 1.0, 0, 0, 2.5, 1, 1.0},
        {"repeat 3: all sounds", 34, 1.0, 0, 0, 2.5, 3, 1.0},
        {"ratio 1: no repeat limit", 34, 1.0, 0, 0, 1.0, 1, 1.0},
    };
    for (const Case &c : cases) {
        AudioProcessingTapRef tap = makeTap(10, 35);
        EffectAudioTap::Context *context = EffectAudioTap::context(tap);
        context->volume = c.volume;
        context->fadeInDuration = c.fadeIn;
        context->fadeOutDuration = c.fadeOut;
        context->trackDurationRatio = c.ratio;
        context->repeatCount = c.repeat;
        context->musicDuration = 10;
        // The same scale as the source's stamps, one tick to a frame.
        context->trackTimeScale = 48000;
        // One slice is enough, as its first sample carries the decision made for the slice's
        // start.
        EXPECT_NEAR(sliceGains(tap, c.t, 1)[0], c.expected, 1e-6) << c.what;
    }
    // Whole slices: one decision from each slice's start.
    AudioProcessingTapRef tap = makeTap(10, 35);
    EffectAudioTap::context(tap)->volume = 0.5;
    SignalSource source = constantSource(kSlice, 0.5f, 20);
    const Planar out = play(tap, source, kSlice);
    // Checks the right channel over the full slice, where the cases above read only the first left
    // sample: 0.5 at half volume is 0.25 on each frame.
    EXPECT_EQ(out[1], std::vector<float>(kSlice, 0.25f));

    // A slice that reaches the range's start or its end 100 frames in is silent exactly on
    // the frames outside the range.
    for (const double edge : {10.0, 35.0}) {
        AudioProcessingTapRef edgeTap = makeTap(10, 35);
        // Begins 100 frames before the edge. At 10 s frames 0 to 99 are silent and the rest sound;
        // at 35 s it is the other way round.
        SignalSource straddling = constantSource(kSlice, 0.5f, edge - 100 / 48000.0);
        const Planar edgeOut = play(edgeTap, straddling, kSlice);
        for (size_t i = 0; i < kSlice; ++i)
            ASSERT_EQ(edgeOut[1][i], (i < 100) == (edge == 35.0) ? 0.5f : 0.0f) << edge << " s, frame " << i;
    }
}

TEST(EffectAudioTap, RequestsActFromTheNextSliceAndFormatsRemakeTheUnits)
{
    const size_t frames = 16 * kSlice;
    Planar impulse(2, std::vector<float>(frames, 0.0f));
    // A single sample followed by silence: whatever sounds in a later slice can only be the
    // reverb's tail.
    impulse[0][0] = impulse[1][0] = 1.0f;
    AudioProcessingTapRef tap = makeTap();
    EffectAudioTap::Context *context = EffectAudioTap::context(tap);
    EffectAudioTap::UnitValues values;
    // Fully wet, so the impulse itself does not add to what is measured.
    values.reverbWetDryMix = 100;
    values.reverbSmallLargeMix = 100;
    EffectAudioTap::setUnitValues(context, values);

    SignalSource source;
    source.samples = impulse;
    // Driven slice by slice instead of through play, because the requests have to arrive between
    // two slices of the same render.
    auto render = AudioProcessingTapRender::begin(tap, kSlice, AudioStreamBasicDescription::floatNonInterleaved(48000, 2),
                                                  &source);
    ASSERT_TRUE(render);
    std::vector<float> left(kSlice), right(kSlice);
    // Plays the next slice into the shared left and right buffers, overwriting the last one, and
    // returns the left channel's loudness.
    const auto slice = [&] {
        AudioBufferList list;
        list.mNumberBuffers = 2;
        list.mBuffers[0] = {1, kSlice * 4, left.data()};
        list.mBuffers[1] = {1, kSlice * 4, right.data()};
        int64_t got = 0;
        AudioProcessingTapFlags flags = 0;
        render->process(kSlice, 0, &list, &got, &flags);
        return audiotest::rms(left, 0, kSlice);
    };
    slice();
    for (int i = 0; i < 3; ++i)
        slice();
    // The fifth slice. Its input, from frame 2048 on, is all zeros.
    const double ringing = slice();
    EXPECT_GT(ringing, 1e-4); // the tail rings on
    EffectAudioTap::resetAudioUnits(context);
    // The source is still silent here, so anything above the limit would be tail that survived the
    // reset.
    EXPECT_LT(slice(), 1e-7); // gone from the next slice

    // A live update: a wet/dry of 0 leaves the reverb out of the chain from the next slice.
    source.samples[0].assign(frames, 0.25f);
    // The length stays the same and the source keeps its position, so the next slice reads the new
    // level from where the last one stopped.
    source.samples[1].assign(frames, 0.25f);
    EffectAudioTap::UnitValues dry;
    EffectAudioTap::setUnitValues(context, dry, EffectAudioTap::Reverb);
    // The flag changes within the call itself, before another slice has run.
    EXPECT_FALSE(context->enabled[EffectAudioTap::Reverb].load());
    slice();
    // Exact equality shows that no remainder of the reverb is mixed into the source.
    EXPECT_EQ(left, std::vector<float>(kSlice, 0.25f));
    // Ends the first render before the same tap is started in another format.
    render.reset();

    // Another render in another format: the units are remade for it.
    EffectAudioTap::setUnitValues(context, values);
    // One channel at 44100 after two at 48000, so both the rate and the channel count change. The
    // reverb was enabled again just above, so there is a unit to remake.
    SignalSource mono;
    mono.rate = 44100;
    mono.samples = {audiotest::sine(440, frames)};
    const Planar out = play(tap, mono, 4 * kSlice, 1);
    // Play returns an empty result when the render cannot begin, so this has to hold before the
    // first channel is read.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(context->processingSampleRate.load(), 44100.0);
    // Measured over the third and fourth slices, since a fully wet reverb needs some time before
    // it is heard.
    EXPECT_GT(audiotest::rms(out[0], 2 * kSlice, 4 * kSlice), 0.05);
}

TEST(EffectAudioTap, OtherFormatsPassUnprocessed)
{
    AudioProcessingTapRef tap = makeTap(50, 60); // t = 0 lies outside: it would be silenced
    EffectAudioTap::Context *context = EffectAudioTap::context(tap);
    // The volume and the range would each silence the slice on their own, so hearing the source
    // means that neither was applied.
    context->volume = 0.0;
    SignalSource source = constantSource(kSlice);
    AudioStreamBasicDescription integer = AudioStreamBasicDescription::floatNonInterleaved(48000, 2);
    // Only the flags change. The source still writes floats, and they come back as they were
    // because the tap does not work on them.
    integer.mFormatFlags = AudioStreamBasicDescription::kAudioFormatFlagIsSignedInteger
                           | AudioStreamBasicDescription::kAudioFormatFlagIsNonInterleaved;
    auto render = AudioProcessingTapRender::begin(tap, kSlice, integer, &source);
    ASSERT_TRUE(render);
    std::vector<float> left(kSlice), right(kSlice);
    AudioBufferList list;
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, kSlice * 4, left.data()};
    list.mBuffers[1] = {1, kSlice * 4, right.data()};
    int64_t got = 0;
    AudioProcessingTapFlags flags = 0;
    render->process(kSlice, 0, &list, &got, &flags);
    EXPECT_EQ(left, std::vector<float>(kSlice, 0.5f));
    // The tap itself records that it cannot process this format, which tells a deliberate
    // pass-through from units that merely happen to be neutral.
    EXPECT_FALSE(context->usableFormat.load());
}

} // namespace
