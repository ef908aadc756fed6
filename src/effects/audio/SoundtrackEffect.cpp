/*
 * Lays a processed copy of the soundtrack into the composition and keeps track of it.
 * addTrackToCompositionAndMixAudio removes the earlier copy, inserts a new one, appends its mix
 * parameters and then lets the subclass attach a tap and pass on its inputs. m_trackID ties these
 * together, with -1 for no track. Player, composition and mix are held weakly and may be gone at
 * any call.
 */
#include "effects/audio/SoundtrackEffect.h"

#include "effects/audio/AudioEffectTrack.h"

#include "platform/image/FilterAttributes.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/Player.h"


SoundtrackEffect::~SoundtrackEffect() = default;

Image SoundtrackEffect::outputImage() const
{
    return imageForKey(kCIInputImageKey);
}

float SoundtrackEffect::input(const char *key) const
{
    return float(numberOrDefault(QLatin1String(key)));
}

bool SoundtrackEffect::compositionRange(MediaTime *start, MediaTime *end) const
{
    // With a composition start of 5 s, an effect from 8 to 12 s gives 3 to 7 s, and one starting
    // at 3 s gives a start of -2 s. Both results are written even when the return value is false.
    const MediaTime c = MediaTime::makeWithSeconds(m_compositionStartTime, m_timeScale > 0 ? m_timeScale : 600);
    *start = m_animationStart - c;
    *end = m_animationEnd - c;
    return start->isNumeric() && end->isNumeric();
}

std::shared_ptr<MutableCompositionTrack> SoundtrackEffect::effectTrack() const
{
    const auto composition = currentComposition();
    if (!composition || m_trackID == -1)
        return nullptr;
    return composition->trackWithTrackID(m_trackID);
}

std::vector<AudioMixInputParametersRef> SoundtrackEffect::allAudioMixParameters() const
{
    return AudioEffectTrack::parametersForTrack(currentAudioMix().get(), m_trackID);
}

AudioMixInputParametersRef SoundtrackEffect::audioMixParameters() const
{
    if (m_trackID == -1)
        return nullptr;
    const auto all = allAudioMixParameters();
    return all.empty() ? nullptr : all.back();
}

void SoundtrackEffect::addTrackToCompositionAndMixAudio()
{
    if (!m_playerAsset)
        return;
    // Comes before the checks, so repeated calls never stack copies and a failed one leaves no old
    // track behind.
    removeTrackFromComposition();
    const auto composition = currentComposition();
    const auto mix = currentAudioMix();
    MediaTime s, e;
    if (!composition || !mix || !m_audioTrack || !compositionRange(&s, &e))
        return;
    // The effect ends before the composition begins.
    if (e < MediaTime::zero())
        return;
    MediaTime videoDuration = MediaTime::zero();
    const auto videoTracks = composition->tracksWithMediaType(MediaTypeVideo);
    if (!videoTracks.empty() && videoTracks.front())
        videoDuration = videoTracks.front()->timeRange().duration;
    // With 10 s of video and an effect from 3 to 12 s, this is 10 - 3 = 7 s, provided the asset is
    // that long.
    const MediaTime length = MediaTime::minimum(MediaTime::minimum(videoDuration, e) - s, m_playerAsset->duration());

    const MutableCompositionTrackRef track = composition->addMutableTrackWithMediaType(MediaTypeAudio);
    if (!track)
        return;
    // Once, neither looped nor scaled, under the very sound it replaces. An empty or invalid
    // range (an effect starting after the video's end) leaves the track empty.
    if (s >= MediaTime::zero()) {
        track->insertTimeRange(TimeRange::make(m_animationStart, length), m_audioTrack, s);
    } else {
        // Here s is negative, so c is the composition's start and the part before it is cut off: a
        // start of -2 s and a length of 6 s leave 4 s, laid at zero.
        const MediaTime c = m_animationStart - s;
        track->insertTimeRange(TimeRange::make(c, length + s), m_audioTrack, MediaTime::zero());
    }
    m_trackID = track->trackID();

    const MutableAudioMixInputParametersRef parameters =
        MutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
    parameters->setVolume(1.0f, MediaTime::maximum(s, MediaTime::zero()));
    parameters->setTrackID(m_trackID);
    std::vector<AudioMixInputParametersRef> all = mix->inputParameters();
    all.push_back(parameters);
    mix->setInputParameters(std::move(all));

    // Needs m_trackID set and the parameters already in the mix, since the subclass finds them by
    // that identifier.
    applyAudioEffect();
    updateAudioMixState();
}

void SoundtrackEffect::removeTrackFromComposition()
{
    AudioEffectTrack::removeTrack(currentComposition().get(), currentAudioMix().get(), m_trackID);
    m_trackID = -1;
}

void SoundtrackEffect::clearAllVideoAssets()
{
    m_playerAsset.reset();
    m_audioTrack.reset();
    removeTrackFromComposition();
}

void SoundtrackEffect::muteFilter()
{
    // No volume input within 0 to 1 equals -1, so the next updateAudioMixState sees a change and
    // writes the real volume again, which ends the muting.
    setVolumeMix(-1.0);
    mixAudioToVolume(0.0);
}

void SoundtrackEffect::giveItemFreshAudioMix() const
{
    AudioEffectTrack::giveItemFreshAudioMix(m_player.lock().get(), currentAudioMix().get(), m_trackID);
}
