#pragma once

#include "effects/stylize/TimeDrivenFilter.h"

// "Motion Blur": blurs the frame along a direction with a radius that grows linearly over
// "inputTime" seconds, repeated "inputRepeat" times from the start of the effect's time
// range; a time of 0 (the default) leaves the frames alone. "inputRadius" keeps the
// built-in motion blur's own attributes; the angle is the program's, in degrees, 90 being
// horizontal.
class MotionBlur : public TimeDrivenFilter
{
    Q_OBJECT
public:
    MotionBlur();
    static void registerFilter();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    // The built-in's angle in radians for `degrees`: (degrees − 90) × π / −180, the
    // subtraction in single precision.
    static double builtinAngle(double degrees);
};
