#pragma once

#include <QCoreApplication>
#include <QList>
#include <QVariant>

#include <optional>

#include "composition/VideoImage.h"

class QObject;
class VideoCompositionController;

// The cuts and splits of the clips of `clips`, which owns them: the strip's simple cut and
// split of the range dragged over a clip's frames, the precision editor's opening on a clip
// and its accurate cut and split, the document's and the strip buttons' cut and split
// commands, and the undo and redo of each. A cut takes a range out of a clip onto the clip
// clipboard, a split divides a clip; the first piece is always the clip's own record, the
// others new records right after it at the clip's speed. Each registers its inverse with
// the clips' undo manager and rebuilds. Main thread only.
class ClipCuts
{
    Q_DECLARE_TR_FUNCTIONS(ClipCuts)

public:
    explicit ClipCuts(VideoCompositionController &clips);

    // The strip's selection over the cell of clip indexOfMenuItem: the cut of its head or
    // tail (by the moving handle), and the split at the moving handle. Nothing while busy,
    // for the whole cell, an empty selection, or when the start handle stands in another
    // clip's cell.
    void addSimpleCutVideo(QObject *sender);
    void addSplitVideo(QObject *sender);
    // The strip selection as fractions of the cell that holds the start handle, and that
    // cell's index; nothing for a refused selection.
    struct StripSelection
    {
        double start = 0, end = 0;
        qsizetype column = 0;
    };
    std::optional<StripSelection> stripSelection() const;
    // Whether the strip's selection marks a usable range of clip k: one the simple cut and
    // split act on.
    bool stripSelectionMarksClip(qsizetype k) const;

    // The split of the clip strip: the marks inside the marked clip's cell (fractions of its
    // part) and which of them the second part begins at.
    double cutPercentStartTime() const { return m_cutPercentStartTime; }
    void setCutPercentStartTime(double fraction) { m_cutPercentStartTime = fraction; }
    double cutPercentEndTime() const { return m_cutPercentEndTime; }
    bool cutMoveStartPath() const { return m_cutMoveStartPath; }
    void setCutMoveStartPath(bool fromStart) { m_cutMoveStartPath = fromStart; }

    // The document's cut and split commands on the strip's first selected clip: the
    // precision editor's when it is shown, the strip's otherwise.
    void cutVideoMenuItem(QObject *sender);
    void splitVideoMenuItem(QObject *sender);
    // The clip strip's cut and split buttons: as the commands, or without a range marked on a
    // clip (and no precision editor to take them) an alert that says so.
    void simpleCutVideoButtonFrom(QObject *sender);
    void simpleSlpitVideoButtonFrom(QObject *sender);

    // The precision editor opened on clip indexOfMenuItem; nothing while busy or for a clip
    // whose file is missing.
    void addAccurateCutVideo(QObject *sender);
    // The cut editor's and the timeline's edits once the clip k already holds its new range
    // (its range before that is [originalStart, originalEnd]): one piece [trimStart,
    // trimEnd] after it, or one per pair of the split lists. When the pieces cannot all be
    // made, the clip gets its old range back and nothing else stays changed.
    void addAccurateCutVideoWithOriginalStart(double originalStart, double originalEnd, double trimStart,
                                              double trimEnd, qsizetype index, bool isFromTimeline);
    void addAccurateSplitVideoWithOriginalStart(double originalStart, double originalEnd,
                                                const QList<double> &trimStarts, const QList<double> &trimEnds,
                                                qsizetype index, bool isFromTimeline);
    // {"vUndoImages": [clip], "vUndoTimes": [start, end] before the cut}: the undo of a cut
    // that only shortened the clip.
    void registerVideoCutInPlaceUndoOperation(const QVariantMap &record);

    // The undo and redo operations: the simple cut is its own inverse; the other pairs
    // register each other. None tests the working flag.
    void addSimpleCutUndoOperation(const QVariant &record);
    void removeVideoCutUndoOperation(const QVariant &record);
    void addVideoCutUndoOperation(const QVariant &record);
    void removeVideoSplitUndoOperation(const QVariant &record);
    void addVideoSplitUndoOperation(const QVariant &record);
    void removeVideoCutInPlaceUndoOperation(const QVariant &record);
    void addVideoCutInPlaceUndoOperation(const QVariant &record);

private:
    using FieldAction = void (ClipCuts::*)(const QVariant &);
    bool isClipIndex(qsizetype index) const;
    // The clip strip's cut and split buttons with no range marked on a clip (and no precision
    // editor to take the command): says so, and true.
    bool saidNoRangeIsMarked(bool cut);
    // The document's cut (or split) command: see cutVideoMenuItem.
    void cutOrSplitSelectedClip(QObject *sender, bool cut);
    // Registers `action` with the record (the clips are the undo target).
    void registerUndo(FieldAction action, const QVariantMap &record);
    // The accurate cut's and split's undo (`insert` false) and redo, registering `inverse`.
    void applyPiecesEdit(const QVariant &record, bool insert, FieldAction inverse);
    void applyInPlaceEdit(const QVariant &record, FieldAction inverse);
    // After an undo or redo: the strip, the rebuild and the editor when it is shown.
    void finishUndoneCut(const VideoImageRef &clip, bool reloadStrip);
    // The strip draws the clips again; the composition is rebuilt.
    void rebuildAndRedraw();
    // Makes `count` pieces of clip k after it; false (and the list as it was) when the
    // maker did not add them all.
    bool makePiecesOf(qsizetype k, qsizetype count, double originalStart, double originalEnd);
    // The accurate cut (one piece, `cut`) and split; the cut's record keeps one pair of
    // times, the split's a list of pairs.
    void addAccuratePieces(double originalStart, double originalEnd, const QList<double> &trimStarts,
                           const QList<double> &trimEnds, qsizetype index, bool isFromTimeline, bool cut);

    VideoCompositionController &m_clips;
    double m_cutPercentStartTime = 0;
    double m_cutPercentEndTime = 0;
    bool m_cutMoveStartPath = false;
};
