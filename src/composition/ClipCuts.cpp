// Cut and split of clips with their undo, and the precision editor's opening on a clip. A cut or
// split changes only the clip list and the ranges of its records (never the effects, which
// keep their composition times); the first piece is always the clip's own record, so its
// outgoing transition and fade-out stay at the cut point. Pieces keep the clip's speed: a
// split changes no timing.
#include "composition/ClipCuts.h"

#include <QMetaObject>
#include <QWidget>

#include <cmath>

#include "composition/ClipClipboard.h"
#include "composition/CompositionHost.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoCompositionForegroundLayer.h"
#include "controls/Alert.h"
#include "platform/foundation/UndoManager.h"

namespace clipcuts {

// Turns a range dragged on the strip, or times handed in by a caller, into new clip ranges and,
// where pieces are made, new records placed directly after the clip. A command makes its checks,
// raises the busy flag and the video version, edits the ranges, registers an undo record and asks
// the host to rebuild the composition. Records are maps under the keys below, and each undo
// operation registers its inverse, so undo and redo alternate between two operations or, for the
// simple cut, run the same one. The flag is lowered here only where a command gives up.
const QString kImages = QStringLiteral("vUndoImages");
const QString kTimeImages = QStringLiteral("vUndoTimeImages");
const QString kIndexes = QStringLiteral("vUndoIndexes");
// Its value has two shapes. Simple and in-place cuts store one plain start and end pair; edits
// that add pieces store a map with the three keys below: the clip's range before the edit, its
// range afterwards, and the ranges of the added pieces.
const QString kTimes = QStringLiteral("vUndoTimes");
const QString kNoCut = QStringLiteral("vUndoTimesNoCut");
const QString kFirstCut = QStringLiteral("vUndoTimesFirstCut");
const QString kAddedCut = QStringLiteral("vUndoTimesAddedCut");

QVariantList pair(double a, double b)
{
    return QVariantList{a, b};
}

// Missing entries read as 0, so an empty value gives the range 0 to 0; a caller that can meet one
// has to check the size first.
std::pair<double, double> pairOf(const QVariant &value)
{
    const QVariantList list = value.toList();
    return {list.value(0).toDouble(), list.value(1).toDouble()};
}

QVariantList clipsOf(const QList<VideoImageRef> &clips)
{
    QVariantList list;
    for (const VideoImageRef &clip : clips)
        list.append(QVariant::fromValue(clip));
    return list;
}

QVariantList indexesOf(const QList<qsizetype> &indexes)
{
    QVariantList list;
    for (const qsizetype i : indexes)
        list.append(qlonglong(i));
    return list;
}

void setRange(VideoImage &clip, const std::pair<double, double> &range)
{
    clip.startTime = range.first;
    clip.endTime = range.second;
}

} // namespace clipcuts

ClipCuts::ClipCuts(VideoCompositionController &clips) : m_clips(clips) {}

bool ClipCuts::isClipIndex(qsizetype index) const
{
    return index >= 0 && index < m_clips.videoImages().size();
}

// ---- The strip's selection --------------------------------------------------------------------

std::optional<ClipCuts::StripSelection> ClipCuts::stripSelection() const
{
    const VideoCompositionForegroundLayer *layer = m_clips.foregroundLayer();
    if (!m_clips.imageBrowserView() || !layer)
        return std::nullopt;
    const double p = m_clips.imageBrowserView()->pitch();
    const double n = double(m_clips.imageBrowserView()->numberOfColumns());
    const double w = p * n;
    if (!(p > 0) || !(n > 0))
        return std::nullopt;
    // Finds the cell under the drag's start. With a pitch of 100, five columns and a drag from x
    // 250 to 280, w is 500, a is 2.5, the column is 2 and its left edge is 200. A start left of
    // the strip counts as column 0.
    const double a = std::max(layer->mouseStartPoint.x / w, 0.0) * n;
    const double column = std::floor(std::clamp(a, 0.0, n));
    const double left = column * p;
    StripSelection selection;
    // Both ends become fractions of the start's cell: in the same example 0.5 and 0.8. A drag that
    // runs on into the next cell, say to 340, gives 1.4 and is cut to 1. The end has no lower
    // limit, so a backward drag leaves it below the start, which selectionRefused turns down.
    selection.start = std::max((layer->mouseStartPoint.x - left) / p, 0.0);
    selection.end = std::min((layer->mouseEndPoint.x - left) / p, 1.0);
    selection.column = qsizetype(column);
    return selection;
}

namespace clipcuts {

// A range covering the whole cell marks nothing to cut, and neither does an empty or backward one.
// The exact comparison with 0 and 1 works because stripSelection limits the fractions to precisely
// those values.
bool selectionRefused(const ClipCuts::StripSelection &s)
{
    return (s.start == 0 && s.end == 1) || s.end - s.start <= 0;
}

} // namespace clipcuts

bool ClipCuts::stripSelectionMarksClip(qsizetype k) const
{
    const std::optional<StripSelection> selection = stripSelection();
    return selection && !clipcuts::selectionRefused(*selection) && selection->column == k
        && isClipIndex(k);
}

// ---- Simple cut and split ---------------------------------------------------------------------

void ClipCuts::addSimpleCutVideo(QObject *)
{
    using namespace clipcuts;
    if (m_clips.videoCompositionIsWorking())
        return;
    const std::optional<StripSelection> selection = stripSelection();
    const qsizetype k = m_clips.indexOfMenuItem();
    // The fractions are of the start handle's cell: they say nothing about another clip.
    if (!selection || selectionRefused(*selection) || !isClipIndex(k) || selection->column != k)
        return;
    // A clip whose file is missing is neither cut nor split: the part cut off could not be
    // copied, and no piece can be made of it.
    if (m_clips.videoImages().at(k)->isOffline)
        return;
    m_clips.popovers().closeVideoPopovers();
    m_clips.setVideoCompositionIsWorking(true);
    m_clips.clipList().setVideoVersion(m_clips.clipList().videoVersion() + 1);
    VideoImage &clip = *m_clips.videoImages().at(k);
    const std::pair<double, double> old{clip.startTime, clip.endTime};
    const double cs = clip.currentStart, d = clip.currentDuration;
    // The handle moved decides which side goes. With a current start of 10, a duration of 20 and
    // fractions 0.5 and 0.8, the start handle cuts at 20 and removes what follows; the end handle
    // cuts at 26 and removes what precedes.
    const bool fromStart = m_clips.foregroundLayer()->moveStartPath;
    double t = 0;
    std::pair<double, double> removed;
    if (fromStart) {
        t = std::min(cs + selection->start * d, clip.endTime);
        removed = {t, clip.endTime};
        // A cut at the clip's own start would remove all of it, so the command gives up with the
        // range unchanged. The other branch does the same for a cut at the end.
        if (t == clip.startTime) {
            m_clips.setVideoCompositionIsWorking(false);
            return;
        }
    } else {
        t = std::min(cs + selection->end * d, clip.endTime);
        removed = {clip.startTime, t};
        if (t == clip.endTime) {
            m_clips.setVideoCompositionIsWorking(false);
            return;
        }
    }
    // The part cut off goes to the clipboard as a clip of its own, with the times worked out above
    // rather than the clip's range.
    m_clips.clipboard().copyVideoWithStartTime(removed.first, removed.second, k);
    if (fromStart)
        clip.endTime = t;
    else
        clip.startTime = t;
    registerUndo(&ClipCuts::addSimpleCutUndoOperation,
                 QVariantMap{{kTimes, pair(old.first, old.second)}, {kIndexes, QVariantList{qlonglong(k)}}});
    rebuildAndRedraw();
}

// Divides the clip at one handle's position and keeps both sides, unlike the simple cut. The clip
// must be the one the drag started on, since the fractions are measured in its cell.
void ClipCuts::addSplitVideo(QObject *)
{
    using namespace clipcuts;
    if (m_clips.videoCompositionIsWorking())
        return;
    const std::optional<StripSelection> selection = stripSelection();
    if (!selection)
        return;
    m_cutPercentStartTime = selection->start;
    m_cutPercentEndTime = selection->end;
    const qsizetype k = m_clips.indexOfMenuItem();
    if (selectionRefused(*selection) || !isClipIndex(k) || selection->column != k)
        return;
    const VideoImageRef clip = m_clips.videoImages().at(k);
    if (clip->isOffline)
        return;
    m_cutMoveStartPath = m_clips.foregroundLayer()->moveStartPath;
    // A point on the clip's own start or end would leave a piece without length.
    const double t = clip->currentStart + (m_cutMoveStartPath ? m_cutPercentStartTime : m_cutPercentEndTime) * clip->currentDuration;
    if (!(t > clip->startTime && t < clip->endTime))
        return;
    m_clips.popovers().closeVideoPopovers();
    m_clips.setVideoCompositionIsWorking(true);
    m_clips.clipList().setVideoVersion(m_clips.clipList().videoVersion() + 1);
    m_clips.setIndexOfDroppedItem(k + 1);
    // Saved before the loader runs: undo and the failure path below both need the undivided range,
    // and the clip's range is read anew after the call as that of the first piece.
    const std::pair<double, double> old{clip->startTime, clip->endTime};
    const qsizetype n = m_clips.videoImages().size();
    m_clips.loading().setupPlayerAssetWithVideoImage(clip, clip->bookmarkData, nullptr, clip, true, false);
    // The split counts only if exactly one clip was added and a different record now stands after
    // the original. Otherwise the clip gets its old range back, so that a failed split does not
    // leave it shortened.
    if (m_clips.videoImages().size() != n + 1 || m_clips.videoImages().at(k + 1) == clip) {
        setRange(*clip, old);
        m_clips.setVideoCompositionIsWorking(false);
        return;
    }
    const VideoImageRef piece = m_clips.videoImages().at(k + 1);
    // The ranges are read back from the two clips, as this method sets neither itself. The added
    // range is wrapped in a list even for a single piece, because applyPiecesEdit tells a split
    // from a cut by that nesting.
    const QVariantMap times{{kNoCut, pair(old.first, old.second)},
                            {kFirstCut, pair(clip->startTime, clip->endTime)},
                            {kAddedCut, QVariantList{QVariant(pair(piece->startTime, piece->endTime))}}};
    registerUndo(&ClipCuts::removeVideoSplitUndoOperation, QVariantMap{{kImages, clipsOf({piece})},
                                                                       {kTimeImages, clipsOf({clip})},
                                                                       {kIndexes, QVariantList{qlonglong(k + 1)}},
                                                                       {kTimes, times}});
    if (m_clips.host())
        m_clips.host()->rearrangeCompositionWithNewAssetTracks();
}

// ---- Accurate cut and split -------------------------------------------------------------------

bool ClipCuts::makePiecesOf(qsizetype k, qsizetype count, double originalStart, double originalEnd)
{
    const VideoImageRef clip = m_clips.videoImages().at(k);
    const QByteArray bookmark = clip->bookmarkData;
    const qsizetype n = m_clips.videoImages().size();
    QList<VideoImageRef> before = m_clips.videoImages();
    // Each piece goes one place further on, so the pieces stand after the clip in the order of the
    // trim lists.
    for (qsizetype i = 0; i < count; ++i) {
        m_clips.setIndexOfDroppedItem(k + 1 + i);
        m_clips.loading().setupPlayerAssetWithVideoImage(clip, bookmark, nullptr, nullptr, false, false);
    }
    if (m_clips.videoImages().size() == n + count)
        return true;
    // The maker fell short: the list and the clip go back to what they were.
    QList<VideoImageRef> added = m_clips.videoImages();
    // What the loader added is the current list minus the old one, taken out record by record. If
    // two pieces were wanted for A in the list A, B and the result is A, P, B, then P is found and
    // A, B is put back. The busy flag raised by addAccuratePieces is lowered here too, so that
    // caller can simply return.
    for (const VideoImageRef &old : std::as_const(before))
        added.removeOne(old);
    QList<VideoImageRef> kept = m_clips.videoImages();
    for (const VideoImageRef &piece : std::as_const(added))
        kept.removeOne(piece);
    m_clips.setVideoImages(kept);
    clipcuts::setRange(*clip, {originalStart, originalEnd});
    m_clips.setVideoCompositionIsWorking(false);
    if (m_clips.host() && !added.isEmpty())
        m_clips.host()->reloadClipStrip();
    return false;
}

void ClipCuts::addAccurateCutVideoWithOriginalStart(double originalStart, double originalEnd,
                                                                      double trimStart, double trimEnd, qsizetype k,
                                                                      bool isFromTimeline)
{
    addAccuratePieces(originalStart, originalEnd, {trimStart}, {trimEnd}, k, isFromTimeline, true);
}

void ClipCuts::addAccurateSplitVideoWithOriginalStart(double originalStart, double originalEnd,
                                                                        const QList<double> &trimStarts,
                                                                        const QList<double> &trimEnds, qsizetype k,
                                                                        bool isFromTimeline)
{
    addAccuratePieces(originalStart, originalEnd, trimStarts, trimEnds, k, isFromTimeline, false);
}

// Shared by cut and split, which differ in the shape of the added ranges and in the undo
// operation. The clip's own range is not set here: whatever it holds is recorded as the first
// piece's, so the caller has to shorten it beforehand and pass the old range separately. For a
// clip of 0 to 10 already cut down to 0 to 3, trims 3 to 7 and 7 to 10 give two pieces at k + 1
// and k + 2, and undo returns to 0 to 10.
void ClipCuts::addAccuratePieces(double originalStart, double originalEnd,
                                                   const QList<double> &trimStarts, const QList<double> &trimEnds,
                                                   qsizetype k, bool isFromTimeline, bool cut)
{
    using namespace clipcuts;
    // Starts and ends are paired by position; a surplus in the longer list is ignored, and without
    // a single pair nothing is done.
    const qsizetype m = std::min(trimStarts.size(), trimEnds.size());
    if (!isClipIndex(k) || m == 0)
        return;
    m_clips.setVideoCompositionIsWorking(true);
    m_clips.clipList().setVideoVersion(m_clips.clipList().videoVersion() + 1);
    const VideoImageRef clip = m_clips.videoImages().at(k);
    if (!makePiecesOf(k, m, originalStart, originalEnd))
        return;
    QList<VideoImageRef> pieces;
    QList<qsizetype> indexes;
    QVariantList added;
    for (qsizetype i = 0; i < m; ++i) {
        const VideoImageRef &piece = m_clips.videoImages().at(k + 1 + i);
        piece->startTime = trimStarts.at(i);
        piece->endTime = trimEnds.at(i);
        piece->scaleFactor = clip->scaleFactor;
        pieces.append(piece);
        indexes.append(k + 1 + i);
        added.append(QVariant(pair(trimStarts.at(i), trimEnds.at(i))));
    }
    const QVariantMap times{{kNoCut, pair(originalStart, originalEnd)},
                            {kFirstCut, pair(clip->startTime, clip->endTime)},
                            {kAddedCut, cut ? QVariant(pair(trimStarts.front(), trimEnds.front())) : QVariant(added)}};
    registerUndo(cut ? &ClipCuts::removeVideoCutUndoOperation : &ClipCuts::removeVideoSplitUndoOperation,
                 QVariantMap{{kImages, clipsOf(pieces)},
                             {kTimeImages, clipsOf({clip})},
                             {kIndexes, indexesOf(indexes)},
                             {kTimes, times}});
    if (m_clips.host())
        m_clips.host()->rearrangeCompositionWithNewAssetTracks();
    if (!isFromTimeline) {
        if (CutCompositionController *editor = m_clips.cutEditor())
            editor->updateCutCompositionWithIndex(k);
    }
}

// The caller supplies the record: the clip as the first entry under kImages and, under kTimes, the
// plain pair to return to. applyInPlaceEdit reads exactly these.
void ClipCuts::registerVideoCutInPlaceUndoOperation(const QVariantMap &record)
{
    registerUndo(&ClipCuts::removeVideoCutInPlaceUndoOperation, record);
}

// The action is a member pointer, so one function serves every undo operation. The lambda keeps a
// bare pointer to this object, which therefore has to outlive the registered step. Without an undo
// manager the edit stands but cannot be undone.
void ClipCuts::registerUndo(FieldAction action, const QVariantMap &record)
{
    if (UndoManager *undo = m_clips.undoManager())
        undo->registerUndoWithTarget(&m_clips, [this, action](const QVariant &object) { (this->*action)(object); }, record);
}

void ClipCuts::rebuildAndRedraw()
{
    if (CompositionHost *host = m_clips.host())
        host->rearrangeCompositionWithNewAssetTracks();
    if (m_clips.imageBrowserView())
        m_clips.imageBrowserView()->viewport()->update();
}

// ---- Undo and redo ----------------------------------------------------------------------------

void ClipCuts::finishUndoneCut(const VideoImageRef &clip, bool reloadStrip)
{
    // Edits that add or remove clips reload the strip; those that change only a range merely
    // repaint it further down.
    if (m_clips.host()) {
        if (reloadStrip)
            m_clips.host()->reloadClipStrip();
        m_clips.host()->rearrangeCompositionWithNewAssetTracks();
    }
    if (!reloadStrip && m_clips.imageBrowserView())
        m_clips.imageBrowserView()->viewport()->update();
    CutCompositionController *editor = m_clips.cutEditor();
    // The clip is looked up by its record because its index may have shifted. It is -1 when there
    // is no clip or it is no longer in the list, and the editor is then left alone.
    const qsizetype at = clip ? m_clips.clipList().indexOf(clip.get()) : -1;
    if (editor && m_clips.popovers().accurateCompositionPopover() && m_clips.popovers().accurateCompositionPopover()->isVisible() && at >= 0)
        editor->updateCutCompositionWithIndex(at);
}

// Does both directions of a cut or split with pieces: inserting gives the clip its shortened range
// and the pieces theirs, removing gives the clip its undivided range. The whole times map passes
// on unchanged into the inverse record, so both sets of ranges survive repeated undo and redo.
void ClipCuts::applyPiecesEdit(const QVariant &argument, bool insert, FieldAction inverse)
{
    using namespace clipcuts;
    m_clips.popovers().closeVideoPopoversForAccurateComposition();
    const QVariantMap record = argument.toMap();
    const ClipSet recorded = ClipSet::ofRecord(record);
    const VideoImageRef clip = record.value(kTimeImages).toList().value(0).value<VideoImageRef>();
    const QVariantMap times = record.value(kTimes).toMap();
    ClipSet handled;
    if (insert) {
        handled = m_clips.clipList().insertRecordedClips(recorded);
        if (clip)
            setRange(*clip, pairOf(times.value(kFirstCut)));
        const QVariantList added = times.value(kAddedCut).toList();
        // A cut keeps one pair, a split a list of pairs.
        const bool onePair = !added.isEmpty() && added.front().typeId() != QMetaType::QVariantList;
        // A cut's value is the pair itself, such as (4, 6), so its first entry is a number; a
        // split's is ((4, 6)), and each piece takes its own entry. A piece with no entry fails the
        // size test and keeps the range it has.
        for (qsizetype i = 0; i < handled.images.size(); ++i) {
            const QVariant range = onePair ? QVariant(added) : added.value(i);
            if (range.toList().size() == 2)
                setRange(*handled.images.at(i), pairOf(range));
        }
    } else {
        handled = m_clips.clipList().removeRecordedClips(recorded);
        if (clip)
            setRange(*clip, pairOf(times.value(kNoCut)));
    }
    // Built from the clips the list reports as handled, not from the incoming record, so the
    // inverse touches only what this step really changed.
    registerUndo(inverse, QVariantMap{{kImages, clipsOf(handled.images)},
                                      {kTimeImages, clipsOf({clip})},
                                      {kIndexes, indexesOf(handled.indexes)},
                                      {kTimes, times}});
    finishUndoneCut(clip, true);
}

void ClipCuts::removeVideoCutUndoOperation(const QVariant &record)
{
    applyPiecesEdit(record, false, &ClipCuts::addVideoCutUndoOperation);
}

void ClipCuts::addVideoCutUndoOperation(const QVariant &record)
{
    applyPiecesEdit(record, true, &ClipCuts::removeVideoCutUndoOperation);
}

void ClipCuts::removeVideoSplitUndoOperation(const QVariant &record)
{
    applyPiecesEdit(record, false, &ClipCuts::addVideoSplitUndoOperation);
}

void ClipCuts::addVideoSplitUndoOperation(const QVariant &record)
{
    applyPiecesEdit(record, true, &ClipCuts::removeVideoSplitUndoOperation);
}

void ClipCuts::applyInPlaceEdit(const QVariant &argument, FieldAction inverse)
{
    using namespace clipcuts;
    m_clips.popovers().closeVideoPopoversForAccurateComposition();
    const QVariantMap record = argument.toMap();
    const VideoImageRef clip = record.value(kImages).toList().value(0).value<VideoImageRef>();
    if (!clip)
        return;
    // Registered before the range changes, because the inverse has to hold the range as it is now;
    // the other way round, redo would set the same range again.
    registerUndo(inverse, QVariantMap{{kImages, clipsOf({clip})}, {kTimes, pair(clip->startTime, clip->endTime)}});
    setRange(*clip, pairOf(record.value(kTimes)));
    finishUndoneCut(clip, false);
}

void ClipCuts::removeVideoCutInPlaceUndoOperation(const QVariant &record)
{
    applyInPlaceEdit(record, &ClipCuts::addVideoCutInPlaceUndoOperation);
}

void ClipCuts::addVideoCutInPlaceUndoOperation(const QVariant &record)
{
    applyInPlaceEdit(record, &ClipCuts::removeVideoCutInPlaceUndoOperation);
}

// Swaps the clip's range with the recorded one and is thus its own inverse. After a cut from 0 to
// 10 down to 0 to 4 the record holds (0, 10); undo stores (0, 4) before restoring it, and redo
// swaps them back. The clip is found by index, so the list must be in the order it had at the cut.
void ClipCuts::addSimpleCutUndoOperation(const QVariant &argument)
{
    using namespace clipcuts;
    m_clips.popovers().closeVideoPopovers();
    const QVariantMap record = argument.toMap();
    // A record without an index reads as -1, which the range check turns away.
    const qsizetype k = qsizetype(record.value(kIndexes).toList().value(0, -1).toLongLong());
    if (!isClipIndex(k))
        return;
    VideoImage &clip = *m_clips.videoImages().at(k);
    registerUndo(&ClipCuts::addSimpleCutUndoOperation,
                 QVariantMap{{kTimes, pair(clip.startTime, clip.endTime)}, {kIndexes, QVariantList{qlonglong(k)}}});
    setRange(clip, pairOf(record.value(kTimes)));
    rebuildAndRedraw();
}

// ---- The precision editor's openings ----------------------------------------------------------

void ClipCuts::addAccurateCutVideo(QObject *)
{
    // A clip whose file is missing has no frames to show or cut.
    if (m_clips.videoCompositionIsWorking() || !isClipIndex(m_clips.indexOfMenuItem()) || m_clips.videoImages().at(m_clips.indexOfMenuItem())->isOffline)
        return;
    m_clips.popovers().closeVideoPopovers();
    CutCompositionController *editor = m_clips.cutEditor();
    if (!editor)
        return;
    const qsizetype k = m_clips.indexOfMenuItem();
    const VideoImageRef clip = m_clips.videoImages().at(k);
    editor->showClip(k);
    editor->presentPopover();
    // A clip whose thumbnails were never made (the window makes them after an edit) gets
    // them now; the row fills once they are in, while the editor still shows that clip.
    if (!clip->videoFrames || clip->videoFrames->isEmpty()) {
        const DispatchGroupRef group = DispatchGroup::create();
        group->enter();
        m_clips.previewThumbnailsForIndex(k, group);
        QPointer<VideoCompositionController> self(&m_clips);
        QPointer<CutCompositionController> shown(editor);
        // The thumbnails can arrive after the window has moved on. The callback does nothing if
        // the controller or the editor is gone, the popover is closed or the menu index no longer
        // points at this clip. The clip is searched for anew instead of using k, which may be out
        // of date by then.
        group->notify(DispatchQueue::main(), [self, shown, clip] {
            if (!self || !shown || shown->videoFramesRelativeToFilter() || !shown->popoverShown())
                return;
            const qsizetype at = self->clipList().indexOf(clip.get());
            if (at >= 0 && at == self->indexOfMenuItem())
                shown->updateCutCompositionWithIndex(at);
        });
    }
}

// ---- The document's and the strip buttons' commands -------------------------------------------

namespace clipcuts {

// The precision editor takes the cut and split commands while it is shown.
CutCompositionController *shownEditor(const VideoCompositionController &clips)
{
    // Null while the popover is missing or hidden, which sends cutOrSplitSelectedClip to the
    // strip's own cut and split.
    const QWidget *popover = clips.popovers().accurateCompositionPopover();
    return popover && popover->isVisible() ? clips.cutEditor() : nullptr;
}

bool editsAllowedAndIdle(const VideoCompositionController &clips)
{
    return clips.videoControllerAcceptsMouseEvents() && !clips.videoCompositionIsWorking();
}

} // namespace clipcuts

void ClipCuts::cutVideoMenuItem(QObject *sender)
{
    cutOrSplitSelectedClip(sender, true);
}

void ClipCuts::splitVideoMenuItem(QObject *sender)
{
    cutOrSplitSelectedClip(sender, false);
}

void ClipCuts::cutOrSplitSelectedClip(QObject *sender, bool cut)
{
    if (!clipcuts::editsAllowedAndIdle(m_clips) || m_clips.popovers().verifyOpenPopUpForCutOperation())
        return;
    // Has to come before the commands: addSimpleCutVideo and addSplitVideo take their clip from
    // the menu index and would otherwise act on the one the last menu was opened on.
    m_clips.setIndexOfMenuItem(m_clips.firstSelectedIndexOrZero());
    CutCompositionController *editor = clipcuts::shownEditor(m_clips);
    if (editor && cut)
        editor->cutVideo(sender);
    else if (editor)
        editor->splitVideo(sender);
    else if (cut)
        addSimpleCutVideo(sender);
    else
        addSplitVideo(sender);
}

// True only when the alert was shown. False means either that a range is marked or that the
// command should decide for itself: while edits are barred, a popover stands in the way or the
// editor is open, the command is still called and makes its own checks. The clip tested is the one
// cutOrSplitSelectedClip will pick.
bool ClipCuts::saidNoRangeIsMarked(bool cut)
{
    if (!clipcuts::editsAllowedAndIdle(m_clips) || m_clips.popovers().verifyOpenPopUpForCutOperation()
        || (m_clips.popovers().accurateCompositionPopover() && m_clips.popovers().accurateCompositionPopover()->isVisible())
        || stripSelectionMarksClip(m_clips.firstSelectedIndexOrZero()))
        return false;
    Alert::runAlert(m_clips.alertWindow(), cut ? tr("The clip was not cut.") : tr("The clip was not split."),
                    tr("Mark a range first: drag across the clip's frames on the clip strip."));
    return true;
}

void ClipCuts::simpleCutVideoButtonFrom(QObject *sender)
{
    if (!saidNoRangeIsMarked(true))
        cutVideoMenuItem(sender);
}

void ClipCuts::simpleSlpitVideoButtonFrom(QObject *sender)
{
    if (!saidNoRangeIsMarked(false))
        splitVideoMenuItem(sender);
}
