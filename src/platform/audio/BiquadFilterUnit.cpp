/*
 * Two filters share this class and differ only in their parameter table and the design function
 * held in m_design. When parameters change, the design turns the two values into coefficients, or
 * into nothing when the filter would have no effect, and m_active carries that outcome to
 * process(), which filters the samples in place or leaves them as they are.
 */
#include "platform/audio/BiquadFilterUnit.h"

namespace biquadfilterunit {

std::optional<Biquad::Coefficients> lowShelf(double sampleRate, float cutoffHz, float gainDb)
{
    if (gainDb == 0.0f)
        return std::nullopt;
    return Biquad::lowShelf(sampleRate, cutoffHz, gainDb);
}

std::optional<Biquad::Coefficients> bandPass(double sampleRate, float centreHz, float bandwidthCents)
{
    // 1200 cents make an octave, so the default 600 becomes a width of 0.5 octaves.
    return Biquad::bandPass(sampleRate, centreHz, bandwidthCents / 1200.0);
}

} // namespace biquadfilterunit

BiquadFilterUnit::BiquadFilterUnit(const AudioComponentDescription &description,
                                   std::vector<ParameterInfo> parameters, Design design)
    : AudioUnitInstance(description, std::move(parameters))
    , m_design(design)
{
}

AudioUnitInstance *BiquadFilterUnit::makeLowShelf(const AudioComponentDescription &description)
{
    // Table order matters: parametersChanged() hands entry 0 and entry 1 to the design as its
    // first and second value.
    return new BiquadFilterUnit(description,
                                {{kAULowShelfParam_CutoffFrequency, 10, 200, 80},
                                 {kAULowShelfParam_Gain, -40, 40, 0}},
                                biquadfilterunit::lowShelf);
}

AudioUnitInstance *BiquadFilterUnit::makeBandPass(const AudioComponentDescription &description)
{
    return new BiquadFilterUnit(description,
                                {{kBandpassParam_CenterFrequency, 20, 1e6f, 5000, true},
                                 {kBandpassParam_Bandwidth, 100, 12000, 600}},
                                biquadfilterunit::bandPass);
}

void BiquadFilterUnit::parametersChanged()
{
    // Must run before m_active is updated, since the reset below compares the new outcome with the
    // previous one.
    const std::optional<Biquad::Coefficients> c = m_design(sampleRate(), parameterValue(0), parameterValue(1));
    // A section coming back into the path starts from silence, not from what it last heard.
    if (c && !m_active)
        m_biquad.reset();
    m_active = c.has_value();
    if (c)
        m_biquad.setCoefficients(*c);
}

void BiquadFilterUnit::process(float *const *samples, uint32_t frames)
{
    if (m_active)
        m_biquad.process(samples, int(channelCount()), frames);
}
