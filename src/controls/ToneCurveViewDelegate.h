#pragma once

class ToneCurveView;

// What a tone-curve control needs from its window's controller. The controller is a
// QObject that also derives from this interface; the view holds it without owning it.
class ToneCurveViewDelegate
{
public:
    virtual ~ToneCurveViewDelegate() = default;

    // Copies the view's five points into its effect's curve inputs and re-renders the
    // preview; when the view's `updateUndoForView` is raised it first records one undo
    // step holding the previous flags and points.
    virtual void viewFilter(ToneCurveView *sender) = 0;
};
