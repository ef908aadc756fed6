/*
 * Supplies a HoveringButton with one triangle per state, in fixed coordinates that ignore the
 * widget's size, and with its two colours.
 */
#include "controls/ColoredButton.h"

ColoredButton::ColoredButton(QWidget *parent)
    : HoveringButton(parent)
{
}

ColoredButton::~ColoredButton() = default;

QList<QPolygonF> ColoredButton::glyphShapes() const
{
    // State 1 is state 0 mirrored about y = 20: the tip goes from 10 to 30 and the base from 25 to
    // 15.
    switch (m_buttonState) {
    case 0:
        return {QPolygonF({{20, 10}, {28.66, 25}, {11.34, 25}})};
    case 1:
        return {QPolygonF({{20, 30}, {28.66, 15}, {11.34, 15}})};
    case 2: // state 0 turned by -90 degrees about (20, 17.5)
        return {QPolygonF({{12.5, 17.5}, {27.5, 8.84}, {27.5, 26.16}})};
    case 3: // state 0 turned by +90 degrees about (20, 17.5)
        return {QPolygonF({{27.5, 17.5}, {12.5, 26.16}, {12.5, 8.84}})};
    default:
        return {};
    }
}

QColor ColoredButton::normalColor() const
{
    return QColor::fromRgbF(1.0f, 0.73f, 0.15f);
}

QColor ColoredButton::mouseOverColor() const
{
    return QColor::fromRgbF(0.333f, 0.333f, 0.333f);
}
