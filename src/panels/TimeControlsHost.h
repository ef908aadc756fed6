#pragma once

class UndoManager;

// What the window's time controls (TimeControls) ask of the window beyond its playback, its
// outlets and the frames strip's thumbnails: its undo stack, whether it is busy rebuilding,
// the time-display mode with the information field that shows it, and the volume. The
// window's controller is the host.
class TimeControlsHost
{
public:
    // Null without a document.
    virtual UndoManager *timeControlsUndoManager() const = 0;
    // The controller is rebuilding its composition.
    virtual bool timeControlsControllerIsWorking() const = 0;
    // Times shown as hours, minutes and seconds (else seconds).
    virtual bool timeDisplayInMinutes() const = 0;
    virtual void setTimeDisplayInMinutes(bool inMinutes) = 0;
    virtual void updateInfoTimeTextField() = 0;
    virtual void setVolume(float volume) = 0;

protected:
    ~TimeControlsHost() = default;
};
