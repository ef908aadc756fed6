/*
 * An equaliser that runs its bands one after another over the same buffers and then applies a
 * global gain. Parameters live in one flat table sized for the maximum number of bands, and
 * parameterIndex() maps public ids onto it, refusing bands beyond the current count.
 * parametersChanged() turns the table into coefficients, a per-band active flag and a linear gain,
 * which are all that process() reads. The band count is atomic because ids may be looked up from
 * any thread.
 */
#include "platform/audio/NBandEQUnit.h"

#include <cmath>
#include <cstring>

namespace nbandequnit {

// Table layout: the global gain, then five parameters per band in this order.
enum BandParameter { Bypass, FilterType, Frequency, Gain, Bandwidth, PerBand };

constexpr int index(uint32_t band, BandParameter p)
{
    // The 1 skips the global gain; band 2's Gain, for example, is 1 + 2 * 5 + 3 = 14.
    return 1 + int(band) * PerBand + p;
}

std::vector<AudioUnitInstance::ParameterInfo> parameterTable()
{
    using Info = AudioUnitInstance::ParameterInfo;
    // Entries must be pushed in the order of BandParameter, or index() would point at the wrong
    // value.
    std::vector<Info> table{{kAUNBandEQParam_GlobalGain, -96, 24, 0}};
    for (uint32_t i = 0; i < NBandEQUnit::kMaxBands; ++i) {
        table.push_back({kAUNBandEQParam_BypassBand + i, 0, 1, 0});
        table.push_back({kAUNBandEQParam_FilterType + i, 0, 0, float(kAUNBandEQFilterType_Parametric)});
        table.push_back({kAUNBandEQParam_Frequency + i, 20, 1e6f, 1000, true});
        table.push_back({kAUNBandEQParam_Gain + i, -96, 24, 0});
        table.push_back({kAUNBandEQParam_Bandwidth + i, 0.05f, 5.0f, 0.5f});
    }
    return table;
}

} // namespace nbandequnit

NBandEQUnit::NBandEQUnit(const AudioComponentDescription &description)
    : AudioUnitInstance(description, nbandequnit::parameterTable())
{
}

AudioUnitInstance *NBandEQUnit::make(const AudioComponentDescription &description)
{
    return new NBandEQUnit(description);
}

int NBandEQUnit::parameterIndex(AudioUnitParameterID id) const
{
    if (id == kAUNBandEQParam_GlobalGain)
        return 0;
    // Id 3002 splits into group 3 and band 2, which gives index(2, Frequency) = 13.
    const uint32_t group = id / 1000;
    const uint32_t band = id % 1000;
    if (group < 1 || group > 5 || band >= m_bandCount.load(std::memory_order_relaxed))
        return -1;
    return nbandequnit::index(band, nbandequnit::BandParameter(group - 1));
}

OSStatus NBandEQUnit::setUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                      const void *data, uint32_t size)
{
    if (id == kAUNBandEQProperty_MaxNumberOfBands)
        return kAudioUnitErr_PropertyNotWritable;
    if (id != kAUNBandEQProperty_NumberOfBands)
        return AudioUnitInstance::setUnitProperty(id, scope, element, data, size);
    // Starts from the current count, so if the call below leaves it alone the store puts the same
    // value back.
    uint32_t count = m_bandCount.load(std::memory_order_relaxed);
    const OSStatus status = takeLayoutCount(scope, data, size, 1, kMaxBands, &count);
    m_bandCount.store(count, std::memory_order_relaxed);
    return status;
}

OSStatus NBandEQUnit::getUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                      void *data, uint32_t *size)
{
    if (id != kAUNBandEQProperty_NumberOfBands && id != kAUNBandEQProperty_MaxNumberOfBands)
        return AudioUnitInstance::getUnitProperty(id, scope, element, data, size);
    if (scope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidScope;
    if (*size < sizeof(uint32_t))
        return kAudioUnitErr_InvalidPropertyValue;
    const uint32_t value = id == kAUNBandEQProperty_NumberOfBands ? m_bandCount.load(std::memory_order_relaxed)
                                                                  : kMaxBands;
    std::memcpy(data, &value, sizeof value);
    *size = sizeof value;
    return kAudioUnitNoErr;
}

void NBandEQUnit::resetState()
{
    for (Biquad &band : m_bands)
        band.reset();
}

void NBandEQUnit::parametersChanged()
{
    using namespace nbandequnit;
    const uint32_t count = m_bandCount.load(std::memory_order_relaxed);
    // Runs over every possible band, not just the count, so that bands cut off by a smaller count
    // have their flag cleared; process() does not look at the count.
    for (uint32_t i = 0; i < kMaxBands; ++i) {
        const float gain = parameterValue(index(i, Gain));
        const bool active = i < count && parameterValue(index(i, Bypass)) < 0.5f && gain != 0.0f;
        if (active) {
            // A band rejoining the path would otherwise ring with what it held when it left.
            if (!m_active[i])
                m_bands[i].reset();
            m_bands[i].setCoefficients(Biquad::peaking(sampleRate(), parameterValue(index(i, Frequency)), gain,
                                                       parameterValue(index(i, Bandwidth))));
        }
        m_active[i] = active;
    }
    // Decibels to linear amplitude: 20 dB gives 10, and 0 dB gives exactly 1, which process()
    // tests for to skip the multiplication.
    m_globalGain = float(std::pow(10.0, parameterValue(0) / 20.0));
}

void NBandEQUnit::process(float *const *samples, uint32_t frames)
{
    const int channels = int(channelCount());
    // Each active band filters the previous one's output in place, so their gains in dB add up
    // where they overlap.
    for (uint32_t i = 0; i < kMaxBands; ++i)
        if (m_active[i])
            m_bands[i].process(samples, channels, frames);
    if (m_globalGain != 1.0f)
        for (int c = 0; c < channels; ++c)
            for (uint32_t f = 0; f < frames; ++f)
                samples[c][f] *= m_globalGain;
}
