#include "platform/audio/NewTimePitchUnit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace newtimepitchunit {

using Stretcher = RubberBand::RubberBandStretcher;

// The finer (R3) engine in real time with its short window: of the stretcher's set-ups,
// the cheapest whose output is the input moved by a fixed delay at every stretch (the
// faster engine moves it by up to tens of milliseconds, differently for different sounds).
// Channels are handled apart (the library's default, which costs what together does):
// stereo stays synchronised where the ear hears phase, in the low frequencies. The pitch is
// never changed in the stretcher, so no pitch option applies.
constexpr Stretcher::Options kOptions =
    Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionWindowShort;

constexpr double kLowestCents = -2400;
constexpr double kHighestCents = 2400;
constexpr double kLargestScale = 4; // 2^(2400 / 1200)

// Output frames made at a time; bounds the samples kept for the resampler.
constexpr int64_t kBlock = 1024;

// The delay the stretcher reports with its short window leaves out a part that grows with
// the stretch. Both parts are measured at initialise, at two stretches, with a tone burst
// whose energy centre goes in and comes out: long enough (50 ms standard deviation) that
// the stretcher's smearing moves its centre by well under a sample. It goes through the
// stretcher first, at its full length; the delay, counted in the stretcher's output, is the
// same in either order. Measuring takes a few tens of milliseconds, once per process for
// each rate and channel count.
constexpr double kMeasuredScales[] = {0.5, 2.0};
constexpr int64_t kBurstCentre = 16384;
constexpr double kBurstWidth = 2400; // standard deviation, frames
constexpr double kBurstCycle = 48;   // frames per cycle of its tone
constexpr int64_t kMeasuredFrames = 32768;

// Beyond the frames asked, how much input one render may pull before giving up on output
// (the stretcher needs its window filled; a few of them is far more than it ever asks).
constexpr int64_t kMostExtraInput = 1 << 16;

// What has been measured, by sample rate and channel count: the same for every unit.
struct MeasuredDelay
{
    double sampleRate;
    uint32_t channels;
    double offset, perScale;
};

std::mutex &measuredLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<MeasuredDelay> &measuredDelays()
{
    static std::vector<MeasuredDelay> delays;
    return delays;
}

} // namespace newtimepitchunit

NewTimePitchUnit::NewTimePitchUnit(const AudioComponentDescription &description)
    : AudioUnitInstance(description,
                        {{kNewTimePitchParam_Pitch, float(newtimepitchunit::kLowestCents),
                          float(newtimepitchunit::kHighestCents), 0}})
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
    return std::clamp(std::exp2(double(parameterValue(0)) / 1200.0), 1 / newtimepitchunit::kLargestScale,
                      newtimepitchunit::kLargestScale);
}

bool NewTimePitchUnit::allocate()
{
    using namespace newtimepitchunit;
    const uint32_t channels = channelCount();
    const size_t frames = maximumFrames();
    m_scale = pitchScale();
    m_stretcher = std::make_unique<Stretcher>(size_t(std::lround(sampleRate())), channels, kOptions, m_scale, 1.0);
    // Input goes in slices of at most this many frames; the stretcher sizes its buffers
    // for them now instead of growing them while rendering.
    m_stretcher->setMaxProcessSize(frames);
    m_resampler.allocate(kLargestScale);
    // A block's reads, the history the first of them reaches back to, and the reach
    // ahead of the last.
    m_keptCapacity = int64_t(std::ceil(kBlock * kLargestScale)) + 2 * m_resampler.largestReach() + 2;
    m_memory.assign(channels * (frames + size_t(m_keptCapacity)), 0.0f);
    for (uint32_t c = 0; c < channels; ++c) {
        m_input[c] = m_memory.data() + c * frames;
        m_kept[c] = m_memory.data() + channels * frames + c * size_t(m_keptCapacity);
    }
    m_delay = measureDelay();
    return true;
}

NewTimePitchUnit::Delay NewTimePitchUnit::measureDelay()
{
    using namespace newtimepitchunit;
    const uint32_t channels = channelCount();
    {
        const std::lock_guard<std::mutex> locked(measuredLock());
        for (const MeasuredDelay &m : measuredDelays())
            if (m.sampleRate == sampleRate() && m.channels == channels)
                return {m.offset, m.perScale};
    }
    // Measured against a fixed drop: the reported delay at the first stretch.
    m_stretcher->setTimeRatio(kMeasuredScales[0]);
    const double reported = double(m_stretcher->getStartDelay());
    const Delay fallback{reported, 0};
    m_delay = fallback;
    const auto burst = [](int64_t i) {
        const double t = double(i - kBurstCentre) / kBurstWidth;
        return float(0.5 * std::exp(-t * t / 2) * std::sin(2 * std::numbers::pi * double(i) / kBurstCycle));
    };
    double energyIn = 0, momentIn = 0;
    for (int64_t i = 0; i < kMeasuredFrames; ++i) {
        const double e = double(burst(i)) * burst(i);
        energyIn += e, momentIn += e * double(i);
    }
    std::vector<float> heard(size_t(channels) * kMeasuredFrames);
    float *out[2] = {heard.data(), heard.data() + (channels - 1) * kMeasuredFrames};
    double delays[2] = {};
    for (int m = 0; m < 2; ++m) {
        const double scale = kMeasuredScales[m];
        restart(scale, false);
        const int64_t got = produce(out, kMeasuredFrames, [&](float *const *into, int64_t n) {
            for (uint32_t c = 0; c < channels; ++c)
                for (int64_t i = 0; i < n; ++i)
                    into[c][i] = burst(m_pulled + i);
            return kAudioUnitNoErr;
        });
        double energy = 0, moment = 0;
        for (int64_t i = 0; i < got; ++i) {
            const double e = double(heard[size_t(i)]) * heard[size_t(i)];
            energy += e, moment += e * double(i);
        }
        // Output frames late, as samples of the stretcher's output (longer by the scale).
        const double late = (moment / energy - momentIn / energyIn) * scale;
        if (got != kMeasuredFrames || !std::isfinite(late))
            return fallback;
        delays[m] = fallback.at(scale) + late;
    }
    Delay measured;
    measured.perScale = (delays[1] - delays[0]) / (kMeasuredScales[1] - kMeasuredScales[0]);
    measured.offset = delays[0] - measured.perScale * kMeasuredScales[0];
    if (!std::isfinite(measured.offset) || !std::isfinite(measured.perScale) || measured.at(1 / kLargestScale) < 0
        || measured.at(kLargestScale) < 0)
        return fallback;
    const std::lock_guard<std::mutex> locked(measuredLock());
    measuredDelays().push_back({sampleRate(), channels, measured.offset, measured.perScale});
    return measured;
}

void NewTimePitchUnit::deallocate()
{
    m_stretcher.reset();
    m_resampler.deallocate();
    m_memory = {};
    m_input[0] = m_input[1] = m_kept[0] = m_kept[1] = nullptr;
    m_keptFill = m_keptCapacity = 0;
    m_latencySeconds.store(0, std::memory_order_relaxed);
}

void NewTimePitchUnit::resetState()
{
    const double scale = pitchScale();
    restart(scale, scale > 1);
}

void NewTimePitchUnit::restart(double scale, bool resampleFirst)
{
    m_scale = scale;
    m_resampleFirst = resampleFirst;
    m_stretcher->reset();
    m_stretcher->setTimeRatio(scale);
    m_resampler.setStep(scale);
    std::fill(m_memory.begin(), m_memory.end(), 0.0f);
    int64_t pad = int64_t(m_stretcher->getPreferredStartPad());
    while (pad > 0) {
        const int64_t n = std::min<int64_t>(pad, maximumFrames());
        m_stretcher->process(m_input, size_t(n), false);
        pad -= n;
    }
    // Whole samples of the delay are dropped; the fraction left moves the resampler's reads,
    // of the stretched sound or of the input (whose samples are the output's). The first
    // reads reach back before the first sample: silence, already there.
    const double delay = std::max(0.0, m_delay.at(scale));
    const double whole = std::floor(delay);
    m_toDrop = int64_t(whole);
    m_keptFill = m_resampler.largestReach();
    m_position = double(m_keptFill) + (delay - whole);
    m_pulled = m_rendered = 0;
    m_latencySeconds.store(0, std::memory_order_relaxed);
}

void NewTimePitchUnit::parametersChanged()
{
    const double scale = pitchScale();
    if (scale != m_scale) {
        m_scale = scale;
        m_stretcher->setTimeRatio(scale);
        m_resampler.setStep(scale);
    }
}

OSStatus NewTimePitchUnit::renderFrames(AudioUnitRenderActionFlags *flags, const AudioTimeStamp &, uint32_t frames,
                                        AudioBufferList &ioData)
{
    const uint32_t channels = channelCount();
    AudioBufferList input;
    input.mNumberBuffers = channels;
    float *out[2] = {};
    for (uint32_t c = 0; c < channels; ++c)
        out[c] = static_cast<float *>(ioData.mBuffers[c].mData);
    OSStatus status = kAudioUnitNoErr;
    const int64_t done = produce(out, frames, [&](float *const *into, int64_t n) {
        for (uint32_t c = 0; c < channels; ++c)
            input.mBuffers[c] = AudioBuffer{1, uint32_t(n) * 4, into[c]};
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
int64_t NewTimePitchUnit::produce(float *const *out, int64_t frames, Feed &&feed)
{
    const uint32_t channels = channelCount();
    const int64_t limit = frames + newtimepitchunit::kMostExtraInput;
    int64_t done = 0;
    int64_t pulledNow = 0;
    while (done < frames) {
        const int64_t n = std::min(frames - done, newtimepitchunit::kBlock);
        float *at[2] = {out[0] + done, channels > 1 ? out[1] + done : nullptr};
        if (!(m_resampleFirst ? resampleThenStretch(at, n, feed, pulledNow, limit)
                              : stretchThenResample(at, n, feed, pulledNow, limit)))
            break;
        done += n;
    }
    return done;
}

void NewTimePitchUnit::forgetKept()
{
    const int64_t unused = std::max<int64_t>(0, int64_t(std::floor(m_position)) - m_resampler.largestReach());
    if (unused == 0)
        return;
    for (uint32_t c = 0; c < channelCount(); ++c)
        std::memmove(m_kept[c], m_kept[c] + unused, size_t(m_keptFill - unused) * 4);
    m_keptFill -= unused;
    m_position -= double(unused);
}

template<typename Feed>
bool NewTimePitchUnit::stretchThenResample(float *const *out, int64_t frames, Feed &&feed, int64_t &pulledNow,
                                           int64_t limit)
{
    const uint32_t channels = channelCount();
    forgetKept();
    const int64_t last = int64_t(std::floor(m_position + double(frames - 1) * m_scale)) + m_resampler.reach();
    while (m_keptFill <= last) {
        const int64_t available = std::max(0, m_stretcher->available());
        if (available > 0) {
            // Dropped samples land where the next kept ones will.
            float *at[2] = {m_kept[0] + m_keptFill, channels > 1 ? m_kept[1] + m_keptFill : nullptr};
            const int64_t room = m_keptCapacity - m_keptFill;
            const int64_t n = std::min({available, room, m_toDrop > 0 ? m_toDrop : room});
            m_stretcher->retrieve(at, size_t(n));
            if (m_toDrop > 0)
                m_toDrop -= n;
            else
                m_keptFill += n;
            continue;
        }
        if (pulledNow >= limit)
            return false;
        const int64_t most = maximumFrames();
        const int64_t required = int64_t(m_stretcher->getSamplesRequired());
        const int64_t n = std::clamp<int64_t>(required > 0 ? required : most, 1, most);
        if (feed(m_input, n) != kAudioUnitNoErr)
            return false;
        m_stretcher->process(m_input, size_t(n), false);
        m_pulled += n;
        pulledNow += n;
    }
    m_resampler.read(m_kept, int(channels), m_position, uint32_t(frames), out);
    m_position += double(frames) * m_scale;
    return true;
}

template<typename Feed>
bool NewTimePitchUnit::resampleThenStretch(float *const *out, int64_t frames, Feed &&feed, int64_t &pulledNow,
                                           int64_t limit)
{
    const uint32_t channels = channelCount();
    int64_t done = 0;
    while (done < frames) {
        const int64_t available = std::max(0, m_stretcher->available());
        if (available > 0 && m_toDrop > 0) {
            // m_input is free between two process() calls.
            const int64_t n = std::min<int64_t>({available, m_toDrop, maximumFrames()});
            m_stretcher->retrieve(m_input, size_t(n));
            m_toDrop -= n;
            continue;
        }
        if (available > 0) {
            const int64_t n = std::min(available, frames - done);
            float *at[2] = {out[0] + done, channels > 1 ? out[1] + done : nullptr};
            m_stretcher->retrieve(at, size_t(n));
            done += n;
            continue;
        }
        if (pulledNow >= limit)
            return false;
        // What the stretcher asks, read from the input s samples apart.
        const int64_t required = int64_t(m_stretcher->getSamplesRequired());
        const int64_t most = std::min<int64_t>(maximumFrames(), newtimepitchunit::kBlock);
        const int64_t n = std::clamp<int64_t>(required > 0 ? required : most, 1, most);
        forgetKept();
        const int64_t last = int64_t(std::floor(m_position + double(n - 1) * m_scale)) + m_resampler.reach();
        while (m_keptFill <= last) {
            const int64_t pull = std::min<int64_t>({last + 1 - m_keptFill, maximumFrames(),
                                                    m_keptCapacity - m_keptFill});
            float *at[2] = {m_kept[0] + m_keptFill, channels > 1 ? m_kept[1] + m_keptFill : nullptr};
            if (feed(at, pull) != kAudioUnitNoErr)
                return false;
            m_keptFill += pull;
            m_pulled += pull;
            pulledNow += pull;
        }
        m_resampler.read(m_kept, int(channels), m_position, uint32_t(n), m_input);
        m_position += double(n) * m_scale;
        m_stretcher->process(m_input, size_t(n), false);
    }
    return true;
}
