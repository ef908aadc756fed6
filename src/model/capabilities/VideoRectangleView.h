#pragma once

#include <QList>

#include "model/VideoRectangleEntry.h"
#include "platform/image/Geometry.h"

// The view over the preview as the chain sees it: the list of rectangle entries it
// hit-tests, in order (the first hit wins).
class VideoRectangleView
{
public:
    virtual ~VideoRectangleView() = default;
    virtual QList<VideoRectangleEntryRef> &rectangleObjects() = 0;
    // The pixel size of the frames the view shows (the panels tell it when they place an
    // effect; a view that draws nothing of its own ignores it).
    virtual void setDrawingSize(const Size &size) { (void)size; }
};
