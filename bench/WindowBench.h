#pragma once

// What the benchmarks that drive a window's controller in-process share: a slider control
// for the effects' panels and the timing of one call.

#include <QObject>

#include <chrono>

#include "model/capabilities/FilterSliderControl.h"

namespace windowbench {

using Clock = std::chrono::steady_clock;

// A panel's slider without a widget, ranged 0 to 2.
class BenchSlider : public QObject, public FilterSliderControl
{
public:
    void setFloatValue(float v) override { m_value = v; }
    float floatValue() const override { return m_value; }
    int sliderType() const override { return Linear; }
    float minValue() const override { return 0; }
    float maxValue() const override { return 2; }
    void setNeedsDisplay() override {}

private:
    float m_value = 0;
};

// Seconds per call of `f`, called again and again for at least `minimumSeconds` after one
// call that warms it up.
template<class F>
double secondsPerCall(F &&f, double minimumSeconds)
{
    f();
    int n = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        f();
        ++n;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minimumSeconds);
    return elapsed / n;
}

} // namespace windowbench
