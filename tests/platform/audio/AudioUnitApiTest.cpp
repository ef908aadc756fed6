// The component interface as the effect taps use it: finding the five units, their set-up
// and its refusals, parameters (scope, element, ranges), render errors and chaining.

#include "AudioUnitTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace audiotest;

// Drives the audio units through their C-style calls and checks the status codes as closely as the
// results. A unit is found by its description, given its layout properties, initialised and then
// rendered; layout changes are refused from initialising until uninitialising, while parameters
// can be set on either side of it. Unit wraps one instance, and its setUp connects an input
// callback and initialises. Source supplies the samples, can be told to fail through its status,
// and notes the largest pull. In the last test the units feed each other, so one render call
// travels back along the chain to the source.
TEST(AudioUnitApi, FindsTheFiveUnitsByTheirCodes)
{
    const OSType subTypes[] = {kAudioUnitSubType_LowShelfFilter, kAudioUnitSubType_BandPassFilter,
                               kAudioUnitSubType_NewTimePitch, kAudioUnitSubType_MatrixReverb,
                               kAudioUnitSubType_NBandEQ};
    // Each description must match exactly one component: the search resumed after the first match
    // has to come back empty.
    for (OSType subType : subTypes) {
        const AudioComponentDescription wanted = effectDescription(subType);
        const AudioComponent component = AudioComponentFindNext(nullptr, &wanted);
        ASSERT_NE(component, nullptr) << codeName(subType);
        AudioComponentDescription found;
        ASSERT_TRUE(AudioComponentGetDescription(component, &found));
        EXPECT_EQ(found.componentSubType, subType);
        EXPECT_EQ(AudioComponentFindNext(component, &wanted), nullptr);
    }
    // Zero fields match anything: walking all effects of the manufacturer finds four.
    const AudioComponentDescription effects{kAudioUnitType_Effect, 0, kAudioUnitManufacturer_Apple, 0, 0};
    std::set<OSType> seen;
    // Passing the last component found resumes the search behind it, and null ends the walk.
    for (AudioComponent c = AudioComponentFindNext(nullptr, &effects); c; c = AudioComponentFindNext(c, &effects)) {
        AudioComponentDescription d;
        AudioComponentGetDescription(c, &d);
        seen.insert(d.componentSubType);
    }
    // The set counts distinct subtypes. The fifth unit, the time-pitch, is missing because it
    // isn't registered under the effect type, as the next look-up confirms.
    EXPECT_EQ(seen.size(), 4u);
    // The right subtype under the wrong type or manufacturer is not found.
    const AudioComponentDescription wrongType{kAudioUnitType_Effect, kAudioUnitSubType_NewTimePitch,
                                              kAudioUnitManufacturer_Apple, 0, 0};
    EXPECT_EQ(AudioComponentFindNext(nullptr, &wrongType), nullptr);
    const AudioComponentDescription wrongMaker{kAudioUnitType_Effect, kAudioUnitSubType_MatrixReverb,
                                               makeFourCharCode("abcd"), 0, 0};
    EXPECT_EQ(AudioComponentFindNext(nullptr, &wrongMaker), nullptr);
    // Starts as a non-null dummy so that the null check shows the failed call really clears the
    // output.
    AudioComponentInstance instance = reinterpret_cast<AudioComponentInstance>(1);
    EXPECT_NE(AudioComponentInstanceNew(nullptr, &instance), kAudioUnitNoErr);
    EXPECT_EQ(instance, nullptr);
}

TEST(AudioUnitApi, StreamFormatsOutsideFloatPlanarMonoOrStereoAreRefused)
{
    using ASBD = AudioStreamBasicDescription;
    // Changes only the flags of an otherwise accepted 48 kHz stereo format, so a refusal can only
    // come from the flags.
    const auto withFlags = [](uint32_t flags) {
        ASBD f = ASBD::floatNonInterleaved(48000, 2);
        f.mFormatFlags = flags;
        return f;
    };
    // The sizes are adjusted to match 16-bit samples: in a planar format a frame is one channel's
    // sample, so 2 bytes. The description is consistent, and it is the sample type that gets
    // refused.
    ASBD int16 = ASBD::floatNonInterleaved(48000, 2);
    int16.mFormatFlags = ASBD::kAudioFormatFlagIsSignedInteger | ASBD::kAudioFormatFlagIsNonInterleaved;
    int16.mBitsPerChannel = 16;
    int16.mBytesPerFrame = int16.mBytesPerPacket = 2;
    ASBD aac = ASBD::floatNonInterleaved(48000, 2);
    aac.mFormatID = kAudioFormatMPEG4AAC;
    const ASBD refused[] = {
        int16,
        aac,
        withFlags(ASBD::kAudioFormatFlagIsFloat | ASBD::kAudioFormatFlagIsPacked), // interleaved
        withFlags(ASBD::kAudioFormatFlagIsFloat | ASBD::kAudioFormatFlagIsNonInterleaved
                  | ASBD::kAudioFormatFlagIsBigEndian),
        ASBD::floatNonInterleaved(48000, 0),
        ASBD::floatNonInterleaved(48000, 3),
        ASBD::floatNonInterleaved(0, 2),
        ASBD::floatNonInterleaved(NAN, 2),
        ASBD::floatNonInterleaved(10e6, 2),
    };
    Unit unit(kAudioUnitSubType_LowShelfFilter);
    // Nine formats on two scopes give 18 refusals. The unit is not initialised yet, so the error
    // speaks of the format and not of the unit's state.
    for (const ASBD &f : refused)
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            EXPECT_EQ(setProperty(unit.get(), kAudioUnitProperty_StreamFormat, scope, f),
                      kAudioUnitErr_FormatNotSupported);

    // Accepted on each side, but the two sides must agree when the unit is initialised.
    const ASBD mono44 = ASBD::floatNonInterleaved(44100, 1);
    const ASBD stereo48 = ASBD::floatNonInterleaved(48000, 2);
    ASSERT_EQ(setProperty(unit.get(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, mono44),
              kAudioUnitNoErr);
    ASSERT_EQ(setProperty(unit.get(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, stereo48),
              kAudioUnitNoErr);
    EXPECT_EQ(AudioUnitInitialize(unit.get()), kAudioUnitErr_FormatNotSupported);
    // A stream format belongs to the input or output side, so the global scope is refused; the
    // next call shows that input element 1 doesn't exist either.
    EXPECT_EQ(setProperty(unit.get(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, stereo48),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(setProperty(unit.get(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, stereo48, 1),
              kAudioUnitErr_InvalidElement);
}

TEST(AudioUnitApi, LayoutPropertiesAreFixedWhileInitialised)
{
    Source source{{sine(100, 4096)}};
    Unit eq(kAudioUnitSubType_NBandEQ);
    // Seventeen is one more than the maximum of 16 bands read back further down.
    const uint32_t ten = 10, seventeen = 17, zero = 0;
    EXPECT_EQ(setProperty(eq.get(), kAUNBandEQProperty_NumberOfBands, kAudioUnitScope_Global, seventeen),
              kAudioUnitErr_InvalidPropertyValue);
    ASSERT_EQ(setProperty(eq.get(), kAUNBandEQProperty_NumberOfBands, kAudioUnitScope_Global, ten),
              kAudioUnitNoErr);
    EXPECT_EQ(setProperty(eq.get(), kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, zero),
              kAudioUnitErr_InvalidPropertyValue);
    // One channel, to match the single sine in the source. This call also initialises the unit,
    // which is what locks the layout for the checks below.
    ASSERT_EQ(eq.setUp(source.input(), 1), kAudioUnitNoErr);

    // The size goes in as the room available and comes out as the bytes written, so it must be set
    // before the first call; it still fits for the second.
    uint32_t value = 0, size = sizeof value;
    ASSERT_EQ(AudioUnitGetProperty(eq.get(), kAUNBandEQProperty_NumberOfBands, kAudioUnitScope_Global, 0, &value,
                                   &size),
              kAudioUnitNoErr);
    EXPECT_EQ(value, 10u);
    EXPECT_EQ(AudioUnitGetProperty(eq.get(), kAUNBandEQProperty_MaxNumberOfBands, kAudioUnitScope_Global, 0, &value,
                                   &size),
              kAudioUnitNoErr);
    // The maximum is a fixed limit and doesn't follow the 10 bands chosen above.
    EXPECT_EQ(value, 16u);
    // Bands beyond the count have no parameters.
    float gain = 0;
    // A band's parameter id is the base id plus its index from zero, so with ten bands + 9 is the
    // last valid one and + 10 is refused.
    EXPECT_EQ(AudioUnitGetParameter(eq.get(), kAUNBandEQParam_Gain + 9, kAudioUnitScope_Global, 0, &gain),
              kAudioUnitNoErr);
    EXPECT_EQ(AudioUnitSetParameter(eq.get(), kAUNBandEQParam_Gain + 10, kAudioUnitScope_Global, 0, 3, 0),
              kAudioUnitErr_InvalidParameter);

    // Both values would be accepted before initialising, so the refusals can only be due to the
    // unit's state.
    const uint32_t twelve = 12, frames = 512;
    EXPECT_EQ(setProperty(eq.get(), kAUNBandEQProperty_NumberOfBands, kAudioUnitScope_Global, twelve),
              kAudioUnitErr_Initialized);
    EXPECT_EQ(setProperty(eq.get(), kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, frames),
              kAudioUnitErr_Initialized);
    const AURenderCallbackStruct none{};
    EXPECT_EQ(setProperty(eq.get(), kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, none),
              kAudioUnitErr_Initialized);
    const AudioStreamBasicDescription stereo = AudioStreamBasicDescription::floatNonInterleaved(kRate, 2);
    EXPECT_EQ(setProperty(eq.get(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, stereo),
              kAudioUnitErr_Initialized);

    // After uninitialising, the layout may change and the unit initialises again.
    ASSERT_EQ(AudioUnitUninitialize(eq.get()), kAudioUnitNoErr);
    EXPECT_EQ(setProperty(eq.get(), kAUNBandEQProperty_NumberOfBands, kAudioUnitScope_Global, twelve),
              kAudioUnitNoErr);
    // Index 11 is the twelfth band, which exists only since the count was raised from 10 to 12.
    EXPECT_EQ(AudioUnitSetParameter(eq.get(), kAUNBandEQParam_Gain + 11, kAudioUnitScope_Global, 0, 3, 0),
              kAudioUnitNoErr);
    EXPECT_EQ(AudioUnitInitialize(eq.get()), kAudioUnitNoErr);
}

TEST(AudioUnitApi, ParametersAreGlobalElementZeroAndClampedToTheirRange)
{
    // Each row asks for a value and gives the one that must be read back. An id with + 3 addresses
    // the equaliser's fourth band.
    const struct
    {
        OSType subType;
        AudioUnitParameterID id;
        float asked;
        float kept;
    } cases[] = {
        {kAudioUnitSubType_LowShelfFilter, kAULowShelfParam_CutoffFrequency, 5, 10},
        {kAudioUnitSubType_LowShelfFilter, kAULowShelfParam_Gain, 99, 40},
        {kAudioUnitSubType_BandPassFilter, kBandpassParam_Bandwidth, 50, 100},
        // The centre is held to half the sample rate (48 kHz here).
        {kAudioUnitSubType_BandPassFilter, kBandpassParam_CenterFrequency, 30000, 24000},
        {kAudioUnitSubType_NewTimePitch, kNewTimePitchParam_Pitch, -3000, -2400},
        {kAudioUnitSubType_MatrixReverb, kReverbParam_DryWetMix, 150, 100},
        {kAudioUnitSubType_MatrixReverb, kReverbParam_SmallLargeMix, -1, 0},
        {kAudioUnitSubType_NBandEQ, kAUNBandEQParam_GlobalGain, 30, 24},
        {kAudioUnitSubType_NBandEQ, kAUNBandEQParam_Bandwidth + 3, 9, 5},
        {kAudioUnitSubType_NBandEQ, kAUNBandEQParam_FilterType + 3, 4, 0},
    };
    for (const auto &c : cases) {
        Source source{{sine(100, 4096)}};
        Unit unit(c.subType);
        // The unit is set up before the parameter is set because one limit depends on the sample
        // rate: a centre of 30000 is cut to 48000 / 2 = 24000.
        ASSERT_EQ(unit.setUp(source.input()), kAudioUnitNoErr);
        unit.set(c.id, c.asked);
        // An exact comparison works because the limits are whole numbers that a float holds
        // without rounding.
        EXPECT_EQ(unit.get(c.id), c.kept) << codeName(c.subType) << " " << c.id;
        // Not a number: refused, the value in force stays.
        EXPECT_EQ(AudioUnitSetParameter(unit.get(), c.id, kAudioUnitScope_Global, 0, NAN, 0),
                  kAudioUnitErr_InvalidParameterValue);
        EXPECT_EQ(unit.get(c.id), c.kept);
    }

    // This unit is never set up, which shows that parameters and their defaults are there before
    // initialising.
    Unit reverb(kAudioUnitSubType_MatrixReverb);
    EXPECT_EQ(reverb.get(kReverbParam_DryWetMix), 100.0f); // the defaults
    EXPECT_EQ(reverb.get(kReverbParam_SmallLargeMix), 50.0f);
    // The value 5 is within the range, so it is the scope that is refused here, then the element,
    // then the unknown id.
    EXPECT_EQ(AudioUnitSetParameter(reverb.get(), kReverbParam_DryWetMix, kAudioUnitScope_Input, 0, 5, 0),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitSetParameter(reverb.get(), kReverbParam_DryWetMix, kAudioUnitScope_Global, 1, 5, 0),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(AudioUnitSetParameter(reverb.get(), 7, kAudioUnitScope_Global, 0, 5, 0), kAudioUnitErr_InvalidParameter);
    Unit pitch(kAudioUnitSubType_NewTimePitch);
    EXPECT_EQ(AudioUnitSetParameter(pitch.get(), 0, kAudioUnitScope_Global, 0, 2, 0), kAudioUnitErr_InvalidParameter);
}

TEST(AudioUnitApi, RenderRefusalsLeaveSilence)
{
    std::vector<float> left(2048, 0.25f), right(2048, 0.25f);
    // Describes the two vectors as mono buffers of the given byte size. The size is independent of
    // the vectors' real length, so a test can claim too little room; 2048 floats allow up to 8192
    // bytes.
    const auto list = [&](uint32_t buffers, uint32_t bytes) {
        AudioBufferList l;
        l.mNumberBuffers = buffers;
        l.mBuffers[0] = {1, bytes, left.data()};
        l.mBuffers[1] = {1, bytes, right.data()};
        return l;
    };
    // Fills the left channel with 0.25 before each call, so a zero afterwards proves that a
    // refused render wrote silence and didn't just leave the buffer alone. The list is taken by
    // value, so changes made to it by the render don't reach the caller.
    const auto render = [&](AudioUnit unit, uint32_t bus, uint32_t frames, AudioBufferList l) {
        std::fill(left.begin(), left.end(), 0.25f);
        AudioUnitRenderActionFlags flags = 0;
        const AudioTimeStamp stamp;
        const OSStatus s = AudioUnitRender(unit, &flags, &stamp, bus, frames, &l);
        if (s != kAudioUnitNoErr) {
            EXPECT_EQ(left[0], 0.0f);
        }
        return s;
    };

    Source source{{sine(100, 1 << 16)}};
    Unit unit(kAudioUnitSubType_BandPassFilter);
    EXPECT_EQ(render(unit.get(), 0, 256, list(2, 1024)), kAudioUnitErr_Uninitialized);
    const AURenderCallbackStruct none{};
    // Setting up without an input callback succeeds; the missing connection is reported only when
    // rendering.
    ASSERT_EQ(unit.setUp(none, 2, 1024), kAudioUnitNoErr);
    EXPECT_EQ(render(unit.get(), 0, 256, list(2, 1024)), kAudioUnitErr_NoConnection);

    Unit fed(kAudioUnitSubType_BandPassFilter);
    ASSERT_EQ(fed.setUp(source.input(), 2, 1024), kAudioUnitNoErr);
    // One frame over the limit of 1024. The buffers claim 8192 bytes, room for 2048 frames, so
    // their size can't be the cause.
    EXPECT_EQ(render(fed.get(), 0, 1025, list(2, 8192)), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(render(fed.get(), 1, 256, list(2, 1024)), kAudioUnitErr_InvalidElement);
    EXPECT_EQ(render(fed.get(), 0, 256, list(1, 1024)), kAudio_ParamError);
    // 256 frames of 4-byte floats need 1024 bytes; 1020 hold only 255 frames.
    EXPECT_EQ(render(fed.get(), 0, 256, list(2, 1020)), kAudio_ParamError);
    // The exact size passes, which also shows that the refusals before it left the unit usable.
    EXPECT_EQ(render(fed.get(), 0, 256, list(2, 1024)), kAudioUnitNoErr);

    // The input's error is the render's.
    source.status = -1234;
    // The callback's code comes through unchanged, and the helper checks that the output is silent
    // here too.
    EXPECT_EQ(render(fed.get(), 0, 256, list(2, 1024)), -1234);

    // Buffers without memory are pointed at the unit's own.
    source.status = kAudioUnitNoErr;
    AudioBufferList bare = list(2, 0);
    bare.mBuffers[0].mData = bare.mBuffers[1].mData = nullptr;
    AudioUnitRenderActionFlags flags = 0;
    // Called directly and not through the helper, whose copy of the list would hide the pointers
    // written back. A null time stamp is accepted as well.
    ASSERT_EQ(AudioUnitRender(fed.get(), &flags, nullptr, 0, 512, &bare), kAudioUnitNoErr);
    ASSERT_NE(bare.mBuffers[0].mData, nullptr);
    // The size given as 0 is replaced by that of the rendered slice, 512 * 4 = 2048 bytes.
    EXPECT_EQ(bare.mBuffers[1].mDataByteSize, 512u * 4);
}

TEST(AudioUnitApi, UnitsPullThroughEachOtherInSlicesNoLongerThanTheirLimit)
{
    // Source -> low shelf -> time-pitch -> band pass, as the effect tap chains them: each
    // unit's callback renders the one before it.
    Source source{{sine(440, 1 << 16), sine(660, 1 << 16)}};
    // All three units outlive the render call, as each callback holds a plain handle to the unit
    // before it.
    Unit shelf(kAudioUnitSubType_LowShelfFilter);
    Unit pitch(kAudioUnitSubType_NewTimePitch);
    Unit band(kAudioUnitSubType_BandPassFilter);
    shelf.set(kAULowShelfParam_Gain, 6);
    // 300 cents raise the pitch by a factor of about 1.19, so 440 Hz becomes about 523 Hz and 660
    // Hz about 785 Hz; the band pass is centred at 500 Hz, near the first of them.
    pitch.set(kNewTimePitchParam_Pitch, 300);
    band.set(kBandpassParam_CenterFrequency, 500);
    ASSERT_EQ(shelf.setUp(source.input(), 2, 512), kAudioUnitNoErr);
    // The callback pairs the pulling function with the unit it should render, which is how the
    // chain is linked. All three units share the limit of 512 frames, so a pull passed along must
    // not exceed it.
    ASSERT_EQ(pitch.setUp({pullFromUnit, shelf.get()}, 2, 512), kAudioUnitNoErr);
    ASSERT_EQ(band.setUp({pullFromUnit, pitch.get()}, 2, 512), kAudioUnitNoErr);
    const Planar out = band.render(48000, 512);
    EXPECT_EQ(out[0].size(), 48000u);
    // The source sits at the far end, so its largest pull shows that the limit held through the
    // whole chain, including the time-pitch unit.
    EXPECT_LE(source.largestPull, 512u);
    // Only the second half is measured, so a quiet start while the units fill up doesn't count.
    // Both channels are checked, since one could go silent alone.
    EXPECT_GT(rms(out[0], 24000, 48000), 0.01);
    EXPECT_GT(rms(out[1], 24000, 48000), 0.01);
}
