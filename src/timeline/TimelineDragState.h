#pragma once

#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <optional>

#include "model/capabilities/FramesDrawingEffect.h"

// What the timeline's mouse editing keeps between one event and the next: the tools in
// use, the selection, the clip edge or effect block being dragged with the points it
// started from, the cut/split range, the magnet's hold and the hover scrub's times. The
// timeline's press, drag and release steps own it and change it; its drawing reads it (the
// drag's feedback, the selection's outline); the menus and the window's commands read the
// selection and the range. Every field is a plain value: changing one changes nothing
// else and redraws nothing.
//
// Indices hold NotFound when nothing is meant. The edge flags (movingStart/movingEnd,
// movingFilterStart/movingFilterEnd, movingCutSplitStart/movingCutSplitEnd) hold 0 for an
// edge being dragged and NotFound for an idle one: both 0 means the whole block.
struct TimelineDragState
{
    static constexpr qsizetype NotFound = -1;

    // ---- Tools ---------------------------------------------------------------------------

    bool isMagnetic = true;
    // The clip row's tool: the cut/split range (true) or trim and carry (false).
    bool isCutSplit = true;
    // The effect rows' tool: reorder (true) or move and resize (false).
    bool isReordering = false;
    bool drawForReordering = false;

    // ---- Clip row ------------------------------------------------------------------------

    qsizetype currentSelectedBlock = NotFound;
    qsizetype movingBlock = NotFound;
    qsizetype subBlock = NotFound;
    qsizetype movingStart = NotFound;
    qsizetype movingEnd = NotFound;
    // The dragged clip's trim as fractions of its block, and their values at the press.
    double blockPercentStartTime = 0.0;
    double blockPercentEndTime = 1.0;
    double initialBlockPercentStartTime = 0.0;
    double initialBlockPercentEndTime = 1.0;
    bool needsUpdateTimelineBlock = false;
    // Source seconds at the dragged clip edge, handed to the clip list's trims, with the
    // value from before the gesture and whether this step ends it.
    double currentSeekTime = 0.0;
    bool canUndoForMovingBlock = false;
    double undoMovingValue = 0.0;
    // Every clip's outgoing transition, saved while a trim previews the whole source.
    QList<double> transitionTimes;
    std::optional<ProposedFrameTimes> proposedTimesFromTimelineView;

    // ---- Cut/split range -----------------------------------------------------------------

    qsizetype lastCutSplitBlock = NotFound;
    double cutSplitStart = 0.0;
    double cutSplitEnd = 1.0;
    qsizetype movingCutSplitStart = NotFound;
    qsizetype movingCutSplitEnd = NotFound;

    // ---- Effect rows ---------------------------------------------------------------------

    qsizetype indexOfSelectedFilter = NotFound;
    qsizetype movingFilterBlock = NotFound;
    qsizetype movingFilterStart = NotFound;
    qsizetype movingFilterEnd = NotFound;
    double mouseDownStartTime = 0.0;
    double mouseDownEndTime = 0.0;

    // ---- The magnet ----------------------------------------------------------------------

    double magneticStart = 0.0;
    double magneticEnd = 0.0;
    double currentMagnetizedPoint = 0.0;
    bool filterIsMagnetizedStart = false;
    bool filterIsMagnetizedEnd = false;
    bool blockIsMagnetizedStart = false;
    bool blockIsMagnetizedEnd = false;

    // ---- Mouse, drag and hover -----------------------------------------------------------

    bool isMouseDown = false;
    QPointF startPoint, mouseStartPoint, movingStartPoint, movingPoint;
    // How a whole effect block's move scrolls: 0 with the mouse, 1 and 2 after its start or
    // end edge; NotFound at a press.
    qsizetype dragType = 0;
    quint64 dragOperation = 0;
    double mouseMovedLastSeekTime = 0.0;
    double mouseMovedTempLastSeekTime = 0.0;
};
