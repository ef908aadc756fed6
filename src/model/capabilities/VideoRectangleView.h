#pragma once

#include <QList>

#include "model/VideoRectangleEntry.h"

// The view over the preview as the chain sees it: the list of rectangle entries it
// hit-tests, in order (the first hit wins).
class VideoRectangleView
{
public:
    virtual ~VideoRectangleView() = default;
    virtual QList<VideoRectangleEntryRef> &rectangleObjects() = 0;
};
