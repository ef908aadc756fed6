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
    setPending(PlaybackJob::PlayOnceSetUp, false);
    invalidateVideoTimer();
    m_player.continueTimeObserver = false;
    if (!m_player.player) {
        m_player.output.reset();
        return;
    }
    // The player and its item may outlive this window (shared elsewhere): they neither
    // signal it nor pull for it again.
    const auto cutSignals = [this, listener] {
        if (const PlayerItemRef &item = m_player.player->currentItem()) {
            if (listener)
                item->disconnect(listener);
            item->disconnect(this);
        }
        if (listener)
            m_player.player->disconnect(listener);
        if (m_player.output)
            m_player.output->setDelegate(nullptr);
    };
    if (silently)
        cutSignals();
    if (m_player.player->rate() != 0.0)
        m_player.player->pause();
    if (m_player.timeObserverToken != 0) {
        m_player.player->removeTimeObserver(m_player.timeObserverToken);
        m_player.timeObserverToken = 0;
    }
    removePlayerItemObserver();
    cutSignals();
    m_player.player.reset();
    m_player.output.reset();
    m_played.playerAsset.reset();
}
