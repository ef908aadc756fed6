#pragma once

#include "composition/SelectionHandleOverlay.h"

// The overlay of a frame browser (the frames strip and the cut editor's row of frames):
// the two selection handles the browser moves, with the selection, the handle lines and
// the frame drawn over the visible part.
class ImageBrowserForegroundLayer : public SelectionHandleOverlay
{
public:
    void drawInContext(QPainter &context) override;
};
