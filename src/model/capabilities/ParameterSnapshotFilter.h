#pragma once

#include "platform/image/Geometry.h"

// An effect whose rendering depends on the preview (its picture rectangle, the frame size
// it draws for, its time): an export keeps that state in a snapshot while it renders the
// effect for its own frame size, and gives it back afterwards.
//
// The export calls, in this order: setFilterHasBlockedParameters(true), copyFilterParameters,
// setDrawingSize(export frame size); per frame the usual inputs and times; then
// setFilterHasBlockedParameters(false) and restoreFilterParameters. While blocked, the effect
// leaves the panel's controls and the video view's rectangles alone.
class ParameterSnapshotFilter
{
public:
    virtual ~ParameterSnapshotFilter() = default;
    // Replaces any earlier snapshot with the current state.
    virtual void copyFilterParameters() = 0;
    // Puts the snapshot back and drops it; nothing without one.
    virtual void restoreFilterParameters() = 0;
    virtual void setFilterHasBlockedParameters(bool blocked) = 0;
    virtual void setDrawingSize(const Size &size) = 0;
};
