#pragma once

#include <QObject>

#include "composition/TimelineClipState.h"

// The timeline as the clip edits read it: the selected block and a gesture's values.
struct FakeTimeline : QObject, TimelineClipState
{
    qsizetype block = NotFound;
    double seek = 0, before = 0;
    bool endsGesture = false;
    qsizetype currentSelectedBlock() const override { return block; }
    double currentSeekTime() const override { return seek; }
    double undoMovingValue() const override { return before; }
    bool canUndoForMovingBlock() const override { return endsGesture; }
};
