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
constexpr double holdPoints = 6.0;

} // namespace timelineclipediting

ClipBlocks TimelineView::clipBlocks() const
{
    return ClipBlocks(m_n.clips ? m_n.clips->videoImages() : QList<VideoImageRef>(), compositionDuration(),
                      compositionWidth());
}

bool TimelineView::mouseIsRefused() const
{
    return (m_n.clips && m_n.clips->videoCompositionIsWorking())
        || (m_n.filterTimesView && !m_n.filterTimesView->filterViewAcceptsMouseEvents) || !m_n.transport
        || !(m_n.clock && m_n.clock->playerItemIsReadyToPlay());
}

void TimelineView::seek(double seconds)
{
    if (!m_n.transport || !std::isfinite(seconds))
        return;
    m_n.transport->setUpdateVideoSliderFromImageView(true);
    m_n.transport->setCurrentTimeWithMaximumPrecision(seconds);
}

void TimelineView::autoscrollToXCoordinate(double x, const QMouseEvent *event)
{
    autoscrollToPoint(this, QPointF(x, event ? event->position().y() : 0.0));
}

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
    if (event->button() == Qt::RightButton) {
        rightMouseDown(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (mouseIsRefused())
        return;
    const double now = m_n.clock ? m_n.clock->playerCurrentTime() : 0.0;
    m_mouseMovedLastSeekTime = now;
    m_mouseMovedTempLastSeekTime = now;
    m_proposedTimes.reset();
    m_currentSelectedBlock = NotFound;
    m_currentSeekTime = 0.0;
    m_drawForReordering = false;
    m_isMouseDown = true;
    m_movingBlock = m_subBlock = m_movingFilterBlock = NotFound;
    m_movingFilterStart = m_movingFilterEnd = m_movingStart = m_movingEnd = NotFound;
    m_dragType = m_movingCutSplitStart = m_movingCutSplitEnd = NotFound;
    m_mouseDownStartTime = m_mouseDownEndTime = 0.0;
    m_filterIsMagnetizedStart = m_filterIsMagnetizedEnd = m_blockIsMagnetizedStart = m_blockIsMagnetizedEnd = false;
    m_magneticStart = 0.0;
    m_magneticEnd = 1.0;
    m_currentMagnetizedPoint = 0.0;
    m_needsUpdateTimelineBlock = false;
    m_transitionTimes.clear();

    const QPointF p = fromWidget(event->position());
    m_movingStartPoint = m_mouseStartPoint = m_movingPoint = p;
    if (!m_isCutSplit) {
        m_cutSplitStart = 0.0;
        m_cutSplitEnd = 1.0;
        m_lastCutSplitBlock = NotFound;
    }
    if (pressEffectRows(p)) {
        update();
        return;
    }
    const ClipBlocks blocks = clipBlocks();
    const qsizetype i = p.y() <= m_frameHeight ? blocks.indexAt(p.x()) : -1;
    if (i < 0) {
        m_indexOfSelectedFilter = NotFound;
        update();
        return;
    }
    m_movingBlock = m_currentSelectedBlock = i;
    m_n.clips->setIndexOfMenuItem(i);
    if (VideoCompositionBrowserView *strip = m_n.clips->imageBrowserView())
        strip->setSelectionIndexes({i}, false);
    else
        m_n.clips->setSelectionIndexes({i});
    if (m_isCutSplit) {
        pressCutSplitRange(blocks, i, p);
        return;
    }
    const double x = blocks.x(i), w = blocks.w(i);
    const double ds = std::abs(p.x() - (x + m_frameWoffset / 2));
    const double de = std::abs(p.x() - (x + w - m_frameWoffset / 2));
    const double zone = (w - m_frameWoffset) / 10;
    m_startPoint = p;
    if (ds >= zone && de >= zone) {
        m_movingStart = m_movingEnd = 0;
        update();
        return;
    }
    pressTrimEdge(blocks, i, ds <= de);
}

void TimelineView::pressTrimEdge(const ClipBlocks &before, qsizetype i, bool startEdge)
{
    VideoImage &c = *m_n.clips->videoImages().at(i);
    if (startEdge)
        m_movingStart = 0;
    else
        m_movingEnd = 0;
    m_currentSelectedBlock = i;
    m_currentSeekTime = startEdge ? 0.0 : c.duration;
    m_blockPercentStartTime = m_initialBlockPercentStartTime = 0.0;
    m_blockPercentEndTime = m_initialBlockPercentEndTime = 1.0;
    m_canUndoForMovingBlock = false;
    m_undoMovingValue = startEdge ? c.startTime : c.endTime;

    // Nothing of the source lies beyond the edge: the edge is where it can go no further.
    const bool hidesNothing = startEdge ? (c.currentStart <= 0 && c.currentStart <= c.startTime)
                                        : (c.duration <= c.endTime - c.startTime);
    if (hidesNothing) {
        const double S = before.startSeconds(i);
        seek(startEdge ? S : S + c.playingLength() * m_blockPercentEndTime);
        update();
        return;
    }

    // The preview: the clip shows its whole source, no clip has a transition, and the
    // pointer stays out of the way until the release commits the trim.
    hidePointer();
    m_needsUpdateTimelineBlock = true;
    for (const VideoImageRef &clip : m_n.clips->videoImages()) {
        m_transitionTimes << clip->transitionEndDuration;
        clip->transitionEndDuration = 0;
    }
    const double T = i > 0 ? m_transitionTimes.at(i - 1) : 0.0;
    const double b = before.w(i) - m_frameWoffset;
    if (m_n.transport) {
        if (startEdge)
            m_n.transport->setNeedsCompleteSeekStartTemporaryFTV(false);
        else
            m_n.transport->setNeedsCompleteSeekEndTemporaryFTV(false);
    }
    const QVariant self = QVariant::fromValue<QObject *>(this);
    if (startEdge)
        m_n.clips->updateStartTimeFromTimelineView(self);
    else
        m_n.clips->updateEndTimeFromTimelineView(self);

    const ClipBlocks after = clipBlocks();
    if (i >= after.size())
        return;
    const VideoImage &rebuilt = *m_n.clips->videoImages().at(i);
    const double a = after.w(i) - m_frameWoffset;
    const double u = rebuilt.playingLength();
    double fraction = startEdge ? 0.0 : 1.0;
    if (a > 0 && u > 0 && std::isfinite(b))
        fraction = startEdge ? (a - b - (T / u) * a) / a : b / a;
    if (startEdge)
        m_blockPercentStartTime = m_initialBlockPercentStartTime = fraction;
    else
        m_blockPercentEndTime = m_initialBlockPercentEndTime = fraction;
    if (m_n.transport && m_n.clock && m_n.clock->playerItemIsReadyToPlay()) {
        seek(after.startSeconds(i) + rebuilt.playingLength() * fraction);
        update();
    } else if (m_n.transport) {
        if (startEdge)
            m_n.transport->setNeedsCompleteSeekStartTemporaryFTV(true);
        else
            m_n.transport->setNeedsCompleteSeekEndTemporaryFTV(true);
    }
}

double TimelineView::minimumFraction(const ClipBlocks &blocks, qsizetype i) const
{
    // Half a second of composition time as a fraction of the block.
    const double inner = blocks.w(i) - m_frameWoffset;
    const double W = compositionWidth(), D = compositionDuration();
    if (!(inner > 0) || !(W > 0) || !(D > 0))
        return 0.0;
    return 0.5 / ((inner / W) * D);
}

void TimelineView::pressCutSplitRange(const ClipBlocks &blocks, qsizetype i, QPointF p)
{
    if (m_lastCutSplitBlock != i) {
        m_cutSplitStart = 0.0;
        m_cutSplitEnd = 1.0;
        m_lastCutSplitBlock = i;
    }
    const double x = blocks.x(i), inner = blocks.w(i) - m_frameWoffset;
    const double W = compositionWidth(), D = compositionDuration();
    if (!(inner > 0) || !(W > 0)) {
        update();
        return;
    }
    const double bs = x + m_frameWoffset / 2 + inner * m_cutSplitStart;
    const double be = x + m_frameWoffset / 2 + inner * m_cutSplitEnd;
    const bool start = std::abs(p.x() - bs) <= std::abs(p.x() - be);
    (start ? m_movingCutSplitStart : m_movingCutSplitEnd) = 0;
    double &grabbed = start ? m_cutSplitStart : m_cutSplitEnd;
    grabbed = (p.x() - x) / inner;
    m_cutSplitStart = std::max(m_cutSplitStart, 0.0);
    m_cutSplitEnd = std::min(m_cutSplitEnd, 1.0);
    const double m = minimumFraction(blocks, i);
    if (m_cutSplitEnd - m_cutSplitStart < m) {
        if (start)
            m_cutSplitStart = m_cutSplitEnd - m;
        else
            m_cutSplitEnd = m_cutSplitStart + m;
    }
    seek((x + inner * grabbed) / W * D);
    m_startPoint = p;
    update();
}

// ---- Drag --------------------------------------------------------------------------------------

void TimelineView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_isMouseDown) {
        if (event->buttons() == Qt::NoButton)
            hoverMoved(fromWidget(event->position()));
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (mouseIsRefused())
        return;
    m_subBlock = NotFound;
    const QPointF p = fromWidget(event->position());
    if (m_movingFilterBlock >= 0) {
        dragEffectRow(p, event);
        return;
    }
    if (m_movingBlock < 0)
        return;
    m_movingPoint = p;
    const ClipBlocks blocks = clipBlocks();
    if (m_movingBlock >= blocks.size())
        return;
    if (!m_isCutSplit && m_movingStart == 0 && m_movingEnd == 0) {
        const qsizetype j = blocks.indexAt(p.x());
        m_subBlock = j >= 0 && p.y() <= 1.5 * m_frameHeight - m_frameHoffset ? j : NotFound;
        autoscrollToPoint(this, event->position());
    } else {
        dragClipEdge(blocks, p, event);
    }
    if (m_isCutSplit)
        m_startPoint = p;
    else
        m_movingStartPoint = p;
    update();
}

void TimelineView::dragClipEdge(const ClipBlocks &blocks, QPointF p, const QMouseEvent *event)
{
    using namespace timelineclipediting;
    const qsizetype i = m_movingBlock;
    const double x = blocks.x(i), w = blocks.w(i), inner = w - m_frameWoffset;
    const double W = compositionWidth(), D = compositionDuration();
    if (!(inner > 0) || !(W > 0) || !(D > 0))
        return;
    const bool range = m_isCutSplit;
    const bool start = range ? m_movingCutSplitStart == 0 : m_movingStart == 0;
    if (range && m_movingCutSplitStart != 0 && m_movingCutSplitEnd != 0)
        return;
    const QPointF q = range ? m_startPoint : m_movingStartPoint;
    const double d = (p.x() - q.x()) / inner;
    double &pairStart = range ? m_cutSplitStart : m_blockPercentStartTime;
    double &pairEnd = range ? m_cutSplitEnd : m_blockPercentEndTime;
    // A trim edge drags one end of the clip: the other is where the clip's trim has it.
    if (!range)
        (start ? pairEnd : pairStart) = start ? 1.0 : 0.0;
    double &v = start ? pairStart : pairEnd;
    const double m = minimumFraction(blocks, i);
    const auto clamp = [&] {
        pairStart = std::max(pairStart, 0.0);
        pairEnd = std::min(pairEnd, 1.0);
    };
    const auto minimum = [&] {
        if (pairEnd - pairStart < m)
            v = start ? pairEnd - m : pairStart + m;
    };
    const auto follow = [&] {
        seek((x + w * v) / W * D);
        autoscrollToXCoordinate(x + w * v, event);
    };

    if (!m_isMagnetic) {
        v += d;
        clamp();
        minimum();
        follow();
        return;
    }
    bool &held = start ? m_blockIsMagnetizedStart : m_blockIsMagnetizedEnd;
    double &wouldBe = start ? m_magneticStart : m_magneticEnd;
    if (held) {
        wouldBe += d;
        const double o = start ? pairEnd : pairStart;
        if (start ? o - wouldBe < m : wouldBe - o < m)
            wouldBe = start ? o - m : o + m;
        wouldBe = start ? std::max(wouldBe, 0.0) : std::min(wouldBe, 1.0);
        if (std::abs(x + w * wouldBe - m_currentMagnetizedPoint) <= holdPoints)
            return;
        v = wouldBe;
        held = false;
        follow();
        return;
    }
    v += d;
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
    const bool mayMove = start ? v > 0 : v < 1;
    const auto snapTo = [&](double target) {
        v = (target - x) / inner;
        wouldBe = v;
        m_currentMagnetizedPoint = target;
        held = true;
    };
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
    m_proposedTimes.reset();
    m_drawForReordering = false;
    if (m_movingBlock >= 0 && m_n.clips && m_movingBlock < m_n.clips->videoImages().size()) {
        m_movingPoint = p;
        const ClipBlocks blocks = clipBlocks();
        if (!m_isCutSplit && m_movingStart == 0 && m_movingEnd == 0)
            releaseCarriedBlock(blocks, p);
        else if (!m_isCutSplit && (m_movingStart == 0 || m_movingEnd == 0))
            releaseTrimEdge(blocks, p);
    } else if (m_movingFilterBlock >= 0) {
        releaseEffectRow(p);
    }
    // A gesture that previewed and could not commit still leaves the clips as they were.
    showPointer();
    restoreTransitionTimes();
    m_isMouseDown = false;
    m_movingBlock = m_subBlock = m_movingStart = m_movingEnd = NotFound;
    m_movingFilterBlock = m_movingFilterStart = m_movingFilterEnd = NotFound;
    update();
}

void TimelineView::restoreTransitionTimes()
{
    if (m_transitionTimes.isEmpty())
        return;
    // Only the clips that are still there get theirs back.
    if (m_n.clips) {
        const QList<VideoImageRef> &clips = m_n.clips->videoImages();
        for (qsizetype k = 0; k < clips.size() && k < m_transitionTimes.size(); ++k)
            clips.at(k)->transitionEndDuration = m_transitionTimes.at(k);
    }
    m_transitionTimes.clear();
}

void TimelineView::releaseCarriedBlock(const ClipBlocks &blocks, QPointF p)
{
    qsizetype target = blocks.indexAt(p.x());
    if (target >= 0 && !(p.y() - m_frameHeight / 2 <= m_frameHeight))
        target = -1;
    if (target >= 0 && target != m_movingBlock) {
        m_n.clips->imageBrowserMoveItemsAtIndexes(nullptr, {m_movingBlock},
                                                  m_movingBlock < target ? target + 1 : target);
        m_currentSelectedBlock = target;
        return;
    }
    if (p.y() - (m_frameHeight - m_frameHoffset) / 2 > m_frameHeight + m_frameHoffset) {
        // Dropped among the effect rows: the clip's video becomes an overlay effect.
        m_currentSelectedBlock = m_movingBlock;
        if (EffectRowCommands *rows = m_n.effectRows) {
            QPointer<TimelineView> self(this);
            QTimer::singleShot(0, this, [self, rows] {
                if (self)
                    rows->addMenuVideoCurrentFilter();
            });
        }
    }
}

void TimelineView::releaseTrimEdge(const ClipBlocks &blocks, QPointF p)
{
    const qsizetype i = m_movingBlock;
    const bool start = m_movingStart == 0;
    const double inner = blocks.size() > i ? blocks.w(i) - m_frameWoffset : 0.0;
    if (inner > 0) {
        (start ? m_blockPercentEndTime : m_blockPercentStartTime) = start ? 1.0 : 0.0;
        double &v = start ? m_blockPercentStartTime : m_blockPercentEndTime;
        v += (p.x() - m_movingStartPoint.x()) / inner;
        m_blockPercentStartTime = std::max(m_blockPercentStartTime, 0.0);
        m_blockPercentEndTime = std::min(m_blockPercentEndTime, 1.0);
        const double m = minimumFraction(blocks, i);
        if (m_blockPercentEndTime - m_blockPercentStartTime < m)
            v = start ? m_blockPercentEndTime - m : m_blockPercentStartTime + m;
    }
    const VideoImage &c = *m_n.clips->videoImages().at(i);
    const double v = start ? m_blockPercentStartTime : m_blockPercentEndTime;
    m_currentSelectedBlock = i;
    m_currentSeekTime = c.currentStart + v * c.currentDuration;
    m_canUndoForMovingBlock = true;
    if (m_blockPercentStartTime == m_initialBlockPercentStartTime && m_blockPercentEndTime == m_initialBlockPercentEndTime
        && !m_needsUpdateTimelineBlock)
        return;
    showPointer();
    restoreTransitionTimes();
    commitClipTrim(i, start);
}

void TimelineView::commitClipTrim(qsizetype i, bool start)
{
    PlaybackTransport *transport = m_n.transport;
    if (transport) {
        if (start)
            transport->setNeedsCompleteSeekStartFromTimelineView(false);
        else
            transport->setNeedsCompleteSeekEndFromTimelineView(false);
    }
    const QVariant self = QVariant::fromValue<QObject *>(this);
    if (start)
        m_n.clips->updateStartTimeFromTimelineView(self);
    else
        m_n.clips->updateEndTimeFromTimelineView(self);
    if (!transport)
        return;
    if (m_n.clock && m_n.clock->playerItemIsReadyToPlay()) {
        const ClipBlocks after = clipBlocks();
        if (i < after.size()) {
            const VideoImage &rebuilt = *m_n.clips->videoImages().at(i);
            seek(start ? after.startSeconds(i) : after.startSeconds(i) + rebuilt.playingLength());
        }
    } else if (start) {
        transport->setNeedsCompleteSeekStartFromTimelineView(true);
    } else {
        transport->setNeedsCompleteSeekEndFromTimelineView(true);
    }
}

// ---- Cut and split -----------------------------------------------------------------------------

bool TimelineView::hasCutSplitRange() const
{
    const qsizetype clips = m_n.clips ? m_n.clips->videoImages().size() : 0;
    return m_isCutSplit && m_lastCutSplitBlock >= 0 && m_lastCutSplitBlock < clips
        && !(m_cutSplitStart == 0 && m_cutSplitEnd == 1);
}

void TimelineView::cutOrSplit(bool cut)
{
    if (CutCompositionController *editor = m_n.cutEditor) {
        const CutSplitBand band{m_cutSplitStart, m_cutSplitEnd, m_lastCutSplitBlock};
        if (cut)
            editor->cutVideoTimeline(band);
        else
            editor->splitVideoTimeline(band);
    }
    // The range is spent, whatever the cut editor made of it.
    m_cutSplitStart = 0.0;
    m_cutSplitEnd = 1.0;
    m_lastCutSplitBlock = NotFound;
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
