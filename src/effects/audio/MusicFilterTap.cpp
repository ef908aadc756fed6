// The music effect's tap: made on the effect's parameters, and every value the tap needs
// written into its context when an input or the track changes (volume and fades, unit
// inputs, the track timing behind the repeat limit).
#include "effects/audio/MusicFilter.h"

#include "effects/audio/AudioEffectTrack.h"

#include "platform/media/AudioMix.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace musicfiltertap {

// Seconds rounded to a tick of `scale`.
double rounded(double seconds, int32_t scale)
{
    const MediaTime t = MediaTime::makeWithSeconds(seconds, scale > 0 ? scale : 600);
    return t.isNumeric() ? t.seconds() : 0.0;
}

// Seconds the effect's track lays from the effect's start: the music it holds, with what
// the effect's range spent before the composition began and without the silence before an
// effect that starts later (the track holds that silence too, and it is no played length).
double trackSeconds(const MutableCompositionTrack &track, const MediaTime &start)
{
    return std::max((track.timeRange().end() - start).seconds(), 0.0);
}

} // namespace musicfiltertap

EffectAudioTap::UnitValues MusicFilter::unitInputs() const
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

void MusicFilter::writeTapTiming(EffectAudioTap::Context *c, const MutableCompositionTrack &track) const
{
    MediaTime start, end;
    if (!compositionRange(&start, &end))
        return;
    const double play = playSeconds();
    c->musicDuration.store(play, std::memory_order_relaxed);
    c->trackTimeScale.store(track.naturalTimeScale(), std::memory_order_relaxed);
    c->repeatCount.store(double(input("inputRepeat")), std::memory_order_relaxed);
    c->trackStartTime.store(start.seconds(), std::memory_order_relaxed);
    c->trackEndTime.store(end.seconds(), std::memory_order_relaxed);
    // Against one play at the effect's speed, whether or not the repeat count was touched.
    c->trackDurationRatio.store(play > 0 ? musicfiltertap::trackSeconds(track, start) / play : 0.0,
                                std::memory_order_relaxed);
}

void MusicFilter::applyAudioEffect()
{
    const auto parameters = std::dynamic_pointer_cast<MutableAudioMixInputParameters>(audioMixParameters());
    if (!parameters)
        return;
    const MutableCompositionTrackRef track = effectTrack();
    if (!track) {
        parameters->setAudioTapProcessor({});
        return;
    }
    if (EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor())) {
        MediaTime start, end;
        if (compositionRange(&start, &end)) {
            c->trackStartTime.store(start.seconds(), std::memory_order_relaxed);
            c->trackEndTime.store(end.seconds(), std::memory_order_relaxed);
        }
        EffectAudioTap::resetAudioUnits(c);
        return;
    }
    AudioProcessingTapRef tap = EffectAudioTap::create();
    EffectAudioTap::Context *c = EffectAudioTap::context(tap);
    if (!c)
        return; // the track plays through the mix volume, which mixAudioToVolume drives
    // Everything the tap reads, as the effect knows it now.
    writeTapTiming(c, *track);
    c->audioScaleFactor.store(m_audioScaleFactor, std::memory_order_relaxed);
    EffectAudioTap::setUnitValues(c, unitInputs());
    parameters->setAudioTapProcessor(std::move(tap));
    // The tap applies the volume from here on; the mix's own volume goes back to 1.0.
    MediaTime start, end;
    if (compositionRange(&start, &end))
        parameters->setVolume(1.0f, MediaTime::maximum(start, MediaTime::zero()));
    mixAudioToVolume(m_tapVolume);
}

void MusicFilter::mixAudioToVolume(double volume)
{
    const MutableCompositionTrackRef track = effectTrack();
    if (!m_playerAsset || !track)
        return;
    MediaTime start, end;
    if (!compositionRange(&start, &end))
        return;
    const double fi = double(input("inputFadeIn"));
    const double fo = double(input("inputFadeOut"));
    double fadeIn = 0.0, fadeOut = 0.0;
    if (fi != 0.0 || fo != 0.0) {
        const int32_t scale = track->naturalTimeScale();
        const double played = musicfiltertap::rounded(
            std::min(double(input("inputRepeat")) * playSeconds(), musicfiltertap::trackSeconds(*track, start)), scale);
        fadeIn = fi == 0.0 ? 0.0 : musicfiltertap::rounded(played * fi / 100.0, scale);
        fadeOut = fo == 0.0 ? 0.0 : std::min(musicfiltertap::rounded(played * fo / 100.0, scale), played - fadeIn);
    }
    m_tapVolume = volume;
    for (const AudioMixInputParametersRef &parameters : allAudioMixParameters()) {
        if (EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor())) {
            c->fadeInDuration.store(fadeIn, std::memory_order_relaxed);
            c->fadeOutDuration.store(fadeOut, std::memory_order_relaxed);
            c->volume.store(volume, std::memory_order_relaxed);
        } else if (const auto editable = std::dynamic_pointer_cast<MutableAudioMixInputParameters>(parameters)) {
            // Without a tap the track plays through the mix: its volume follows the effect's,
            // so that pausing and removing the effect still silence it.
            editable->setVolume(float(std::clamp(volume, 0.0, 1.0)), MediaTime::maximum(start, MediaTime::zero()));
        }
    }
}

void MusicFilter::muteFilter()
{
    m_last.volume = -1.0;
    mixAudioToVolume(0.0);
    if (m_trackID != -1)
        m_muted = true;
}

void MusicFilter::updateAudioMixState()
{
    if (!m_playerAsset || m_trackID == -1)
        return;
    const auto changed = [this](std::initializer_list<std::pair<const char *, double *>> inputs) {
        return AudioEffectTrack::takeChanged(*this, inputs);
    };
    const double volume = double(input("inputAudioMix"));
    if (changed({{"inputAudioMix", &m_last.volume}, {"inputFadeIn", &m_last.fadeIn}, {"inputFadeOut", &m_last.fadeOut}})) {
        mixAudioToVolume(volume);
        m_muted = false;
    }
    if (changed({{"inputRepeat", &m_last.repeat}}))
        updateRepeatValue();
    m_last.speed = double(input("inputSpeed"));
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

void MusicFilter::updateUnitValues(EffectAudioTap::Unit unit)
{
    const AudioMixInputParametersRef parameters = audioMixParameters();
    if (!parameters)
        return;
    if (EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor())) {
        EffectAudioTap::setUnitValues(c, unitInputs(), unit);
        return;
    }
    applyAudioEffect();
    giveItemFreshAudioMix();
}

void MusicFilter::updateRepeatValue()
{
    const AudioMixInputParametersRef parameters = audioMixParameters();
    if (!parameters)
        return;
    EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor());
    if (!c) {
        applyAudioEffect();
        mixAudioToVolume(m_last.volume);
        return;
    }
    const MutableCompositionTrackRef track = effectTrack();
    if (!track)
        return;
    writeTapTiming(c, *track);
    // The played length, and with it the fade lengths, follow the repeat count.
    mixAudioToVolume(m_last.volume);
}

void MusicFilter::resetAudioUnitsForTapProcessor(const AudioProcessingTapRef &tap)
{
    EffectAudioTap::resetAudioUnits(EffectAudioTap::context(tap));
}

void MusicFilter::giveItemFreshAudioMix() const
{
    AudioEffectTrack::giveItemFreshAudioMix(m_player.lock().get(), currentAudioMix().get(), m_trackID);
}
