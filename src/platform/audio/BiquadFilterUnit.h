#pragma once

#include "platform/audio/AudioUnitInstance.h"
#include "platform/audio/Biquad.h"

#include <optional>

// The two single-section filter units, a low shelf and a band pass: two parameters each,
// one biquad for every channel, recomputed when a parameter changes.
class BiquadFilterUnit : public AudioUnitInstance
{
public:
    // 'aufx' 'lshf': 0 cutoff (Hz), 1 gain (dB); at 0 dB the samples pass untouched.
    static AudioUnitInstance *makeLowShelf(const AudioComponentDescription &description);
    // 'aufx' 'bpas': 0 centre (Hz), 1 bandwidth (cents); 0 dB at the centre.
    static AudioUnitInstance *makeBandPass(const AudioComponentDescription &description);

protected:
    bool allocate() override { return true; }
    void deallocate() override {}
    void resetState() override { m_biquad.reset(); }
    void parametersChanged() override;
    void process(float *const *samples, uint32_t frames) override;

private:
    // The section for the two parameter values; none where the unit passes samples as they are.
    using Design = std::optional<Biquad::Coefficients> (*)(double sampleRate, float first, float second);

    BiquadFilterUnit(const AudioComponentDescription &description, std::vector<ParameterInfo> parameters,
                     Design design);

    Design m_design;
    Biquad m_biquad;
    bool m_active = false;
};
