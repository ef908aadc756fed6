// Cut and split of clips with their undo, and the precision editor's openings. A cut or
// split changes only the clip list and the ranges of its records (never the effects, which
// keep their composition times); the first piece is always the clip's own record, so its
// outgoing transition and fade-out stay at the cut point. Pieces keep the clip's speed: a
// split changes no timing.
#include "composition/ClipClipboard.h"
#include "composition/VideoCompositionController.h"

#include <QLabel>
#include <QMetaObject>
#include <QWidget>

#include <cmath>

#include "composition/CompositionHost.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionForegroundLayer.h"
#include "model/capabilities/VideoCarryingEffect.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"

namespace videocompositioncontrollercuts {

// Keys of the undo records. For edits that add pieces, the record holds the pieces, the clip they
// came from, the pieces' indexes and, under kTimes, a map with the clip's range before the edit,
// its range after it and the ranges of the pieces. For a simple cut or a cut in place, kTimes
// holds a bare start and end pair instead. Each undo method reads such a record and registers one
// of the same shape for the way back, so writers and readers must agree on these forms.
const QString kImages = QStringLiteral("vUndoImages");
const QString kTimeImages = QStringLiteral("vUndoTimeImages");
const QString kIndexes = QStringLiteral("vUndoIndexes");
const QString kTimes = QStringLiteral("vUndoTimes");
const QString kNoCut = QStringLiteral("vUndoTimesNoCut");
const QString kFirstCut = QStringLiteral("vUndoTimesFirstCut");
const QString kAddedCut = QStringLiteral("vUndoTimesAddedCut");

QVariantList pair(double a, double b)
{
    return QVariantList{a, b};
}

std::pair<double, double> pairOf(const QVariant &value)
{
    // An absent or short list gives 0 for what is missing, so a lost range would read as 0 to 0.
    // Where that can happen, the size must be checked first, as applyPiecesEdit does for the
    // pieces.
    const QVariantList list = value.toList();
    return {list.value(0).toDouble(), list.value(1).toDouble()};
}

QVariantList clipsOf(const QList<VideoImageRef> &clips)
{
    // The record carries the clip references themselves, not new clips, so undo and redo work on
    // the same records that the edit made.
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

} // namespace videocompositioncontrollercuts

// ---- The strip's selection --------------------------------------------------------------------

std::optional<VideoCompositionController::StripSelection> VideoCompositionController::stripSelection() const
{
    const VideoCompositionForegroundLayer *layer = foregroundLayer();
    if (!m_imageBrowserView || !layer)
        return std::nullopt;
    const double p = m_imageBrowserView->pitch();
    const double n = double(m_imageBrowserView->numberOfColumns());
    const double w = p * n;
    // Written as negated comparisons so that a NaN is refused along with zero and negative values;
    // the divisions below need both to be positive.
    if (!(p > 0) || !(n > 0))
        return std::nullopt;
    // The handle's x is turned into a count of cells, whose whole part is the column. With a pitch
    // of 100, 4 columns and handles at 230 and 270, this gives 2.3, so column 2 with its left edge
    // at 200, and fractions 0.3 and 0.7.
    const double a = std::max(layer->mouseStartPoint.x / w, 0.0) * n;
    // A start at or past the right edge gives a column equal to the number of columns, one past
    // the last cell, so the column must be checked before it is used as a clip index.
    const double column = std::floor(std::clamp(a, 0.0, n));
    const double left = column * p;
    StripSelection selection;
    selection.start = std::max((layer->mouseStartPoint.x - left) / p, 0.0);
    // Both fractions are measured in the start handle's cell. An end handle in a later cell is cut
    // off at 1: with the left edge at 200 and a pitch of 100, an end at 350 gives 1.5 and becomes
    // 1.
    selection.end = std::min((layer->mouseEndPoint.x - left) / p, 1.0);
    selection.column = qsizetype(column);
    return selection;
}

namespace videocompositioncontrollercuts {

bool selectionRefused(const VideoCompositionController::StripSelection &s)
{
    // Refuses a selection that covers the whole cell, which marks no cut point, and one that is
    // empty or reversed. The exact comparisons work because stripSelection limits the values to
    // exactly 0 and 1.
    return (s.start == 0 && s.end == 1) || s.end - s.start <= 0;
}

} // namespace videocompositioncontrollercuts

bool VideoCompositionController::stripSelectionMarksClip(qsizetype k) const
{
    // Tests the selection as the simple cut and the split do, but changes nothing and does not
    // look at whether the clip is offline or the controller is working.
    const std::optional<StripSelection> selection = stripSelection();
    return selection && !videocompositioncontrollercuts::selectionRefused(*selection) && selection->column == k
        && isClipIndex(k);
}

// ---- Simple cut and split ---------------------------------------------------------------------

void VideoCompositionController::addSimpleCutVideo(QObject *)
{
    using namespace videocompositioncontrollercuts;
    if (m_videoCompositionIsWorking)
        return;
    const std::optional<StripSelection> selection = stripSelection();
    const qsizetype k = m_indexOfMenuItem;
    // The fractions are of the start handle's cell: they say nothing about another clip.
    if (!selection || selectionRefused(*selection) || !isClipIndex(k) || selection->column != k)
        return;
    // A clip whose file is missing is neither cut nor split: the part cut off could not be
    // copied, and no piece can be made of it.
    if (videoImages().at(k)->isOffline)
        return;
    m_popovers->closeVideoPopovers();
    m_videoCompositionIsWorking = true;
    m_clips->setVideoVersion(m_clips->videoVersion() + 1);
    VideoImage &clip = *videoImages().at(k);
    // Kept before the range is changed, because the undo record needs it.
    const std::pair<double, double> old{clip.startTime, clip.endTime};
    const double cs = clip.currentStart, d = clip.currentDuration;
    // The handle that was moved decides which side stays: with the start handle the clip keeps
    // what lies before the point, otherwise what lies after it.
    const bool fromStart = foregroundLayer()->moveStartPath;
    double t = 0;
    std::pair<double, double> removed;
    if (fromStart) {
        // The fraction is mapped onto the part of the clip now shown. With a current start of 10,
        // a duration of 20 and a clip from 10 to 30, a start fraction of 0.25 gives 15: the clip
        // keeps 10 to 15 and 15 to 30 is removed.
        t = std::min(cs + selection->start * d, clip.endTime);
        removed = {t, clip.endTime};
        // A point on the clip's start would leave it without length, so the cut is given up and
        // the working flag released before anything is copied or changed.
        if (t == clip.startTime) {
            m_videoCompositionIsWorking = false;
            return;
        }
    } else {
        // With the same clip from 10 to 30 and an end fraction of 0.75, the point is 25: 10 to 25
        // is removed and the clip keeps 25 to 30. The limit stops rounding from passing the clip's
        // end.
        t = std::min(cs + selection->end * d, clip.endTime);
        removed = {clip.startTime, t};
        if (t == clip.endTime) {
            m_videoCompositionIsWorking = false;
            return;
        }
    }
    // The removed part goes to the clipboard with its range given explicitly, so it does not
    // depend on the clip's own range, which changes next.
    m_clipboard->copyVideoWithStartTime(removed.first, removed.second, k);
    if (fromStart)
        clip.endTime = t;
    else
        clip.startTime = t;
    // The record names the clip by its index, not by reference, so undoing it relies on the clip
    // being at k again when the undo runs.
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, [this](const QVariant &record) { this->addSimpleCutUndoOperation(record); },
                                     QVariantMap{{kTimes, pair(old.first, old.second)}, {kIndexes, QVariantList{qlonglong(k)}}});
    if (m_host)
        m_host->rearrangeCompositionWithNewAssetTracks();
    if (m_imageBrowserView)
        m_imageBrowserView->viewport()->update();
}

void VideoCompositionController::addSplitVideo(QObject *)
{
    using namespace videocompositioncontrollercuts;
    if (m_videoCompositionIsWorking)
        return;
    const std::optional<StripSelection> selection = stripSelection();
    if (!selection)
        return;
    // Both fractions are stored before the remaining checks, so they change even when the split is
    // then refused.
    m_cutPercentStartTime = selection->start;
    m_cutPercentEndTime = selection->end;
    const qsizetype k = m_indexOfMenuItem;
    // The column must be the menu's clip: the fractions are of the start handle's cell and would
    // give a wrong time in another clip.
    if (selectionRefused(*selection) || !isClipIndex(k) || selection->column != k)
        return;
    const VideoImageRef clip = videoImages().at(k);
    if (clip->isOffline)
        return;
    m_cutMoveStartPath = foregroundLayer()->moveStartPath;
    // A point on the clip's own start or end would leave a piece without length.
    const double t = clip->currentStart + (m_cutMoveStartPath ? m_cutPercentStartTime : m_cutPercentEndTime) * clip->currentDuration;
    if (!(t > clip->startTime && t < clip->endTime))
        return;
    m_popovers->closeVideoPopovers();
    m_videoCompositionIsWorking = true;
    m_clips->setVideoVersion(m_clips->videoVersion() + 1);
    // The new piece belongs right after the clip, so that the two play in their old order.
    m_indexOfDroppedItem = k + 1;
    // Saved before the maker runs, since the clip's own range may differ afterwards; it serves
    // both the failure path and the undo record.
    const std::pair<double, double> old{clip->startTime, clip->endTime};
    const qsizetype n = videoImages().size();
    m_loading->setupPlayerAssetWithVideoImage(clip, clip->bookmarkData, nullptr, clip, true, false);
    // Success means exactly one more record and a different one at k + 1. Otherwise the clip gets
    // its old range back and no undo is registered.
    if (videoImages().size() != n + 1 || videoImages().at(k + 1) == clip) {
        setRange(*clip, old);
        m_videoCompositionIsWorking = false;
        return;
    }
    const VideoImageRef piece = videoImages().at(k + 1);
    // Both ranges after the split are read from the records themselves. The piece's pair is
    // wrapped in a QVariant so that it stays one nested element; flattened, it would look like the
    // bare pair that a cut records, and applyPiecesEdit would take it for one.
    const QVariantMap times{{kNoCut, pair(old.first, old.second)},
                            {kFirstCut, pair(clip->startTime, clip->endTime)},
                            {kAddedCut, QVariantList{QVariant(pair(piece->startTime, piece->endTime))}}};
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, [this](const QVariant &record) { this->removeVideoSplitUndoOperation(record); },
                                     QVariantMap{{kImages, clipsOf({piece})},
                                                 {kTimeImages, clipsOf({clip})},
                                                 {kIndexes, QVariantList{qlonglong(k + 1)}},
                                                 {kTimes, times}});
    if (m_host)
        m_host->rearrangeCompositionWithNewAssetTracks();
}

// ---- Accurate cut and split -------------------------------------------------------------------

bool VideoCompositionController::makePiecesOf(qsizetype k, qsizetype count, double originalStart, double originalEnd)
{
    const VideoImageRef clip = videoImages().at(k);
    const QByteArray bookmark = clip->bookmarkData;
    const qsizetype n = videoImages().size();
    // A snapshot of the list, needed to tell the new pieces from the old clips if the maker falls
    // short.
    QList<VideoImageRef> before = videoImages();
    for (qsizetype i = 0; i < count; ++i) {
        // Each piece goes behind the one before it: for k = 2 and three pieces the drop positions
        // are 3, 4 and 5.
        m_indexOfDroppedItem = k + 1 + i;
        m_loading->setupPlayerAssetWithVideoImage(clip, bookmark, nullptr, nullptr, false, false);
    }
    if (videoImages().size() == n + count)
        return true;
    // The maker fell short: the list and the clip go back to what they were.
    QList<VideoImageRef> added = videoImages();
    // Taking every old clip out of the current list leaves just the pieces that were made,
    // wherever they were put. These are then taken out of the list, which keeps the order of the
    // rest.
    for (const VideoImageRef &old : std::as_const(before))
        added.removeOne(old);
    QList<VideoImageRef> kept = videoImages();
    for (const VideoImageRef &piece : std::as_const(added))
        kept.removeOne(piece);
    setVideoImages(kept);
    // The caller passes the original range because the clip may already have been shortened to its
    // first piece by the time this method runs.
    videocompositioncontrollercuts::setRange(*clip, {originalStart, originalEnd});
    // The flag was set by addAccuratePieces, which returns at once on false, so it has to be
    // released here.
    m_videoCompositionIsWorking = false;
    if (m_host && !added.isEmpty())
        m_host->reloadClipStrip();
    return false;
}

void VideoCompositionController::addAccurateCutVideoWithOriginalStart(double originalStart, double originalEnd,
                                                                      double trimStart, double trimEnd, qsizetype k,
                                                                      bool isFromTimeline)
{
    // A cut is the case of a single piece; the last argument changes only the form of the recorded
    // range and which undo method is registered.
    addAccuratePieces(originalStart, originalEnd, {trimStart}, {trimEnd}, k, isFromTimeline, true);
}

void VideoCompositionController::addAccurateSplitVideoWithOriginalStart(double originalStart, double originalEnd,
                                                                        const QList<double> &trimStarts,
                                                                        const QList<double> &trimEnds, qsizetype k,
                                                                        bool isFromTimeline)
{
    addAccuratePieces(originalStart, originalEnd, trimStarts, trimEnds, k, isFromTimeline, false);
}

void VideoCompositionController::addAccuratePieces(double originalStart, double originalEnd,
                                                   const QList<double> &trimStarts, const QList<double> &trimEnds,
                                                   qsizetype k, bool isFromTimeline, bool cut)
{
    using namespace videocompositioncontrollercuts;
    // Starts and ends are used in pairs, so the shorter list sets the number of pieces and surplus
    // values are ignored.
    const qsizetype m = std::min(trimStarts.size(), trimEnds.size());
    if (!isClipIndex(k) || m == 0)
        return;
    m_videoCompositionIsWorking = true;
    m_clips->setVideoVersion(m_clips->videoVersion() + 1);
    const VideoImageRef clip = videoImages().at(k);
    if (!makePiecesOf(k, m, originalStart, originalEnd))
        return;
    QList<VideoImageRef> pieces;
    QList<qsizetype> indexes;
    QVariantList added;
    for (qsizetype i = 0; i < m; ++i) {
        // The pieces were made without a trim, so their ranges are written here. For an original
        // range of 0 to 10, a clip already shortened to 0 to 4, starts 4 and 7 and ends 7 and 10,
        // the pieces become 4 to 7 at k + 1 and 7 to 10 at k + 2.
        const VideoImageRef &piece = videoImages().at(k + 1 + i);
        piece->startTime = trimStarts.at(i);
        piece->endTime = trimEnds.at(i);
        piece->scaleFactor = clip->scaleFactor;
        pieces.append(piece);
        indexes.append(k + 1 + i);
        added.append(QVariant(pair(trimStarts.at(i), trimEnds.at(i))));
    }
    // The range before the edit comes from the arguments and the one after it from the clip, so
    // the clip must already have its shortened range when this method is called.
    const QVariantMap times{{kNoCut, pair(originalStart, originalEnd)},
                            {kFirstCut, pair(clip->startTime, clip->endTime)},
                            {kAddedCut, cut ? QVariant(pair(trimStarts.front(), trimEnds.front())) : QVariant(added)}};
    // The two lambdas have different types, so each is wrapped in UndoManager::Action to give the
    // conditional expression one common type.
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, cut ? UndoManager::Action([this](const QVariant &record) { this->removeVideoCutUndoOperation(record); }) : UndoManager::Action([this](const QVariant &record) { this->removeVideoSplitUndoOperation(record); }),
                                     QVariantMap{{kImages, clipsOf(pieces)},
                                                 {kTimeImages, clipsOf({clip})},
                                                 {kIndexes, indexesOf(indexes)},
                                                 {kTimes, times}});
    if (m_host)
        m_host->rearrangeCompositionWithNewAssetTracks();
    // An edit that did not come from the timeline also brings the cut editor up to date with the
    // clip's new range.
    if (!isFromTimeline) {
        if (CutCompositionController *editor = cutEditor())
            editor->updateCutCompositionWithIndex(k);
    }
}

void VideoCompositionController::registerVideoCutInPlaceUndoOperation(const QVariantMap &record)
{
    // The record must hold the clip under kImages and a bare pair under kTimes, because
    // applyInPlaceEdit reads just these two; without a clip the undo does nothing.
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, [this](const QVariant &record) { this->removeVideoCutInPlaceUndoOperation(record); }, record);
}

// ---- Undo and redo ----------------------------------------------------------------------------

void VideoCompositionController::finishUndoneCut(const VideoImageRef &clip, bool reloadStrip)
{
    // When pieces came or went the strip is reloaded before the composition is rearranged. When
    // only a range changed, a repaint of the strip is enough.
    if (m_host) {
        if (reloadStrip)
            m_host->reloadClipStrip();
        m_host->rearrangeCompositionWithNewAssetTracks();
    }
    if (!reloadStrip && m_imageBrowserView)
        m_imageBrowserView->viewport()->update();
    CutCompositionController *editor = cutEditor();
    // The clip is looked up by its record, because inserting or removing pieces can shift indexes.
    // A null clip gives -1, and the editor is then left alone.
    const qsizetype at = clip ? m_clips->indexOf(clip.get()) : -1;
    if (editor && m_popovers->accurateCompositionPopover() && m_popovers->accurateCompositionPopover()->isVisible() && at >= 0)
        editor->updateCutCompositionWithIndex(at);
}

// Common body for undo and redo of cuts and splits: insert puts the recorded pieces back and gives
// the clip its shortened range, the other direction takes them out and restores the full range. It
// then registers the inverse method, so the two directions can alternate without end.
void VideoCompositionController::applyPiecesEdit(const QVariant &argument, bool insert, FieldAction inverse)
{
    using namespace videocompositioncontrollercuts;
    m_popovers->closeVideoPopoversForAccurateComposition();
    const QVariantMap record = argument.toMap();
    const ClipSet recorded = clipSetOfRecord(record);
    const VideoImageRef clip = record.value(kTimeImages).toList().value(0).value<VideoImageRef>();
    const QVariantMap times = record.value(kTimes).toMap();
    ClipSet handled;
    if (insert) {
        handled = m_clips->insertRecordedClips(recorded);
        if (clip)
            setRange(*clip, pairOf(times.value(kFirstCut)));
        const QVariantList added = times.value(kAddedCut).toList();
        // A cut keeps one pair, a split a list of pairs.
        const bool onePair = !added.isEmpty() && added.front().typeId() != QMetaType::QVariantList;
        for (qsizetype i = 0; i < handled.images.size(); ++i) {
            const QVariant range = onePair ? QVariant(added) : added.value(i);
            // A piece without a recorded range keeps the one it has; without this check pairOf
            // would set it to 0 to 0.
            if (range.toList().size() == 2)
                setRange(*handled.images.at(i), pairOf(range));
        }
    } else {
        handled = m_clips->removeRecordedClips(recorded);
        if (clip)
            setRange(*clip, pairOf(times.value(kNoCut)));
    }
    // Built from the clips that were really inserted or removed, not from the incoming record, so
    // the next step reverses exactly what this one did. The times pass through unchanged, since
    // they hold the ranges for both directions.
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, [this, inverse](const QVariant &record) { (this->*inverse)(record); },
                                     QVariantMap{{kImages, clipsOf(handled.images)},
                                                 {kTimeImages, clipsOf({clip})},
                                                 {kIndexes, indexesOf(handled.indexes)},
                                                 {kTimes, times}});
    finishUndoneCut(clip, true);
}

void VideoCompositionController::removeVideoCutUndoOperation(const QVariant &record)
{
    // Undo of a cut takes the piece out and names the method that puts it back as its inverse; the
    // split's two methods are paired in the same way.
    applyPiecesEdit(record, false, &VideoCompositionController::addVideoCutUndoOperation);
}

void VideoCompositionController::addVideoCutUndoOperation(const QVariant &record)
{
    applyPiecesEdit(record, true, &VideoCompositionController::removeVideoCutUndoOperation);
}

void VideoCompositionController::removeVideoSplitUndoOperation(const QVariant &record)
{
    applyPiecesEdit(record, false, &VideoCompositionController::addVideoSplitUndoOperation);
}

void VideoCompositionController::addVideoSplitUndoOperation(const QVariant &record)
{
    applyPiecesEdit(record, true, &VideoCompositionController::removeVideoSplitUndoOperation);
}

// Swaps the clip's range with the recorded one. Unlike the edits with pieces, the list stays as it
// is and the clip is found by reference, so a shift of indexes does not matter.
void VideoCompositionController::applyInPlaceEdit(const QVariant &argument, FieldAction inverse)
{
    using namespace videocompositioncontrollercuts;
    m_popovers->closeVideoPopoversForAccurateComposition();
    const QVariantMap record = argument.toMap();
    const VideoImageRef clip = record.value(kImages).toList().value(0).value<VideoImageRef>();
    if (!clip)
        return;
    // Must come before setRange, as it records the range about to be replaced. For a clip at 2 to
    // 6 and a record of 0 to 10, the inverse keeps 2 to 6 and the clip becomes 0 to 10.
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, [this, inverse](const QVariant &record) { (this->*inverse)(record); },
                                     QVariantMap{{kImages, clipsOf({clip})}, {kTimes, pair(clip->startTime, clip->endTime)}});
    setRange(*clip, pairOf(record.value(kTimes)));
    finishUndoneCut(clip, false);
}

void VideoCompositionController::removeVideoCutInPlaceUndoOperation(const QVariant &record)
{
    applyInPlaceEdit(record, &VideoCompositionController::addVideoCutInPlaceUndoOperation);
}

void VideoCompositionController::addVideoCutInPlaceUndoOperation(const QVariant &record)
{
    applyInPlaceEdit(record, &VideoCompositionController::removeVideoCutInPlaceUndoOperation);
}

void VideoCompositionController::addSimpleCutUndoOperation(const QVariant &argument)
{
    using namespace videocompositioncontrollercuts;
    m_popovers->closeVideoPopovers();
    const QVariantMap record = argument.toMap();
    // The default of -1 keeps a record without an index from being read as clip 0.
    const qsizetype k = qsizetype(record.value(kIndexes).toList().value(0, -1).toLongLong());
    if (!isClipIndex(k))
        return;
    VideoImage &clip = *videoImages().at(k);
    // This method is its own inverse: it records the present range under the same keys and then
    // applies the old one, so it serves for both undo and redo. The clipboard is not put back.
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, [this](const QVariant &record) { this->addSimpleCutUndoOperation(record); },
                                     QVariantMap{{kTimes, pair(clip.startTime, clip.endTime)}, {kIndexes, QVariantList{qlonglong(k)}}});
    setRange(clip, pairOf(record.value(kTimes)));
    if (m_host)
        m_host->rearrangeCompositionWithNewAssetTracks();
    if (m_imageBrowserView)
        m_imageBrowserView->viewport()->update();
}

// ---- The precision editor's openings ----------------------------------------------------------

void VideoCompositionController::addAccurateCutVideo(QObject *)
{
    // A clip whose file is missing has no frames to show or cut.
    if (m_videoCompositionIsWorking || !isClipIndex(m_indexOfMenuItem) || videoImages().at(m_indexOfMenuItem)->isOffline)
        return;
    m_popovers->closeVideoPopovers();
    CutCompositionController *editor = cutEditor();
    if (!editor)
        return;
    const qsizetype k = m_indexOfMenuItem;
    const VideoImageRef clip = videoImages().at(k);
    editor->showClip(k);
    editor->presentPopover();
    // A clip whose thumbnails were never made (the window makes them after an edit) gets
    // them now; the row fills once they are in, while the editor still shows that clip.
    if (!clip->videoFrames || clip->videoFrames->isEmpty()) {
        // The group is entered before the thumbnails are requested; an empty group could run its
        // notification at once, before there is anything to show.
        const DispatchGroupRef group = DispatchGroup::create();
        group->enter();
        previewThumbnailsForIndex(k, group);
        // The notification comes later, when the controller or the editor may be gone, so both are
        // held as guarded pointers that turn null. The clip is captured by reference count, which
        // keeps its record valid for the lookup.
        QPointer<VideoCompositionController> self(this);
        QPointer<CutCompositionController> shown(editor);
        group->notify(DispatchQueue::main(), [self, shown, clip] {
            // The result is dropped if the editor has since moved on to an effect's frames or its
            // popover has been closed.
            if (!self || !shown || shown->videoFramesRelativeToFilter() || !shown->popoverShown())
                return;
            // The index is looked up again because the list may have changed while the thumbnails
            // were made. The editor is refreshed only if the clip is still in the list and is
            // still the menu's clip.
            const qsizetype at = self->m_clips->indexOf(clip.get());
            if (at >= 0 && at == self->indexOfMenuItem())
                shown->updateCutCompositionWithIndex(at);
        });
    }
}

void VideoCompositionController::addAccurateCutVideoFilter(Filter *effect)
{
    CutCompositionController *editor = cutEditor();
    if (m_videoCompositionIsWorking || !editor)
        return;
    // showEffectVideo refuses an effect without a video or whose frames are not ready; it
    // closes the popovers itself only once it knows it will show the effect.
    if (!editor->showEffectVideo(effect))
        return;
    editor->presentPopover();
    editor->updateLayerTime(nullptr);
    // Reached only once showEffectVideo has accepted the effect. The panel is optional; if there
    // is one, it is raised after the popover is presented so that it lies in front.
    if (QWidget *panel = dynamic_cast<VideoCarryingEffect *>(effect)->playerPanel()) {
        panel->show();
        panel->raise();
    }
}

void VideoCompositionController::updateFilterStartTimeFromFilterVideoPanel(Filter *effect)
{
    CutCompositionController *editor = cutEditor();
    // The flag true selects the start handle and false, in the method below, the end handle.
    // Requests that arrive while the controller is working are dropped, not queued.
    if (!m_videoCompositionIsWorking && editor)
        editor->moveHandleToEffectPlayer(effect, true);
}

void VideoCompositionController::updateFilterEndTimeFromFilterVideoPanel(Filter *effect)
{
    CutCompositionController *editor = cutEditor();
    if (!m_videoCompositionIsWorking && editor)
        editor->moveHandleToEffectPlayer(effect, false);
}
