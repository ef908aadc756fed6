#pragma once

#include "platform/image/Geometry.h"

class QWidget;

// The tilt-shift effect keeps a guide layer over the video view, fitted to the frame size.
class TiltShiftLayerFilter
{
public:
    virtual ~TiltShiftLayerFilter() = default;
    virtual void updateTiltShiftLayerWithView(QWidget *view, const Size &frameSize, bool applyValues) = 0;
};
