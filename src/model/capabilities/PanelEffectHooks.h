#pragma once

#include <memory>

#include "platform/image/Geometry.h"

class Detector;
class TiltShiftGuide;
class QWidget;

// What the panel builder asks of a few effect classes when it makes their panel. The
// effects implement these; the builder calls them only for the classes named at each step.

// Perspective transform, perspective correction and spot light: inputs laid out for the
// full-size frame first, then brought down to the preview's scaling.
class FrameSizeInputFilter
{
public:
    virtual ~FrameSizeInputFilter() = default;
    virtual void setupInputForSize(const Size &fullSize) = 0;
    virtual void updateInputForScaling(double previewScaling) = 0;
};

// The face-detecting effects share the window's face detector.
class FaceDetectingFilter
{
public:
    virtual ~FaceDetectingFilter() = default;
    virtual void setDetector(const std::shared_ptr<Detector> &detector) = 0;
};

// The tilt-shift effect's guide band, shown over the video view.
class TiltShiftLayerOwner
{
public:
    virtual ~TiltShiftLayerOwner() = default;
    virtual QWidget *tiltShiftLayer() const = 0;
    // The band as a guide that draws its lines only while shown; null when the band is a
    // plain widget, which is then shown and hidden as a whole.
    virtual TiltShiftGuide *tiltShiftGuide() const { return nullptr; }
};
