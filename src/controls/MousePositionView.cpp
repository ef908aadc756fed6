/*
 * Turns presses, drags and releases into a point kept as fractions of the pad, and paints that
 * point as a dot. A handler that takes an event stores the point first and then calls the
 * delegate's positionFilter, whose contract is to apply the stored point. The undo flag is lowered
 * on press and raised on release, so a whole drag asks for one undo step. Only the point is
 * guarded by the mutex.
 */
#include "controls/MousePositionView.h"

#include "controls/DrawingShadow.h"
#include "controls/PositionPadDelegate.h"

#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>

MousePositionView::MousePositionView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

MousePositionView::~MousePositionView() = default;

void MousePositionView::setAcceptsMouseEvents(bool accepts)
{
    if (m_acceptsMouseEvents == accepts)
        return;
    m_acceptsMouseEvents = accepts;
    emit acceptsMouseEventsChanged(accepts);
}

QPointF MousePositionView::mousePoint() const
{
    // Without the lock a reader on another thread could get the new x with the old y.
    QMutexLocker lock(&m_pointLock);
    return m_mousePoint;
}

void MousePositionView::setMousePoint(QPointF point)
{
    QMutexLocker lock(&m_pointLock);
    m_mousePoint = point;
}

QColor MousePositionView::colorForMouseColor(uint mouseColor)
{
    // Zero, the initial value, and numbers above 3 take the default blue.
    switch (mouseColor) {
    case 1:
        return QColor::fromRgbF(0.15f, 0.89f, 0.36f);
    case 2:
        return QColor::fromRgbF(0.55f, 0.58f, 0.58f);
    case 3:
        return QColor::fromRgbF(0.61f, 0.22f, 0.36f);
    default:
        return QColor::fromRgbF(0.0f, 0.62f, 0.89f);
    }
}

PositionPadDelegate *MousePositionView::delegate() const
{
    // A cross-cast from QObject to an unrelated interface, which needs the run-time type. It gives
    // null when no controller is set, when it was destroyed, or when it lacks the interface.
    return dynamic_cast<PositionPadDelegate *>(m_videoController.data());
}

// Disabled controls stop editing by mouse only while paused: during playback the pad
// still follows the mouse.
bool MousePositionView::answersMouse() const
{
    if (m_acceptsMouseEvents)
        return true;
    PositionPadDelegate *d = delegate();
    return d && d->isPlaying();
}

void MousePositionView::moveTo(QPointF widgetPosition)
{
    const double w = width();
    const double h = height();
    // Widget y runs down, so it is flipped: on a 100 by 100 pad a click at (25, 25) stores (0.25,
    // 0.75). A pad with no area keeps its old point, which avoids a division by zero.
    if (w > 0 && h > 0)
        setMousePoint({widgetPosition.x() / w, (h - widgetPosition.y()) / h});
}

void MousePositionView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Cleared before the checks, so that the moves after a refused press are ignored.
    m_pressed = false;
    PositionPadDelegate *d = delegate();
    if (!d || !d->playerItemIsReadyToPlay())
        return;
    if (!answersMouse())
        return;
    m_pressed = true;
    m_updateUndoForView = false;
    moveTo(event->position());
    d->positionFilter(this);
    update();
}

void MousePositionView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // Drags belong to a press the pad took; an ignored press must not move the dot.
    if (!m_pressed || !answersMouse())
        return;
    moveTo(event->position());
    if (PositionPadDelegate *d = delegate())
        d->positionFilter(this);
    update();
}

void MousePositionView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_pressed || !answersMouse())
        return;
    m_pressed = false;
    moveTo(event->position());
    // Must be raised before positionFilter, which reads it to decide whether to record the undo
    // step.
    m_updateUndoForView = true;
    if (PositionPadDelegate *d = delegate())
        d->positionFilter(this);
    update();
}

void MousePositionView::paintEvent(QPaintEvent *)
{
    const double w = width();
    const double h = height();
    const QPointF point = mousePoint();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the bottom-left with y up, so the stored fractions need only be
    // multiplied by the size.
    painter.translate(0, h);
    painter.scale(1, -1);

    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), 4, 4);
    painter.setClipPath(clip);
    painter.fillRect(QRectF(0, 0, w, h), QColor::fromRgbF(0.19f, 0.19f, 0.19f));

    QPen dashed(Qt::white, 1);
    dashed.setDashPattern({4, 4});
    dashed.setDashOffset(0);
    painter.setPen(dashed);
    painter.drawLine(QPointF(w / 2, h), QPointF(w / 2, 0));
    painter.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));

    // Centred on the point: (0.5, 0.5) on a 100 by 100 pad gives a square from 40 to 60 each way.
    const QRectF dot(point.x() * w - 10, point.y() * h - 10, 20, 20);
    DrawingShadow::drawWithShadow(painter, dot, QPointF(0.1, 0.1), 10, [&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(colorForMouseColor(m_mouseColor));
        p.drawEllipse(dot);
    });
    painter.setPen(QPen(Qt::black, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(dot);
}
