/*
 * Edits and draws a curve through five points held as fractions of the widget's size. A press
 * flags one point, mouse moves shift it through updatePointsWithMousePoint, and the release ends
 * the drag. Each accepted step is passed to the delegate by applyToController, which hands over
 * the view itself. During that call the delegate can read updateUndoForView, which is false while
 * the drag goes on and true at the release, so the two kinds of call can be told apart.
 */
#include "controls/ToneCurveView.h"

#include "controls/BezierPathInterpolation.h"
#include "controls/DrawingShadow.h"
#include "controls/ToneCurveViewDelegate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

ToneCurveView::ToneCurveView(QWidget *parent)
    : ToneCurveView(QRect(0, 0, 200, 200), parent)
{
}

ToneCurveView::ToneCurveView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_moves(PointCount, false)
    , m_percentPoints{{0.0, 0.0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1.0, 1.0}}
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
}

ToneCurveView::~ToneCurveView() = default;

bool ToneCurveView::setMoves(const QList<bool> &moves)
{
    if (moves.size() != PointCount)
        return false;
    m_moves = moves;
    return true;
}

bool ToneCurveView::setPercentPoints(const QList<QPointF> &points)
{
    if (points.size() != PointCount)
        return false;
    m_percentPoints = points;
    return true;
}

QVariantList ToneCurveView::flagsAndPoints() const
{
    QVariantList moves, points;
    for (bool move : m_moves)
        moves.append(move);
    for (const QPointF &point : m_percentPoints)
        points.append(point);
    // Wrapping each list in its own variant keeps the result nested: two entries, not ten in a
    // row.
    return {QVariant(moves), QVariant(points)};
}

QColor ToneCurveView::colorForType(uint type)
{
    switch (type) {
    case 0:
        return QColor::fromRgbF(0.94f, 0.12f, 0.22f);
    case 1:
        return QColor::fromRgbF(0.15f, 0.89f, 0.36f);
    case 2:
        return QColor::fromRgbF(0.02f, 0.35f, 0.81f);
    default:
        return QColor::fromRgbF(0.02f, 0.55f, 0.81f);
    }
}

QPointF ToneCurveView::viewPoint(QPointF widgetPosition) const
{
    // Qt's y grows downwards, so in a view 200 high a widget y of 50 becomes 150.
    return {widgetPosition.x(), height() - widgetPosition.y()};
}

void ToneCurveView::applyToController()
{
    // With a controller that is null, already destroyed or not a delegate, the edit still changes
    // the view but is reported to nobody.
    if (auto *delegate = dynamic_cast<ToneCurveViewDelegate *>(m_videoController.data()))
        delegate->viewFilter(this);
}

void ToneCurveView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_updateUndoForView = false;
    m_tookPoint = false;
    const QPointF p = viewPoint(event->position());
    const double w = width();
    const double h = height();
    const double r = m_radius;
    // The flags outlive the release, so the last drag's flag is cleared here; with the break
    // below, a press takes at most one point.
    m_moves.fill(false);
    for (int i = 0; i < PointCount; ++i) {
        const QPointF &pt = m_percentPoints[i];
        // The platform's point-in-rectangle test: left and bottom edges inside, right and
        // top edges outside.
        const double left = pt.x() * w - 2 * r;
        const double bottom = pt.y() * h - 2 * r;
        // The target is a square of four radii around the point: in a 200 x 200 view, a point at
        // (0.5, 0.5) is taken from 90 up to, but not including, 110 on both axes. Where squares
        // overlap, the lower index wins.
        if (p.x() >= left && p.x() < left + 4 * r && p.y() >= bottom && p.y() < bottom + 4 * r) {
            m_moves[i] = true;
            m_tookPoint = true;
            if (w > 0 && h > 0)
                m_percentPoints[i] = {p.x() / w, p.y() / h};
            applyToController();
            update();
            break;
        }
    }
}

void ToneCurveView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // With mouse tracking on, moves also arrive with no button down; as the flag is still set
    // after a release, the point would go on following the pointer.
    if (event->buttons() == Qt::NoButton)
        return;
    updatePointsWithMousePoint(viewPoint(event->position()));
}

void ToneCurveView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Raised before the delegate is called, so that the closing call below is the one that reads
    // true.
    m_updateUndoForView = true;
    // A press that took no point changed nothing, so there is no step to record.
    if (!m_tookPoint)
        return;
    m_tookPoint = false;
    applyToController();
}

// A position that breaks the rule is dropped, not clamped, so the point stays where it was last
// accepted until the pointer returns to an allowed place.
void ToneCurveView::updatePointsWithMousePoint(QPointF p)
{
    const double w = width();
    const double h = height();
    const double r = m_radius;
    if (w <= 0 || h <= 0)
        return;
    const int last = int(m_moves.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        if (!m_moves[i])
            continue;
        const double left = p.x() - r;
        const double right = p.x() + r;
        const double bottom = p.y() - r;
        const double top = p.y() + r;
        // The whole dot has to fit between the bottom and top edges, not just its centre.
        bool accepted = bottom >= 0 && top <= h;
        // An end point also keeps its dot within its own side edge and two radii away from its
        // neighbour: in a view 200 wide with the second point at 0.25, the first may move from 5
        // to 40.
        if (i == 0) {
            accepted = accepted && left >= 0 && p.x() <= m_percentPoints[1].x() * w - 2 * r;
        } else if (i == last) {
            accepted = accepted && right <= w && p.x() >= m_percentPoints[last - 1].x() * w + 2 * r;
        } else {
            // Two radii from both neighbours keep the points in order from left to right: between
            // 0.25 and 0.75 in a view 200 wide, the middle point may move from 60 to 140.
            accepted = accepted && p.x() >= m_percentPoints[i - 1].x() * w + 2 * r
                && p.x() <= m_percentPoints[i + 1].x() * w - 2 * r;
        }
        if (!accepted)
            continue;
        m_percentPoints[i] = {p.x() / w, p.y() / h};
        applyToController();
        update();
    }
}

void ToneCurveView::paintEvent(QPaintEvent *)
{
    const double w = width();
    const double h = height();
    const double r = m_radius;
    const QColor color = colorForType(m_type);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Bottom-left origin, y up, as the points are kept.
    painter.translate(0, h);
    painter.scale(1, -1);

    DrawingShadow::drawWithShadow(painter, QRectF(0, 0, w, h), QPointF(0, -4), 6, [&](QPainter &p) {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(2, 2, w - 4, h - 4), 4, 4);
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(frame);
        p.setClipPath(frame);

        QList<QPointF> points;
        points.reserve(PointCount + 2);
        // A Catmull-Rom segment is shaped by the points before and after it too, so one extra
        // point beyond each end gives the outermost segments their neighbours.
        points << QPointF(-0.25 * w, -0.25 * h);
        for (const QPointF &pt : m_percentPoints)
            points << QPointF(pt.x() * w, pt.y() * h);
        points << QPointF(1.25 * w, 1.25 * h);
        // When no curve comes back, an empty path takes its place and the level end lines below
        // are still drawn.
        QPainterPath curve = BezierPathInterpolation::interpolateCGPointsWithCatmullRom(points, false, 0.5f)
                                 .value_or(QPainterPath());
        // The extra leading point shifts the indices by one: the curve's own points are at 1 to 5.
        const QPointF first = points[1];
        const QPointF fifth = points[PointCount];
        // The curve runs on level from each end point past the side of the view; the clip cuts off
        // what lies outside the frame.
        curve.moveTo(-100, first.y());
        curve.lineTo(first);
        curve.moveTo(w + 100, fifth.y());
        curve.lineTo(fifth);
        p.setPen(QPen(Qt::white, 1));
        p.drawPath(curve);

        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (int i = 0; i < PointCount; ++i) {
            const QPointF &pt = m_percentPoints[i];
            // An end dot lying exactly on an edge would be partly cut off, so it is drawn one
            // radius further in on both axes: (0, 0) appears at (5, 5). Only the dot shifts, not
            // the stored point or the curve.
            double o = 0;
            if (i == 0 && (pt.x() == 0.0 || pt.y() == 0.0))
                o = r;
            else if (i == PointCount - 1 && (pt.x() == 1.0 || pt.y() == 1.0))
                o = -r;
            p.drawEllipse(QPointF(pt.x() * w + o, pt.y() * h + o), r, r);
        }
    });
}
