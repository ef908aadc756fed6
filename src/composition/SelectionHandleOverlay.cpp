/*
 * Keeps two handle points over a thumbnail strip and derives both their grab rectangles and the
 * picture of the selection from them. A drag step enters through moveHandleTo, which stores the
 * point, has verifySwapPoints restore the order, refreshes one rectangle and then tells the
 * listener. Drawing has two halves: selectionDrawing works out the geometry from the owner, and
 * the paint functions only stroke what they are given.
 */
#include "composition/SelectionHandleOverlay.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

SelectionHandleOverlay::SelectionHandleOverlay() = default;
SelectionHandleOverlay::~SelectionHandleOverlay() = default;

QColor SelectionHandleOverlay::amber()
{
    return QColor::fromRgbF(1.0f, 0.73f, 0.15f, 1.0f);
}

double SelectionHandleOverlay::contentWidth() const
{
    return owner ? double(owner->numberOfColumns()) * owner->pitch() : 0.0;
}

void SelectionHandleOverlay::updateStartRectPosition(const Point &point)
{
    const QRectF b = owner ? owner->bounds() : QRectF();
    startRect = QRectF(std::max(point.x, 0.0) - 10, b.y(), 20, b.height());
}

void SelectionHandleOverlay::updateEndRectPosition(const Point &point)
{
    const QRectF b = owner ? owner->bounds() : QRectF();
    const double w = contentWidth();
    // A NaN has to be caught first, since std::min would hand it on. With 5 columns at pitch 100,
    // x 620 becomes 500 and the rectangle spans 490 to 510.
    const double x = std::isnan(point.x) ? w : std::min(point.x, w);
    endRect = QRectF(x - 10, b.y(), 20, b.height());
}

void SelectionHandleOverlay::verifySwapPoints()
{
    // Equal positions count as crossed too, so the flag still passes on. With start at 200 and the
    // end handle dragged to 120, start becomes 120, end 200, and the start handle is now the
    // moving one.
    if (mouseStartPoint.x < mouseEndPoint.x)
        return;
    std::swap(mouseStartPoint.x, mouseEndPoint.x);
    if (moveEndPath) {
        moveEndPath = false;
        moveStartPath = true;
    } else if (moveStartPath) {
        moveStartPath = false;
        moveEndPath = true;
    }
}

bool SelectionHandleOverlay::moveHandleTo(const Point &point)
{
    if (moveEndPath)
        mouseEndPoint = point;
    else if (moveStartPath)
        mouseStartPoint = point;
    else
        return false;
    // Read before verifySwapPoints, which may hand the flag to the other handle.
    const bool movedEnd = moveEndPath;
    verifySwapPoints();
    if (movedEnd)
        updateEndRectPosition(mouseEndPoint);
    else
        updateStartRectPosition(mouseStartPoint);
    // Comes last so that the listener finds the points in order.
    handlesDidMove();
    return true;
}

double SelectionHandleOverlay::movingHandleFraction() const
{
    const double w = contentWidth();
    const double h = moveStartPath ? mouseStartPoint.x : mouseEndPoint.x;
    return w > 0 ? std::clamp(h / w, 0.0, 1.0) : 0.0;
}

SelectionHandleOverlay::Drawing SelectionHandleOverlay::selectionDrawing() const
{
    Drawing d;
    if (!owner)
        return d;
    d.drawn = true;
    const QRectF v = owner->visibleRect();
    const double w = contentWidth();
    const ImageBrowserCell first = owner->cellForItemAtIndex(0);
    const QRectF f = first.index == ImageBrowser::NotFound ? QRectF() : first.imageFrame;
    const double s = std::max(mouseStartPoint.x, 0.0);
    const double e = std::isnan(mouseEndPoint.x) ? w : std::min(mouseEndPoint.x, w);
    if (owner->itemCount() > 0 && s != e) {
        // The outline is inset 3 points from each handle, and 16 is twice its corner radius of 8.
        // Handles at 100 and 130 give a width of 24 starting at 103; at 100 and 120 the 14 left
        // over is too narrow and the selection stays empty.
        const double width = e - s - 6;
        if (width >= 16)
            d.selection = QRectF(s + 3 - v.x(), f.y(), width, f.height());
    }
    // Content x less the visible part's left edge, so the lines follow scrolling.
    d.startLineX = s - v.x();
    d.endLineX = e - v.x();
    d.lineBottom = v.y();
    d.lineTop = v.y() + v.height();
    d.frame = QRectF(0, 0, v.width(), v.height());
    return d;
}

void SelectionHandleOverlay::paintBadge(QPainter &context, const QRectF &badge)
{
    context.setPen(QPen(QColor::fromRgbF(0.13f, 0.13f, 0.13f, 1.0f), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    context.setBrush(amber());
    context.drawRoundedRect(badge, 6, 6);
}

void SelectionHandleOverlay::paintSelection(QPainter &context, const Drawing &drawing)
{
    if (!drawing.selection.isEmpty()) {
        context.setPen(QPen(amber(), 2));
        context.setBrush(Qt::NoBrush);
        context.drawRoundedRect(drawing.selection, 8, 8);
    }
    context.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    context.drawLine(QPointF(drawing.startLineX, drawing.lineBottom), QPointF(drawing.startLineX, drawing.lineTop));
    context.drawLine(QPointF(drawing.endLineX, drawing.lineBottom), QPointF(drawing.endLineX, drawing.lineTop));
    // The frame's shadow: the black stroke widened in fading steps inwards.
    context.setBrush(Qt::NoBrush);
    // Pen widths run 9, 7, 5. The translucent strokes overlap, so the shadow is darkest beside the
    // 3-wide black frame drawn over them.
    for (int i = 3; i >= 1; --i) {
        context.setPen(QPen(QColor(0, 0, 0, 40), 3 + 2 * i));
        context.drawRect(drawing.frame);
    }
    context.setPen(QPen(Qt::black, 3));
    context.drawRect(drawing.frame);
}
