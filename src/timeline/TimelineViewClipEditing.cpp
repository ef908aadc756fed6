// The timeline's mouse handlers, and what they do on the clip row: selecting a clip;
// trimming its start or end by an edge of its block, with a preview of the whole source
// while the edge hides material; carrying a clip to another place, or up among the effect
// rows as an overlay effect; the cut/split range the cut and split commands act on; the
// magnet that snaps dragged edges to markers and the playhead; the seeks and the scrolling
// that follow a dragged edge. The effect rows' part of each handler is in
// TimelineViewEffectRows.cpp.
//
// Nothing here changes a clip itself: the clip list makes the trims and the moves, the cut
// editor the cuts and splits, each with its undo step.
#include "timeline/TimelineView.h"

#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "timeline/Autoscroll.h"
#include "timeline/ClipBlocks.h"
#include "timeline/EffectRowCommands.h"
#include "timeline/FilterTimesView.h"
#include "model/TimelineMarkers.h"
#include "model/PlaybackClock.h"
#include "model/PlaybackTransport.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace timelineclipediting {

// The magnet: an edge snaps within 5 points of a target and lets go past 6.
constexpr double snapPoints = 5.0;
// The gap between the two distances keeps a snapped edge from flickering: at 5.5 points a free
// edge does not snap yet, while a held one stays put.
constexpr double holdPoints = 6.0;

} // namespace timelineclipediting

// Built anew at each call from the clip list, the duration and the width of that moment. An edit
// that rebuilds the composition makes an earlier result stale, which is why pressTrimEdge() takes
// one before its preview and another after it.
ClipBlocks TimelineView::clipBlocks() const
{
    return ClipBlocks(m_n.clips ? m_n.clips->videoImages() : QList<VideoImageRef>(), compositionDuration(),
                      compositionWidth());
}

// Asked by the press and the move, but not by the release, which has to end a gesture even if the
// composition has started working meanwhile. Once this returns false, the transport and the clock
// are both there.
bool TimelineView::mouseIsRefused() const
{
    return (m_n.clips && m_n.clips->videoCompositionIsWorking())
        || (m_n.filterTimesView && !m_n.filterTimesView->filterViewAcceptsMouseEvents) || !m_n.transport
        || !(m_n.clock && m_n.clock->playerItemIsReadyToPlay());
}

// The finite test covers callers that divide by the composition's width or duration: a zero there
// gives infinity or NaN, and the playhead then stays where it is.
void TimelineView::seek(double seconds)
{
    if (!m_n.transport || !std::isfinite(seconds))
        return;
    m_n.transport->setPending(PlaybackJob::UpdateVideoSliderFromImageView);
    m_n.transport->setCurrentTimeWithMaximumPrecision(seconds);
}

void TimelineView::autoscrollToXCoordinate(double x, const QMouseEvent *event)
{
    autoscrollToPoint(this, QPointF(x, event ? event->position().y() : 0.0));
}

// Qt stacks override cursors, so each set needs exactly one restore. The flag keeps the two in
// step, and both this and showPointer() can be called repeatedly.
void TimelineView::hidePointer()
{
    if (m_pointerHidden)
        return;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    m_pointerHidden = true;
}

void TimelineView::showPointer()
{
    if (!m_pointerHidden)
        return;
    QGuiApplication::restoreOverrideCursor();
    m_pointerHidden = false;
}

// The override cursor holds for the whole application: hidden in mid-drag, the view would
// otherwise leave the pointer blank over the other windows too.
void TimelineView::hideEvent(QHideEvent *event)
{
    showPointer();
    QWidget::hideEvent(event);
}

void TimelineView::focusOutEvent(QFocusEvent *event)
{
    // A gesture whose release never comes (the grab went to a popup, another window) still
    // gives the pointer back.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        showPointer();
    QWidget::focusOutEvent(event);
}

// ---- Press -------------------------------------------------------------------------------------

void TimelineView::mousePressEvent(QMouseEvent *event)
{
    // Handled before mouseIsRefused(), so the right button gets its handler even while left-button
    // gestures are turned away.
    if (event->button() == Qt::RightButton) {
        rightMouseDown(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A refused press leaves isMouseDown as the last release set it, so the moves that follow are
    // not taken for a drag.
    if (mouseIsRefused())
        return;
    const double now = m_n.clock ? m_n.clock->playerCurrentTime() : 0.0;
    m_drag.mouseMovedLastSeekTime = now;
    m_drag.mouseMovedTempLastSeekTime = now;
    m_drag.proposedTimesFromTimelineView.reset();
    m_drag.currentSelectedBlock = NotFound;
    m_drag.currentSeekTime = 0.0;
    m_drag.drawForReordering = false;
    m_drag.isMouseDown = true;
    // From here on the moving fields say which gesture is under way. NotFound means not grabbed
    // and 0 means grabbed: movingStart and movingEnd both 0 carry the whole clip, just one of them
    // 0 trims that edge.
    m_drag.movingBlock = m_drag.subBlock = m_drag.movingFilterBlock = NotFound;
    m_drag.movingFilterStart = m_drag.movingFilterEnd = m_drag.movingStart = m_drag.movingEnd = NotFound;
    m_drag.dragType = m_drag.movingCutSplitStart = m_drag.movingCutSplitEnd = NotFound;
    m_drag.mouseDownStartTime = m_drag.mouseDownEndTime = 0.0;
    m_drag.filterIsMagnetizedStart = m_drag.filterIsMagnetizedEnd = m_drag.blockIsMagnetizedStart = m_drag.blockIsMagnetizedEnd = false;
    m_drag.magneticStart = 0.0;
    m_drag.magneticEnd = 1.0;
    m_drag.currentMagnetizedPoint = 0.0;
    m_drag.needsUpdateTimelineBlock = false;
    // An empty list means that no preview has touched the clips; restoreTransitionTimes() relies
    // on it.
    m_drag.transitionTimes.clear();

    const QPointF p = fromWidget(event->position());
    m_drag.movingStartPoint = m_drag.mouseStartPoint = m_drag.movingPoint = p;
    // In cut/split mode the range outlives the gesture, so one press can set its start, a second
    // its end, and a command can use it afterwards.
    if (!m_drag.isCutSplit) {
        m_drag.cutSplitStart = 0.0;
        m_drag.cutSplitEnd = 1.0;
        m_drag.lastCutSplitBlock = NotFound;
    }
    if (pressEffectRows(p)) {
        update();
        return;
    }
    const ClipBlocks blocks = clipBlocks();
    // Below the frame height a press belongs to no clip, even when its x lies within a block.
    const qsizetype i = p.y() <= m_frameHeight ? blocks.indexAt(p.x()) : -1;
    if (i < 0) {
        m_drag.indexOfSelectedFilter = NotFound;
        update();
        return;
    }
    m_drag.movingBlock = m_drag.currentSelectedBlock = i;
    m_n.clips->setIndexOfMenuItem(i);
    if (VideoCompositionBrowserView *strip = m_n.clips->imageBrowserView())
        strip->setSelectionIndexes({i}, false);
    else
        m_n.clips->setSelectionIndexes({i});
    // Leaves movingStart and movingEnd at NotFound, so in this mode a press neither trims nor
    // carries the clip.
    if (m_drag.isCutSplit) {
        pressCutSplitRange(blocks, i, p);
        return;
    }
    const double x = blocks.x(i), w = blocks.w(i);
    const double ds = std::abs(p.x() - (x + m_frameWoffset / 2));
    const double de = std::abs(p.x() - (x + w - m_frameWoffset / 2));
    // The grab zone is a tenth of the block's inner width. With w = 220 and an offset of 20 the
    // zone is 20, and the edges lie at x + 10 and x + 210: a press from x + 30 to x + 190 carries
    // the clip, one nearer to an edge trims it.
    const double zone = (w - m_frameWoffset) / 10;
    m_drag.startPoint = p;
    if (ds >= zone && de >= zone) {
        m_drag.movingStart = m_drag.movingEnd = 0;
        update();
        return;
    }
    // When both edges are within reach the nearer one is taken, and the start on a tie.
    pressTrimEdge(blocks, i, ds <= de);
}

// Starts a trim. If the edge hides material, the clip is first rebuilt to show its whole source,
// and the edge's old place is then worked out as a fraction of the wider block, from which the
// drag goes on. Otherwise the edge is only sought.
void TimelineView::pressTrimEdge(const ClipBlocks &before, qsizetype i, bool startEdge)
{
    VideoImage &c = *m_n.clips->videoImages().at(i);
    if (startEdge)
        m_drag.movingStart = 0;
    else
        m_drag.movingEnd = 0;
    m_drag.currentSelectedBlock = i;
    // Set before the edits call below, which is handed the view but neither an index nor a time.
    // The start at 0 and the end at the full duration ask for the whole source.
    m_drag.currentSeekTime = startEdge ? 0.0 : c.duration;
    m_drag.blockPercentStartTime = m_drag.initialBlockPercentStartTime = 0.0;
    m_drag.blockPercentEndTime = m_drag.initialBlockPercentEndTime = 1.0;
    // The preview is no step to undo; releaseTrimEdge() sets this to true for the real trim. The
    // value to go back to is read here, before the preview changes it.
    m_drag.canUndoForMovingBlock = false;
    m_drag.undoMovingValue = startEdge ? c.startTime : c.endTime;

    // Nothing of the source lies beyond the edge: the edge is where it can go no further.
    const bool hidesNothing = startEdge ? (c.currentStart <= 0 && c.currentStart <= c.startTime)
                                        : (c.duration <= c.endTime - c.startTime);
    // For example, a clip of 10 seconds that plays from 0 to 10 hides nothing at either end.
    // needsUpdateTimelineBlock then stays false, so a release without movement commits nothing.
    if (hidesNothing) {
        const double S = before.startSeconds(i);
        seek(startEdge ? S : S + c.playingLength() * m_drag.blockPercentEndTime);
        update();
        return;
    }

    // The preview: the clip shows its whole source, no clip has a transition, and the
    // pointer stays out of the way until the release commits the trim.
    hidePointer();
    // Makes the release commit even if the edge was not moved, because the clip now shows its
    // whole source and has to be trimmed back.
    m_drag.needsUpdateTimelineBlock = true;
    // The times are kept by position in the clip list, and restoreTransitionTimes() gives them
    // back by the same positions.
    for (const VideoImageRef &clip : m_n.clips->videoImages()) {
        m_drag.transitionTimes << clip->transitionEndDuration;
        clip->transitionEndDuration = 0;
    }
    // The transition of the clip before this one, read from the saved list because the clips' own
    // values are now 0. The first clip has none before it.
    const double T = i > 0 ? m_drag.transitionTimes.at(i - 1) : 0.0;
    const double b = before.w(i) - m_frameWoffset;
    // The job is cleared before the rebuild and set again further down only if the player is not
    // ready for a direct seek.
    if (m_n.transport) {
        if (startEdge)
            m_n.transport->setPending(PlaybackJob::CompleteSeekStartTemporaryFTV, false);
        else
            m_n.transport->setPending(PlaybackJob::CompleteSeekEndTemporaryFTV, false);
    }
    const QVariant self = QVariant::fromValue<QObject *>(this);
    if (startEdge)
        m_n.clips->edits().updateStartTimeFromTimelineView(self);
    else
        m_n.clips->edits().updateEndTimeFromTimelineView(self);

    const ClipBlocks after = clipBlocks();
    if (i >= after.size())
        return;
    const VideoImage &rebuilt = *m_n.clips->videoImages().at(i);
    const double a = after.w(i) - m_frameWoffset;
    const double u = rebuilt.playingLength();
    double fraction = startEdge ? 0.0 : 1.0;
    // Here b is the inner width before the preview and a the one after. With b = 100 and a = 400
    // an end edge lands at 100 / 400 = 0.25. A start edge lands at (400 - 100) / 400 = 0.75, less
    // the share T / u of the transition: with T = 1 and u = 20 it is 0.7.
    if (a > 0 && u > 0 && std::isfinite(b))
        fraction = startEdge ? (a - b - (T / u) * a) / a : b / a;
    if (startEdge)
        m_drag.blockPercentStartTime = m_drag.initialBlockPercentStartTime = fraction;
    else
        m_drag.blockPercentEndTime = m_drag.initialBlockPercentEndTime = fraction;
    // The rebuild can leave the player not ready. The seek is then left to the pending job.
    if (m_n.transport && m_n.clock && m_n.clock->playerItemIsReadyToPlay()) {
        seek(after.startSeconds(i) + rebuilt.playingLength() * fraction);
        update();
    } else if (m_n.transport) {
        if (startEdge)
            m_n.transport->setPending(PlaybackJob::CompleteSeekStartTemporaryFTV);
        else
            m_n.transport->setPending(PlaybackJob::CompleteSeekEndTemporaryFTV);
    }
}

// With an inner width of 100 in a composition 1000 wide and 60 seconds long, the block stands for
// 6 seconds and the result is 0.5 / 6, about 0.083. Without a width or a duration it is 0, which
// sets no minimum.
double TimelineView::minimumFraction(const ClipBlocks &blocks, qsizetype i) const
{
    // Half a second of composition time as a fraction of the block.
    const double inner = blocks.w(i) - m_frameWoffset;
    const double W = compositionWidth(), D = compositionDuration();
    if (!(inner > 0) || !(W > 0) || !(D > 0))
        return 0.0;
    return 0.5 / ((inner / W) * D);
}

// Moves the nearer edge of the range to the pointer at once, without waiting for a drag. The range
// belongs to one clip: a press on another starts again from the whole of that clip.
void TimelineView::pressCutSplitRange(const ClipBlocks &blocks, qsizetype i, QPointF p)
{
    if (m_drag.lastCutSplitBlock != i) {
        m_drag.cutSplitStart = 0.0;
        m_drag.cutSplitEnd = 1.0;
        m_drag.lastCutSplitBlock = i;
    }
    const double x = blocks.x(i), inner = blocks.w(i) - m_frameWoffset;
    const double W = compositionWidth(), D = compositionDuration();
    if (!(inner > 0) || !(W > 0)) {
        update();
        return;
    }
    const double bs = x + m_frameWoffset / 2 + inner * m_drag.cutSplitStart;
    const double be = x + m_frameWoffset / 2 + inner * m_drag.cutSplitEnd;
    const bool start = std::abs(p.x() - bs) <= std::abs(p.x() - be);
    (start ? m_drag.movingCutSplitStart : m_drag.movingCutSplitEnd) = 0;
    // A reference, so the limits and the minimum applied to the fields below are already in the
    // value the seek uses. With an inner width of 200, a press at x + 60 gives 0.3.
    double &grabbed = start ? m_drag.cutSplitStart : m_drag.cutSplitEnd;
    grabbed = (p.x() - x) / inner;
    m_drag.cutSplitStart = std::max(m_drag.cutSplitStart, 0.0);
    m_drag.cutSplitEnd = std::min(m_drag.cutSplitEnd, 1.0);
    const double m = minimumFraction(blocks, i);
    // The grabbed edge gives way and the other one stays where the user put it.
    if (m_drag.cutSplitEnd - m_drag.cutSplitStart < m) {
        if (start)
            m_drag.cutSplitStart = m_drag.cutSplitEnd - m;
        else
            m_drag.cutSplitEnd = m_drag.cutSplitStart + m;
    }
    seek((x + inner * grabbed) / W * D);
    m_drag.startPoint = p;
    update();
}

// ---- Drag --------------------------------------------------------------------------------------

void TimelineView::mouseMoveEvent(QMouseEvent *event)
{
    // A move with the button down can still arrive here after a refused press. Hovering counts
    // only when no button is held at all.
    if (!(event->buttons() & Qt::LeftButton) || !m_drag.isMouseDown) {
        if (event->buttons() == Qt::NoButton)
            hoverMoved(fromWidget(event->position()));
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (mouseIsRefused())
        return;
    // Found anew at each move, so a carried clip that leaves the blocks no longer marks a drop
    // target.
    m_drag.subBlock = NotFound;
    const QPointF p = fromWidget(event->position());
    if (m_drag.movingFilterBlock >= 0) {
        dragEffectRow(p, event);
        return;
    }
    if (m_drag.movingBlock < 0)
        return;
    m_drag.movingPoint = p;
    const ClipBlocks blocks = clipBlocks();
    if (m_drag.movingBlock >= blocks.size())
        return;
    // Carrying only marks the block under the pointer; the order of the clips changes at the
    // release.
    if (!m_drag.isCutSplit && m_drag.movingStart == 0 && m_drag.movingEnd == 0) {
        const qsizetype j = blocks.indexAt(p.x());
        m_drag.subBlock = j >= 0 && p.y() <= 1.5 * m_frameHeight - m_frameHoffset ? j : NotFound;
        autoscrollToPoint(this, event->position());
    } else {
        dragClipEdge(blocks, p, event);
    }
    // The next move measures from here, so each one adds only its own step to the edge. The range
    // and the trim keep separate reference points.
    if (m_drag.isCutSplit)
        m_drag.startPoint = p;
    else
        m_drag.movingStartPoint = p;
    update();
}

// Serves the trim edges and the cut/split range alike: the references below pick the pair of
// fractions, and the rest works on those. The pointer's step is turned into a fraction of the
// inner width and added to the dragged edge, which then passes the limits and the magnet.
void TimelineView::dragClipEdge(const ClipBlocks &blocks, QPointF p, const QMouseEvent *event)
{
    using namespace timelineclipediting;
    const qsizetype i = m_drag.movingBlock;
    const double x = blocks.x(i), w = blocks.w(i), inner = w - m_frameWoffset;
    const double W = compositionWidth(), D = compositionDuration();
    if (!(inner > 0) || !(W > 0) || !(D > 0))
        return;
    const bool range = m_drag.isCutSplit;
    const bool start = range ? m_drag.movingCutSplitStart == 0 : m_drag.movingStart == 0;
    // A press on a block without usable width grabs neither edge of the range, and then there is
    // nothing to drag.
    if (range && m_drag.movingCutSplitStart != 0 && m_drag.movingCutSplitEnd != 0)
        return;
    const QPointF q = range ? m_drag.startPoint : m_drag.movingStartPoint;
    const double d = (p.x() - q.x()) / inner;
    double &pairStart = range ? m_drag.cutSplitStart : m_drag.blockPercentStartTime;
    double &pairEnd = range ? m_drag.cutSplitEnd : m_drag.blockPercentEndTime;
    // A trim edge drags one end of the clip: the other is where the clip's trim has it.
    if (!range)
        (start ? pairEnd : pairStart) = start ? 1.0 : 0.0;
    double &v = start ? pairStart : pairEnd;
    const double m = minimumFraction(blocks, i);
    const auto clamp = [&] {
        pairStart = std::max(pairStart, 0.0);
        pairEnd = std::min(pairEnd, 1.0);
    };
    // Corrects only the dragged edge, never the opposite one.
    const auto minimum = [&] {
        if (pairEnd - pairStart < m)
            v = start ? pairEnd - m : pairStart + m;
    };
    const auto follow = [&] {
        seek((x + w * v) / W * D);
        autoscrollToXCoordinate(x + w * v, event);
    };

    if (!m_drag.isMagnetic) {
        v += d;
        clamp();
        minimum();
        follow();
        return;
    }
    bool &held = start ? m_drag.blockIsMagnetizedStart : m_drag.blockIsMagnetizedEnd;
    double &wouldBe = start ? m_drag.magneticStart : m_drag.magneticEnd;
    // While held, the edge stays on its target and wouldBe gathers the pointer's steps instead.
    // With a target at 400, a would-be place of 404 keeps the hold; at 407 the edge lets go and
    // jumps there, so it catches up with the pointer.
    if (held) {
        wouldBe += d;
        const double o = start ? pairEnd : pairStart;
        if (start ? o - wouldBe < m : wouldBe - o < m)
            wouldBe = start ? o - m : o + m;
        wouldBe = start ? std::max(wouldBe, 0.0) : std::min(wouldBe, 1.0);
        // No seek is made while the hold lasts, since the edge has not moved.
        if (std::abs(x + w * wouldBe - m_drag.currentMagnetizedPoint) <= holdPoints)
            return;
        v = wouldBe;
        held = false;
        follow();
        return;
    }
    v += d;
    // The two rules can pull against each other, and the one applied last has the final word: the
    // lower limit for the start of a range, the minimum length in the other cases.
    if (range) {
        if (start) {
            minimum();
            clamp();
        } else {
            clamp();
            minimum();
        }
    } else if (start) {
        minimum();
        clamp();
        minimum();
    } else {
        clamp();
        minimum();
    }
    const double e = x + w * v;
    // An edge already at the end of its block is not pulled away from there by a nearby target.
    const bool mayMove = start ? v > 0 : v < 1;
    // The would-be place starts out equal to the snapped one, so the hold is measured from the
    // target onwards.
    const auto snapTo = [&](double target) {
        v = (target - x) / inner;
        wouldBe = v;
        m_drag.currentMagnetizedPoint = target;
        held = true;
    };
    // The first marker within reach wins, in array order, even if a later one is nearer. Markers
    // at or past the duration, or outside this block, are passed over.
    if (mayMove && m_n.markers) {
        for (const MarkerRecord &marker : m_n.markers->markersArray()) {
            if (!(marker.markerValue < D))
                continue;
            const double mx = W * marker.markerValue / D;
            if (mx < x || mx > x + w)
                continue;
            if (std::abs(e - mx) < snapPoints) {
                snapTo(mx);
                break;
            }
        }
    }
    // Only the range snaps to the playhead. The test uses e, the edge's place before any marker
    // snap, so with both in reach the playhead overrides the marker.
    if (range && mayMove) {
        const double px = W * std::clamp(m_currentTimelineTime / D, 0.0, 1.0);
        if (px >= x && px <= x + w && std::abs(e - px) < snapPoints)
            snapTo(px);
    }
    follow();
}

// ---- Release -----------------------------------------------------------------------------------

void TimelineView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPointF p = fromWidget(event->position());
    m_drag.proposedTimesFromTimelineView.reset();
    m_drag.drawForReordering = false;
    // The index is checked against the list again because the clips may have changed since the
    // press.
    if (m_drag.movingBlock >= 0 && m_n.clips && m_drag.movingBlock < m_n.clips->videoImages().size()) {
        m_drag.movingPoint = p;
        const ClipBlocks blocks = clipBlocks();
        // Cut/split mode needs nothing here: the press and the moves have already stored its
        // range, which stays for the commands.
        if (!m_drag.isCutSplit && m_drag.movingStart == 0 && m_drag.movingEnd == 0)
            releaseCarriedBlock(blocks, p);
        else if (!m_drag.isCutSplit && (m_drag.movingStart == 0 || m_drag.movingEnd == 0))
            releaseTrimEdge(blocks, p);
    } else if (m_drag.movingFilterBlock >= 0) {
        releaseEffectRow(p);
    }
    // A gesture that previewed and could not commit still leaves the clips as they were.
    showPointer();
    // After a committed trim the list is already empty and this does nothing.
    restoreTransitionTimes();
    m_drag.isMouseDown = false;
    m_drag.movingBlock = m_drag.subBlock = m_drag.movingStart = m_drag.movingEnd = NotFound;
    m_drag.movingFilterBlock = m_drag.movingFilterStart = m_drag.movingFilterEnd = NotFound;
    update();
}

void TimelineView::restoreTransitionTimes()
{
    if (m_drag.transitionTimes.isEmpty())
        return;
    // Only the clips that are still there get theirs back.
    if (m_n.clips) {
        const QList<VideoImageRef> &clips = m_n.clips->videoImages();
        // Both bounds are needed, as the list may have grown or shrunk since the times were saved.
        for (qsizetype k = 0; k < clips.size() && k < m_drag.transitionTimes.size(); ++k)
            clips.at(k)->transitionEndDuration = m_drag.transitionTimes.at(k);
    }
    m_drag.transitionTimes.clear();
}

// The height of the drop decides. With a frame height of 60 and an offset of 10, a drop down to y
// = 90 over another block reorders the clips, one below 95 makes an overlay effect, and one in
// between changes nothing.
void TimelineView::releaseCarriedBlock(const ClipBlocks &blocks, QPointF p)
{
    qsizetype target = blocks.indexAt(p.x());
    if (target >= 0 && !(p.y() - m_frameHeight / 2 <= m_frameHeight))
        target = -1;
    // The destination is an insertion point counted while the clip is still in its old place,
    // hence the + 1 to the right. Carrying clip 1 onto clip 2 passes 3, and the clip ends up at
    // index 2.
    if (target >= 0 && target != m_drag.movingBlock) {
        m_n.clips->imageBrowserMoveItemsAtIndexes(nullptr, {m_drag.movingBlock},
                                                  m_drag.movingBlock < target ? target + 1 : target);
        m_drag.currentSelectedBlock = target;
        return;
    }
    if (p.y() - (m_frameHeight - m_frameHoffset) / 2 > m_frameHeight + m_frameHoffset) {
        // Dropped among the effect rows: the clip's video becomes an overlay effect.
        m_drag.currentSelectedBlock = m_drag.movingBlock;
        if (EffectRowCommands *rows = m_n.effectRows) {
            QPointer<TimelineView> self(this);
            // Runs from the event loop, after the release handler has cleared the gesture. With
            // the view as its context, the timer does not fire once the view is gone.
            QTimer::singleShot(0, this, [self, rows] {
                if (self)
                    rows->addMenuVideoCurrentFilter();
            });
        }
    }
}

// Adds the step since the last move, applies the limits once more and turns the fraction into a
// time in the source before committing.
void TimelineView::releaseTrimEdge(const ClipBlocks &blocks, QPointF p)
{
    const qsizetype i = m_drag.movingBlock;
    const bool start = m_drag.movingStart == 0;
    const double inner = blocks.size() > i ? blocks.w(i) - m_frameWoffset : 0.0;
    if (inner > 0) {
        (start ? m_drag.blockPercentEndTime : m_drag.blockPercentStartTime) = start ? 1.0 : 0.0;
        double &v = start ? m_drag.blockPercentStartTime : m_drag.blockPercentEndTime;
        v += (p.x() - m_drag.movingStartPoint.x()) / inner;
        m_drag.blockPercentStartTime = std::max(m_drag.blockPercentStartTime, 0.0);
        m_drag.blockPercentEndTime = std::min(m_drag.blockPercentEndTime, 1.0);
        const double m = minimumFraction(blocks, i);
        if (m_drag.blockPercentEndTime - m_drag.blockPercentStartTime < m)
            v = start ? m_drag.blockPercentEndTime - m : m_drag.blockPercentStartTime + m;
    }
    const VideoImage &c = *m_n.clips->videoImages().at(i);
    const double v = start ? m_drag.blockPercentStartTime : m_drag.blockPercentEndTime;
    m_drag.currentSelectedBlock = i;
    // The fraction is taken over the part the clip shows now. With currentStart 0 and
    // currentDuration 20, an end edge at 0.25 gives 5 seconds.
    m_drag.currentSeekTime = c.currentStart + v * c.currentDuration;
    m_drag.canUndoForMovingBlock = true;
    // Without a preview and without a change there is nothing to trim, and no edit is made.
    if (m_drag.blockPercentStartTime == m_drag.initialBlockPercentStartTime && m_drag.blockPercentEndTime == m_drag.initialBlockPercentEndTime
        && !m_drag.needsUpdateTimelineBlock)
        return;
    showPointer();
    // Has to come before the commit, so that the composition is rebuilt with the real transitions
    // and not with the zeros of the preview.
    restoreTransitionTimes();
    commitClipTrim(i, start);
}

// Makes the same edits call as the preview, now with the edge's final time and with undo allowed.
// Without a transport the trim is still made; only the seek is left out.
void TimelineView::commitClipTrim(qsizetype i, bool start)
{
    PlaybackTransport *transport = m_n.transport;
    if (transport) {
        if (start)
            transport->setPending(PlaybackJob::CompleteSeekStartFromTimelineView, false);
        else
            transport->setPending(PlaybackJob::CompleteSeekEndFromTimelineView, false);
    }
    const QVariant self = QVariant::fromValue<QObject *>(this);
    if (start)
        m_n.clips->edits().updateStartTimeFromTimelineView(self);
    else
        m_n.clips->edits().updateEndTimeFromTimelineView(self);
    if (!transport)
        return;
    // Puts the playhead on the trimmed edge, measured in the rebuilt layout because the trim has
    // changed the clip's length.
    if (m_n.clock && m_n.clock->playerItemIsReadyToPlay()) {
        const ClipBlocks after = clipBlocks();
        if (i < after.size()) {
            const VideoImage &rebuilt = *m_n.clips->videoImages().at(i);
            seek(start ? after.startSeconds(i) : after.startSeconds(i) + rebuilt.playingLength());
        }
    } else if (start) {
        transport->setPending(PlaybackJob::CompleteSeekStartFromTimelineView);
    } else {
        transport->setPending(PlaybackJob::CompleteSeekEndFromTimelineView);
    }
}

// ---- Cut and split -----------------------------------------------------------------------------

bool TimelineView::hasCutSplitRange() const
{
    // A range over the whole clip does not count as one. The exact comparison works because the
    // resets and the limits assign precisely 0 and 1.
    const qsizetype clips = m_n.clips ? m_n.clips->videoImages().size() : 0;
    return m_drag.isCutSplit && m_drag.lastCutSplitBlock >= 0 && m_drag.lastCutSplitBlock < clips
        && !(m_drag.cutSplitStart == 0 && m_drag.cutSplitEnd == 1);
}

// Hands over the range as it stands, without asking hasCutSplitRange(). After the reset the block
// is NotFound until another press in cut/split mode picks a clip.
void TimelineView::cutOrSplit(bool cut)
{
    if (CutCompositionController *editor = m_n.cutEditor) {
        const CutSplitBand band{m_drag.cutSplitStart, m_drag.cutSplitEnd, m_drag.lastCutSplitBlock};
        if (cut)
            editor->cutVideoTimeline(band);
        else
            editor->splitVideoTimeline(band);
    }
    // The range is spent, whatever the cut editor made of it.
    m_drag.cutSplitStart = 0.0;
    m_drag.cutSplitEnd = 1.0;
    m_drag.lastCutSplitBlock = NotFound;
    update();
}

void TimelineView::timelineCutVideoFrom(QObject *sender)
{
    (void)sender;
    cutOrSplit(true);
}

void TimelineView::timelineCutVideoFromMenu(QObject *sender)
{
    (void)sender;
    cutOrSplit(true);
}

void TimelineView::timelineSplitVideoFrom(QObject *sender)
{
    (void)sender;
    cutOrSplit(false);
}

void TimelineView::timelineSplitVideoFromMenu(QObject *sender)
{
    (void)sender;
    cutOrSplit(false);
}
