#pragma once

#include "effects/audio/EffectAudioTap.h"
#include "effects/audio/SoundtrackEffect.h"

#include <optional>

// What a soundtrack effect keeps of its tap while an export reads the composition: the tap's
// state before the export, which starts the tap from a clean state. A plain record.
struct OmbrelAudioFilterParameters
{
    MediaTime currentTime = MediaTime::invalid();
    double contextSampleCount = 0.0;
    double contextTrackStartTime = 0.0;
    double contextTrackEndTime = 0.0;
    double contextFadeInDuration = 0.0;
    double contextFadeOutDuration = 0.0;
};

// "Soundtrack Filter": the document's soundtrack once more over the effect's range, through
// the four-unit chain (low shelf, time-pitch, reverb, band pass) of the effect tap, at the
// effect's volume with its fade-in and fade-out (percentages of the whole range, at most
// 10 %). The tap is the music's (EffectAudioTap) with its repeat limit off.
class OmbrelAudioFilter : public SoundtrackEffect
{
    Q_OBJECT

public:
    OmbrelAudioFilter();
    ~OmbrelAudioFilter() override;

    // Registers "OmbrelAudioFilter" with the display name "Soundtrack Filter".
    static void registerFilter();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;

    void resetAppliedValues() override;
    void setVolumeMix(double volume) override { m_last.volume = volume; }
    double volumeMix() const { return m_last.volume; }

    void applyAudioEffect() override;
    // Writes the volume and the fade lengths (fractions of the whole range) into the tap.
    void mixAudioToVolume(double volume) override;
    // Passes on the inputs that differ from the values last applied, in the order volume and
    // fades, band pass, low shelf, pitch, reverb.
    void updateAudioMixState() override;
    void updateBandPassValue() { updateUnitValues(EffectAudioTap::BandPass); }
    void updateLowShelfValue() { updateUnitValues(EffectAudioTap::LowShelf); }
    void updatePitchValue() { updateUnitValues(EffectAudioTap::TimePitch); }
    void updateReverbValue() { updateUnitValues(EffectAudioTap::Reverb); }

    void copyFilterParameters() override;
    void restoreFilterParameters() override;
    const OmbrelAudioFilterParameters *filterParameters() const
    {
        return m_filterParameters ? &*m_filterParameters : nullptr;
    }

private:
    struct Applied
    {
        double volume = 1, fadeIn = 0, fadeOut = 0, pitch = 1, reverbWetDry = 0, reverbSmallLarge = 0,
               lowShelfGain = 0, lowShelfCutoff = 80, bandPassCentre = 11025, bandPassWidth = 11025;
    };

    EffectAudioTap::UnitValues unitInputs() const;
    void updateUnitValues(EffectAudioTap::Unit unit);

    Applied m_last;
    // The volume last written to the tap (0 while muted), for a tap made later.
    double m_tapVolume = 1.0;
    std::optional<OmbrelAudioFilterParameters> m_filterParameters;
};
