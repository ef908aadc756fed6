// The document's global volume and mute switch. Muting disables the audio tracks of the
// player's item; every new item is muted again from the switch, so it holds across
// rebuilds. The volume itself is the gain of the player taps, which follow volumeChanged
// (they are the audio subsystem's); the main track's tap comes off with a fresh mix of copies.

#include "playback/PlaybackEngine.h"

#include "platform/media/AssetTrack.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"

#include <vector>

namespace playbackenginevolume {

void muteTracksOfItem(PlayerItem &item, bool mute)
{
    for (const PlayerItemTrackRef &track : item.tracks()) {
        const AssetTrackRef &source = track->assetTrack();
        if (mute) {
            if (source && source->mediaType() == MediaTypeAudio)
                track->setEnabled(false);
            continue;
        }
        // A track without a usable source stays silent (and a video one dark).
        if (!source || !source->timeRange().duration.isNumeric())
            track->setEnabled(false);
        else if (source->mediaType() == MediaTypeAudio)
            track->setEnabled(true);
    }
}

} // namespace playbackenginevolume

float PlaybackEngine::volume() const
{
    return m_player.player ? float(m_player.currentVolume) : 0.0f;
}

void PlaybackEngine::setVolume(float volume)
{
    if (!m_player.player)
        return;
    m_player.currentVolume = double(volume);
    emit volumeChanged();
}

void PlaybackEngine::muteAllAudioTracks(bool mute)
{
    const PlayerItemRef item = m_player.player ? m_player.player->currentItem() : nullptr;
    if (!item)
        return;
    if (item->status() != PlayerItem::StatusReadyToPlay) {
        // A new item knows its tracks only once it is ready: the switch applies then (a
        // later call, connected after this one, has the last word).
        connect(item.get(), &PlayerItem::statusChanged, this,
                [weakItem = std::weak_ptr<PlayerItem>(item), mute](int status) {
                    const PlayerItemRef ready = weakItem.lock();
                    if (ready && status == PlayerItem::StatusReadyToPlay)
                        playbackenginevolume::muteTracksOfItem(*ready, mute);
                },
                Qt::SingleShotConnection);
        return;
    }
    playbackenginevolume::muteTracksOfItem(*item, mute);
}

void PlaybackEngine::renewPlayerAudioMix()
{
    if (!m_played.audioMix || !m_player.player || !m_player.player->currentItem())
        return;
    // The item's mix is replaced by a new one of copies, so the re-inserted track is heard.
    std::vector<AudioMixInputParametersRef> copies;
    for (const AudioMixInputParametersRef &parameters : m_played.audioMix->inputParameters())
        copies.push_back(parameters->copy());
    const MutableAudioMixRef mix = MutableAudioMix::audioMix();
    mix->setInputParameters(std::move(copies));
    m_player.player->currentItem()->setAudioMix(nullptr);
    m_player.player->currentItem()->setAudioMix(mix);
}

void PlaybackEngine::removeTapProcessorFromAudioTrack()
{
    if (!m_played.audioMix)
        return;
    const std::vector<AudioMixInputParametersRef> all = m_played.audioMix->inputParameters();
    AudioMixInputParametersRef found;
    for (const AudioMixInputParametersRef &parameters : all) {
        if (parameters && parameters->trackID() == m_played.audioTrackID)
            found = parameters;
    }
    const auto editable = std::dynamic_pointer_cast<MutableAudioMixInputParameters>(found);
    if (!editable || !editable->audioTapProcessor())
        return;
    editable->setAudioTapProcessor({});
    std::vector<AudioMixInputParametersRef> copies;
    for (const AudioMixInputParametersRef &parameters : all)
        copies.push_back(parameters ? parameters->copy() : parameters);
    const MutableAudioMixRef mix = MutableAudioMix::audioMix();
    mix->setInputParameters(copies);
    if (const std::shared_ptr<PlayerItem> item = m_player.player ? m_player.player->currentItem() : nullptr) {
        // None first, so that the item lets go of the old taps before taking the new mix.
        item->setAudioMix({});
        item->setAudioMix(mix);
    }
}
