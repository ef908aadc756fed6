#pragma once

#include "platform/audio/AudioUnitInstance.h"
#include "platform/audio/Biquad.h"

#include <array>

// 'aufx' 'nbeq': up to sixteen parametric bands, each a cookbook peaking section, then the
// global gain. A band that is bypassed or at 0 dB is left out of the path, so a flat
// equaliser passes the samples untouched.
//
// Parameters: 0 global gain (dB); for band i, 1000 + i bypass, 2000 + i filter type
// (parametric, the one type there is), 3000 + i frequency (Hz), 4000 + i gain (dB),
// 5000 + i bandwidth (octaves between the half-gain points). The band count
// (kAUNBandEQProperty_NumberOfBands, 16 until set) may change only while uninitialised;
// parameters of bands beyond it do not exist.
class NBandEQUnit : public AudioUnitInstance
{
public:
    static constexpr uint32_t kMaxBands = 16;

    static AudioUnitInstance *make(const AudioComponentDescription &description);

protected:
    int parameterIndex(AudioUnitParameterID id) const override;
    OSStatus setUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void *data, uint32_t size) override;
    OSStatus getUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void *data,
                             uint32_t *size) override;
    bool allocate() override { return true; }
    void deallocate() override {}
    void resetState() override;
    void parametersChanged() override;
    void process(float *const *samples, uint32_t frames) override;

private:
    explicit NBandEQUnit(const AudioComponentDescription &description);

    // Read by parameterIndex() on any thread.
    std::atomic<uint32_t> m_bandCount{kMaxBands};
    std::array<Biquad, kMaxBands> m_bands;
    std::array<bool, kMaxBands> m_active{};
    float m_globalGain = 1.0f;
};
