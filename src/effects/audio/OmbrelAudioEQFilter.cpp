/*
 * Runs a soundtrack track through an equaliser tap and keeps the tap's gains and volume in step
 * with the effect's inputs. updateAudioMixState compares the inputs with those last applied in
 * m_last; a changed volume goes to mixAudioToVolume, a changed gain through passGainsOn, which
 * writes into the live tap or has applyAudioEffect make one. Around an export,
 * copyFilterParameters saves the tap's position and clears it, and restoreFilterParameters puts it
 * back, so the two must be called as a pair.
 */
#include "effects/audio/OmbrelAudioEQFilter.h"

#include "effects/audio/AudioEffectTrack.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterInput.h"
#include "platform/image/FilterRegistry.h"
#include "platform/media/MutableAudioMixInputParameters.h"

namespace ombrelaudioeqfilter {

// In inputKeys order: the panel lists them bottom up.
constexpr AudioEffectTrack::InputRow kInputs[] = {
    {"inputGain16K", -12, 12, 0, "16K Hz Gain (dB)", nullptr}, {"inputGain8K", -12, 12, 0, "8K Hz Gain (dB)", nullptr},
    {"inputGain4K", -12, 12, 0, "4K Hz Gain (dB)", nullptr},   {"inputGain2K", -12, 12, 0, "2K Hz Gain (dB)", nullptr},
    {"inputGain1K", -12, 12, 0, "1K Hz Gain (dB)", nullptr},   {"inputGain500", -12, 12, 0, "500 Hz Gain (dB)", nullptr},
    {"inputGain250", -12, 12, 0, "250 Hz Gain (dB)", nullptr}, {"inputGain125", -12, 12, 0, "125 Hz Gain (dB)", nullptr},
    {"inputGain64", -12, 12, 0, "64 Hz Gain (dB)", nullptr},   {"inputGain32", -12, 12, 0, "32 Hz Gain (dB)", nullptr},
    {"inputGlobalGain", -12, 12, 0, "Preamplifier", nullptr},  {"inputAudioMix", 0, 1, 1, "Audio Mix", nullptr},
};

const QString kDisplayName = QStringLiteral("Audio Equalizer");

} // namespace ombrelaudioeqfilter

OmbrelAudioEQFilter::OmbrelAudioEQFilter()
{
    setName(QStringLiteral("OmbrelAudioEQFilter"));
    declareInputs(AudioEffectTrack::inputsOfRows(ombrelaudioeqfilter::kInputs));
}

OmbrelAudioEQFilter::~OmbrelAudioEQFilter()
{
    // The track and its tap go with the effect.
    clearAllVideoAssets();
}

// The factory builds a separate effect at each call, so no state is shared between effects.
void OmbrelAudioEQFilter::registerFilter()
{
    FilterRegistry::registerFilterName(
        QStringLiteral("OmbrelAudioEQFilter"), [] { return std::make_unique<OmbrelAudioEQFilter>(); },
        {{kCIAttributeFilterDisplayName, ombrelaudioeqfilter::kDisplayName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

// The position in this array is the band index used for gainInputs, m_last.gains and
// updateGainValue: 0 is 32 Hz, 5 is 1 kHz. It runs opposite to kInputs, so neither order can stand
// in for the other.
const std::array<const char *, EqualizerTap::kBandCount> &OmbrelAudioEQFilter::bandKeys()
{
    static const std::array<const char *, EqualizerTap::kBandCount> keys{
        "inputGain32", "inputGain64", "inputGain125", "inputGain250", "inputGain500",
        "inputGain1K", "inputGain2K", "inputGain4K",  "inputGain8K",  "inputGain16K"};
    return keys;
}

QStringList OmbrelAudioEQFilter::inputKeys() const
{
    return AudioEffectTrack::keysOfRows(ombrelaudioeqfilter::kInputs);
}

QVariantMap OmbrelAudioEQFilter::customAttributes() const
{
    // Inserting after the base call lets the name and display name here replace the base's entries
    // under the same keys.
    QVariantMap attributes = Filter::customAttributes();
    attributes.insert(kCIAttributeFilterName, name());
    attributes.insert(kCIAttributeFilterDisplayName, ombrelaudioeqfilter::kDisplayName);
    return attributes;
}

// Back to volume 1 and gains 0, after which updateAudioMixState passes on only inputs that differ
// from these. A band at 3 dB is sent again, a band at 0 is not.
void OmbrelAudioEQFilter::resetAppliedValues()
{
    m_last = Applied();
}

std::array<float, EqualizerTap::kBandCount> OmbrelAudioEQFilter::gainInputs() const
{
    std::array<float, EqualizerTap::kBandCount> gains{};
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i] = input(bandKeys()[i]);
    return gains;
}

// A tap already in place is kept: it gets the current range and a reset, while its gains and
// volume stay as last written. Only a new tap is filled from the inputs.
void OmbrelAudioEQFilter::applyAudioEffect()
{
    const auto parameters = std::dynamic_pointer_cast<MutableAudioMixInputParameters>(audioMixParameters());
    if (!parameters)
        return;
    MediaTime s, e;
    // Without a range the times in the context are left alone, as s and e hold nothing usable.
    const bool ranged = compositionRange(&s, &e);
    if (EqualizerTap::Context *c = EqualizerTap::context(parameters->audioTapProcessor())) {
        if (ranged) {
            c->trackStartTime.store(s.seconds(), std::memory_order_relaxed);
            c->trackEndTime.store(e.seconds(), std::memory_order_relaxed);
        }
        EqualizerTap::resetEqualizer(c);
        return;
    }
    AudioProcessingTapRef tap = EqualizerTap::create();
    EqualizerTap::Context *c = EqualizerTap::context(tap);
    if (!c)
        return; // the copy plays unprocessed at mix volume 1.0
    if (ranged) {
        c->trackStartTime.store(s.seconds(), std::memory_order_relaxed);
        c->trackEndTime.store(e.seconds(), std::memory_order_relaxed);
    }
    // The new tap takes every gain as it is now.
    EqualizerTap::setGains(c, input("inputGlobalGain"), gainInputs());
    // The volume last asked for, which may have come before there was a tap to take it.
    c->volume.store(m_tapVolume, std::memory_order_relaxed);
    // Attached last, so the mix never holds a tap with half its values. The move gives up the
    // local reference, so nothing after it may use the tap.
    parameters->setAudioTapProcessor(std::move(tap));
}

void OmbrelAudioEQFilter::mixAudioToVolume(double volume)
{
    if (!m_playerAsset)
        return;
    // Kept even when no tap is found below, so that applyAudioEffect can give it to a tap made
    // later.
    m_tapVolume = volume;
    for (const AudioMixInputParametersRef &parameters : allAudioMixParameters()) {
        if (EqualizerTap::Context *c = EqualizerTap::context(parameters->audioTapProcessor()))
            c->volume.store(volume, std::memory_order_relaxed);
    }
}

void OmbrelAudioEQFilter::updateAudioMixState()
{
    if (!m_playerAsset || m_trackID == -1)
        return;
    if (AudioEffectTrack::takeChanged(*this, {{"inputAudioMix", &m_last.volume}}))
        mixAudioToVolume(double(input("inputAudioMix")));
    if (AudioEffectTrack::takeChanged(*this, {{"inputGlobalGain", &m_last.globalGain}}))
        updateGlobalGain();
    // Each band is compared on its own, so i = 3 checks inputGain250 against gains[3]. Three
    // changed bands send the full set three times, with the same values.
    for (uint32_t i = 0; i < uint32_t(EqualizerTap::kBandCount); ++i) {
        if (AudioEffectTrack::takeChanged(*this, {{bandKeys()[i], &m_last.gains[i]}}))
            updateGainValue(double(input(bandKeys()[i])), i);
    }
}

void OmbrelAudioEQFilter::updateGainValue(double, uint32_t)
{
    // The tap holds every gain; the one that changed is among them.
    passGainsOn();
}

void OmbrelAudioEQFilter::updateGlobalGain()
{
    passGainsOn();
}

// Reads the gains from the inputs, not from m_last, so one call brings the tap fully up to date.
void OmbrelAudioEQFilter::passGainsOn()
{
    const AudioMixInputParametersRef parameters = audioMixParameters();
    if (!parameters)
        return;
    if (EqualizerTap::Context *c = EqualizerTap::context(parameters->audioTapProcessor())) {
        EqualizerTap::setGains(c, input("inputGlobalGain"), gainInputs());
        return;
    }
    // A tap made late takes every gain; the player's item must hear of it.
    applyAudioEffect();
    giveItemFreshAudioMix();
}

// Must be followed by a restore before the next copy: a second copy would replace the snapshot and
// save the sample count already set to 0 here.
void OmbrelAudioEQFilter::copyFilterParameters()
{
    OmbrelAudioEQFilterParameters snapshot;
    snapshot.currentTime = m_currentTime;
    m_filterParameters = snapshot;
    // With no track laid the snapshot holds just the current time, which restore still puts back.
    if (m_trackID == -1)
        return;
    for (const AudioMixInputParametersRef &parameters : allAudioMixParameters()) {
        EqualizerTap::Context *c = EqualizerTap::context(parameters->audioTapProcessor());
        if (!c)
            continue;
        OmbrelAudioEQFilterParameters &p = *m_filterParameters;
        // These are read before the count is cleared below; the other order would save 0 and lose
        // the playing position.
        p.contextSampleCount = c->sampleCount.load(std::memory_order_relaxed);
        p.contextTrackStartTime = c->trackStartTime.load(std::memory_order_relaxed);
        p.contextTrackEndTime = c->trackEndTime.load(std::memory_order_relaxed);
        // The export starts the equaliser from a clean state.
        c->sampleCount.store(0.0, std::memory_order_relaxed);
        EqualizerTap::resetEqualizer(c);
    }
}

void OmbrelAudioEQFilter::restoreFilterParameters()
{
    if (!m_filterParameters)
        return;
    const OmbrelAudioEQFilterParameters p = *m_filterParameters;
    m_currentTime = p.currentTime;
    if (m_trackID != -1) {
        for (const AudioMixInputParametersRef &parameters : allAudioMixParameters()) {
            EqualizerTap::Context *c = EqualizerTap::context(parameters->audioTapProcessor());
            if (!c)
                continue;
            c->sampleCount.store(p.contextSampleCount, std::memory_order_relaxed);
            c->trackStartTime.store(p.contextTrackStartTime, std::memory_order_relaxed);
            c->trackEndTime.store(p.contextTrackEndTime, std::memory_order_relaxed);
            // The reset comes after the position is back, so the equaliser carries nothing over
            // from the export into playing.
            EqualizerTap::resetEqualizer(c);
        }
    }
    // Emptied at the end, so a second restore does nothing and filterParameters returns null until
    // the next copy.
    m_filterParameters.reset();
}
