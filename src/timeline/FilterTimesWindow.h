#pragma once

#include "platform/media/TimeRange.h"

class QRectF;
class QScrollArea;
class QWidget;
class UndoManager;

// What the filter time blocks ask of their window beyond the chain's edits, the playback's
// clock and transport and the time display: the frames strip's selection and the undo
// manager. The window answers it; tests
// fake it. Main thread only.
class FilterTimesWindow
{
public:
    virtual ~FilterTimesWindow();

    virtual TimeRange currentSelectedTimeRange() const = 0;
    virtual UndoManager *undoManager() const = 0;
};
