#pragma once

#include "platform/media/TimeRange.h"

class QRectF;
class QScrollArea;
class QWidget;
class UndoManager;

// What the filter time blocks ask of their window beyond the chain's edits and the
// playback's clock and transport: how times are shown, the frames strip's selection, the
// chain's undo-less apply of a typed time, the undo manager, where the edit-time popover
// opens and the timeline's redisplay. The window answers it; tests
// fake it. Main thread only.
class FilterTimesWindow
{
public:
    virtual ~FilterTimesWindow();

    virtual bool globalTimeIsInMinutes() const = 0;
    virtual TimeRange currentSelectedTimeRange() const = 0;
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
