// Seeking: the plain seek, the precise seeks (maximum precision and half-second
// tolerance), the seek back after a rebuild of the player, and the processing step that
// refreshes everything showing the time once the latest seek has landed. Each seek asked for
// is told to the engine's observers first; the window's parts of the processing (labels,
// slider, timeline) go through PlaybackWindow.

#include "playback/PlaybackEngine.h"

#include "platform/foundation/Dispatch.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "playback/PlaybackWindow.h"
#include "model/EffectFrameSteps.h"
#include "playback/PreviewSource.h"

#include <QPointer>

#include <algorithm>

namespace playbackengineseeking {

// The timescale of seek targets when the medium gave none.
constexpr int32_t kSeekFallbackTimeScale = 600;
// The window of a tolerance seek, either side of its target.
constexpr double kSeekToleranceSeconds = 0.5;

double compositionDurationSeconds(const std::shared_ptr<MutableComposition> &composition)
{
    if (!composition)
        return 0.0;
    const MediaTime d = composition->duration();
    return d.isNumeric() ? d.seconds() : 0.0;
}

} // namespace playbackengineseeking

MediaTime PlaybackEngine::mediaTimeForSeconds(double seconds) const
{
    return MediaTime::makeWithSeconds(seconds,
                                      m_medium.videoTimeScale > 0 ? m_medium.videoTimeScale : playbackengineseeking::kSeekFallbackTimeScale);
}

quint64 PlaybackEngine::startSeek()
{
    m_player.continueTimeObserver = false;
    m_player.isSeeking = true;
    return ++m_seekGeneration;
}

void PlaybackEngine::releaseSeekFlags()
{
    m_player.continueTimeObserver = true;
    m_player.isSeeking = false;
}

void PlaybackEngine::abandonPendingSeeks()
{
    ++m_seekGeneration;
}

void PlaybackEngine::finishSeek(quint64 generation, bool finished, std::function<void()> processing)
{
    // The player reports on its own schedule; the processing always runs later on the main
    // queue, and only for the latest seek: an older one that finished just before a newer
    // one started would refresh at a position that is already gone.
    QPointer<PlaybackEngine> self(this);
    dispatchAsyncMain([self, generation, finished, processing = std::move(processing)] {
        if (!self || generation != self->m_seekGeneration)
            return;
        if (finished) {
            processing();
            return;
        }
        // The latest seek will not land (its item went, or the player gave it up): nothing
        // else would release the timer and the observer, so release them here and show the
        // frame where the player stands.
        self->releaseSeekFlags();
        self->updateDynamicPixelBuffer();
    });
}

void PlaybackEngine::setCurrentTime(double seconds)
{
    emit seekRequested({SeekRequest::Plain, seconds, false});
    if (!m_player.player)
        return;
    m_player.seekTime.reset();
    if (!m_with.source->playerItemIsReadyToPlay()) {
        // Completed by the status observer once the item is ready; a later seek replaces it.
        m_player.seekTime = seconds;
        setPending(PlaybackJob::CompleteSeekToTime);
        return;
    }
    const quint64 generation = startSeek();
    QPointer<PlaybackEngine> self(this);
    m_player.player->seekToTime(mediaTimeForSeconds(seconds), MediaTime::zero(), MediaTime::zero(),
                          [self, generation](bool finished) {
                              if (!self)
                                  return;
                              self->finishSeek(generation, finished, [self] {
                                  if (self)
                                      self->processSeekToTime();
                              });
                          });
}

bool PlaybackEngine::setCurrentTimeWithMaximumPrecision(double compositionSeconds)
{
    emit seekRequested({SeekRequest::MaximumPrecision, compositionSeconds, false});
    return seekPrecisely(compositionSeconds, false, false);
}

bool PlaybackEngine::setCurrentTimeWithTolerancePrecision(double compositionSeconds, bool play)
{
    emit seekRequested({SeekRequest::TolerancePrecision, compositionSeconds, play});
    return seekPrecisely(compositionSeconds, true, play);
}

bool PlaybackEngine::seekPrecisely(double compositionSeconds, bool withTolerance, bool play)
{
    if (!m_player.player)
        return false;
    const double from = currentTime();
    const double d = compositionSeconds - m_player.compositionStartTime;
    // Outside the ready item (or anything but a number): dropped. While the item is not
    // ready its length counts as 0, so only its very start gets through.
    if (!(d <= duration() && compositionSeconds >= m_player.compositionStartTime))
        return false;
    const MediaTime target = mediaTimeForSeconds(d);
    // Already there: nothing to seek and nothing to refresh (seeks from the timeline and
    // the strips arrive at mouse-move rate).
    if (target == m_player.player->currentTime())
        return false;

    const quint64 generation = startSeek();
    const MediaTime tolerance = withTolerance ? mediaTimeForSeconds(playbackengineseeking::kSeekToleranceSeconds)
                                              : MediaTime::zero();
    QPointer<PlaybackEngine> self(this);
    m_player.player->seekToTime(target, tolerance, tolerance, [self, generation, withTolerance, play, from](bool finished) {
        if (!self)
            return;
        self->finishSeek(generation, finished, [self, withTolerance, play, from] {
            if (!self)
                return;
            // Hovering over the timeline seeks while the export's save panel is open: the
            // preview and the labels stay as they are (the output's changes are ignored then).
            if (!withTolerance && self->m_with.window->outputChangesAreIgnored()) {
                self->releaseSeekFlags();
                return;
            }
            self->processSeekToTimeWithMaximumPrecisionFromTime(from);
            if (play && self->m_player.player)
                self->m_player.player->play();
        });
    });
    return true;
}

void PlaybackEngine::setCurrentTimeWithPreviousTime(double seconds)
{
    emit seekRequested({SeekRequest::PreviousTime, seconds, false});
    setPending(PlaybackJob::UpdateVideoSliderFromImageView);
    if (!m_with.source->playerItemIsReadyToPlay()) {
        // The status observer completes it with the time record's position.
        setPending(PlaybackJob::CompleteSeekToPreviousTime);
        return;
    }
    if (seekPrecisely(seconds + m_player.compositionStartTime, false, false))
        return;
    // The seek back was dropped (the position is outside a shortened item, or the player
    // already stands there): the rebuild held the timer and the observer back, and no
    // processing step will come to release them.
    releaseSeekFlags();
    updateDynamicPixelBuffer();
}

void PlaybackEngine::processSeekToTime()
{
    processSeek(std::nullopt);
}

void PlaybackEngine::processSeekToTimeWithMaximumPrecisionFromTime(double fromSeconds)
{
    processSeek(fromSeconds);
}

void PlaybackEngine::processSeek(std::optional<double> fromSeconds)
{
    if (m_with.frameSteps)
        m_with.frameSteps->updateAnimationFilterTimeFrom(fromSeconds);
    updateDynamicPixelBuffer();
    const double t = currentTime();
    const MediaTime now = mediaTimeForSeconds(t);
    // Also moves sliderTime, so the on-video rectangles follow.
    m_with.window->updateLabelsTimeWithCurrentTime(now);
    m_player.currentJumpTime = now;
    if (isPending(PlaybackJob::UpdateVideoSliderFromImageView)) {
        if (fromSeconds)
            m_with.window->takeTimelineMouseSeekTime(t);
        m_with.window->moveVideoSliderTo(t);
        setPending(PlaybackJob::UpdateVideoSliderFromImageView, false);
    }
    m_with.window->updateTimelineCursorWithTime(t);
    releaseSeekFlags();
}

void PlaybackEngine::gotoTime(double seconds)
{
    double t = std::min(seconds, playbackengineseeking::compositionDurationSeconds(m_played.composition));
    if (!(t >= 0))
        t = 0; // negative, or not a number
    setPending(PlaybackJob::UpdateVideoSliderFromImageView);
    const PlayerItemRef item = m_player.player ? m_player.player->currentItem() : nullptr;
    // Transitions and fades are drawn by the program's compositor: a frame near the target
    // is found much faster than the exact one.
    if (item && item->customVideoCompositor())
        setCurrentTimeWithTolerancePrecision(t, false);
    else
        setCurrentTimeWithMaximumPrecision(t);
}

double PlaybackEngine::compositionDuration() const
{
    return playbackengineseeking::compositionDurationSeconds(m_played.composition);
}
