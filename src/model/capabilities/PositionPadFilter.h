#pragma once

#include "platform/image/Geometry.h"

class QObject;

// An effect placed on a point of the frame with a position pad in its panel (depth of
// field, zoom blur, transform, the live-animation effects, the distortion): the panel gives
// it the pad, which it reads as it renders, the pixel size of the frames it draws for, and
// the zero picture rectangle to start with.
class PositionPadFilter
{
public:
    virtual ~PositionPadFilter() = default;
    virtual void setMousePositionView(QObject *pad) = 0;
    virtual void setImageRect(const Rect &rect) = 0;
    virtual void setDrawingSize(const Size &size) = 0;
};
