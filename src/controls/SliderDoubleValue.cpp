/*
 * Keeps an exact double beside a slider's integer position, in dynamic properties of the slider
 * itself, so a plain QSlider will do.
 */
#include "controls/SliderDoubleValue.h"

#include <QSignalBlocker>
#include <QSlider>
#include <QVariant>

#include <algorithm>
#include <cmath>

double sliderDoubleValue(const QSlider *slider)
{
    if (!slider)
        return 0.0;
    const QVariant exact = slider->property("doubleValue");
    // Without the property the position is read as thousandths: 250 gives 0.25.
    return exact.isValid() ? exact.toDouble() : slider->value() / 1000.0;
}

void setSliderDoubleValue(QSlider *slider, double value)
{
    if (!slider)
        return;
    slider->setProperty("doubleValue", value);
    const QSignalBlocker blocker(slider);
    // The clamp keeps the product within an int before the cast. For 0.1234 the position is 123,
    // while the property keeps 0.1234.
    slider->setValue(int(std::lround(std::clamp(value * 1000.0, -2.0e9, 2.0e9))));
}

void setSliderDoubleRange(QSlider *slider, double minimum, double maximum)
{
    if (!slider)
        return;
    slider->setProperty("minValue", minimum);
    slider->setProperty("maxValue", maximum);
    const QSignalBlocker blocker(slider);
    slider->setRange(int(std::lround(std::clamp(minimum * 1000.0, -2.0e9, 2.0e9))),
                     int(std::lround(std::clamp(maximum * 1000.0, -2.0e9, 2.0e9))));
}
