// Seeking: the plain seek, the precise seeks (maximum precision and half-second
// tolerance), the seek back after a rebuild of the player, and the processing step that
// refreshes everything showing the time once the latest seek has landed. Also the two seek
// actions of the window (position slider, go-to-time field) and the timeline cursor.

#include "app/GLVideoController.h"

#include "controls/TextFieldNumberFormatter.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "playback/PlaybackEngine.h"

#include <QLineEdit>
#include <QLocale>
#include <QPointF>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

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

} // namespace

MediaTime GLVideoController::mediaTimeForSeconds(double seconds) const
{
    return MediaTime::makeWithSeconds(
        seconds, playback().videoTimeScale > 0 ? playback().videoTimeScale : kSeekFallbackTimeScale);
}

quint64 GLVideoController::startSeek()
{
    playback().continueTimeObserver = false;
    playback().isSeeking = true;
    return ++m_seekGeneration;
}

void GLVideoController::releaseSeekFlags()
{
    playback().continueTimeObserver = true;
    playback().isSeeking = false;
}

void GLVideoController::finishSeek(quint64 generation, bool finished, std::function<void()> processing)
{
    // The player reports on its own schedule; the processing always runs later on the main
    // queue, and only for the latest seek: an older one that finished just before a newer
    // one started would refresh at a position that is already gone.
    QPointer<GLVideoController> self(this);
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

void GLVideoController::setCurrentTime(double seconds)
{
    if (!playback().playerRef)
        return;
    playback().playerSeekTime.reset();
    if (!playerItemIsReadyToPlay()) {
        // Completed by the status observer once the item is ready; a later seek replaces it.
        playback().playerSeekTime = seconds;
        playback().phase.needsCompleteSeekToTime = true;
        return;
    }
    const quint64 generation = startSeek();
    QPointer<GLVideoController> self(this);
    playback().playerRef->seekToTime(mediaTimeForSeconds(seconds), MediaTime::zero(), MediaTime::zero(),
                                     [self, generation](bool finished) {
                                         if (!self)
                                             return;
                                         self->finishSeek(generation, finished, [self] {
                                             if (self)
                                                 self->processSeekToTime();
                                         });
                                     });
}

bool GLVideoController::setCurrentTimeWithMaximumPrecision(double compositionSeconds)
{
    return seekPrecisely(compositionSeconds, false, false);
}

bool GLVideoController::setCurrentTimeWithTolerancePrecision(double compositionSeconds, bool play)
{
    return seekPrecisely(compositionSeconds, true, play);
}

bool GLVideoController::seekPrecisely(double compositionSeconds, bool withTolerance, bool play)
{
    if (!playback().playerRef)
        return false;
    const double from = currentTime();
    const double d = compositionSeconds - playback().compositionStartTime;
    // Outside the ready item (or anything but a number): dropped. While the item is not
    // ready its length counts as 0, so only its very start gets through.
    if (!(d <= duration() && compositionSeconds >= playback().compositionStartTime))
        return false;
    const MediaTime target = mediaTimeForSeconds(d);
    // Already there: nothing to seek and nothing to refresh (seeks from the timeline and
    // the strips arrive at mouse-move rate).
    if (target == playback().playerRef->currentTime())
        return false;

    const quint64 generation = startSeek();
    const MediaTime tolerance = withTolerance ? mediaTimeForSeconds(kSeekToleranceSeconds) : MediaTime::zero();
    QPointer<GLVideoController> self(this);
    playback().playerRef->seekToTime(
        target, tolerance, tolerance, [self, generation, withTolerance, play, from](bool finished) {
            if (!self)
                return;
            self->finishSeek(generation, finished, [self, withTolerance, play, from] {
                if (!self)
                    return;
                // Hovering over the timeline seeks while the export's save panel is open: the
                // preview and the labels stay as they are.
                if (!withTolerance && self->projectSettings().preferencesTimelineMouseMoved && self->ignoreTimelineMouseMoved()) {
                    self->releaseSeekFlags();
                    return;
                }
                self->processSeekToTimeWithMaximumPrecisionFromTime(from);
                if (play && self->playback().playerRef)
                    self->playback().playerRef->play();
            });
        });
    return true;
}

void GLVideoController::setCurrentTimeWithPreviousTime(double seconds)
{
    playback().phase.updateVideoSliderFromImageView = true;
    if (!playerItemIsReadyToPlay()) {
        // The status observer completes it with the time record's position.
        playback().phase.needsCompleteSeekToPreviousTime = true;
        return;
    }
    if (setCurrentTimeWithMaximumPrecision(seconds + playback().compositionStartTime))
        return;
    // The seek back was dropped (the position is outside a shortened item, or the player
    // already stands there): the rebuild held the timer and the observer back, and no
    // processing step will come to release them.
    releaseSeekFlags();
    updateDynamicPixelBuffer();
}

void GLVideoController::processSeekToTime()
{
    processSeek(std::nullopt);
}

void GLVideoController::processSeekToTimeWithMaximumPrecisionFromTime(double fromSeconds)
{
    processSeek(fromSeconds);
}

void GLVideoController::processSeek(std::optional<double> fromSeconds)
{
    updateAnimationFilterTimeFrom(fromSeconds);
    updateDynamicPixelBuffer();
    const double t = currentTime();
    const MediaTime now = mediaTimeForSeconds(t);
    // Also moves sliderTime, so the on-video rectangles follow.
    updateLabelsTimeWithCurrentTime(now);
    playback().currentJumpTime = now;
    playback().phase.timeUpdatedAsynchronously = true;
    if (playback().phase.updateVideoSliderFromImageView) {
        if (fromSeconds && timelineView() && timelineView()->isMouseDown) {
            timelineView()->setMouseMovedLastSeekTime(t);
            timelineView()->setMouseMovedTempLastSeekTime(t);
        }
        setSliderDoubleValue(videoSlider(), t);
        playback().phase.updateVideoSliderFromImageView = false;
    }
    updateTimelineCursorWithTime(t);
    releaseSeekFlags();
}

void GLVideoController::updateTimelineCursorWithTime(double seconds)
{
    // The timeline shows max(composition, timelineDuration) across its width.
    const double D = compositionDurationSeconds(playback().currentComposition);
    const double W = timelineView() ? double(timelineView()->width()) : 0.0;
    const double T = timelineView() ? timelineView()->timelineDuration : 0.0;
    const double span = std::max(D, T);
    const double x = span > 0 && std::isfinite(seconds) ? W * seconds / span : 0.0;
    if (timelineTimesView()) {
        timelineTimesView()->setCurrentMousePoint(QPointF(x, 0.0));
        timelineTimesView()->setCurrentTimeValue(seconds);
        timelineTimesView()->setCanSeekTime(true);
        timelineTimesView()->update();
    }
    if (timelineView())
        timelineView()->update();
}

void GLVideoController::setCurrentTimeFrom(QSlider *slider)
{
    // The slider already stands where the user put it: updateVideoSliderFromImageView
    // stays as it is.
    setCurrentTime(roundedToSingle(sliderDoubleValue(slider)));
}

void GLVideoController::gotoTimeFrom(QLineEdit *field)
{
    double t = std::numeric_limits<double>::quiet_NaN();
    if (field) {
        if (const auto *formatter = dynamic_cast<const TextFieldNumberFormatter *>(field->validator())) {
            if (const std::optional<double> number = formatter->numberFromString(field->text()))
                t = *number;
        } else {
            bool ok = false;
            const double number = QLocale::c().toDouble(field->text().trimmed(), &ok);
            if (ok)
                t = number;
        }
    }
    t = std::min(t, compositionDurationSeconds(playback().currentComposition));
    if (!(t >= 0))
        t = 0; // negative, or not a number
    playback().phase.updateVideoSliderFromImageView = true;
    const PlayerItemRef item = playback().playerRef ? playback().playerRef->currentItem() : nullptr;
    // Transitions and fades are drawn by the program's compositor: a frame near the target
    // is found much faster than the exact one.
    if (item && item->customVideoCompositor())
        setCurrentTimeWithTolerancePrecision(t, false);
    else
        setCurrentTimeWithMaximumPrecision(t);
}
