#pragma once

#include <QVariantList>

class UndoManager;

// What the window's time controls (TimeControls) ask of the window beyond its playback and
// its outlets: the frames strip's thumbnails, its undo stack, whether it is busy rebuilding,
// the time-display mode with the information field that shows it, and the volume. The
// window's controller is the host.
class TimeControlsHost
{
public:
    // The frames strip's thumbnails, and how many of them each clip has.
    virtual const QVariantList &frameStripImages() const = 0;
    virtual const QVariantList &frameStripGroups() const = 0;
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
