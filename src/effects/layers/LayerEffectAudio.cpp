// The sound of a layer effect's second video: one audio track of the window's composition
// over the part of the timeline where the effect plays, with its own volume in the audio
// mix, so that the preview and the export play it with the document's sound.

#include "effects/layers/LayerEffect.h"

#include <QGuiApplication>

#include <algorithm>

#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"

namespace layereffectaudio {
namespace {

LayerEffect::LeftButtonProbe &probe()
{
    static LayerEffect::LeftButtonProbe held;
    return held;
}

bool leftButtonDown()
{
    if (const auto &test = probe())
        return test();
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
           && (QGuiApplication::mouseButtons() & Qt::LeftButton);
}

} // namespace
} // namespace layereffectaudio

using layereffectaudio::leftButtonDown;

void LayerEffect::setLeftButtonProbe(LeftButtonProbe probe)
{
    layereffectaudio::probe() = std::move(probe);
}

void LayerEffect::setCurrentComposition(const std::shared_ptr<MutableComposition> &composition)
{
    m_composition = composition;
}

void LayerEffect::setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &audioMix)
{
    m_audioMix = audioMix;
}

bool LayerEffect::compositionRange(MediaTime *start, MediaTime *end) const
{
    const int32_t scale = videoTimeScale() > 0 ? videoTimeScale() : 600;
    const MediaTime cs = MediaTime::makeWithSeconds(m_compositionStartTime, scale);
    *start = animationStart() - cs;
    *end = animationEnd() - cs;
    return start->isNumeric() && end->isNumeric();
}

void LayerEffect::addTrackToCompositionAndMixAudio()
{
    if (!m_video.playerAsset())
        return;
    removeTrackFromComposition();
    const auto composition = currentComposition();
    const auto mix = currentAudioMix();
    MediaTime S, E;
    if (!composition || !mix || !compositionRange(&S, &E))
        return;
    // The effect ends before the played composition begins, or has no reader to play.
    if (E < MediaTime::zero() || !m_video.assetReader())
        return;

    // The document's picture bounds the sound.
    MediaTime D = composition->duration();
    const auto videoTracks = composition->tracksWithMediaType(MediaTypeVideo);
    if (!videoTracks.empty() && videoTracks.front())
        D = videoTracks.front()->timeRange().duration;

    // The trimmed range at time 0: source time 0 is its start.
    const MutableCompositionRef source = MutableComposition::composition();
    source->insertTimeRange(m_currentTimeRange, m_video.playerAsset(), MediaTime::zero());
    const auto audioTracks = source->tracksWithMediaType(MediaTypeAudio);
    const AssetTrackRef A = audioTracks.empty() ? nullptr : audioTracks.front();

    const MediaTime L = MediaTime::minimum(MediaTime::minimum(D, E) - S, m_currentTimeRange.duration);
    const MutableCompositionTrackRef track = composition->addMutableTrackWithMediaType(MediaTypeAudio);
    if (!track)
        return;
    if (A && S >= MediaTime::zero()) {
        track->insertTimeRange(TimeRange::make(MediaTime::zero(), L), A, S);
    } else if (A) {
        // The part that had played before the composition begins is skipped.
        track->insertTimeRange(TimeRange::make(MediaTime::zero() - S, L + S), A, MediaTime::zero());
    } else {
        // A silent video still gets a track, so that its volume has an input.
        track->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), composition->duration()));
    }
    m_trackID = track->trackID();

    const MutableAudioMixInputParametersRef parameters = MutableAudioMixInputParameters::audioMixInputParameters();
    parameters->setVolume(0.5f, S < MediaTime::zero() ? MediaTime::zero() : S);
    parameters->setTrackID(m_trackID);
    std::vector<AudioMixInputParametersRef> inputs = mix->inputParameters();
    inputs.push_back(parameters);
    mix->setInputParameters(std::move(inputs));
    updateAudioMixState();
}

void LayerEffect::removeTrackFromComposition()
{
    if (m_trackID == -1)
        return;
    const auto composition = currentComposition();
    const MutableCompositionTrackRef track = composition ? composition->trackWithTrackID(m_trackID) : nullptr;
    if (track) {
        composition->removeTrack(track);
        if (const auto mix = currentAudioMix()) {
            std::vector<AudioMixInputParametersRef> kept;
            for (const AudioMixInputParametersRef &parameters : mix->inputParameters())
                if (!parameters || parameters->trackID() != m_trackID)
                    kept.push_back(parameters);
            mix->setInputParameters(std::move(kept));
        }
    }
    m_trackID = -1;
}

void LayerEffect::mixAudioToVolume(double volume)
{
    if (!m_video.playerAsset() || m_trackID == -1)
        return;
    // A slider still held: its value is applied once, when the button is released.
    if (leftButtonDown()) {
        m_volumeDeferred = true;
        return;
    }
    m_volumeDeferred = false;
    const auto mix = currentAudioMix();
    MediaTime S, E;
    if (!mix || !compositionRange(&S, &E))
        return;
    std::vector<AudioMixInputParametersRef> inputs = mix->inputParameters();
    for (AudioMixInputParametersRef &parameters : inputs) {
        if (!parameters || parameters->trackID() != m_trackID)
            continue;
        auto editable = std::dynamic_pointer_cast<MutableAudioMixInputParameters>(parameters);
        if (!editable) {
            editable = parameters->mutableCopy();
            parameters = editable;
        }
        if (S < MediaTime::zero()) {
            editable->setVolume(float(volume), MediaTime::zero());
        } else {
            editable->setVolume(0.0f, MediaTime::zero());
            editable->setVolume(float(volume), S);
        }
    }
    mix->setInputParameters(inputs);

    // The playing item takes copies at once; an item without the track waits for the reload.
    const auto player = m_player.lock();
    const PlayerItemRef item = player ? player->currentItem() : nullptr;
    const AudioMixRef itemMix = item ? item->audioMix() : nullptr;
    if (!itemMix)
        return;
    const auto &itemInputs = itemMix->inputParameters();
    const bool carriesTrack = std::any_of(itemInputs.begin(), itemInputs.end(), [this](const AudioMixInputParametersRef &p) {
        return p && p->trackID() == m_trackID;
    });
    if (!carriesTrack)
        return;
    std::vector<AudioMixInputParametersRef> copies;
    for (const AudioMixInputParametersRef &parameters : inputs)
        copies.push_back(parameters ? parameters->copy() : parameters);
    const MutableAudioMixRef fresh = MutableAudioMix::audioMix();
    fresh->setInputParameters(std::move(copies));
    item->setAudioMix(fresh);
}

void LayerEffect::updateAudioMixState()
{
    const float v = float(numberOrDefault(QStringLiteral("inputAudioMix")));
    // A volume held back while the button was down is owed once it is up.
    const bool released = m_volumeDeferred && !leftButtonDown();
    if (m_volumeMix == double(v) && !released)
        return;
    mixAudioToVolume(v);
    m_volumeMix = double(v);
}

void LayerEffect::muteFilter()
{
    m_volumeMix = -1;
    mixAudioToVolume(0);
}
