#include "controls/HoveringButton.h"

#include "controls/DrawingShadow.h"

#include <QEnterEvent>
#include <QPainter>

HoveringButton::HoveringButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt's hover follows the button's current bounds, so a resized button answers over
    // its whole new area.
    setAttribute(Qt::WA_Hover);
}

HoveringButton::~HoveringButton() = default;

void HoveringButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // Only the active window's buttons change their look under the mouse.
    if (!isActiveWindow())
        return;
    m_isMouseEntered = true;
    update();
}

void HoveringButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (!m_isMouseEntered)
        return;
    m_isMouseEntered = false;
    update();
}

void HoveringButton::paintEvent(QPaintEvent *)
{
    const QList<QPolygonF> shapes = glyphShapes();
    if (shapes.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = m_isMouseEntered ? mouseOverColor() : normalColor();
    for (const QPolygonF &shape : shapes) {
        DrawingShadow::drawWithShadow(painter, shape.boundingRect(), QPointF(0.1, -1.1), 5, [&](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPolygon(shape);
        });
        painter.setPen(QPen(Qt::black, 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(shape);
    }
}
