// What each unit does to the sound, measured on rendered sines and impulses at 48 kHz in
// slices of 1024 frames, as the effect taps render them.

#include "AudioUnitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace audiotest;

namespace audiounitresponsetest {

// Gain in dB that the unit gives a one-second stereo sine at `hz`, over its second half.
template<typename Configure>
double gainAt(OSType subType, double hz, Configure configure)
{
    const size_t frames = size_t(kRate);
    Source source{{sine(hz, frames), sine(hz, frames)}};
    Unit unit(subType);
    configure(unit);
    EXPECT_EQ(unit.setUp(source.input()), kAudioUnitNoErr);
    const Planar out = unit.render(frames);
    return decibels(rms(out[0], frames / 2, frames) / rms(source.samples[0], frames / 2, frames));
}

struct ResponseCase
{
    const char *name;
    OSType subType;
    std::vector<std::pair<AudioUnitParameterID, float>> parameters;
    double hz;
    double expectDb;
    double toleranceDb;
};

class UnitResponse : public ::testing::TestWithParam<ResponseCase>
{
};

// The EQ's ten bands as the equaliser effect sets them: octaves from 32 Hz, parametric,
// not bypassed; band 5 is 1 kHz.
std::vector<std::pair<AudioUnitParameterID, float>> tenBands(float band5Db, float globalDb)
{
    std::vector<std::pair<AudioUnitParameterID, float>> p{{kAUNBandEQParam_GlobalGain, globalDb}};
    const float centres[] = {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (uint32_t i = 0; i < 10; ++i) {
        p.push_back({kAUNBandEQParam_Gain + i, i == 5 ? band5Db : 0.0f});
        p.push_back({kAUNBandEQParam_FilterType + i, float(kAUNBandEQFilterType_Parametric)});
        p.push_back({kAUNBandEQParam_Frequency + i, centres[i]});
        p.push_back({kAUNBandEQParam_BypassBand + i, 0});
    }
    return p;
}

TEST_P(UnitResponse, GainAtFrequency)
{
    const ResponseCase &c = GetParam();
    const double db = gainAt(c.subType, c.hz, [&](Unit &unit) {
        if (c.subType == kAudioUnitSubType_NBandEQ) {
            const uint32_t bands = 10;
            ASSERT_EQ(setProperty(unit.get(), kAUNBandEQProperty_NumberOfBands, kAudioUnitScope_Global, bands),
                      kAudioUnitNoErr);
        }
        for (const auto &[id, value] : c.parameters)
            unit.set(id, value);
    });
    EXPECT_NEAR(db, c.expectDb, c.toleranceDb);
}

INSTANTIATE_TEST_SUITE_P(
    Units, UnitResponse,
    ::testing::Values(
        ResponseCase{"ShelfLiftsBelowCutoff", kAudioUnitSubType_LowShelfFilter,
                     {{kAULowShelfParam_CutoffFrequency, 80}, {kAULowShelfParam_Gain, 12}}, 30, 12, 1},
        ResponseCase{"ShelfLeavesHighs", kAudioUnitSubType_LowShelfFilter,
                     {{kAULowShelfParam_CutoffFrequency, 80}, {kAULowShelfParam_Gain, 12}}, 2000, 0, 0.5},
        ResponseCase{"BandPassPassesCentre", kAudioUnitSubType_BandPassFilter,
                     {{kBandpassParam_CenterFrequency, 1000}, {kBandpassParam_Bandwidth, 600}}, 1000, 0, 0.5},
        ResponseCase{"BandPassCutsLow", kAudioUnitSubType_BandPassFilter,
                     {{kBandpassParam_CenterFrequency, 1000}, {kBandpassParam_Bandwidth, 600}}, 100, -30, 10},
        ResponseCase{"BandPassCutsHigh", kAudioUnitSubType_BandPassFilter,
                     {{kBandpassParam_CenterFrequency, 1000}, {kBandpassParam_Bandwidth, 600}}, 10000, -30, 10},
        // A centre at the Nyquist frequency with the widest band stays a stable band pass,
        // its peak held just below (at 0.45 of the rate).
        ResponseCase{"BandPassAtNyquistStaysStable", kAudioUnitSubType_BandPassFilter,
                     {{kBandpassParam_CenterFrequency, 24000}, {kBandpassParam_Bandwidth, 12000}}, 21600, 0, 0.5},
        ResponseCase{"EqBandCuts", kAudioUnitSubType_NBandEQ, tenBands(-12, 0), 1000, -12, 0.5},
        ResponseCase{"EqGlobalGainDoubles", kAudioUnitSubType_NBandEQ, tenBands(0, 6), 1000, 6.02, 0.05}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UnitResponse, NeutralSettingsPassSamplesUntouched)
{
    const size_t frames = 8192;
    const std::vector<float> noise = [&] {
        std::vector<float> s(frames);
        uint32_t x = 12345;
        for (float &v : s)
            v = float((x = x * 1664525u + 1013904223u) >> 8) / float(1 << 24) - 0.5f;
        return s;
    }();
    const struct
    {
        OSType subType;
        std::vector<std::pair<AudioUnitParameterID, float>> parameters;
    } cases[] = {
        {kAudioUnitSubType_LowShelfFilter, {{kAULowShelfParam_Gain, 0}}},
        {kAudioUnitSubType_MatrixReverb, {{kReverbParam_DryWetMix, 0}, {kReverbParam_SmallLargeMix, 100}}},
        {kAudioUnitSubType_NBandEQ, tenBands(0, 0)},
    };
    for (const auto &c : cases) {
        Source source{{noise, noise}};
        Unit unit(c.subType);
        for (const auto &[id, value] : c.parameters)
            unit.set(id, value);
        ASSERT_EQ(unit.setUp(source.input()), kAudioUnitNoErr);
        const Planar out = unit.render(frames, 1000);
        EXPECT_EQ(out[0], noise) << codeName(c.subType);
        EXPECT_EQ(out[1], noise) << codeName(c.subType);
    }
}

namespace {

// Energy of the reverb's answer to a stereo impulse, per 100 ms window, over `seconds`.
std::vector<double> impulseTail(float smallLarge, double seconds, bool resetAfterImpulse = false)
{
    const size_t frames = size_t(seconds * kRate);
    std::vector<float> impulse(frames, 0.0f);
    impulse[0] = 1.0f;
    Source source{{impulse, impulse}};
    Unit unit(kAudioUnitSubType_MatrixReverb);
    unit.set(kReverbParam_DryWetMix, 100);
    unit.set(kReverbParam_SmallLargeMix, smallLarge);
    EXPECT_EQ(unit.setUp(source.input()), kAudioUnitNoErr);
    Planar out;
    if (resetAfterImpulse) {
        EXPECT_EQ(unit.render(4800, 1024, out), kAudioUnitNoErr);
        EXPECT_EQ(AudioUnitReset(unit.get(), kAudioUnitScope_Global, 0), kAudioUnitNoErr);
        out.clear();
    }
    EXPECT_EQ(unit.render(frames, 1024, out), kAudioUnitNoErr);
    std::vector<double> windows;
    const size_t window = size_t(kRate / 10);
    for (size_t from = 0; from + window <= out[0].size(); from += window)
        windows.push_back(rms(out[0], from, from + window) + rms(out[1], from, from + window));
    return windows;
}

} // namespace

TEST(UnitResponse, ReverbTailDecaysLongerInALargeRoomAndGoesOnReset)
{
    const std::vector<double> small = impulseTail(0, 3);
    const std::vector<double> large = impulseTail(100, 3);
    ASSERT_EQ(small.size(), 30u);
    // A tail that rises at first (the echoes build up), then dies away.
    EXPECT_GT(small[1], 0.0);
    EXPECT_LT(small[10], small[1] * 0.1);
    EXPECT_LT(large[25], large[2]);
    // One second in, the large hall still holds far more than the small room.
    EXPECT_GT(large[10], small[10] * 10);
    EXPECT_GT(large[10], large[2] * 0.01);

    // Reset after the impulse: what follows is silence, exactly.
    for (double w : impulseTail(100, 1, true))
        EXPECT_EQ(w, 0.0);
}

namespace {

// Seconds at which a signal's energy is centred.
double energyCentre(const std::vector<float> &s)
{
    double sum = 0, weighted = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        sum += double(s[i]) * s[i];
        weighted += double(s[i]) * s[i] * double(i);
    }
    return weighted / sum / kRate;
}

// Frequency of a sine from its rising zero crossings over [from, to).
double frequency(const std::vector<float> &s, size_t from, size_t to)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = double(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) / (last - first) * kRate : 0;
}

} // namespace

TEST(UnitResponse, PitchShiftsKeepTheSoundInPlace)
{
    // A 440 Hz tone under a smooth bump centred at 1 s, in 2 s of sound.
    const size_t frames = size_t(2 * kRate);
    std::vector<float> tone = sine(440, frames, 0.5f);
    for (size_t i = 0; i < frames; ++i) {
        const double t = (double(i) / kRate - 1.0) / 0.12;
        tone[i] *= float(std::exp(-t * t / 2));
    }
    for (float cents : {1200.0f, -2400.0f, 2400.0f}) {
        SCOPED_TRACE(cents);
        Source source{{tone, tone}};
        Unit unit(kAudioUnitSubType_NewTimePitch);
        unit.set(kNewTimePitchParam_Pitch, cents);
        ASSERT_EQ(unit.setUp(source.input()), kAudioUnitNoErr);
        const Planar out = unit.render(frames);

        ASSERT_EQ(out[0].size(), frames);
        const double expected = 440 * std::exp2(cents / 1200);
        const size_t middle = frames / 2;
        EXPECT_NEAR(frequency(out[0], middle - 4800, middle + 4800), expected, expected / 100);
        EXPECT_NEAR(frequency(out[1], middle - 4800, middle + 4800), expected, expected / 100);
        // The stretcher's delay is compensated: the bump comes out where it went in.
        EXPECT_NEAR(energyCentre(out[0]), energyCentre(tone), 0.002);
        // To do that the unit reads ahead of what it plays, and says by how much.
        double latency = -1;
        uint32_t size = sizeof latency;
        ASSERT_EQ(AudioUnitGetProperty(unit.get(), kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &latency,
                                       &size),
                  kAudioUnitNoErr);
        EXPECT_NEAR(latency, double(source.position - frames) / kRate, 1e-9);
        EXPECT_GT(latency, 0.0);
        EXPECT_LE(source.largestPull, 1024u);
    }
}

namespace {

// Renders a one-channel signal through the time-pitch unit at `from` cents, moved to `to`
// after `before` frames without a reset; `frames` in all.
std::vector<float> pitchMoved(const std::vector<float> &signal, float from, float to, size_t before)
{
    Source source{{signal}};
    Unit unit(kAudioUnitSubType_NewTimePitch);
    unit.set(kNewTimePitchParam_Pitch, from);
    EXPECT_EQ(unit.setUp(source.input(), 1), kAudioUnitNoErr);
    std::vector<float> out = unit.render(before, 1024, 1)[0];
    unit.set(kNewTimePitchParam_Pitch, to);
    const std::vector<float> after = unit.render(signal.size() - before, 1024, 1)[0];
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

} // namespace

TEST(UnitResponse, PitchMovedWhileRenderingTakesEffectWhicheverWayItMoves)
{
    // The unit resamples before or after stretching depending on the pitch at the reset and
    // keeps that order when the pitch crosses zero while playing.
    // Measured between 1 and 1.5 s of 2 s: past the move at 0.5 s, before the end (where the
    // stretcher's window reaches past the end of the tone).
    const size_t frames = size_t(2 * kRate);
    const std::vector<float> tone = sine(440, frames);
    for (const auto &[from, to] : {std::pair{1200.0f, -1200.0f}, {-1200.0f, 1200.0f}, {0.0f, 2400.0f}}) {
        SCOPED_TRACE(testing::Message() << from << " -> " << to);
        const std::vector<float> out = pitchMoved(tone, from, to, size_t(0.5 * kRate));
        const double expected = 440 * std::exp2(to / 1200);
        EXPECT_NEAR(frequency(out, size_t(kRate), size_t(1.5 * kRate)), expected, expected / 100);
    }
}

TEST(UnitResponse, TonesRaisedPastTheBandAreRemovedNotFoldedBack)
{
    // 15 kHz an octave up is 30 kHz, above the 24 kHz a 48 kHz stream holds: it must go,
    // not come back mirrored at 18 kHz; whether the input was filtered before stretching
    // (raised at the reset) or the stretched sound after it (raised while playing).
    // Measured between 0.5 and 1 s of 1.5 s, away from the clicks where the tone starts and
    // stops.
    const size_t frames = size_t(1.5 * kRate);
    const std::vector<float> high = sine(15000, frames);
    for (float from : {1200.0f, -100.0f}) {
        SCOPED_TRACE(from);
        const std::vector<float> out = pitchMoved(high, from, 1200, 4096);
        EXPECT_LT(rms(out, size_t(0.5 * kRate), size_t(kRate)), rms(high, 0, frames) * 1e-3);
    }
}

} // namespace audiounitresponsetest
