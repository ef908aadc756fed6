// Opening the document's medium is playback/MediumOpening's; the window keeps the
// observation of its player item.

#include "app/GLVideoController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "platform/media/Player.h"
#include "playback/MediumOpening.h"
#include "playback/PlaybackEngine.h"



// Registers for the item that is current at the moment of the call, so it has to run after the
// player has taken its new item. Without a player or an item it skips the observers and still
// applies the mute state.
void GLVideoController::updatePlayerItemObserver()
{
    if (playback().playerRef() && playback().playerRef()->currentItem()) {
        PlayerItem *item = playback().playerRef()->currentItem().get();
        NotificationCenter &center = NotificationCenter::defaultCenter();
        // The callbacks hold a weak pointer, so one that arrives after the controller is gone does
        // nothing.
        QPointer<GLVideoController> self(this);
        center.addObserver(this, PlayerItemDidPlayToEndTimeNotification, item, [self](const Notification &) {
            if (self)
                self->playback().videoEndedFromNotification();
        });
        center.addObserver(this, PlayerItemTimeJumpedNotification, item, [self](const Notification &) {
            if (self)
                self->playback().videoJumpedFromNotification();
        });
        center.addObserver(this, PlayerItemFailedToPlayToEndTimeNotification, item, [self](const Notification &) {
            if (self)
                self->assembly().playerState().videoFailed();
        });
    }
    // A new item plays with the mute state in force.
    playback().muteAllAudioTracks(playback().globalAudioIsMuted());
}

// Finds the item through the player again, so it must run while the observed item is still
// current; after a switch it would name the new item and leave the old registrations in place.
void GLVideoController::removePlayerItemObserver()
{
    if (!playback().playerRef() || !playback().playerRef()->currentItem())
        return;
    PlayerItem *item = playback().playerRef()->currentItem().get();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.removeObserver(this, PlayerItemDidPlayToEndTimeNotification, item);
    center.removeObserver(this, PlayerItemTimeJumpedNotification, item);
    center.removeObserver(this, PlayerItemFailedToPlayToEndTimeNotification, item);
}
