// Time and transport: the player's time, rate and lengths, the position a rebuilt player
// resumes at, the playback rate, the transport buttons, and the end and jump of
// playing.

#include "playback/PlaybackEngine.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace playbackenginetransport {

// The player plays no faster than this either way; the steps stop there.
constexpr double kMaximumTransportRate = 32.0;

double secondsOf(const MediaTime &time)
{
    return time.isNumeric() ? time.seconds() : 0.0;
}

} // namespace playbackenginetransport

// ---- The player's time and rate ------------------------------------------------------

double PlaybackEngine::playerRate() const
{
    return m_player.player ? m_player.player->rate() : 0.0;
}

void PlaybackEngine::pausePlayer()
{
    if (m_player.player)
        m_player.player->pause();
}

bool PlaybackEngine::playerItemIsReadyToPlay() const
{
    const PlayerItem *item = m_player.player ? m_player.player->currentItem().get() : nullptr;
    return item && item->status() == PlayerItem::StatusReadyToPlay;
}

double PlaybackEngine::playerCurrentTime() const
{
    return m_player.player ? playbackenginetransport::secondsOf(m_player.player->currentTime()) : 0.0;
}

double PlaybackEngine::currentTime() const
{
    return m_player.player ? m_player.player->currentTime().seconds() : 0.0;
}

MediaTime PlaybackEngine::playerItemTime() const
{
    return m_player.player ? m_player.player->currentTime() : MediaTime::zero();
}

void PlaybackEngine::play()
{
    if (m_player.player)
        m_player.player->play();
}

double PlaybackEngine::duration() const
{
    if (!m_player.player || !m_player.player->currentItem())
        return 0.0;
    const PlayerItemRef &item = m_player.player->currentItem();
    if (item->status() != PlayerItem::StatusReadyToPlay)
        return 0.0;
    const MediaTime d = item->duration();
    return d.isNumeric() ? d.seconds() : 0.0;
}

double PlaybackEngine::assetDuration() const
{
    // Callers that size ranges with it rely on 0, not "not a number", without an asset.
    if (!m_played.playerAsset)
        return 0.0;
    const MediaTime d = m_played.playerAsset->duration();
    return d.isNumeric() ? d.seconds() : 0.0;
}

double PlaybackEngine::updateDocumentCurrentTime()
{
    // No record before the first player set-up; a valid or locked one is not taken.
    if (!m_playerCurrentTimeRecord || m_playerCurrentTimeRecord->timeIsValid || m_playerCurrentTimeRecord->timeLocked)
        return 0.0;
    PlayerTimeRecord &record = *m_playerCurrentTimeRecord;
    double position = 0;
    if (record.timeFromDocument) {
        position = record.documentTimeValue;
        record.timeFromDocument = false;
    } else {
        position = currentTime();
    }
    record.timeValue = position;
    record.timeIsValid = true;
    // Parked by the seek itself until the rebuilt item is ready.
    QPointer<PlaybackEngine> self(this);
    RunLoop::performAfterDelay(this, QStringLiteral("setCurrentTimeWithPreviousTime:"), [self, position] {
        if (self)
            self->setCurrentTimeWithPreviousTime(position);
    }, 0.0);
    return position;
}

// ---- Playback rate --------------------------------------------------------------------

void PlaybackEngine::updateVideoRateAfterEvent(float rate)
{
    // The player is touched only once the event that moved the slider has returned.
    QPointer<PlaybackEngine> self(this);
    RunLoop::performAfterDelay(this, QStringLiteral("updateVideoRate:"), [self, rate] {
        if (self)
            self->updateVideoRate(double(rate));
    }, 0.0);
}

void PlaybackEngine::updateVideoRate(double rate)
{
    m_player.videoRate = roundedToSingle(rate);
    // A non-zero rate starts a paused player: the rate observer does the rest.
    if (m_player.player)
        m_player.player->setRate(roundedToSingle(rate));
}

// ---- Transport buttons, end and jump --------------------------------------------------

void PlaybackEngine::playPauseToggle()
{
    if (!m_player.player) {
        // The medium is still opening: the player plays once it is set up, unless pressed
        // again meanwhile.
        setPending(PlaybackJob::PlayOnceSetUp, !isPending(PlaybackJob::PlayOnceSetUp));
        return;
    }
    const double rate = m_player.player->rate();
    if (rate == 1.0) {
        m_player.player->pause();
        return;
    }
    if (currentTime() == duration())
        setCurrentTime(0.0);
    if (rate == 0.0)
        m_player.player->play();
    else
        m_player.player->pause();
}

void PlaybackEngine::fastForward()
{
    if (!m_player.player)
        return;
    const double rate = m_player.player->rate();
    m_player.player->setRate(std::min(rate >= 2.0 ? rate + 2.0 : 2.0, playbackenginetransport::kMaximumTransportRate));
}

void PlaybackEngine::rewind()
{
    if (!m_player.player)
        return;
    const double rate = m_player.player->rate();
    m_player.player->setRate(std::max(rate <= -2.0 ? rate - 2.0 : -2.0, -playbackenginetransport::kMaximumTransportRate));
}

void PlaybackEngine::videoEndedFromNotification()
{
    // The notice reaches the window a pass of the event loop after the player stopped at its
    // end. Play started again in between (a click on play just as the movie ended) has moved
    // the player away from the end, and the notice is not meant for it.
    if (m_player.player && currentTime() >= duration())
        m_player.player->pause();
}

void PlaybackEngine::videoJumpedFromNotification()
{
    const double d = duration();
    const double t = currentTime();
    m_player.videoEnded = std::isnan(d) || std::isnan(t) || d <= t;
}

void PlaybackEngine::setSliderTime(double value)
{
    emit sliderTimeChanged(value);
}
