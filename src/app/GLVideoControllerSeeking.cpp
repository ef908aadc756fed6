// Seeking: the seeks and their processing are the PlaybackEngine's (PlaybackEngineSeeking.cpp)
// and these forward to it. The window keeps its parts: the two seek actions (position
// slider, go-to-time field), the steps of a landed seek that touch its views, and the
// timeline cursor.

#include "app/GLVideoController.h"

#include "controls/TextFieldNumberFormatter.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "platform/foundation/SinglePrecision.h"
#include "playback/PlaybackEngine.h"

#include <QLineEdit>
#include <QLocale>
#include <QPointF>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <limits>

void GLVideoController::setCurrentTime(double seconds) { m_playback->setCurrentTime(seconds); }

bool GLVideoController::setCurrentTimeWithMaximumPrecision(double compositionSeconds)
{
    return m_playback->setCurrentTimeWithMaximumPrecision(compositionSeconds);
}

bool GLVideoController::setCurrentTimeWithTolerancePrecision(double compositionSeconds, bool play)
{
    return m_playback->setCurrentTimeWithTolerancePrecision(compositionSeconds, play);
}

void GLVideoController::setCurrentTimeWithPreviousTime(double seconds)
{
    m_playback->setCurrentTimeWithPreviousTime(seconds);
}

void GLVideoController::processSeekToTime() { m_playback->processSeekToTime(); }

void GLVideoController::processSeekToTimeWithMaximumPrecisionFromTime(double fromSeconds)
{
    m_playback->processSeekToTimeWithMaximumPrecisionFromTime(fromSeconds);
}

void GLVideoController::reopenEffectReadersAfterSeek(std::optional<double> seekStartSeconds)
{
    updateAnimationFilterTimeFrom(seekStartSeconds);
}

void GLVideoController::takeTimelineMouseSeekTime(double seconds)
{
    if (timelineView() && timelineView()->isMouseDown) {
        timelineView()->setMouseMovedLastSeekTime(seconds);
        timelineView()->setMouseMovedTempLastSeekTime(seconds);
    }
}

void GLVideoController::moveVideoSliderTo(double seconds) { setSliderDoubleValue(videoSlider(), seconds); }

void GLVideoController::updateTimelineCursorWithTime(double seconds)
{
    // The timeline shows max(composition, timelineDuration) across its width.
    const double D = m_playback->compositionDuration();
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
    m_playback->gotoTime(t);
}
