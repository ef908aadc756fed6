/*
 * Draws one row per effect, with its range as a bar, and edits those ranges by mouse, menu and
 * popover. A row in filterObjects is a map whose times are fractions from 0 to 1 of the width. A
 * press stores its row in movingRect, and the menu commands act on that row later; the popover
 * keeps its own index. A drag changes only filterObjects until the release reports the result to
 * rowCommands, while menu and popover edits are reported at once. setNeighbours supplies the
 * objects that this depends on.
 */
#include "timeline/FilterTimesView.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "controls/ExpandCollapseButton.h"
#include "controls/FieldShortcuts.h"
#include "controls/MousePositionView.h"
#include "controls/PositionPadDelegate.h"
#include "controls/Popover.h"
#include "controls/TextFieldNumberFormatter.h"
#include "model/ChainLookup.h"
#include "model/ClockText.h"
#include "model/EffectChain.h"
#include "model/capabilities/MaskingFilter.h"
#include "model/capabilities/PathFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "timeline/EffectRowCommands.h"
#include "model/PlaybackClock.h"
#include "model/PlaybackTransport.h"
#include "model/TimeDisplayMode.h"
#include "timeline/ImageBrowserController.h"
#include "model/TimelineMarkers.h"
#include "timeline/TimelineView.h"


namespace filtertimesview {

const QString timesKey = QStringLiteral("viewFilterTimes");
const QString refKey = QStringLiteral("viewFilterRef");
// Sets a view's frame in its parent, in upward coordinates (y 0 at the parent's foot).
void setBottomAreaFrame(QWidget *view, const QRectF &frame)
{
    if (!view || !view->parentWidget())
        return;
    // Qt's y grows downwards: in a parent 400 high, a frame at y 0 with height 100 gets its top at
    // 300.
    const double top = view->parentWidget()->height() - frame.y() - frame.height();
    view->setGeometry(QRectF(frame.x(), top, frame.width(), frame.height()).toRect());
}

void timelineNeedsDisplay(const FilterTimesView::Neighbours &n)
{
    if (n.timelineView)
        n.timelineView->update();
}

// The widest a time label outside its bar may be; longer text is elided when painted.
constexpr double labelCap = 100.0;

QColor amber(double alpha)
{
    return QColor::fromRgbF(1.0f, 0.73f, 0.15f, float(alpha));
}

QColor white(double level, double alpha)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// The point-in-rectangle test of the rows: minimum edges inside, maximum edges outside.
bool contains(const QRectF &r, const QPointF &p)
{
    // Because the far edges are outside, a point on the border of two rows belongs to the lower
    // one only, and a range of no width is never hit.
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

} // namespace filtertimesview

FilterTimesView::FilterTimesView(QWidget *parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent must fill the whole widget before any
    // early return.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

FilterTimesView::~FilterTimesView() = default;

void FilterTimesView::setNeighbours(const Neighbours &neighbours)
{
    // The filter comes off the old viewport before m_n is replaced, or that viewport's resizes
    // would keep arriving at eventFilter.
    if (m_n.scrollView && m_n.scrollView->viewport())
        m_n.scrollView->viewport()->removeEventFilter(this);
    m_n = neighbours;
    if (m_n.scrollView && m_n.scrollView->viewport()) {
        m_n.scrollView->viewport()->installEventFilter(this);
        resize(m_n.scrollView->viewport()->width(), height());
    }
    update();
}

// ---- Geometry ---------------------------------------------------------------------------------

double FilterTimesView::contentWidth() const
{
    // The viewport's width is the scale for drawing and hit testing alike; the two must use the
    // same one, or bars would not lie where they are grabbed.
    if (m_n.scrollView && m_n.scrollView->viewport())
        return m_n.scrollView->viewport()->width();
    return width();
}

std::pair<double, double> FilterTimesView::rowTimes(const QVariant &row)
{
    const QVariantList times = row.toMap().value(filtertimesview::timesKey).toList();
    // Missing or incomplete times read as an empty range, which rowDrawings leaves undrawn.
    if (times.size() < 2)
        return {0.0, 0.0};
    return {times.at(0).toDouble(), times.at(1).toDouble()};
}

QVariantMap FilterTimesView::row(qsizetype index) const
{
    // An index outside the rows gives an empty map, so callers can read keys from it without a
    // test of their own.
    return index >= 0 && index < filterObjects.size() ? filterObjects.at(index).toMap() : QVariantMap();
}

double FilterTimesView::rowAlpha(qsizetype index) const
{
    // While the chain and the rows differ in count (during an edit) every row is opaque.
    if (!m_n.chain)
        return 1.0;
    const QList<FilterEntryRef> entries = m_n.chain->entries();
    if (entries.size() != filterObjects.size() || index < 0 || index >= entries.size() || !entries.at(index))
        return 1.0;
    // An effect whose filterState is off shows at half opacity.
    return entries.at(index)->filterState ? 1.0 : 0.5;
}

QFont FilterTimesView::labelFont() const
{
    // Measuring in rowDrawings, eliding in shownLabel and painting share this font; a different
    // one in any of them would make fitted labels overflow or be cut.
    QFont f = font();
    f.setPixelSize(13);
    return f;
}

QString FilterTimesView::shownLabel(const QString &text, double width) const
{
    // Measured as the places were: a box as wide as its text holds it whole.
    return QFontMetricsF(labelFont()).elidedText(text, Qt::ElideRight, width);
}

QString FilterTimesView::timeText(double seconds, const char *clockFormat, const char *secondsFormat) const
{
    // clockFormat must hold one %s and secondsFormat one floating-point conversion, since asprintf
    // cannot check them against the arguments.
    const bool clock = m_n.timeDisplay && m_n.timeDisplay->globalTimeIsInMinutes();
    return clock ? QString::asprintf(clockFormat, qPrintable(clockTextForSeconds(seconds)))
                 : QString::asprintf(secondsFormat, seconds);
}

// Works out geometry and label texts for the rows from `first` up to but not including `end`,
// clamped to the rows there are, without painting anything. paintEvent uses it for the exposed
// rows and again for the ghost of a dragged one.
QList<FilterTimesView::RowDrawing> FilterTimesView::rowDrawings(qsizetype first, qsizetype end) const
{
    using Labels = RowDrawing::Labels;
    QList<RowDrawing> drawings;
    if (!m_n.framesStrip || !m_n.transport)
        return drawings;
    const double W = contentWidth(), D = m_n.transport->assetDuration();
    const QFontMetricsF metrics(labelFont());
    const auto capped = [&](const QString &text) { return std::min(metrics.horizontalAdvance(text), filtertimesview::labelCap); };
    for (qsizetype i = std::max<qsizetype>(first, 0); i < std::min(end, filterObjects.size()); ++i) {
        RowDrawing d;
        const auto [s, e] = rowTimes(filterObjects.at(i));
        const double y = rowHeight * double(i);
        d.alpha = rowAlpha(i);
        // The bar is inset by one on each side of its range: at W 800, times 0.25 to 0.5 span 200
        // to 400, and the bar starts at 201 and is 198 wide.
        d.bar = QRectF(W * s + 1, y + 1, W * e - W * s - 2, rowHeight - 2);
        // A bar without area (2 points wide or less) draws nothing at all.
        if (!(d.bar.width() > 0)) {
            // Undrawn rows are still added, so the result has one entry for each row asked for.
            // Their name stays empty.
            drawings << d;
            continue;
        }
        d.drawn = true;
        const QVariantMap r = filterObjects.at(i).toMap();
        const Filter *effect = ChainLookup::filterOfRow(r);
        const QString name = effect ? effect->displayName() : QString();
        const QString info = r.value(QStringLiteral("viewFilterInfo")).toString();
        d.name = info.isEmpty() ? name : QStringLiteral("%1 - %2").arg(name, info);
        const double bx = d.bar.x(), bw = d.bar.width();
        // Each time box takes half the bar, at most 100, less 2 for the gaps. A bar 198 wide gives
        // boxes 97 wide, the left one from 201 and the right one from 302.
        const double half = std::min(bw * 0.5, 100.0);
        d.leftBox = QRectF(W * s + 1, y + 1, half - 2, rowHeight - 2);
        d.rightBox = QRectF(W * e - half + 1, y + 1, half - 2, rowHeight - 2);
        // A mouse above the view counts as row 0; one below the last row matches no row, so
        // nothing is highlighted there.
        const qsizetype under = qsizetype(std::max(0.0, std::floor(mousePoint.y() / rowHeight)));
        d.highlighted = drawForReordering && under == i;

        const double start = D * s, end = D * e;
        d.startText = timeText(start, "%s", "%.1f s");
        d.endText = timeText(end, "%s", "%.1f s");
        // Both times must fit their boxes. If one is too wide, both move outside, so a bar never
        // mixes the two styles.
        if (metrics.horizontalAdvance(d.startText) <= d.leftBox.width()
            && metrics.horizontalAdvance(d.endText) <= d.rightBox.width()) {
            d.labels = Labels::Inside;
            d.startLabel = d.leftBox;
            d.endLabel = d.rightBox;
            drawings << d;
            continue;
        }
        // Outside the bar: the first placement that fits.
        QString a1 = timeText(start, "%s    ", "%.1f s   "), a2 = timeText(end, "  %s", "   %.1f s");
        // The spaces in the outside texts are the gaps to the bar and between the two times, so
        // they are measured with the text.
        double w1 = capped(a1), w2 = capped(a2);
        if (bx - w1 >= 0 && bx + bw + w2 <= W) {
            d.labels = Labels::StartLeftEndRight;
            d.startText = a1, d.endText = a2;
            d.startLabel = QRectF(bx - w1, y, w1, rowHeight);
            d.endLabel = QRectF(bx + bw, y, w2, rowHeight);
        } else if (QString b1 = timeText(start, "%s", "%.1f s"), b2 = timeText(end, " ,  %s    ", " , %.1f s   ");
                   w1 = capped(b1), w2 = capped(b2), bx - (w1 + w2) >= 0 && bx + bw + w2 > W) {
            // Reached when the end time would run past the right edge and both fit on the left.
            // With W 800, a bar from 760 to 790 and widths 40 and 50, the end would reach 840, so
            // the start label goes to 670 and the end label to 710. The condition has measured w1
            // and w2 afresh for these texts.
            d.labels = Labels::BothLeft;
            d.startText = b1, d.endText = b2;
            d.startLabel = QRectF(bx - w1 - w2, y, w1, rowHeight);
            d.endLabel = QRectF(bx - w2, y, w2, rowHeight);
        } else if (QString c1 = timeText(start, "   %s", "   %.1f s"), c2 = timeText(end, " , %s", " , %.1f s");
                   w1 = capped(c1), w2 = capped(c2), bx - w1 < 0 && bx + bw + w1 + w2 <= W) {
            // The mirror case: the start time would cross the left edge and both fit after the
            // bar, the start first.
            d.labels = Labels::BothRight;
            d.startText = c1, d.endText = c2;
            d.startLabel = QRectF(bx + bw, y, w1, rowHeight);
            d.endLabel = QRectF(bx + bw + w1, y, w2, rowHeight);
        } else {
            // No placement has room, as with a bar close to both edges. The bar and its boxes are
            // still drawn, without times.
            d.labels = Labels::None;
            d.startText.clear();
            d.endText.clear();
        }
        drawings << d;
    }
    return drawings;
}

void FilterTimesView::paintEvent(QPaintEvent *event)
{
    using namespace filtertimesview;
    QPainter painter(this);
    painter.fillRect(rect(), white(0.11, 1.0));
    if (!m_n.framesStrip)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont());
    const auto text = [&](const QRectF &box, const QString &s, const QColor &colour) {
        painter.setPen(colour);
        // The text is elided to the box it is drawn in, so a long effect name stays within its
        // bar.
        const QRectF inset = box.adjusted(0, 1, 0, -1);
        painter.drawText(inset, Qt::AlignCenter, shownLabel(s, inset.width()));
    };
    const QRect exposed = event->rect();
    // Only rows that meet the exposed area are worked out. The exposed bottom is the last pixel
    // inside, so its row is included by adding one to the end.
    const QList<RowDrawing> drawings = rowDrawings(qsizetype(std::floor(exposed.top() / rowHeight)),
                                                   qsizetype(std::floor(exposed.bottom() / rowHeight)) + 1);
    for (const RowDrawing &d : drawings) {
        if (!d.drawn)
            continue;
        painter.save();
        QPainterPath bar;
        bar.addRoundedRect(d.bar, 4, 4);
        painter.fillPath(bar, QColor::fromRgbF(0.36f, 0.36f, 0.36f, float(d.alpha)));
        text(d.bar, d.name, white(1.0, d.alpha));
        // The boxes replace what lies below them, the name's ends included.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QColor boxes = d.highlighted ? QColor::fromRgbF(0.19f, 0.19f, 0.19f, float(d.alpha)) : amber(d.alpha);
        painter.fillRect(d.leftBox, boxes);
        painter.fillRect(d.rightBox, boxes);
        // Back to blending before the labels, whose smoothed edges would otherwise replace the box
        // colour instead of mixing with it.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (d.labels == RowDrawing::Labels::Inside) {
            text(d.startLabel, d.startText, white(0.13, d.alpha));
            text(d.endLabel, d.endText, white(0.13, d.alpha));
        } else if (d.labels != RowDrawing::Labels::None) {
            text(d.startLabel, d.startText, white(1.0, d.alpha));
            text(d.endLabel, d.endText, white(1.0, d.alpha));
        }
        // Outlines come after the fills and texts, so neither covers them.
        painter.setPen(QPen(white(0.0, d.alpha), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(d.leftBox);
        painter.drawRect(d.rightBox);
        painter.drawPath(bar);
        painter.restore();
    }
    // The dragged row's ghost at the mouse.
    const QList<RowDrawing> moving = drawForReordering && movingRect >= 0 ? rowDrawings(movingRect, movingRect + 1)
                                                                          : QList<RowDrawing>();
    if (!moving.isEmpty()) {
        const double alpha = rowAlpha(movingRect);
        const double B = width();
        // The ghost is half the view wide and centred on the mouse. It is painted after the rows,
        // so it lies over them.
        const QRectF ghost(mousePoint.x() - 0.25 * B, mousePoint.y() - rowHeight / 2, 0.5 * B, rowHeight);
        QPainterPath path;
        path.addRoundedRect(ghost, 4, 4);
        painter.fillPath(path, amber(alpha));
        painter.setPen(QPen(white(0.0, alpha), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        text(ghost, moving.constFirst().name, white(0.13, alpha));
    }
}

// ---- Mouse ------------------------------------------------------------------------------------

void FilterTimesView::mousePressEvent(QMouseEvent *event)
{
    // An event left unaccepted goes on to the parent widget, so with mouse input switched off the
    // press is not swallowed here.
    event->setAccepted(filterViewAcceptsMouseEvents);
    if (!filterViewAcceptsMouseEvents)
        return;
    const QPointF p = event->position();
    if (event->button() == Qt::RightButton) {
        rightMouseDown(p, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    drawForReordering = false;
    // In movingStart and movingEnd, 0 means that this end follows the mouse and NotFound that it
    // stays put. Both at 0 move the whole bar.
    movingRect = movingStart = movingEnd = NotFound;
    mousePoint = p;
    mouseDownStartTime = mouseDownEndTime = 0;
    const double W = contentWidth();
    const auto grabNearerEdge = [&](double sx, double ex) {
        // Equal distances take the start.
        if (std::abs(p.x() - ex) < std::abs(p.x() - sx))
            movingEnd = 0;
        else
            movingStart = 0;
    };
    for (qsizetype i = 0; i < filterObjects.size(); ++i) {
        const auto [s, e] = rowTimes(filterObjects.at(i));
        const double sx = W * s, ex = W * e, y = rowHeight * double(i);
        if (filtertimesview::contains(QRectF(sx, y, ex - sx, rowHeight), p)) {
            movingRect = i;
            // The outer tenth at either end grabs that edge. On a bar from 200 to 400 the zone is
            // 20, so a press at 215 takes the start and one at 300 moves the whole bar.
            const double zone = (ex - sx) / 10;
            if (std::abs(p.x() - sx) < zone || std::abs(p.x() - ex) < zone)
                grabNearerEdge(sx, ex);
            else
                movingStart = movingEnd = 0;
            break;
        }
        // A press on the row beside its bar also counts and takes the nearer edge, which then
        // jumps to the mouse.
        if (filtertimesview::contains(QRectF(0, y, W, rowHeight), p)) {
            movingRect = i;
            grabNearerEdge(sx, ex);
            break;
        }
    }
    if (movingRect == NotFound)
        return;
    selectMovingRect();
    const QVariantMap r = row(movingRect);
    if (m_n.rowCommands)
        m_n.rowCommands->scrollToFilterView(r);
    // When reordering, the range stays untouched and only the ghost is shown, so the range fields
    // need no start values.
    if (isReordering) {
        drawForReordering = true;
        update();
        return;
    }
    // The range is remembered before the first update below, because a grabbed edge may already
    // move there. The release compares against it, so such a jump counts as an edit even without a
    // drag.
    std::tie(mouseDownStartTime, mouseDownEndTime) = rowTimes(r);
    // A grabbed edge jumps to the pressed x at once; a grabbed bar moves by nothing.
    updatePercentPointsWithMousePoint(p);
}

void FilterTimesView::mouseMoveEvent(QMouseEvent *event)
{
    if (!filterViewAcceptsMouseEvents || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF p = event->position();
    // This runs before mousePoint is overwritten: a whole bar moves by the distance from the
    // previous mousePoint, which would otherwise be zero.
    if (movingRect >= 0 && !isReordering)
        updatePercentPointsWithMousePoint(p);
    mousePoint = p;
    if (isReordering) {
        if (m_n.scrollView)
            m_n.scrollView->ensureVisible(int(p.x()), int(p.y()), 0, 0);
        update();
    }
}

void FilterTimesView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!filterViewAcceptsMouseEvents || event->button() != Qt::LeftButton)
        return;
    // The ghost is taken away before the row is checked, so it disappears even when the release
    // has no row to act on.
    drawForReordering = false;
    update();
    if (movingRect < 0 || movingRect >= filterObjects.size())
        return;
    if (!isReordering) {
        // An exact comparison is enough, since a range that did not move still holds the very
        // numbers read at the press.
        const auto [s, e] = rowTimes(filterObjects.at(movingRect));
        // A click without movement leaves no undo step.
        if (s == mouseDownStartTime && e == mouseDownEndTime)
            return;
        // The clock's time record is marked not valid before the chain's editor hears of the new
        // range; applyTimes and updateTypedTime keep the same order.
        if (m_n.clock)
            editPlayerTimeRecord(*m_n.clock, [&](PlayerTimeRecord &record) { record.timeIsValid = false; });
        if (m_n.rowCommands)
            m_n.rowCommands->updateVideoFilterTimeFrom(row(movingRect));
        return;
    }
    const qsizetype last = filterObjects.size() - 1;
    // A release above the rows moves the effect to row 0, one below them to the last row. The move
    // is reported even when the target is the row it came from.
    const qsizetype target = std::clamp<qsizetype>(qsizetype(std::floor(mousePoint.y() / rowHeight)), 0, last);
    if (m_n.rowCommands)
        m_n.rowCommands->moveFilterFrom({{QStringLiteral("filterBlockIndexFrom"), qulonglong(movingRect)},
                                         {QStringLiteral("filterBlockIndexTo"), qulonglong(target)}});
}

// Turns the mouse x into new times for the grabbed row, at the press and at each drag step. It
// changes only filterObjects and the drawing; reporting the edit is left to mouseReleaseEvent.
void FilterTimesView::updatePercentPointsWithMousePoint(const QPointF &point)
{
    if (movingRect < 0 || movingRect >= filterObjects.size())
        return;
    const double W = contentWidth();
    if (!(W > 0))
        return;
    auto [s, e] = rowTimes(filterObjects.at(movingRect));
    const double x = point.x();
    const bool whole = movingStart == 0 && movingEnd == 0;
    if (whole) {
        // At W 800, a move of 40 shifts both ends by 0.05.
        const double d = (x - mousePoint.x()) / W;
        s += d;
        e += d;
    } else if (movingEnd == 0) {
        e = x / W;
    } else if (movingStart == 0) {
        s = x / W;
    } else {
        return;
    }
    if (s > e) {
        // Keeps start before end when one edge is dragged past the other. With the end at 0.4, a
        // start dragged to 0.5 gives 0.4 to 0.5, and the mouse now holds the end.
        std::swap(s, e);
        // The edge under the mouse keeps following it.
        if (!whole)
            std::swap(movingStart, movingEnd);
    }
    // Each end on its own: a bar pushed past an end is cut there.
    s = std::max(s, 0.0);
    // The cut is stored, so the length is not regained: 0.8 to 1 pushed right by 0.1 becomes 0.9
    // to 1, and keeps that shorter length when moved back.
    e = std::min(e, 1.0);
    QVariantMap r = filterObjects.at(movingRect).toMap();
    r.insert(filtertimesview::timesKey, QVariantList{s, e});
    // toMap gave a copy, so the changed row has to be put back into the list.
    filterObjects[movingRect] = r;
    update();
    filtertimesview::timelineNeedsDisplay(m_n);
}

// ---- Menu and commands ------------------------------------------------------------------------

QString FilterTimesView::markerTitle(double seconds, const QString &name) const
{
    const VideoCompositionController *clips = m_n.clips;
    // The first clip words the time when there is one; without clips it is plain seconds.
    const QString time = clips && !clips->videoImages().isEmpty() ? clips->videoImages().first()->imageInfoForTime(seconds)
                                                                  : QString::asprintf("%.2f s", seconds);
    return name.isEmpty() ? time : QStringLiteral("%1 - %2").arg(name, time);
}

ContextMenuItems FilterTimesView::itemMenuItems() const
{
    // The list is built anew for each right press, so markers, paths and the checked path are
    // those of that moment. An entry carries its command and one value, which runCommand reads
    // back.
    const auto item = [](const QString &title, int command, const QVariant &object = {}) {
        return ContextMenuItem::make(title, command, object);
    };
    ContextMenuItems items;
    items << item(tr("Edit Time..."), UpdateFilterTime) << item(tr("Set time to current selected video"), UpdateFilterToVideo)
          << item(tr("Set time to total duration"), UpdateFilterToVideoTotalDuration)
          << item(tr("Set time to selected time range"), UpdateFilterToTimeRange) << ContextMenuItem::separator()
          << item(tr("Set start time to current time"), UpdateFilterStartTimeCurrent)
          << item(tr("Set end time to current time"), UpdateFilterEndTimeCurrent);
    const QList<MarkerRecord> markers = m_n.markers ? m_n.markers->markersArray() : QList<MarkerRecord>();
    if (!markers.isEmpty()) {
        ContextMenuItem start = item(tr("Set start time to marker"), 0), end = item(tr("Set end time to marker"), 0);
        for (const MarkerRecord &marker : markers) {
            const QString title = markerTitle(marker.markerValue, marker.markerName);
            // The marker's time itself travels with the entry, not its index, so a later change to
            // the marker list cannot redirect the command.
            start.submenu << item(title, UpdateFilterToMarker, marker.markerValue);
            end.submenu << item(title, UpdateFilterEndToMarker, marker.markerValue);
        }
        items << ContextMenuItem::separator() << start << end;
    }
    // The effects that follow a path: none, or one of the window's paths (checked when it
    // is the one followed, by name).
    const QVariantMap r = row(movingRect);
    // The row holds its effect weakly. If the effect is gone or follows no path, the cast gives
    // null and the path submenu is left out.
    const auto *follower = dynamic_cast<const PathFilter *>(r.value(filtertimesview::refKey).value<QPointer<Filter>>().data());
    if (follower && m_n.chain) {
        ContextMenuItem assign = item(tr("Assign path to filter"), 0);
        // 0 stands for no path and k + 1 for path k; assignPathToFilter undoes this shift.
        assign.submenu << item(tr("No path"), AssignPathToFilter, quint64(0));
        const PathRecordRef current = follower->currentPath();
        const QList<PathRecordRef> &paths = m_n.chain->pathsArray();
        for (qsizetype k = 0; k < paths.size(); ++k) {
            ContextMenuItem path = item(paths.at(k) ? paths.at(k)->name() : QString(), AssignPathToFilter, quint64(k + 1));
            path.checked = current && paths.at(k) && current->name() == paths.at(k)->name();
            assign.submenu << path;
        }
        items << ContextMenuItem::separator() << assign;
    }
    return items;
}

void FilterTimesView::rightMouseDown(const QPointF &point, const QPoint &globalPoint)
{
    movingRect = NotFound;
    mousePoint = point;
    const double W = contentWidth();
    for (qsizetype i = 0; i < filterObjects.size() && movingRect == NotFound; ++i) {
        const auto [s, e] = rowTimes(filterObjects.at(i));
        // Unlike a left press, a right press must hit the bar itself; on the rest of the row no
        // menu opens and movingRect stays NotFound.
        if (filtertimesview::contains(QRectF(W * s, rowHeight * double(i), W * e - W * s, rowHeight), point))
            movingRect = i;
    }
    if (movingRect == NotFound)
        return;
    selectMovingRect();
    if (m_itemMenu)
        m_itemMenu->deleteLater();
    // popup returns at once and the choice arrives later, so the handler holds the view weakly.
    QPointer<FilterTimesView> self(this);
    m_itemMenu = buildContextMenu(tr("Item Menu"), itemMenuItems(),
                                  [self](const ContextMenuItem &item) {
                                      if (self)
                                          self->runCommand(item.command, item.representedObject);
                                  },
                                  this);
    m_itemMenu->setObjectName(QStringLiteral("Item Menu"));
    m_itemMenu->popup(globalPoint);
}

void FilterTimesView::selectMovingRect()
{
    if (m_n.timelineView)
        m_n.timelineView->setIndexOfSelectedFilter(movingRect);
}

QMenu *FilterTimesView::itemMenu() const
{
    return m_itemMenu;
}

void FilterTimesView::runCommand(int command, const QVariant &object)
{
    // Shared by the context menu and executeFilterActionForSelector. The commands work on
    // movingRect, so a press must have chosen a row before. `object` is seconds for the marker
    // commands and a path number for AssignPathToFilter; the others ignore it.
    switch (Command(command)) {
    case UpdateFilterTime:
        updateFilterTime();
        break;
    case UpdateFilterToVideo:
        updateFilterToVideo();
        break;
    case UpdateFilterToVideoTotalDuration:
        updateFilterToVideoTotalDuration();
        break;
    case UpdateFilterToTimeRange:
        updateFilterToTimeRange();
        break;
    case UpdateFilterStartTimeCurrent:
        updateFilterStartTimeCurrent();
        break;
    case UpdateFilterEndTimeCurrent:
        updateFilterEndTimeCurrent();
        break;
    case UpdateFilterToMarker:
        updateFilterToMarker(object.toDouble());
        break;
    case UpdateFilterEndToMarker:
        updateFilterEndToMarker(object.toDouble());
        break;
    case AssignPathToFilter:
        assignPathToFilter(object.toULongLong());
        break;
    }
}

void FilterTimesView::expandCollapseScrollViewFrom(QObject *)
{
    ExpandCollapseButton *button = expandCollapseButton;
    QScrollArea *rows = m_n.scrollView;
    if (!button || !rows || !m_n.scrollViewInWindow)
        return;
    QScrollArea *strip = m_n.scrollViewInWindow();
    // The rows take the strip's place besides their own, and give it back: the area is
    // as high as the window's layout made the two.
    const double w = rows->width(), h = strip ? strip->height() : 0.0, F = rows->height();
    const int n = int(filterObjects.size());
    // State 1 means collapsed, as set at the end of this method, so any other state collapses now.
    const bool collapse = button->buttonState() != 1;
    if (collapse) {
        if (strip) {
            filtertimesview::setBottomAreaFrame(strip, QRectF(0, 0, w, h));
            strip->horizontalScrollBar()->setValue(0);
            strip->verticalScrollBar()->setValue(0);
            strip->viewport()->update();
        }
        // With a strip 100 high and rows 300 high, collapsing puts the strip at the foot and
        // leaves the rows 200 above it. Expanding adds the 100 again, so the total stays the same.
        filtertimesview::setBottomAreaFrame(rows, QRectF(0, h, w, std::max(F - h, 0.0)));
    } else {
        // The strip is moved just below the parent's foot rather than hidden; its height survives
        // there and is read again by the next collapse.
        if (strip)
            filtertimesview::setBottomAreaFrame(strip, QRectF(0, -h, strip->width(), h));
        filtertimesview::setBottomAreaFrame(rows, QRectF(0, 0, w, F + h));
    }
    // The content is at least 100 high when collapsed and 300 when expanded, so that a few rows do
    // not leave it shorter than that.
    resize(width(), std::max(int(rowHeight) * n, collapse ? 100 : 300));
    rows->horizontalScrollBar()->setValue(0);
    rows->verticalScrollBar()->setValue(0);
    button->setButtonState(collapse ? 1 : 0);
    button->update();
}

// Gives the row's effect a path, or none for 0, and may move the effect's start to the time
// proposed by the path. It then sets the position pad to the point on the path at the player's
// time. Numbers beyond the path list change no assignment.
void FilterTimesView::assignPathToFilter(quint64 k)
{
    if (movingRect < 0 || movingRect >= filterObjects.size() || !m_n.chain)
        return;
    Filter *effect = row(movingRect).value(filtertimesview::refKey).value<QPointer<Filter>>().data();
    auto *follower = dynamic_cast<PathFilter *>(effect);
    if (!follower)
        return;
    const QList<PathRecordRef> &paths = m_n.chain->pathsArray();
    const double C = m_n.transport ? m_n.transport->compositionDuration() : 0.0;
    if (k == 0) {
        follower->setCurrentPath(nullptr);
    } else if (k <= quint64(paths.size())) {
        const PathRecordRef path = paths.at(qsizetype(k - 1));
        follower->setCurrentPath(path);
        const auto [s, e] = rowTimes(filterObjects.at(movingRect));
        // The path's proposed time as a fraction of the composition: 5 s of 20 s is 0.25, and a
        // range of 0.1 to 0.6 becomes 0.25 to 0.6. Without a usable time or length it is -1, which
        // the next test turns away; so is a start that would not lie before the end.
        const double f = path && path->pathProposedTime.isNumeric() && C > 0 ? path->pathProposedTime.seconds() / C : -1.0;
        if (f >= 0 && f <= 1 && e - f > 0)
            applyTimes(f, e);
        // A mask drawn for the old path is drawn again.
        if (auto *masking = dynamic_cast<MaskingFilter *>(effect))
            masking->setDrawnMask(nullptr);
    }

    // The point on the video: the path's last sample not later than the player's time
    // within the effect's range (its animation runs over the row's range).
    const PathRecordRef path = follower->currentPath();
    const auto *placed = dynamic_cast<const PlacedFilter *>(effect);
    auto *pad = placed ? qobject_cast<MousePositionView *>(placed->mousePositionView()) : nullptr;
    if (!path || !pad || path->pathTimes.isEmpty())
        return;
    // The times are read again because applyTimes may have changed the row above.
    const auto [s, e] = rowTimes(filterObjects.at(movingRect));
    const double start = s * C, end = e * C;
    const double now = m_n.clock ? m_n.clock->playerCurrentTime() : 0.0;
    // Sample times count from the start of the range. For 5 s to 12 s, a player at 15 s gives 7
    // and one at 3 s gives 0. The inner max keeps the upper bound from falling below the lower,
    // which std::clamp requires.
    const double u = std::clamp(now, start, std::max(start, end)) - start;
    qsizetype found = NotFound;
    for (qsizetype i = 0; i < path->pathTimes.size() && i < path->pathPercentPoints.size(); ++i) {
        // Stopping at the first later sample relies on the times rising. When even the first
        // sample is later, the pad is left as it is.
        if (path->pathTimes.at(i).seconds() > u)
            break;
        found = i;
    }
    if (found == NotFound)
        return;
    // The point is set before the delegate is called, since the pad is all that the delegate is
    // given.
    pad->setMousePoint(path->pathPercentPoints.at(found));
    pad->setUpdateUndoForView(true);
    if (auto *delegate = dynamic_cast<PositionPadDelegate *>(pad->videoController()))
        delegate->positionFilter(pad);
    pad->update();
}

void FilterTimesView::executeFilterActionForSelector(int command, const QVariant &object)
{
    // With a delay of zero the command runs from the event loop and not inside this call, and acts
    // on the row that movingRect names by then.
    QPointer<FilterTimesView> self(this);
    RunLoop::performAfterDelay(this, QStringLiteral("executeFilterActionForSelector:withObject:"), [self, command, object] {
        if (self)
            self->runCommand(command, object);
    }, 0.0);
}

// The common end of the menu commands: stores the row, reports it for the chain's edit with its
// undo step, and redraws. It keeps the two fractions as given, neither clamped nor put in order,
// so limits belong in the callers.
void FilterTimesView::applyTimes(double start, double end)
{
    if (movingRect < 0 || movingRect >= filterObjects.size())
        return;
    QVariantMap r = filterObjects.at(movingRect).toMap();
    r.insert(filtertimesview::timesKey, QVariantList{start, end});
    filterObjects[movingRect] = r;
    if (m_n.clock)
        editPlayerTimeRecord(*m_n.clock, [&](PlayerTimeRecord &record) { record.timeIsValid = false; });
    if (m_n.rowCommands)
        m_n.rowCommands->updateVideoFilterTimeFrom(r);
    update();
    filtertimesview::timelineNeedsDisplay(m_n);
}

void FilterTimesView::updateFilterToVideo()
{
    // Takes the place of the first selected clip. With clips of 4, 6 and 10 s in a composition of
    // 20 s, selecting the second gives 0.2 to 0.5.
    const VideoCompositionController *clips = m_n.clips;
    const double C = m_n.transport ? m_n.transport->compositionDuration() : 0.0;
    if (!clips || !clips->imageBrowserView() || !(C > 0) || movingRect < 0)
        return;
    const ImageBrowserIndexes selected = clips->imageBrowserView()->selectionIndexes();
    const QList<VideoImageRef> list = clips->videoImages();
    const qsizetype k = selected.isEmpty() ? NotFound : selected.first();
    if (k < 0 || k >= list.size())
        return;
    double o = 0;
    for (qsizetype i = 0; i < k; ++i)
        o += list.at(i)->playingLength();
    const double l = list.at(k)->playingLength();
    // The clamps absorb rounding in the sum, which could otherwise put the last clip's end
    // slightly above 1.
    applyTimes(std::max(o / C, 0.0), std::min((o + l) / C, 1.0));
}

void FilterTimesView::updateFilterToVideoTotalDuration()
{
    if (movingRect < 0 || movingRect >= filterObjects.size())
        return;
    const auto [s, e] = rowTimes(filterObjects.at(movingRect));
    // Compared in single precision, so a range that differs from the full one only by rounding
    // counts as full and leaves no undo step.
    if (float(s) == 0.0f && float(e) == 1.0f)
        return;
    applyTimes(0, 1);
}

void FilterTimesView::updateFilterToTimeRange()
{
    const double C = m_n.transport ? m_n.transport->compositionDuration() : 0.0;
    if (!(C > 0) || !m_n.framesStrip)
        return;
    const TimeRange r = m_n.framesStrip->currentSelectedTimeRange();
    // The selection is in composition seconds and is divided by the composition's length; an empty
    // selection changes nothing.
    const double s = r.start.seconds() / C, e = (r.start.seconds() + r.duration.seconds()) / C;
    if (e - s > 0)
        applyTimes(s, e);
}

void FilterTimesView::updateFilterStartTimeCurrent()
{
    const double P = m_n.transport ? m_n.transport->duration() : 0.0;
    if (!(P > 0) || movingRect < 0 || movingRect >= filterObjects.size())
        return;
    const auto [s, e] = rowTimes(filterObjects.at(movingRect));
    // The fraction here is of the transport's duration(), while the marker and clip commands
    // divide by compositionDuration().
    const double f = (m_n.clock ? m_n.clock->playerCurrentTime() : 0.0) / P;
    // If the player stands at or after the range's end, the end goes to 1 so that the range is not
    // empty: 0.2 to 0.4 with the player at 0.5 becomes 0.5 to 1.
    if (f < 1 && f != double(float(s)))
        applyTimes(f, e > f ? e : 1.0);
}

void FilterTimesView::updateFilterEndTimeCurrent()
{
    const double P = m_n.transport ? m_n.transport->duration() : 0.0;
    if (!(P > 0) || movingRect < 0 || movingRect >= filterObjects.size())
        return;
    const auto [s, e] = rowTimes(filterObjects.at(movingRect));
    const double f = (m_n.clock ? m_n.clock->playerCurrentTime() : 0.0) / P;
    // At time 0 the range would be empty, so nothing happens. A player at or before the start
    // sends the start to 0: 0.5 to 0.9 with the player at 0.3 becomes 0 to 0.3.
    if (f != 0 && f != double(float(e))) {
        if (f > s)
            applyTimes(s, f);
        else
            applyTimes(0, f);
    }
}

void FilterTimesView::updateFilterToMarker(double seconds)
{
    moveEdgeToMarker(seconds, true);
}

void FilterTimesView::updateFilterEndToMarker(double seconds)
{
    moveEdgeToMarker(seconds, false);
}

void FilterTimesView::moveEdgeToMarker(double seconds, bool start)
{
    const double C = m_n.transport ? m_n.transport->compositionDuration() : 0.0;
    if (!(C > 0) || movingRect < 0 || movingRect >= filterObjects.size())
        return;
    const auto [s, e] = rowTimes(filterObjects.at(movingRect));
    const double f = seconds / C;
    // A marker at either end of the composition, or outside it, is ignored.
    if (!(f > 0 && f < 1))
        return;
    // The other edge never gives way here. A marker at 15 s of 20 s is 0.75: for a range of 0.2 to
    // 0.6 it is refused as a start, but as an end it gives 0.2 to 0.75.
    if (start && e - f > 0)
        applyTimes(f, e);
    else if (!start && f - s > 0)
        applyTimes(s, f);
}

// ---- The edit-time popover --------------------------------------------------------------------

void FilterTimesView::buildPopover(QWidget *window)
{
    // The popover is built once; later calls return at once, whichever window they pass. Its
    // parent is the window, which therefore owns it.
    if (popover)
        return;
    auto *p = new Popover(window);
    p->setObjectName(QStringLiteral("filterTimePopover"));
    auto *grid = new QGridLayout(p);
    m_durationLabel = new QLabel(p);
    m_durationLabel->setObjectName(QStringLiteral("durationLabel"));
    grid->addWidget(m_durationLabel, 0, 0, 1, 2, Qt::AlignCenter);
    const auto field = [&](const char *name, int column) {
        auto *f = new QLineEdit(p);
        f->setObjectName(QLatin1String(name));
        auto *formatter = new TextFieldNumberFormatter(f);
        formatter->setAllowsNegativeNumbers(false);
        // The formatter is not only the validator: updateFilterTime and updateTypedTime get it
        // back through validator() to convert between text and numbers.
        f->setValidator(formatter);
        f->setAlignment(Qt::AlignCenter);
        f->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(46, 43, 46); color: white; }"));
        f->setMinimumWidth(90);
        grid->addWidget(f, 1, column);
        return f;
    };
    m_startTimeTextField = field("startTimeTextField", 0);
    m_endTimeTextField = field("endTimeTextField", 1);
    // Return and Tab both apply the typed value (Tab before the focus moves on).
    for (QLineEdit *f : {m_startTimeTextField.data(), m_endTimeTextField.data()}) {
        const bool start = f == m_startTimeTextField;
        connect(f, &QLineEdit::returnPressed, this, [this, f, start] { updateTypedTime(QVariant::fromValue<QObject *>(f), start); });
        // Tab is not reported by returnPressed, so it is caught in eventFilter.
        f->installEventFilter(this);
    }
    popover = p;
}

QLineEdit *FilterTimesView::startTimeTextField() const
{
    return m_startTimeTextField;
}

QLineEdit *FilterTimesView::endTimeTextField() const
{
    return m_endTimeTextField;
}

QLabel *FilterTimesView::durationLabel() const
{
    return m_durationLabel;
}

void FilterTimesView::showDurationLine(double length)
{
    // Both numbers are seconds: the effect's length, then the whole length.
    const double D = m_n.transport ? m_n.transport->assetDuration() : 0.0;
    if (m_durationLabel)
        m_durationLabel->setText(QString::asprintf("%.2f / %.2f s", length, D));
}

void FilterTimesView::updateFilterTime()
{
    auto *shown = qobject_cast<Popover *>(popover.data());
    if (!shown || !m_n.framesStrip || !m_n.transport || movingRect < 0 || movingRect >= filterObjects.size())
        return;
    if (shown->isVisible())
        shown->close();
    // The popover's row is fixed here, because movingRect changes with the next press while the
    // fields must keep editing this row.
    indexOfMenuItem = movingRect;
    const double D = m_n.transport->assetDuration();
    const auto [s, e] = rowTimes(filterObjects.at(movingRect));
    showDurationLine((e - s) * D);
    const auto show = [](QLineEdit *f, double value) {
        if (const auto *formatter = f ? qobject_cast<const TextFieldNumberFormatter *>(f->validator()) : nullptr)
            f->setText(formatter->stringFromNumber(value));
    };
    // The fields show seconds, the rows hold fractions: 0.25 of 20 s shows as 5 s.
    show(m_startTimeTextField, s * D);
    show(m_endTimeTextField, e * D);
    const QAbstractButton *timelineShown = m_n.timelineButton;
    // While the timeline button is checked, the popover points at the timeline's background;
    // otherwise, or when that view is gone, it points at the rows.
    if (QWidget *timeline = timelineShown && timelineShown->isChecked() ? m_n.timelineBackgroundView.data() : nullptr)
        shown->showRelativeToRect(QRectF(timeline->rect()), timeline, Popover::Edge::MaxY);
    else
        shown->showRelativeToRect(QRectF(rect()), this, Popover::Edge::MinY);
}

void FilterTimesView::updateStartTimeFrom(const QVariant &sender)
{
    updateTypedTime(sender, true);
}

void FilterTimesView::updateEndTimeFrom(const QVariant &sender)
{
    updateTypedTime(sender, false);
}

// Applies a start or end time in seconds, coming either from a field or from an undo record. Typed
// values are checked against the other end and the whole length; a recorded value was in force
// before, so it skips these checks. The undo steps call this method again with their record, which
// makes undo and redo take the same path.
void FilterTimesView::updateTypedTime(const QVariant &sender, bool start)
{
    // The sender: the field (its typed text, the popover's row) or an undo record.
    const QVariantMap record = sender.toMap();
    // A field passed as sender converts to an empty map, and that is how typing is told from a
    // replayed record.
    const bool fromRecord = !record.isEmpty();
    QLineEdit *field = fromRecord ? qobject_cast<QLineEdit *>(record.value(QStringLiteral("sender")).value<QObject *>())
                                  : qobject_cast<QLineEdit *>(sender.value<QObject *>());
    // A record names its own row, as the popover may since have been opened for another one.
    const qsizetype index = fromRecord ? qsizetype(record.value(QStringLiteral("index")).toLongLong()) : indexOfMenuItem;
    if (!field || index < 0 || index >= filterObjects.size() || !m_n.framesStrip || !m_n.transport)
        return;
    const double D = m_n.transport->assetDuration();
    UndoManager *undo = m_n.undo;
    const bool replaying = undo && (undo->isUndoing() || undo->isRedoing());
    const auto [s, e] = rowTimes(filterObjects.at(index));
    const double old = (start ? s : e) * D;
    // The inverse holds the time in force now, in seconds, so replaying it brings this time back.
    const QVariantMap inverse{{QStringLiteral("index"), qulonglong(index)},
                              {QStringLiteral("sender"), QVariant::fromValue<QObject *>(field)},
                              {QStringLiteral("senderValue"), old}};
    const auto registerInverse = [&] {
        if (undo)
            undo->registerUndoWithTarget(this, [this, start](const QVariant &object) { updateTypedTime(object, start); },
                                         inverse);
    };
    const auto *formatter = qobject_cast<const TextFieldNumberFormatter *>(field->validator());
    const auto showOld = [&] {
        field->setText(formatter ? formatter->stringFromNumber(old) : QString::number(old));
    };
    // During a replay the inverse is registered before the early returns below, so an undo leaves
    // its counter step whatever follows. A new edit registers only after it has passed the checks.
    if (replaying)
        registerInverse();
    std::optional<double> value;
    if (fromRecord)
        value = record.value(QStringLiteral("senderValue")).toDouble();
    else if (formatter)
        value = formatter->numberFromString(field->text());
    filtertimesview::timelineNeedsDisplay(m_n);
    // Nothing to convert with: the field refuses every value.
    if (!value || !(D > 0)) {
        showOld();
        return;
    }
    const double v = *value;
    // With D 20 and a range of 5 s to 12 s, a start of 12 is refused and 11.9 accepted; an end of
    // 5 is refused and 20 accepted. So a typed range never becomes empty.
    const bool refused = start ? (v < 0 || v >= e * D) : (v > D || v <= s * D);
    if (!fromRecord && refused) {
        showOld();
        return;
    }
    // A typed value equal to the stored one leaves no undo step; the field is only put back into
    // the formatter's form.
    if (!fromRecord && v == old && !replaying) {
        showOld();
        return;
    }
    if (!replaying)
        registerInverse();
    const double s2 = start ? v / D : s, e2 = start ? e : v / D;
    QVariantMap r = filterObjects.at(index).toMap();
    r.insert(filtertimesview::timesKey, QVariantList{s2, e2});
    filterObjects[index] = r;
    // A replay may change a row other than the popover's; the length shown then stays that of the
    // popover's row.
    if (index == indexOfMenuItem)
        showDurationLine(e2 * D - s2 * D);
    // A typed value is already in the field, while a replayed one has to be written there.
    if (fromRecord)
        field->setText(formatter ? formatter->stringFromNumber(v) : QString::number(v));
    if (m_n.clock)
        editPlayerTimeRecord(*m_n.clock, [&](PlayerTimeRecord &record) { record.timeIsValid = false; });
    // The popover's own command is used because the undo step was registered above;
    // updateVideoFilterTimeFrom would add a second one.
    if (m_n.rowCommands)
        m_n.rowCommands->updateVideoFilterTimeFromTimePopover(r);
    update();
}

bool FilterTimesView::eventFilter(QObject *watched, QEvent *event)
{
    // The value is applied first and the event still goes on to the base class, so Tab moves the
    // focus as usual.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab
        && (watched == m_startTimeTextField || watched == m_endTimeTextField))
        updateTypedTime(QVariant::fromValue<QObject *>(watched), watched == m_startTimeTextField);
    // The rows follow the viewport's width and keep their height, which depends on the number of
    // rows.
    if (event->type() == QEvent::Resize && m_n.scrollView && watched == m_n.scrollView->viewport())
        resize(m_n.scrollView->viewport()->width(), height());
    return QWidget::eventFilter(watched, event);
}
