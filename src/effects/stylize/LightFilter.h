#pragma once

#include "effects/stylize/TimeDrivenFilter.h"

// "Flash Light": brightens the frame in flashes, each a linear ramp of "inputTime" seconds
// from nothing to "inputExposure", repeated "inputRepeat" times from the start of the
// effect's time range; after the last flash the frames pass unchanged.
class LightFilter : public TimeDrivenFilter
{
    Q_OBJECT
public:
    LightFilter();
    static void registerFilter();
    Image outputImage() const override;
};
