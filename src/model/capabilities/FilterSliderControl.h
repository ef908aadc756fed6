#pragma once

#include "model/capabilities/FilterControl.h"

// A panel slider as the parameter-set operations use it.
class FilterSliderControl : public FilterControl
{
public:
    enum SliderType { Linear = 0, Circular = 1 };

    // Setting limits the value to the slider's own range.
    virtual void setFloatValue(float value) = 0;
    virtual float floatValue() const = 0;
    // The slider's range.
    virtual float minValue() const = 0;
    virtual float maxValue() const = 0;
    // Circular sliders hold an angle in degrees.
    virtual int sliderType() const = 0;
};
