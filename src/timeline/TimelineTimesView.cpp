// The time ruler: its ticks, labels and two tags, its seeks and their snapping, and its
// width following the timeline's.
#include "timeline/TimelineTimesView.h"

#include "composition/VideoCompositionController.h"
#include "model/ClockText.h"
#include "timeline/Autoscroll.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineColors.h"
#include "model/TimelineMarkers.h"
#include "timeline/TimelineRows.h"
#include "model/PlaybackClock.h"
#include "model/PlaybackTransport.h"
#include "model/TimeDisplayMode.h"
#include "timeline/TimelineView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace timelinetimesview {

// Everything the ruler snaps to attracts within 5 × timelineScaleFactor points of the
// pointer, the effect edges as the playhead, the markers and the clip boundaries: 5 s at
// zoom 1 and less as the ruler zooms in. A reach of 5 s at every zoom swallowed a short
// piece whole: a 4 s movie could be sought only to its start and its end, however far in
// the ruler was zoomed.
constexpr double snapReach = 5.0;

// Measuring and painting share this font, so the room that majorInterval reserves for a label fits
// the labels paintEvent draws.
QFont labelFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    return font;
}

// A label's box: centred on x and on the ruler's middle, filled, outlined black, its text
// inside. `y` runs downwards (widget coordinates).
void drawLabel(QPainter &p, const QFontMetricsF &metrics, double x, double H, const QString &text, const QColor &box,
               const QColor &ink)
{
    // The box is 10 wider and 5 higher than the text. Text of 40 × 14 at x = 100 on a ruler 50
    // high gives a box of 50 × 19 from (75, 15.5).
    const QSizeF size = metrics.size(Qt::TextSingleLine, text);
    const double rw = size.width(), rh = size.height();
    // Origin (x − rw/2 − 5, H/2 − rh/2 − 2.5) upwards is the same box seen from the top.
    const QRectF r(x - rw / 2 - 5, H / 2 - rh / 2 - 2.5, rw + 10, rh + 5);
    QPainterPath path;
    path.addRoundedRect(r, 6, 6);
    p.fillPath(path, box);
    p.setPen(QPen(Qt::black, 1));
    p.drawPath(path);
    p.setPen(ink);
    p.drawText(QRectF(x - rw / 2, H / 2 - rh / 2, rw, rh), Qt::AlignCenter, text);
}

} // namespace timelinetimesview

TimelineTimesView::TimelineTimesView(QWidget *parent) : QWidget(parent) {}

// The filter leaves the previous viewport before the pointer changes, so that resizes of a
// replaced scroll view no longer reach this ruler. A null view just ends the watching.
void TimelineTimesView::setTimelineTimesScrollView(QScrollArea *scrollView)
{
    if (m_scrollView && m_scrollView->viewport())
        m_scrollView->viewport()->removeEventFilter(this);
    m_scrollView = scrollView;
    if (m_scrollView && m_scrollView->viewport())
        m_scrollView->viewport()->installEventFilter(this);
}

// Only observes the resize: the event goes on to the base class, so the viewport still gets to
// handle it.
bool TimelineTimesView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_scrollView && watched == m_scrollView->viewport())
        viewDidEndLiveResize();
    return QWidget::eventFilter(watched, event);
}

// Widens the ruler to the timeline's width but never narrows it; a ruler that is already as wide
// keeps its size.
void TimelineTimesView::viewDidEndLiveResize()
{
    if (m_timelineView && width() < m_timelineView->width()) {
        resize(m_timelineView->width(), height());
        update();
    }
}

// 0 without a timeline, so every caller that divides by this value has to test for a positive one
// first.
double TimelineTimesView::pointsPerSecond() const
{
    return m_timelineView ? m_timelineView->timelineScaleFactor() * m_timelineView->zoomValue() : 0.0;
}

double TimelineTimesView::majorInterval() const
{
    const double s = pointsPerSecond();
    const double N = s > 0 ? std::floor(width() / s) : 0.0;
    // Room for the widest label, the clock text, whatever the labels show.
    const double room = QFontMetricsF(timelinetimesview::labelFont()).size(Qt::TextSingleLine, QStringLiteral("00:00:00:00")).width() + 10;
    // Doubles the interval until a label fits between two major ticks, or until the interval
    // reaches the seconds the width holds. At 0.5 points per second with 80 points of room, 30, 60
    // and 120 s give 15, 30 and 60 points, too few; 240 s gives 120 and is taken.
    double I = 30;
    while (I * s < room && I < N)
        I *= 2;
    return I;
}

QString TimelineTimesView::labelForTime(double seconds) const
{
    const TimeDisplayMode *display = m_timelineView ? m_timelineView->neighbours().timeDisplay : nullptr;
    if (display && display->globalTimeIsInMinutes())
        return clockTextWithHundredthsForSeconds(seconds);
    return QString::asprintf("%.1f s", seconds);
}

void TimelineTimesView::paintEvent(QPaintEvent *event)
{
    using namespace timelinetimesview;
    using namespace timelinecolors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = pointsPerSecond();
    const double W = width(), H = height();
    const QFont font = labelFont();
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const auto roundPen = [](const QColor &colour, double width) {
        return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    };

    const unsigned long long N = s > 0 && W > 0 ? (unsigned long long)std::floor(W / s) : 0;
    if (N > 0) {
        const double I = majorInterval();
        // Six minor steps make one major interval: 5 s for an interval of 30 s, 40 s for 240 s.
        const auto minor = (unsigned long long)std::floor(I / 6);
        const auto major = (unsigned long long)I;
        // Only the ticks and labels over the exposed area (a label reaches half its box
        // beyond its tick).
        const double reach = metrics.size(Qt::TextSingleLine, QStringLiteral("00:00:00:00")).width() + 20;
        // Held at 0 or more because firstOf converts the quotient to an unsigned integer, which is
        // undefined for a negative double.
        const double left = std::max(0.0, (event->rect().left() - reach) / s);
        const double right = (event->rect().right() + reach) / s;
        // The first multiple of `step` at or after the left edge, but at least one step, so time 0
        // gets no tick. With a step of 30, left = 47 gives 60 and left = 0 gives 30.
        const auto firstOf = [left](unsigned long long step) {
            return std::max<unsigned long long>(step, (unsigned long long)std::ceil(left / double(step)) * step);
        };
        QPainterPath minors, majors;
        if (minor > 0) {
            for (unsigned long long k = firstOf(minor); k < N && double(k) <= right; k += minor) {
                minors.moveTo(k * s, H / 2 - 10);
                minors.lineTo(k * s, H / 2 + 10);
            }
        }
        for (unsigned long long k = firstOf(major); k < N && double(k) <= right; k += major) {
            majors.moveTo(k * s, 0);
            majors.lineTo(k * s, H);
        }
        p.setPen(roundPen(grey(), 1));
        p.drawPath(minors);
        p.setPen(roundPen(grey(), 2));
        p.drawPath(majors);
        // A loop of its own after both tick paths, so that the label boxes cover the lines behind
        // them.
        for (unsigned long long k = firstOf(major); k < N && double(k) <= right; k += major)
            drawLabel(p, metrics, k * s, H, labelForTime(double(k)), white(0.13), Qt::white);
    }

    // The playhead and the seek mark, each a line from its label down to the bottom edge.
    const auto tag = [&](double x, double seconds, const QColor &colour, double lineWidth) {
        const QString text = labelForTime(seconds);
        const double rh = metrics.size(Qt::TextSingleLine, text).height();
        p.setPen(roundPen(colour, lineWidth));
        p.drawLine(QPointF(x, H / 2 + rh / 2), QPointF(x, H));
        drawLabel(p, metrics, x, H, text, colour, white(0.13));
    };
    if (s > 0)
        tag(m_currentDynamicTimeValue * s, m_currentDynamicTimeValue, amber(), 1);
    // The seek mark is stored as a point, so its label's time is derived from x. Drawn second, it
    // covers the playhead's tag where the two overlap.
    if (s > 0)
        tag(m_currentMousePoint.x(), m_currentMousePoint.x() / s, darkBlue(), 2);
    p.setPen(roundPen(Qt::black, 2));
    p.drawLine(QPointF(0, H), QPointF(W, H));
}

// ---- Seeking -----------------------------------------------------------------------------------

double TimelineTimesView::snappedTimeForX(double x)
{
    const double s = pointsPerSecond();
    if (!(s > 0))
        return 0.0;
    // The four stages below run in order, and each may replace t. The first measures from the
    // pointer, the later ones from the t left by the stages before, so the last stage that matches
    // decides. With the magnet off, the plain time is returned and neither the stored time nor the
    // mark moves.
    double t = x / s;
    TimelineView *timeline = m_timelineView;
    if (!timeline || !timeline->drag().isMagnetic)
        return t;
    const TimelineNeighbours &n = timeline->neighbours();
    const double D = timeline->compositionDuration();
    // Moves the stored time and the seek mark together with t, so the mark is drawn at the snapped
    // place and not under the pointer.
    const auto snapTo = [&](double seconds) {
        t = seconds;
        m_currentTimeValue = t;
        m_currentMousePoint.setX(t * s);
    };
    const double reach = timelinetimesview::snapReach * timeline->timelineScaleFactor();
    // The same reach in seconds, which comes to 5 / zoom: with scale 2 and zoom 4, 10 points at 8
    // points per second are 1.25 s.
    const double reachSeconds = reach / s;
    // 1. Effect edges, measured from the pointer in points.
    if (n.filterTimesView) {
        // Rows hold fractions of this width: an edge at 0.25 of 800 points lies at x = 200, which
        // is 100 s at 2 points per second. The first row within reach wins, even if a later one is
        // nearer.
        const double L = timeline->compositionWidth() - timeline->frameWoffset();
        for (const QVariant &row : n.filterTimesView->filterObjects) {
            const auto [a, b] = timelinerows::fractionsOf(row);
            if (std::abs(x - a * L) < reach) {
                snapTo(a * L / s);
                break;
            }
            if (std::abs(x - b * L) < reach) {
                snapTo(b * L / s);
                break;
            }
        }
    }
    // 2. The playhead.
    if (std::abs(t - m_currentDynamicTimeValue) < reachSeconds)
        snapTo(m_currentDynamicTimeValue);
    // 3. Markers before the composition's end.
    if (n.markers) {
        for (const MarkerRecord &marker : n.markers->markersArray()) {
            const double m = marker.markerValue;
            if (m < D && std::abs(t - m) < reachSeconds) {
                snapTo(m);
                break;
            }
        }
    }
    // 4. Clip boundaries, the composition's start and each clip's end.
    if (n.clips) {
        // c runs over the boundaries as a sum of playing lengths. Testing it before the first
        // addition is what makes the composition's start a boundary too.
        double c = 0.0;
        for (const VideoImageRef &clip : n.clips->videoImages()) {
            if (std::abs(t - c) < reachSeconds) {
                snapTo(c);
                break;
            }
            c += clip->playingLength();
            if (std::abs(t - c) < reachSeconds) {
                snapTo(c);
                break;
            }
        }
    }
    return t;
}

// Brings the time into 0 to the composition's duration before it reaches the transport. Negative,
// NaN and infinite times become 0; a time past the end becomes the end, and the seek mark is
// pulled back with it. Without a timeline the end is 0 and nothing is sought.
void TimelineTimesView::clampAndSeek(double t)
{
    const double D = m_timelineView ? m_timelineView->compositionDuration() : 0.0;
    if (!std::isfinite(t) || t < 0)
        t = 0;
    if (t > D) {
        t = D;
        m_currentTimeValue = D;
        m_currentMousePoint.setX(D * pointsPerSecond());
    } else {
        m_currentTimeValue = t;
    }
    if (PlaybackTransport *transport = m_timelineView ? m_timelineView->neighbours().transport : nullptr) {
        // Set before the seek, so the job is already in place when the transport receives the new
        // time.
        transport->setPending(PlaybackJob::UpdateVideoSliderFromImageView);
        transport->setCurrentTimeWithMaximumPrecision(t);
    }
}

void TimelineTimesView::redrawTimeline()
{
    if (m_timelineView)
        m_timelineView->update();
}

void TimelineTimesView::mousePressEvent(QMouseEvent *event)
{
    // Both flags are cleared before the checks, so a refused press also disables the drag that
    // follows: the move and release handlers return while m_canSeekTime is false.
    m_canSeekTime = false;
    m_isMouseDown = false;
    if (event->button() != Qt::LeftButton || !m_timelineView)
        return;
    const TimelineNeighbours &n = m_timelineView->neighbours();
    if ((n.clips && n.clips->videoCompositionIsWorking()) || !n.transport || !(n.clock && n.clock->playerItemIsReadyToPlay()))
        return;
    m_canSeekTime = true;
    m_isMouseDown = true;
    const QPointF p = fromWidget(event->position());
    // Stored before the snapping, which overwrites x only if something attracts it; otherwise the
    // mark stays under the pointer.
    m_currentMousePoint = p;
    const double s = pointsPerSecond();
    m_currentTimeValue = s > 0 ? p.x() / s : 0.0;
    clampAndSeek(snappedTimeForX(p.x()));
    update();
    redrawTimeline();
}

void TimelineTimesView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_canSeekTime || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF p = fromWidget(event->position());
    // A drag can leave the widget on the left; holding x at 0 keeps the mark on the ruler.
    const double x = std::max(p.x(), 0.0);
    m_currentMousePoint = QPointF(x, p.y());
    clampAndSeek(snappedTimeForX(x));
    update();
    redrawTimeline();
    autoscrollToPoint(this, event->position());
}

void TimelineTimesView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_canSeekTime || event->button() != Qt::LeftButton)
        return;
    const QPointF p = fromWidget(event->position());
    const double x = std::max(p.x(), 0.0);
    m_currentMousePoint = QPointF(x, p.y());
    // The drag ends before the last seek, so moves that arrive afterwards are ignored. The release
    // point is snapped and sought like any other, making it the final position.
    m_canSeekTime = false;
    m_isMouseDown = false;
    clampAndSeek(snappedTimeForX(x));
    redrawTimeline();
    update();
}
