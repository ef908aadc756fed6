#pragma once

#include "platform/media/TimeRange.h"

class QRectF;
class QScrollArea;
class QWidget;
class UndoManager;

// What the filter time blocks ask of their window beyond the chain's edits and its clock:
// the lengths they convert fractions with, the frames strip's selection, the time
// record's validity, the chain's undo-less apply of a typed time, the undo manager, where
// the edit-time popover opens and the timeline's redisplay. The window answers it; tests
// fake it. Main thread only.
class FilterTimesWindow
{
public:
    virtual ~FilterTimesWindow();

    // Seconds of the main medium (the labels' and the popover's unit), of the current
    // composition (C, 0 without one) and of the ready player item (P).
    virtual double assetDuration() const = 0;
    virtual double compositionDuration() const = 0;
    virtual double playerItemDuration() const = 0;
    virtual bool globalTimeIsInMinutes() const = 0;
    virtual TimeRange currentSelectedTimeRange() const = 0;
    virtual void setPlayerCurrentTimeIsValid(bool valid) = 0;
    // Applies a row's range to its effect without an undo step of the chain's own.
    virtual void updateVideoFilterTimeFromTimePopover(const QVariantMap &row) = 0;
    virtual UndoManager *undoManager() const = 0;
    // The timeline area while the timeline is shown (the popover opens above it), else null.
    virtual QWidget *shownTimelineBackgroundView() const = 0;
    // The strip installed in the bottom area (frames strip, clip strip or cut editor), and
    // a view's frame in the bottom area, in its upward coordinates (y 0 at its foot).
    virtual QScrollArea *scrollViewInWindow() const = 0;
    virtual void setBottomAreaFrame(QWidget *view, const QRectF &frame) = 0;
    virtual void timelineNeedsDisplay() = 0;
};
