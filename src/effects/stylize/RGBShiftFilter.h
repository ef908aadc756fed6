#pragma once

#include <functional>

#include "effects/stylize/TimeDrivenFilter.h"

// "RGB Shift": splits the frame into a red, a green and a blue copy, weights, scales and
// turns each about the frame's centre and moves it by its own offset (fractions of the
// frame, 0.5 being no move), recombines them by the larger value of each component, and
// keeps the unfiltered frame underneath by the same rule. Over the effect's time range the
// recombined copies can also shake ("RGB Shaker"): during each of "inputRepeat" periods of
// "inputTime" seconds they move by a random offset whose size grows from nothing to
// min(w, h) / 2 × "inputWidth" / 10 pixels.
//
// The random offsets come from the C library's generator, seeded once per process with the
// calendar time in seconds at the first render; every render draws afresh, so a held frame
// rendered again shakes anew and an export's offsets are not the preview's. Main thread
// only: the generator is shared.
class RGBShiftFilter : public TimeDrivenFilter
{
    Q_OBJECT
public:
    RGBShiftFilter();
    static void registerFilter();

    Image outputImage() const override;

    // The random source: `random` gives numbers from 0 to 2147483647 and `seed` is called
    // once, at the first render after the source is set. Tests replace them; empty
    // functions restore rand and srand(time) (seeded again at the next render).
    static void setRandomSource(std::function<int()> random, std::function<void()> seed = {});
    // A number from −1 to 1 for a random value r: −1 + 2 × r / 2147483647.
    static double unitOffset(int r);
    // The shaking's amplitude in pixels for a frame of w × h at phase p.
    static double amplitude(double width, double height, double inputWidth, double phase);
};
