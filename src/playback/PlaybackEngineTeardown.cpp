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
    m_continueTimeObserver = false;
    if (!m_playerRef) {
        m_playerOutput.reset();
        return;
    }
    // The player and its item may outlive this window (shared elsewhere): they neither
    // signal it nor pull for it again.
    const auto cutSignals = [this, listener] {
        if (const PlayerItemRef &item = m_playerRef->currentItem()) {
            if (listener)
                item->disconnect(listener);
            item->disconnect(this);
        }
        if (listener)
            m_playerRef->disconnect(listener);
        if (m_playerOutput)
            m_playerOutput->setDelegate(nullptr);
    };
    if (silently)
        cutSignals();
    if (m_playerRef->rate() != 0.0)
        m_playerRef->pause();
    if (m_timeObserverToken != 0) {
        m_playerRef->removeTimeObserver(m_timeObserverToken);
        m_timeObserverToken = 0;
    }
    removePlayerItemObserver();
    cutSignals();
    m_playerRef.reset();
    m_playerOutput.reset();
    m_played.playerAsset.reset();
}
