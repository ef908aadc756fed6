#pragma once

#include "effects/audio/EqualizerTap.h"
#include "effects/audio/SoundtrackEffect.h"

#include <array>
#include <optional>

// What an equaliser effect keeps of its tap while an export reads the composition. A plain
// record.
struct OmbrelAudioEQFilterParameters
{
    MediaTime currentTime = MediaTime::invalid();
    double contextSampleCount = 0.0;
    double contextTrackStartTime = 0.0;
    double contextTrackEndTime = 0.0;
};

// "Audio Equalizer": the document's soundtrack once more over the effect's range, through a
// ten-band equaliser with a global gain ("Preamplifier"), at the effect's volume; no fades.
// While every gain is 0 the equaliser is out of the path.
class OmbrelAudioEQFilter : public SoundtrackEffect
{
    Q_OBJECT

public:
    OmbrelAudioEQFilter();
    ~OmbrelAudioEQFilter() override;

    // Registers "OmbrelAudioEQFilter" with the display name "Audio Equalizer".
    static void registerFilter();
    // The band inputs in band order (32 Hz first).
    static const std::array<const char *, EqualizerTap::kBandCount> &bandKeys();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;

    void resetAppliedValues() override;
    void setVolumeMix(double volume) override { m_last.volume = volume; }
    double volumeMix() const { return m_last.volume; }

    void applyAudioEffect() override;
    // Writes the volume into the tap; nothing else.
    void mixAudioToVolume(double volume) override;
    // Passes on what differs from the values last applied: the volume, the global gain, then
    // each band from 32 Hz up.
    void updateAudioMixState() override;
    // One band's gain, or the global gain, on the live equaliser.
    virtual void updateGainValue(double gain, uint32_t index);
    virtual void updateGlobalGain();

    void copyFilterParameters() override;
    void restoreFilterParameters() override;
    const OmbrelAudioEQFilterParameters *filterParameters() const
    {
        return m_filterParameters ? &*m_filterParameters : nullptr;
    }

private:
    struct Applied
    {
        double volume = 1, globalGain = 0;
        std::array<double, EqualizerTap::kBandCount> gains{};
    };

    std::array<float, EqualizerTap::kBandCount> gainInputs() const;
    // Every gain to the tap (the live one), or a tap made when there is none.
    void passGainsOn();

    Applied m_last;
    double m_tapVolume = 1.0;
    std::optional<OmbrelAudioEQFilterParameters> m_filterParameters;
};
