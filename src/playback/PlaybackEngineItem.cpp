// The player item the set-up and the reload play: copies of the current composition, its
// audio mix (whose input parameters carry the audio taps) and its video composition.

#include "playback/PlaybackEngine.h"

#include "platform/media/AssetTrack.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"

#include <QPointer>

// Call this once the new item is current, since the observers are tied to that item. Without an
// item nothing is registered, but the mute state is still applied.
void PlaybackEngine::updatePlayerItemObserver()
{
    if (m_player.player && m_player.player->currentItem()) {
        PlayerItem *item = m_player.player->currentItem().get();
        NotificationCenter &center = NotificationCenter::defaultCenter();
        // The handlers hold a guarded pointer, which turns null when the engine is destroyed, so a
        // late notification does nothing.
        QPointer<PlaybackEngine> self(this);
        center.addObserver(this, PlayerItemDidPlayToEndTimeNotification, item, [self](const Notification &) {
            if (self)
                self->videoEndedFromNotification();
        });
        center.addObserver(this, PlayerItemTimeJumpedNotification, item, [self](const Notification &) {
            if (self)
                self->videoJumpedFromNotification();
        });
        center.addObserver(this, PlayerItemFailedToPlayToEndTimeNotification, item, [self](const Notification &) {
            if (self)
                emit self->currentItemFailedToPlayToEnd();
        });
    }
    // A new item plays with the mute state in force.
    muteAllAudioTracks(m_player.globalAudioIsMuted);
}

// Looks up the item through the player, so it must run before the current item is replaced;
// afterwards it would address the new item and leave the old one's observers registered.
void PlaybackEngine::removePlayerItemObserver()
{
    if (!m_player.player || !m_player.player->currentItem())
        return;
    PlayerItem *item = m_player.player->currentItem().get();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.removeObserver(this, PlayerItemDidPlayToEndTimeNotification, item);
    center.removeObserver(this, PlayerItemTimeJumpedNotification, item);
    center.removeObserver(this, PlayerItemFailedToPlayToEndTimeNotification, item);
}

// Only ever disables, so running it again on the same item is harmless. An invalid or indefinite
// duration counts as unusable; a duration of zero is numeric and leaves the track enabled.
void PlaybackEngine::disableTracksWithoutSource(PlayerItem &item)
{
    for (const PlayerItemTrackRef &track : item.tracks()) {
        const AssetTrackRef &source = track->assetTrack();
        if (!source || !source->timeRange().duration.isNumeric())
            track->setEnabled(false);
    }
}

// Builds a fresh item from copies, so the item doesn't share its composition, mix parameters or
// video composition with m_played. Returns null without a composition; the caller has to make the
// item current and attach the observers.
std::shared_ptr<PlayerItem> PlaybackEngine::playerItemForCurrentComposition()
{
    if (!m_played.composition)
        return nullptr;
    const PlayerItemRef item = PlayerItem::playerItemWithAsset(m_played.composition->copy());
    // The copies of the input parameters carry the audio taps.
    const MutableAudioMixRef mix = MutableAudioMix::audioMix();
    std::vector<AudioMixInputParametersRef> copies;
    if (m_played.audioMix) {
        for (const AudioMixInputParametersRef &parameters : m_played.audioMix->inputParameters())
            copies.push_back(parameters->copy());
    }
    // Without an audio mix the list is empty, and the item still gets a mix, one with no
    // parameters.
    mix->setInputParameters(copies);
    item->setAudioMix(mix);
    if (m_played.videoComposition)
        item->setVideoComposition(m_played.videoComposition->copy());
    // The spectral algorithm keeps the pitch when the item plays faster or slower than normal.
    item->setAudioTimePitchAlgorithm(AudioTimePitchAlgorithmSpectral);
    // The item knows its tracks once ready; those without a usable source play nothing.
    disableTracksWithoutSource(*item);
    // The handler lives in the item's own connection, so a strong reference here would keep the
    // item alive through itself. The weak one is locked only for the length of the call.
    connect(item.get(), &PlayerItem::statusChanged, this, [weakItem = std::weak_ptr<PlayerItem>(item)](int status) {
        if (status != PlayerItem::StatusReadyToPlay)
            return;
        if (const PlayerItemRef readyItem = weakItem.lock())
            disableTracksWithoutSource(*readyItem);
    });
    return item;
}
