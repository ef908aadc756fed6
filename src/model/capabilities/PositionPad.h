#pragma once

#include <QPointF>

// The position pad as the effects placed with it see it: a point in fractions of the pad,
// origin bottom-left, that the user drags and that an animated effect moves to follow its
// motion. Effects hold the pad as a QObject and reach it through this interface, so that
// they need no widget (MousePositionView is the widget).
class PositionPad
{
public:
    virtual ~PositionPad() = default;
    virtual QPointF mousePoint() const = 0;
    // Sets the point without redrawing the pad.
    virtual void setMousePoint(QPointF point) = 0;
    // Asks the pad to redraw its dot.
    virtual void setNeedsDisplay() = 0;
};
