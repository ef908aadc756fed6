#pragma once

class QSlider;

// A slider's value as a double. A QSlider holds integers: the window's sliders keep
// thousandths of their value, and the exact value set last in the "doubleValue" property
// (a user's move sets it to the thousandths the slider holds). Each does nothing (or
// returns 0) without a slider; setting a value or a range sends no change signal.
double sliderDoubleValue(const QSlider *slider);
void setSliderDoubleValue(QSlider *slider, double value);
void setSliderDoubleRange(QSlider *slider, double minimum, double maximum);
