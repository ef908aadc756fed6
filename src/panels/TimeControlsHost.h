#pragma once

class UndoManager;

// What the window's time controls (TimeControls) ask of the window beyond its playback, its
// outlets, the frames strip's thumbnails, the time display's mode, the window's activity and the
// information labels: its undo stack. The window's controller is the host.
class TimeControlsHost
{
public:
    // Null without a document.
    virtual UndoManager *timeControlsUndoManager() const = 0;

protected:
    ~TimeControlsHost() = default;
};
