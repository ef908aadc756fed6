#pragma once

#include <functional>

#include "model/capabilities/FilterControl.h"

// A panel slider as the parameter-set operations use it.
class FilterSliderControl : public FilterControl
{
public:
    enum SliderType { Linear = 0, Circular = 1 };

    // The user's edits of the slider (never a value the program sets), each carrying the
    // slider's value: `pressed` as a drag begins, `changed` at each value the user gives it
    // (a drag, a key, a click beside the knob), `released` as the drag ends. A value given
    // with no press around it is an edit of its own.
    struct Edits
    {
        std::function<void()> pressed;
        std::function<void(double value)> changed;
        std::function<void(double value)> released;
    };

    // Setting limits the value to the slider's own range.
    virtual void setFloatValue(float value) = 0;
    virtual float floatValue() const = 0;
    // The slider's range.
    virtual float minValue() const = 0;
    virtual float maxValue() const = 0;
    // Circular sliders hold an angle in degrees.
    virtual int sliderType() const = 0;
    // From now on the user's edits go to `edits`, the binding to the parameter the slider
    // edits. A slider that sends nothing ignores them.
    virtual void setEdits(Edits edits) { (void)edits; }
};
