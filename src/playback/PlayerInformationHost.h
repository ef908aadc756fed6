#pragma once

#include "platform/media/TimeRange.h"

class QString;

// What the information labels ask of the window: its labels to write (each left alone when
// the window has none), the ready item's length, the time display's mode, the frames
// strip's selection and the position slider. The window's controller implements it.
class PlayerInformationHost
{
public:
    // The medium's labels: its size and kind, its rates, its colour space.
    virtual void setVideoInfoText(const QString &text) = 0;
    virtual void setAdditionalVideoInfoText(const QString &text) = 0;
    virtual void setColorSpaceText(const QString &text) = 0;
    // The time labels: the time shown at the start, the time left, and the selection's or
    // the composition's length.
    virtual void setStartTimeText(const QString &text) = 0;
    virtual void setEndTimeText(const QString &text) = 0;
    virtual void setInfoTimeText(const QString &text) = 0;

    // Seconds of the ready item (0 without a player or while the item is not ready).
    virtual double duration() const = 0;
    // Whether times show as "HH:mm:ss" rather than as seconds.
    virtual bool globalTimeIsInMinutes() const = 0;
    // The range selected on the frames strip; its duration is not above zero when nothing is.
    virtual TimeRange currentSelectedTimeRange() const = 0;
    // The position slider's value, and its mirror that observers hear of.
    virtual double videoSliderValue() const = 0;
    virtual void setSliderTime(double value) = 0;

protected:
    ~PlayerInformationHost() = default;
};
