#pragma once

#include "model/VideoRectangleEntry.h"
#include "platform/image/Geometry.h"

class QObject;

// An effect that places a picture on the video (a text, a second video, a light source, a
// focus band): it computes the picture's rectangle whenever it renders, is moved through
// its position pad, and writes its rectangle into the entry it is given.
class PlacedFilter
{
public:
    virtual ~PlacedFilter() = default;
    // In the video view's coordinates.
    virtual Rect imageRect() const = 0;
    // Two effects with the same pad are one placement.
    virtual QObject *mousePositionView() const = 0;
    virtual void setPositionDictionary(const VideoRectangleEntryRef &entry) = 0;
};
