#pragma once

#include "platform/image/Geometry.h"

// The overlay of a strip of thumbnails as the composition moves its selection handles: a
// start and an end handle at x in the strip's content coordinates. The strips' overlays
// implement it.
class SelectionHandleLayer
{
public:
    virtual ~SelectionHandleLayer();

    virtual void setMouseStartPoint(const Point &point) = 0;
    virtual void setMouseEndPoint(const Point &point) = 0;
    virtual void updateStartRectPosition(const Point &point) = 0;
    virtual void updateEndRectPosition(const Point &point) = 0;
    virtual void setNeedsDisplay() = 0;

    // Both handles at x positions of the strip, drawn again.
    void placeHandles(double startX, double endX);
};
