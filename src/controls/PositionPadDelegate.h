#pragma once

class MousePositionView;

// What a position pad needs from its window's controller. The controller is a QObject that
// also derives from this interface; the pad holds it without owning it.
class PositionPadDelegate
{
public:
    virtual ~PositionPadDelegate() = default;

    // Whether the player has a current item that is ready to play.
    virtual bool playerItemIsReadyToPlay() const = 0;
    // Whether playback is running.
    virtual bool isPlaying() const = 0;
    // Applies the pad's `mousePoint` to its effect and refreshes the preview; when the pad's
    // `updateUndoForView` is raised it first records one undo step holding the previous value.
    virtual void positionFilter(MousePositionView *sender) = 0;
};
