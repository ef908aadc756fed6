#pragma once

class UndoManager;

// What the window's time controls (TimeControls) ask of the window beyond its playback, its
// outlets, the frames strip's thumbnails and the time display's mode: its undo stack, the
// information field that shows the time, and the volume. The window's controller is the host.
class TimeControlsHost
{
public:
    // Null without a document.
    virtual UndoManager *timeControlsUndoManager() const = 0;
    virtual void updateInfoTimeTextField() = 0;
    virtual void setVolume(float volume) = 0;

protected:
    ~TimeControlsHost() = default;
};
