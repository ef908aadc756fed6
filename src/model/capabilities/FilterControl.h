#pragma once

// What every control of an effect panel answers, whatever its kind.
class FilterControl
{
public:
    virtual ~FilterControl() = default;
    // Asks for the control to be drawn again.
    virtual void setNeedsDisplay() = 0;
};
