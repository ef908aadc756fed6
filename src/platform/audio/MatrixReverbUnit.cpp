#include "platform/audio/MatrixReverbUnit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace matrixreverbunit {

// Freeverb's delay lengths at 44.1 kHz, mutually prime so the echoes do not pile up.
constexpr int kCombLengths[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassLengths[] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr double kTuningRate = 44100;
// Input scaled down before eight combs sum it up; the room's output scaled back up.
constexpr float kInputGain = 0.015f;
constexpr float kWetScale = 3.0f;
constexpr float kDamping = 0.2f; // share of the previous output the comb's low-pass keeps
constexpr float kAllpassFeedback = 0.5f;
// Room size 0.3 (small) to 0.9 (large), as Freeverb maps it to comb feedback.
constexpr float kSmallRoom = 0.3f;
constexpr float kLargeRoom = 0.9f;

int scaled(int length, double sampleRate)
{
    return std::max(1, int(std::lround(length * sampleRate / kTuningRate)));
}

} // namespace matrixreverbunit

MatrixReverbUnit::MatrixReverbUnit(const AudioComponentDescription &description)
    : AudioUnitInstance(description, {{kReverbParam_DryWetMix, 0, 100, 100}, {kReverbParam_SmallLargeMix, 0, 100, 50}})
{
}

AudioUnitInstance *MatrixReverbUnit::make(const AudioComponentDescription &description)
{
    return new MatrixReverbUnit(description);
}

bool MatrixReverbUnit::allocate()
{
    using namespace matrixreverbunit;
    const double rate = sampleRate();
    const int channels = int(channelCount());
    size_t total = 0;
    for (int ch = 0; ch < channels; ++ch) {
        const int spread = ch * kStereoSpread;
        for (int length : kCombLengths)
            total += size_t(scaled(length + spread, rate));
        for (int length : kAllpassLengths)
            total += size_t(scaled(length + spread, rate));
    }
    const size_t frames = maximumFrames();
    m_memory.assign(total + frames * (1 + size_t(channels)), 0.0f);

    float *next = m_memory.data();
    const auto take = [&next](DelayLine &line, int length) {
        line = DelayLine{next, length, 0, 0};
        next += length;
    };
    for (int ch = 0; ch < channels; ++ch) {
        const int spread = ch * kStereoSpread;
        for (int i = 0; i < kCombs; ++i)
            take(m_tanks[ch].combs[i], scaled(kCombLengths[i] + spread, rate));
        for (int i = 0; i < kAllpasses; ++i)
            take(m_tanks[ch].allpasses[i], scaled(kAllpassLengths[i] + spread, rate));
    }
    m_input = next;
    next += frames;
    for (int ch = 0; ch < channels; ++ch) {
        m_wet[ch] = next;
        next += frames;
    }
    return true;
}

void MatrixReverbUnit::deallocate()
{
    m_memory = {};
    m_tanks[0] = m_tanks[1] = Tank{};
    m_input = m_wet[0] = m_wet[1] = nullptr;
}

void MatrixReverbUnit::resetState()
{
    std::fill(m_memory.begin(), m_memory.end(), 0.0f);
    for (Tank &tank : m_tanks) {
        for (DelayLine &line : tank.combs)
            line.position = 0, line.filterStore = 0;
        for (DelayLine &line : tank.allpasses)
            line.position = 0;
    }
}

void MatrixReverbUnit::parametersChanged()
{
    using namespace matrixreverbunit;
    const double wet = parameterValue(0) / 100.0;
    const double large = parameterValue(1) / 100.0;
    // Equal power: the loudness of a mix stays about level across the slider.
    m_dryGain = wet >= 1.0 ? 0.0f : float(std::cos(wet * std::numbers::pi / 2));
    m_wetGain = float(std::sin(wet * std::numbers::pi / 2)) * kWetScale;
    const float room = kSmallRoom + float(large) * (kLargeRoom - kSmallRoom);
    m_feedback = 0.7f + 0.28f * room;
}

void MatrixReverbUnit::runTank(Tank &tank, float *wet, uint32_t frames)
{
    using namespace matrixreverbunit;
    std::fill(wet, wet + frames, 0.0f);
    // One delay line at a time over the whole slice: its memory stays in cache and the
    // loop carries a single recursion.
    for (DelayLine &comb : tank.combs) {
        float *buffer = comb.buffer;
        int position = comb.position;
        float store = comb.filterStore;
        for (uint32_t i = 0; i < frames; ++i) {
            const float out = buffer[position];
            store = out * (1.0f - kDamping) + store * kDamping;
            buffer[position] = m_input[i] + store * m_feedback;
            if (++position == comb.length)
                position = 0;
            wet[i] += out;
        }
        comb.position = position;
        comb.filterStore = store;
    }
    for (DelayLine &allpass : tank.allpasses) {
        float *buffer = allpass.buffer;
        int position = allpass.position;
        for (uint32_t i = 0; i < frames; ++i) {
            const float delayed = buffer[position];
            buffer[position] = wet[i] + delayed * kAllpassFeedback;
            wet[i] = delayed - wet[i];
            if (++position == allpass.length)
                position = 0;
        }
        allpass.position = position;
    }
}

void MatrixReverbUnit::process(float *const *samples, uint32_t frames)
{
    using namespace matrixreverbunit;
    if (m_wetGain == 0.0f) {
        m_resting = true;
        return;
    }
    if (m_resting) {
        // What the room held when the mix went to 0 % is stale now.
        resetState();
        m_resting = false;
    }
    const int channels = int(channelCount());
    // Both channels feed one room from their sum; a mono stream counts twice.
    for (uint32_t i = 0; i < frames; ++i)
        m_input[i] = (channels == 2 ? samples[0][i] + samples[1][i] : 2.0f * samples[0][i]) * kInputGain;
    for (int ch = 0; ch < channels; ++ch)
        runTank(m_tanks[ch], m_wet[ch], frames);
    for (int ch = 0; ch < channels; ++ch)
        for (uint32_t i = 0; i < frames; ++i)
            samples[ch][i] = samples[ch][i] * m_dryGain + m_wet[ch][i] * m_wetGain;
}
