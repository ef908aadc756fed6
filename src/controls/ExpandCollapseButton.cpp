/*
 * Builds the arrow from the widget's current rectangle at each call and supplies the two colours
 * for HoveringButton.
 */
#include "controls/ExpandCollapseButton.h"

ExpandCollapseButton::ExpandCollapseButton(QWidget *parent)
    : HoveringButton(parent)
{
}

ExpandCollapseButton::~ExpandCollapseButton() = default;

QList<QPolygonF> ExpandCollapseButton::glyphShapes() const
{
    const QRectF bounds = rect();
    const double s = bounds.width() / 40.0;
    const double ox = bounds.x();
    const double oy = bounds.y();
    const double h = bounds.height();
    // In a 20 by 20 widget s is 0.5: state 1 has its tip at y = 15 and its base at 7.5, state 0
    // its tip at 7 and its base at 14.5. State 1 is measured from the bottom edge, so the height
    // moves it without scaling it.
    switch (m_buttonState) {
    case 1:
        return {QPolygonF({{ox + 20 * s, oy + h - 10 * s}, {ox + 28.66 * s, oy + h - 25 * s},
                           {ox + 11.34 * s, oy + h - 25 * s}})};
    case 0: // the 2-point offset stays unscaled
        return {QPolygonF({{ox + 20 * s, oy + 10 * s + 2}, {ox + 28.66 * s, oy + 25 * s + 2},
                           {ox + 11.34 * s, oy + 25 * s + 2}})};
    default:
        return {};
    }
}

QColor ExpandCollapseButton::normalColor() const
{
    return QColor::fromRgbF(0.333f, 0.333f, 0.333f);
}

QColor ExpandCollapseButton::mouseOverColor() const
{
    return QColor::fromRgbF(0.19f, 0.19f, 0.19f);
}
