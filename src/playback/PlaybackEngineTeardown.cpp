// The player's part of a window's teardown.

#include "playback/PlaybackEngine.h"

#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "playback/PlaybackWindow.h"

void PlaybackEngine::releasePlayer(bool silently, QObject *listener)
{
    // Pending seek completions and their processing find a newer generation and do nothing.
    abandonPendingSeeks();
    invalidateVideoTimer();
    continueTimeObserver = false;
    if (!playerRef) {
        playerOutput.reset();
        return;
    }
    // The player and its item may outlive this window (shared elsewhere): they neither
    // signal it nor pull for it again.
    const auto cutSignals = [this, listener] {
        if (const PlayerItemRef &item = playerRef->currentItem()) {
            if (listener)
                item->disconnect(listener);
            item->disconnect(this);
        }
        if (listener)
            playerRef->disconnect(listener);
        if (playerOutput)
            playerOutput->setDelegate(nullptr);
    };
    if (silently)
        cutSignals();
    if (playerRef->rate() != 0.0)
        playerRef->pause();
    if (timeObserverToken != 0) {
        playerRef->removeTimeObserver(timeObserverToken);
        timeObserverToken = 0;
    }
    m_window->removePlayerItemObserver();
    cutSignals();
    playerRef.reset();
    playerOutput.reset();
    playerAssetRef.reset();
}
