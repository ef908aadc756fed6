#include "platform/audio/NewTimePitchUnit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace newtimepitchunit {

using Stretcher = RubberBand::RubberBandStretcher;

// The finer (R3) engine in real time, with the pitch method meant for pitches that change
// while playing (the pitch follows a slider while the sound plays, through 0 cents too).
// Of the stretcher's set-ups only this one has its start padding and delay put the output
// in place at every pitch (within 0.1 ms from -2400 to +2400 cents); the short window,
// the faster engine and the other pitch methods, though quicker, leave it up to tens of
// milliseconds early or late at the ends of the range. Channels are handled apart (the
// library's default): a fifth cheaper than together, and stereo stays synchronised where
// the ear hears phase, in the low frequencies.
constexpr Stretcher::Options kOptions =
    Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionPitchHighConsistency;

// The stretcher's resampler keeps its filter phases and history in buffers sized by the
// pitch ratio as a fraction, and grows them when a new ratio needs more. Two measures keep
// that out of the render: the scale is held to multiples of 1/16384 (0.2 cents at worst),
// so every ratio is a fraction with small terms; and at initialise the stretcher runs at
// both ends of the pitch range, twice each (its resampler alternates two states), so its
// buffers have their largest sizes before the first render.
//
// Those buffers never shrink, and the larger history delays the output by a fixed number
// of samples at the resampler's input, which the stretcher's own delay figure leaves out:
// after the warm-up the output comes late by that amount over the pitch scale. So the
// warm-up ends with a measurement of it at scale 1 (a short tone burst, whose energy
// centre goes in and comes out), and every restart drops that much more.
constexpr double kScaleSteps = 16384;
constexpr double kWarmUpCents[] = {-2400, 2400, -2400, 2400};
constexpr int64_t kWarmUpFrames = 4096;
constexpr int64_t kBurstCentre = 2048;
constexpr double kBurstWidth = 240; // standard deviation, frames
constexpr double kBurstCycle = 48;  // frames per cycle of its tone
constexpr int64_t kMeasuredFrames = 8192;
constexpr double kLatestExtraDelay = 4096;

double quantisedScale(double cents)
{
    return std::round(std::exp2(cents / 1200.0) * kScaleSteps) / kScaleSteps;
}

// Beyond the frames asked, how much input one render may pull before giving up on output
// (the stretcher needs its window filled; a few of them is far more than it ever asks).
constexpr int64_t kMostExtraInput = 1 << 16;

} // namespace newtimepitchunit

NewTimePitchUnit::NewTimePitchUnit(const AudioComponentDescription &description)
    : AudioUnitInstance(description, {{kNewTimePitchParam_Pitch, -2400, 2400, 0}})
{
}

NewTimePitchUnit::~NewTimePitchUnit() = default;

AudioUnitInstance *NewTimePitchUnit::make(const AudioComponentDescription &description)
{
    return new NewTimePitchUnit(description);
}

int NewTimePitchUnit::stretcherOptions()
{
    return int(newtimepitchunit::kOptions);
}

double NewTimePitchUnit::pitchScale() const
{
    return newtimepitchunit::quantisedScale(parameterValue(0));
}

bool NewTimePitchUnit::allocate()
{
    using newtimepitchunit::Stretcher;
    const uint32_t channels = channelCount();
    const size_t frames = maximumFrames();
    m_scale = pitchScale();
    m_stretcher = std::make_unique<Stretcher>(size_t(std::lround(sampleRate())), channels, newtimepitchunit::kOptions,
                                              1.0, m_scale);
    // Input goes in slices of at most this many frames; the stretcher sizes its buffers
    // for them now instead of growing them while rendering.
    m_stretcher->setMaxProcessSize(frames);
    m_memory.assign(2 * channels * frames, 0.0f);
    for (uint32_t c = 0; c < channels; ++c) {
        m_input[c] = m_memory.data() + c * frames;
        m_scratch[c] = m_memory.data() + (channels + c) * frames;
    }
    for (double cents : newtimepitchunit::kWarmUpCents) {
        m_stretcher->setPitchScale(newtimepitchunit::quantisedScale(cents));
        for (int64_t fed = 0; fed < newtimepitchunit::kWarmUpFrames; fed += int64_t(frames)) {
            m_stretcher->process(m_input, frames, false);
            while (m_stretcher->available() > 0)
                m_stretcher->retrieve(m_scratch, size_t(std::min<int64_t>(m_stretcher->available(), int64_t(frames))));
        }
    }
    measureExtraDelay();
    return true;
}

void NewTimePitchUnit::measureExtraDelay()
{
    using namespace newtimepitchunit;
    m_extraDelay = 0;
    restart(1.0);
    const auto burst = [](int64_t i) {
        const double t = double(i - kBurstCentre) / kBurstWidth;
        return float(0.5 * std::exp(-t * t / 2) * std::sin(2 * std::numbers::pi * double(i) / kBurstCycle));
    };
    const uint32_t channels = channelCount();
    std::vector<float> heard(size_t(channels) * kMeasuredFrames);
    float *out[2] = {heard.data(), heard.data() + (channels - 1) * kMeasuredFrames};
    const int64_t got = stretch(out, kMeasuredFrames, [&](int64_t n) {
        for (uint32_t c = 0; c < channels; ++c)
            for (int64_t i = 0; i < n; ++i)
                m_input[c][i] = burst(m_pulled + i);
        return kAudioUnitNoErr;
    });
    double energy = 0, moment = 0, energyIn = 0, momentIn = 0;
    for (int64_t i = 0; i < got; ++i) {
        const double e = double(heard[size_t(i)]) * heard[size_t(i)];
        const double eIn = double(burst(i)) * burst(i);
        energy += e, moment += e * double(i);
        energyIn += eIn, momentIn += eIn * double(i);
    }
    const double late = moment / energy - momentIn / energyIn;
    if (got == kMeasuredFrames && std::isfinite(late))
        m_extraDelay = std::clamp(late, 0.0, kLatestExtraDelay);
}

void NewTimePitchUnit::deallocate()
{
    m_stretcher.reset();
    m_memory = {};
    m_input[0] = m_input[1] = m_scratch[0] = m_scratch[1] = nullptr;
    m_latencySeconds.store(0, std::memory_order_relaxed);
}

void NewTimePitchUnit::resetState()
{
    restart(pitchScale());
}

void NewTimePitchUnit::restart(double scale)
{
    m_stretcher->reset();
    m_scale = scale;
    m_stretcher->setPitchScale(scale);
    // The padding and the delay depend on the pitch; both are read after it is set.
    std::fill(m_memory.begin(), m_memory.end(), 0.0f);
    int64_t pad = int64_t(m_stretcher->getPreferredStartPad());
    while (pad > 0) {
        const int64_t n = std::min<int64_t>(pad, maximumFrames());
        m_stretcher->process(m_input, size_t(n), false);
        pad -= n;
    }
    m_toDrop = int64_t(m_stretcher->getStartDelay()) + std::lround(m_extraDelay / scale);
    m_pulled = m_rendered = 0;
    m_latencySeconds.store(0, std::memory_order_relaxed);
}

void NewTimePitchUnit::parametersChanged()
{
    const double scale = pitchScale();
    if (scale != m_scale) {
        m_scale = scale;
        m_stretcher->setPitchScale(scale);
    }
}

OSStatus NewTimePitchUnit::renderFrames(AudioUnitRenderActionFlags *flags, const AudioTimeStamp &, uint32_t frames,
                                        AudioBufferList &ioData)
{
    const uint32_t channels = channelCount();
    AudioBufferList input;
    input.mNumberBuffers = channels;
    float *out[2] = {};
    for (uint32_t c = 0; c < channels; ++c) {
        input.mBuffers[c] = AudioBuffer{1, maximumFrames() * 4, m_input[c]};
        out[c] = static_cast<float *>(ioData.mBuffers[c].mData);
    }
    OSStatus status = kAudioUnitNoErr;
    const int64_t done = stretch(out, frames, [&](int64_t n) {
        AudioTimeStamp stamp;
        stamp.mSampleTime = double(m_pulled);
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        status = pullInput(flags, stamp, uint32_t(n), input);
        return status;
    });
    if (status != kAudioUnitNoErr)
        return status;
    // Only a stretcher that stopped giving output leaves a shortfall; it plays as silence.
    for (uint32_t c = 0; c < channels; ++c)
        std::fill(out[c] + done, out[c] + frames, 0.0f);
    m_rendered += frames;
    m_latencySeconds.store(double(m_pulled - m_rendered) / sampleRate(), std::memory_order_relaxed);
    return kAudioUnitNoErr;
}

template<typename Feed>
int64_t NewTimePitchUnit::stretch(float *const *out, int64_t frames, Feed &&feed)
{
    const uint32_t channels = channelCount();
    const int64_t most = maximumFrames();
    int64_t done = 0;
    int64_t pulledNow = 0;
    while (done < frames) {
        const int64_t available = std::max(0, m_stretcher->available());
        if (available > 0 && m_toDrop > 0) {
            const int64_t n = std::min({available, m_toDrop, most});
            m_stretcher->retrieve(m_scratch, size_t(n));
            m_toDrop -= n;
            continue;
        }
        if (available > 0) {
            const int64_t n = std::min<int64_t>(available, frames - done);
            float *at[2] = {out[0] + done, channels > 1 ? out[1] + done : nullptr};
            m_stretcher->retrieve(at, size_t(n));
            done += n;
            continue;
        }
        if (pulledNow >= frames + newtimepitchunit::kMostExtraInput)
            break;
        const int64_t required = int64_t(m_stretcher->getSamplesRequired());
        const int64_t n = std::clamp<int64_t>(required > 0 ? required : most, 1, most);
        if (feed(n) != kAudioUnitNoErr)
            break;
        m_stretcher->process(m_input, size_t(n), false);
        m_pulled += n;
        pulledNow += n;
    }
    return done;
}
