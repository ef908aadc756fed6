// The effect rows' part of the timeline's mouse handling. In move mode a press grabs a
// block's start edge, its end edge or the whole block, a drag resizes or moves the effect's
// range (shown live in both this view and the filter-times view, with the magnet's snapping,
// a seek to a dragged edge and the scrolling that keeps the block in sight) and the release
// commits the range to the chain. In reorder mode the row is carried to another row and the
// release moves the effect in the chain. The chain changes only at the release, through the
// chain's editor, which registers the undo step.
#include "timeline/TimelineView.h"

#include "composition/VideoCompositionController.h"
#include "timeline/Autoscroll.h"
#include "timeline/ClipBlocks.h"
#include "timeline/EffectRowCommands.h"
#include "timeline/FilterTimesView.h"
#include "model/TimelineMarkers.h"
#include "timeline/TimelineRows.h"
#include "timeline/TimelineTimesView.h"
#include "model/PlaybackClock.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace timelineeffectrows {

// A whole block is caught within 5 points of a target and held until its would-be place is
// 6 points away; a single edge snaps within 5 points and is never held.
constexpr double catchPoints = 5.0;
constexpr double holdPoints = 6.0;

} // namespace timelineeffectrows

bool TimelineView::pressEffectRows(QPointF p)
{
    FilterTimesView *view = m_n.filterTimesView;
    if (!view)
        return false;
    const double Wp = compositionWidth() - m_frameWoffset;
    const double fwo2 = m_frameWoffset / 2;
    double y = m_frameHoffset + m_frameHeight;
    for (qsizetype i = 0; i < view->filterObjects.size(); ++i) {
        const double h = calculateHeightForIndex(i);
        const double bottom = y;
        y += h;
        if (!(p.y() >= bottom && p.y() < bottom + h))
            continue;
        const auto [s, e] = timelinerows::fractionsOf(view->filterObjects.at(i));
        const double xs = Wp * s, xe = Wp * e;
        const double ds = std::abs(p.x() - xs), de = std::abs(p.x() - xe);
        bool taken = false;
        if (p.x() >= xs + fwo2 && p.x() < xe + fwo2) {
            const double zone = (xe - xs) / 10;
            if (ds < zone || de < zone)
                (ds <= de ? m_drag.movingFilterStart : m_drag.movingFilterEnd) = 0;
            else
                m_drag.movingFilterStart = m_drag.movingFilterEnd = 0;
            taken = true;
        } else if (p.x() >= fwo2 && p.x() < fwo2 + Wp) {
            // Beside the block: the nearer edge, which the first drag step brings to the mouse.
            (ds <= de ? m_drag.movingFilterStart : m_drag.movingFilterEnd) = 0;
            taken = true;
        }
        if (!taken)
            continue;
        m_drag.movingFilterBlock = i;
        m_drag.indexOfSelectedFilter = i;
        const QVariantMap row = view->filterObjects.at(i).toMap();
        if (!m_drag.isReordering) {
            m_drag.mouseDownStartTime = s;
            m_drag.mouseDownEndTime = e;
        } else {
            m_drag.drawForReordering = true;
        }
        if (m_n.effectRows)
            m_n.effectRows->scrollToFilterView(row);
        return true;
    }
    return false;
}

void TimelineView::dragEffectRow(QPointF p, const QMouseEvent *event)
{
    if (m_drag.isReordering)
        autoscrollToPoint(this, event->position());
    else
        updatePercentPointsWithMousePoint(p, event);
    m_drag.mouseStartPoint = p;
    update();
    if (m_n.filterTimesView)
        m_n.filterTimesView->update();
}

void TimelineView::updatePercentPointsWithMousePoint(QPointF point, const QMouseEvent *event)
{
    using namespace timelineeffectrows;
    FilterTimesView *view = m_n.filterTimesView;
    if (!view || m_drag.movingFilterBlock < 0 || m_drag.movingFilterBlock >= view->filterObjects.size())
        return;
    const double W = compositionWidth(), D = compositionDuration(), B = width();
    const double Wp = W - m_frameWoffset;
    if (!(Wp > 0) || !(D > 0))
        return;
    QVariant &row = view->filterObjects[m_drag.movingFilterBlock];
    const auto [s0, e0] = timelinerows::fractionsOf(row);
    double x = point.x();
    const double mx = m_drag.mouseStartPoint.x();
    const bool whole = m_drag.movingFilterStart == 0 && m_drag.movingFilterEnd == 0;
    const ClipBlocks blocks = clipBlocks();
    const QList<MarkerRecord> markers = m_n.markers ? m_n.markers->markersArray() : QList<MarkerRecord>();

    double s = s0, e = e0;
    // A whole block moves by the mouse's movement unless the magnet placed it in this step.
    bool placed = false;
    if (m_drag.isMagnetic && blocks.size() > 0) {
        if (whole && (m_drag.filterIsMagnetizedStart || m_drag.filterIsMagnetizedEnd)) {
            const bool start = m_drag.filterIsMagnetizedStart;
            double &magnetic = start ? m_drag.magneticStart : m_drag.magneticEnd;
            const double wouldBe = (x - mx) / Wp + magnetic;
            placed = true;
            if (std::abs(Wp * wouldBe - m_drag.currentMagnetizedPoint) < holdPoints) {
                magnetic = wouldBe;
            } else {
                // The hold ends: the held edge goes where it would have been, the other
                // follows at the block's length.
                const double length = e0 - s0;
                s = start ? wouldBe : wouldBe - length;
                e = start ? wouldBe + length : wouldBe;
                magnetic = 0.0;
                (start ? m_drag.filterIsMagnetizedStart : m_drag.filterIsMagnetizedEnd) = false;
            }
        } else if (whole) {
            const double sw = (x - mx) / Wp + s0, ew = (x - mx) / Wp + e0;
            const auto catchStart = [&](double X) {
                s = X / W;
                e = s + (e0 - s0);
                m_drag.magneticStart = X / W;
                m_drag.currentMagnetizedPoint = X;
                m_drag.filterIsMagnetizedStart = true;
                placed = true;
            };
            const auto catchEnd = [&](double X) {
                e = X / W;
                s = e - (e0 - s0);
                m_drag.magneticEnd = X / W;
                m_drag.currentMagnetizedPoint = X;
                m_drag.filterIsMagnetizedEnd = true;
                placed = true;
            };
            // A target catches the start, else the end.
            const auto either = [&](double X) {
                if (std::abs(Wp * sw - X) < catchPoints)
                    catchStart(X);
                else if (std::abs(Wp * ew - X) < catchPoints)
                    catchEnd(X);
                return placed;
            };
            const auto clipEdges = [&](qsizetype i) {
                const double L = blocks.x(i) + m_frameWoffset / 2, R = blocks.x(i) + blocks.w(i) - m_frameWoffset / 2;
                if (sw > 0 && std::abs(Wp * sw - L) < catchPoints)
                    catchStart(L);
                else if (ew < 1 && std::abs(Wp * ew - R) < catchPoints)
                    catchEnd(R);
                return placed;
            };
            const auto timeTarget = [&](double seconds) {
                const double X = seconds / D * W;
                return X >= 0 && X <= B && either(X);
            };
            bool caught = clipEdges(0);
            for (qsizetype k = 0; !caught && k < markers.size(); ++k)
                caught = markers.at(k).markerValue < D && either(markers.at(k).markerValue / D * W);
            if (!caught && m_views.timelineTimesView)
                caught = timeTarget(m_views.timelineTimesView->currentDynamicTimeValue())
                      || timeTarget(m_views.timelineTimesView->currentTimeValue());
            for (qsizetype i = 1; !caught && i < blocks.size(); ++i)
                caught = clipEdges(i);
        } else {
            // One edge: the mouse itself snaps, with no hold.
            const auto near = [&x](double X) {
                if (std::abs(x - X) < catchPoints) {
                    x = X;
                    return true;
                }
                return false;
            };
            const auto clipEdges = [&](qsizetype i) {
                return near(blocks.x(i) + m_frameWoffset / 2) || near(blocks.x(i) + blocks.w(i) - m_frameWoffset / 2);
            };
            bool caught = clipEdges(0);
            for (qsizetype k = 0; !caught && k < markers.size(); ++k)
                caught = markers.at(k).markerValue < D && near(markers.at(k).markerValue / D * W);
            for (qsizetype i = 1; !caught && i < blocks.size(); ++i)
                caught = clipEdges(i);
        }
    }

    if (whole) {
        if (!placed) {
            s = s0 + (x - mx) / Wp;
            e = e0 + (x - mx) / Wp;
        }
        scrollWithMovedBlock(Wp * s, Wp * e, event);
    } else {
        autoscrollToPoint(this, event ? event->position() : toWidget(point));
        const double v = (x - m_frameWoffset / 2) / Wp;
        if (m_drag.movingFilterStart == 0)
            s = v;
        else
            e = v;
    }
    if (s > e) {
        std::swap(s, e);
        // Dragged past the other edge, the edge carries on as that one.
        if (!whole)
            std::swap(m_drag.movingFilterStart, m_drag.movingFilterEnd);
    }
    if (s <= 0)
        s = 0;
    if (e >= 1)
        e = 1;
    timelinerows::setFractions(row, s, e);
    if (whole)
        return;
    Filter *effect = timelinerows::effectOf(row);
    if (m_drag.movingFilterStart == 0 && s != s0) {
        seek(s * D);
        m_drag.proposedTimesFromTimelineView = ProposedFrameTimes{s * D, std::nullopt, effect};
    } else if (m_drag.movingFilterEnd == 0 && e != e0) {
        seek(e * D);
        m_drag.proposedTimesFromTimelineView = ProposedFrameTimes{std::nullopt, e * D, effect};
    }
}

void TimelineView::scrollWithMovedBlock(double xs, double xe, const QMouseEvent *event)
{
    double vx = 0, vw = width();
    if (m_views.timelineScrollView) {
        vx = std::abs(double(m_views.timelineScrollView->horizontalScrollBar()->value()));
        vw = m_views.timelineScrollView->viewport()->width();
    }
    const bool followingEdge = m_drag.dragType == 1 || m_drag.dragType == 2;
    const auto followMouse = [&] {
        m_drag.dragType = 0;
        if (event)
            autoscrollToPoint(this, event->position());
    };
    if (std::abs(xs - vx) <= std::abs(xe - (vx + vw))) {
        if (vx <= xs || followingEdge) {
            m_drag.dragType = 1;
            autoscrollToXCoordinate(xs, event);
        } else {
            followMouse();
        }
    } else if (xe <= vx + vw || followingEdge) {
        m_drag.dragType = 2;
        autoscrollToXCoordinate(xe, event);
    } else {
        followMouse();
    }
}

void TimelineView::releaseEffectRow(QPointF p)
{
    FilterTimesView *view = m_n.filterTimesView;
    if (!view || m_drag.movingFilterBlock >= view->filterObjects.size())
        return;
    const qsizetype count = view->filterObjects.size();
    if (m_drag.isReordering) {
        // Below the first row there is no row to name: that goes to the first place.
        const qsizetype under = calculateIndexForYPosition(p.y() - (m_frameHeight + m_frameHoffset));
        const qsizetype to = under == NotFound ? 0 : std::min(count - 1, under);
        if (m_n.effectRows)
            m_n.effectRows->moveFilterFrom({{QStringLiteral("filterBlockIndexFrom"), quint64(m_drag.movingFilterBlock)},
                                            {QStringLiteral("filterBlockIndexTo"), quint64(to)}});
        update();
        return;
    }
    const QVariant &row = view->filterObjects.at(m_drag.movingFilterBlock);
    const auto [s, e] = timelinerows::fractionsOf(row);
    if (s == m_drag.mouseDownStartTime && e == m_drag.mouseDownEndTime)
        return;
    if (m_n.clock)
        editPlayerTimeRecord(*m_n.clock, [&](PlayerTimeRecord &record) { record.timeIsValid = false; });
    if (m_n.effectRows)
        m_n.effectRows->updateVideoFilterTimeFrom(row.toMap());
    view->update();
}
