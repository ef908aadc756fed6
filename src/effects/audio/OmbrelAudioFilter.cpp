/*
 * Carries the inputs of an audio effect into the context of the processing tap on the effect's own
 * copy of the soundtrack. applyAudioEffect makes the tap once the base class has laid the track
 * and appended its parameters. After that updateAudioMixState compares the inputs with m_last and
 * passes on the groups that changed, volume and fades through mixAudioToVolume, the rest through
 * updateUnitValues. The tap is looked up through the mix on each use, and its range, fades and
 * volume are written as relaxed atomics. copyFilterParameters and restoreFilterParameters belong
 * in pairs around an export.
 */
#include "effects/audio/OmbrelAudioFilter.h"

#include "effects/audio/AudioEffectTrack.h"

#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterInput.h"
#include "platform/image/FilterRegistry.h"
#include "platform/media/AudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableCompositionTrack.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace ombrelaudiofilter {

// In inputKeys order: the panel lists them bottom up.
constexpr AudioEffectTrack::InputRow kInputs[] = {
    {"inputBandPassBandwidth", 100, 11025, 11025, "Bandwidth", nullptr},
    {"inputBandPassCenterFrequency", 20, 22050, 11025, "Center Frequency", "Bandpass Filter"},
    {"inputLowShelfCutoff", 10, 200, 80, "Cutoff Frequency", nullptr},
    {"inputLowShelfGain", -40, 40, 0, "Bass Boost", "Bass Boost"},
    {"inputReverbSmallLargeMix", 0, 100, 0, "Ambience", nullptr},
    {"inputReverbWetDryMix", 0, 100, 0, "Reverb", nullptr},
    {"inputPitch", -2400, 2400, 1, "Pitch", nullptr},
    {"inputFadeOut", 0, 10, 0, "Fade Out (%)", nullptr},
    {"inputFadeIn", 0, 10, 0, "Fade In (%)", nullptr},
    {"inputAudioMix", 0, 1, 1, "Audio Mix", nullptr},
};

const QString kDisplayName = QStringLiteral("Soundtrack Filter");

// Seconds of `seconds` as a time of `scale`.
double rounded(double seconds, int32_t scale)
{
    // A scale of zero or less falls back to 600 ticks a second. At 600, 1.0004 s is 600.24 ticks,
    // which snaps to 600 and comes back as 1.0 s.
    const MediaTime t = MediaTime::makeWithSeconds(seconds, scale > 0 ? scale : 600);
    return t.isNumeric() ? t.seconds() : 0.0;
}

} // namespace ombrelaudiofilter

OmbrelAudioFilter::OmbrelAudioFilter()
{
    setName(QStringLiteral("OmbrelAudioFilter"));
    declareInputs(AudioEffectTrack::inputsOfRows(ombrelaudiofilter::kInputs));
}

// The base class destructor is defaulted and removes nothing from the composition, so it has to
// happen here, while the members it needs are still alive.
OmbrelAudioFilter::~OmbrelAudioFilter()
{
    // The track and its tap go with the effect.
    clearAllVideoAssets();
}

void OmbrelAudioFilter::registerFilter()
{
    FilterRegistry::registerFilterName(
        QStringLiteral("OmbrelAudioFilter"), [] { return std::make_unique<OmbrelAudioFilter>(); },
        {{kCIAttributeFilterDisplayName, ombrelaudiofilter::kDisplayName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

QStringList OmbrelAudioFilter::inputKeys() const
{
    return AudioEffectTrack::keysOfRows(ombrelaudiofilter::kInputs);
}

QVariantMap OmbrelAudioFilter::customAttributes() const
{
    QVariantMap attributes = Filter::customAttributes();
    // insert replaces an entry already there, so these two win over whatever the base class
    // supplied.
    attributes.insert(kCIAttributeFilterName, name());
    attributes.insert(kCIAttributeFilterDisplayName, ombrelaudiofilter::kDisplayName);
    return attributes;
}

void OmbrelAudioFilter::resetAppliedValues()
{
    // Writes nothing to the tap; it only changes what the next updateAudioMixState compares
    // against. The defaults in Applied repeat those of kInputs (pitch 1, cutoff 80, band pass
    // 11025), so a default changed in one place must change in the other.
    m_last = Applied();
}

EffectAudioTap::UnitValues OmbrelAudioFilter::unitInputs() const
{
    EffectAudioTap::UnitValues v;
    v.pitch = input("inputPitch");
    v.reverbWetDryMix = input("inputReverbWetDryMix");
    v.reverbSmallLargeMix = input("inputReverbSmallLargeMix");
    v.lowShelfGain = input("inputLowShelfGain");
    v.lowShelfCutoff = input("inputLowShelfCutoff");
    v.bandPassCenterFrequency = input("inputBandPassCenterFrequency");
    v.bandPassBandwidth = input("inputBandPassBandwidth");
    return v;
}

void OmbrelAudioFilter::applyAudioEffect()
{
    // Only mutable parameters accept a tap; with none, or with immutable ones, the effect is left
    // as it is.
    const auto parameters = std::dynamic_pointer_cast<MutableAudioMixInputParameters>(audioMixParameters());
    if (!parameters)
        return;
    MediaTime s, e;
    const bool ranged = compositionRange(&s, &e);
    // A tap already there keeps its unit values, fades and volume; only its range is renewed and
    // its units reset. Without a numeric range the old start and end stay.
    if (EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor())) {
        if (ranged) {
            c->trackStartTime.store(s.seconds(), std::memory_order_relaxed);
            c->trackEndTime.store(e.seconds(), std::memory_order_relaxed);
        }
        EffectAudioTap::resetAudioUnits(c);
        return;
    }
    AudioProcessingTapRef tap = EffectAudioTap::create();
    EffectAudioTap::Context *c = EffectAudioTap::context(tap);
    if (!c)
        return; // the copy plays unprocessed at mix volume 1.0
    if (ranged) {
        c->trackStartTime.store(s.seconds(), std::memory_order_relaxed);
        c->trackEndTime.store(e.seconds(), std::memory_order_relaxed);
    }
    // No repeat limit: the copy plays once.
    c->trackDurationRatio.store(0.0, std::memory_order_relaxed);
    EffectAudioTap::setUnitValues(c, unitInputs());
    parameters->setAudioTapProcessor(std::move(tap));
    // Has to follow setAudioTapProcessor, because mixAudioToVolume reaches the context through the
    // parameters in the mix and would miss a tap not yet attached.
    mixAudioToVolume(m_tapVolume);
}

void OmbrelAudioFilter::mixAudioToVolume(double volume)
{
    if (!m_playerAsset)
        return;
    MediaTime s, e;
    if (!compositionRange(&s, &e))
        return;
    const double fi = double(input("inputFadeIn"));
    const double fo = double(input("inputFadeOut"));
    // Fractions of the whole range, also where the track is shorter.
    const double d = (e - s).seconds();
    const MutableCompositionTrackRef track = effectTrack();
    const int32_t k = track ? track->naturalTimeScale() : m_timeScale;
    double fadeIn = 0.0, fadeOut = 0.0;
    if (fi != 0.0 || fo != 0.0) {
        fadeIn = ombrelaudiofilter::rounded(d * fi / 100.0, k);
        // The fade-out gets at most what the fade-in leaves, so the two cannot overlap. Over 20 s,
        // inputs of 10 and 5 give 2 s and 1 s; over 10 s, 60 and 60 would give 6 s and 4 s.
        fadeOut = std::min(ombrelaudiofilter::rounded(d * fo / 100.0, k), d - fadeIn);
    }
    // Kept even when the loop below finds no tap, so that applyAudioEffect can hand it to one made
    // later. The early returns above leave the previous volume in place.
    m_tapVolume = volume;
    for (const AudioMixInputParametersRef &parameters : allAudioMixParameters()) {
        if (EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor())) {
            c->fadeInDuration.store(fadeIn, std::memory_order_relaxed);
            c->fadeOutDuration.store(fadeOut, std::memory_order_relaxed);
            c->volume.store(volume, std::memory_order_relaxed);
        }
    }
}

void OmbrelAudioFilter::updateAudioMixState()
{
    // Leaves before any comparison, so m_last stays untouched and the differences are still there
    // to be found once a track exists.
    if (!m_playerAsset || m_trackID == -1)
        return;
    const auto changed = [this](std::initializer_list<std::pair<const char *, double *>> inputs) {
        return AudioEffectTrack::takeChanged(*this, inputs);
    };
    // These three share a group because mixAudioToVolume writes them together: moving a fade also
    // rewrites the volume. Each key must be paired with its own field of m_last.
    if (changed({{"inputAudioMix", &m_last.volume}, {"inputFadeIn", &m_last.fadeIn}, {"inputFadeOut", &m_last.fadeOut}}))
        mixAudioToVolume(double(input("inputAudioMix")));
    if (changed({{"inputBandPassCenterFrequency", &m_last.bandPassCentre},
                 {"inputBandPassBandwidth", &m_last.bandPassWidth}}))
        updateBandPassValue();
    if (changed({{"inputLowShelfGain", &m_last.lowShelfGain}, {"inputLowShelfCutoff", &m_last.lowShelfCutoff}}))
        updateLowShelfValue();
    if (changed({{"inputPitch", &m_last.pitch}}))
        updatePitchValue();
    if (changed({{"inputReverbWetDryMix", &m_last.reverbWetDry},
                 {"inputReverbSmallLargeMix", &m_last.reverbSmallLarge}}))
        updateReverbValue();
}

void OmbrelAudioFilter::updateUnitValues(EffectAudioTap::Unit unit)
{
    const AudioMixInputParametersRef parameters = audioMixParameters();
    if (!parameters)
        return;
    if (EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor())) {
        // The snapshot holds all seven unit inputs, but the last argument limits the write to the
        // unit whose inputs changed.
        EffectAudioTap::setUnitValues(c, unitInputs(), unit);
        return;
    }
    // A tap made late takes every input; the player's item must hear of it.
    applyAudioEffect();
    giveItemFreshAudioMix();
}

void OmbrelAudioFilter::copyFilterParameters()
{
    OmbrelAudioFilterParameters snapshot;
    snapshot.currentTime = m_currentTime;
    // Stored before the track check, so that the current time can be restored even for an effect
    // without a track. A second call before the restore would replace the saved state with the one
    // the export runs from.
    m_filterParameters = snapshot;
    if (m_trackID == -1)
        return;
    for (const AudioMixInputParametersRef &parameters : allAudioMixParameters()) {
        EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor());
        if (!c)
            continue;
        OmbrelAudioFilterParameters &p = *m_filterParameters;
        // The loads must come before the sample count is zeroed below. All contexts share one
        // record, so with several the last one's values remain.
        p.contextSampleCount = c->sampleCount.load(std::memory_order_relaxed);
        p.contextFadeInDuration = c->fadeInDuration.load(std::memory_order_relaxed);
        p.contextFadeOutDuration = c->fadeOutDuration.load(std::memory_order_relaxed);
        p.contextTrackStartTime = c->trackStartTime.load(std::memory_order_relaxed);
        p.contextTrackEndTime = c->trackEndTime.load(std::memory_order_relaxed);
        // The export starts the units from a clean state.
        c->sampleCount.store(0.0, std::memory_order_relaxed);
        EffectAudioTap::resetAudioUnits(c);
    }
}

void OmbrelAudioFilter::restoreFilterParameters()
{
    // Without a snapshot nothing is touched, so a restore without a preceding copy has no effect.
    if (!m_filterParameters)
        return;
    const OmbrelAudioFilterParameters p = *m_filterParameters;
    m_currentTime = p.currentTime;
    if (m_trackID != -1) {
        for (const AudioMixInputParametersRef &parameters : allAudioMixParameters()) {
            EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor());
            if (!c)
                continue;
            c->sampleCount.store(p.contextSampleCount, std::memory_order_relaxed);
            c->fadeInDuration.store(p.contextFadeInDuration, std::memory_order_relaxed);
            c->fadeOutDuration.store(p.contextFadeOutDuration, std::memory_order_relaxed);
            c->trackStartTime.store(p.contextTrackStartTime, std::memory_order_relaxed);
            c->trackEndTime.store(p.contextTrackEndTime, std::memory_order_relaxed);
            // Reset once more, after the position is back, so that what the units hold from the
            // export does not run on into playback.
            EffectAudioTap::resetAudioUnits(c);
        }
    }
    // Dropping the record makes filterParameters return null again and ends the pair.
    m_filterParameters.reset();
}
