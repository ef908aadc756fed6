#pragma once

#include <functional>

// What every control of an effect panel answers, whatever its kind.
class FilterControl
{
public:
    virtual ~FilterControl() = default;
    // Asks for the control to be drawn again.
    virtual void setNeedsDisplay() = 0;
    // From now on each of the user's edits of the control (never a value the program sets)
    // calls `action`: its binding to the parameter it edits. A control that sends nothing
    // ignores it.
    virtual void setEditAction(std::function<void()> action) { (void)action; }
};
