#pragma once

class ColoredButton;
class GLVideoController;

// The document window's three region toggles: the right column (effects, frame rate and
// library), the bottom area (effect times and clip strip, or the timeline) and the library
// under the right column. Each shows its region when hidden and hides it when shown, moving
// the neighbouring views to take or give back its room, and sets the toggling button's
// state. It works on the views the window's controller holds. Main thread.
class WindowAnimations
{
public:
    explicit WindowAnimations(GLVideoController &controller);

    void animateRightViewsFrom(ColoredButton *sender);
    void animateBottomViewsFrom(ColoredButton *sender);
    void animateLibraryFrom(ColoredButton *sender);

private:
    GLVideoController &m_c;
};
