#pragma once

#include <QtGlobal>

// What the clip edits read of the timeline view that sends them: the clip block it has
// selected and, for an edge drag or a marker command, the new start or end, the value from
// before the gesture and whether this call ends the gesture. The timeline implements it;
// an action whose sender implements it knows the timeline sent it.
class TimelineClipState
{
public:
    static constexpr qsizetype NotFound = -1;

    virtual ~TimelineClipState();

    virtual qsizetype currentSelectedBlock() const = 0;
    // Seconds of the clip's source time.
    virtual double currentSeekTime() const = 0;
    virtual double undoMovingValue() const = 0;
    virtual bool canUndoForMovingBlock() const = 0;
};
