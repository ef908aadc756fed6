#pragma once

#include <QPointF>

// An effect with a start (or centre) point on the video; setting it moves the effect.
class StartPointFilter
{
public:
    virtual ~StartPointFilter() = default;
    virtual QPointF startPoint() const = 0;
    virtual void setStartPoint(QPointF point) = 0;
};
