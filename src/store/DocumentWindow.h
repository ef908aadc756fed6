#pragma once

#include <QUrl>

class UndoManager;
struct TimeRange;

// The document window as the subsystems that keep its document see it (the project file and
// the presets): whether it has a medium, its document's file, save and undo history, and the
// window's own steps a project's load takes (the volume, the composition rebuilt, the
// thumbnails, the trim on the frames strip). The window's assembly
// answers it; tests fake it.
class DocumentWindow
{
public:
    // Whether there is a player (a medium set up).
    virtual bool player() const = 0;

    // The document's file, or the main medium's when the window has no document.
    virtual QUrl projectDocumentURL() const = 0;
    // The file written at `url` becomes the document's (nothing without a document).
    virtual void documentDidSaveToURL(const QUrl &url) = 0;
    // The document's undo manager (null without a document).
    virtual UndoManager *undoManager() const = 0;
    // The document window comes to the front.
    virtual void bringVideoWindowToFront() = 0;

    // The player's volume (the gain of its taps), 0 to 1.
    virtual void setVolume(float volume) = 0;
    // The composition rebuilt from the clip list, and the window's first thumbnail pass.
    virtual void updateDocumentComposition() = 0;
    virtual void previewThumbnails() = 0;
    // The frames strip's handles on a range of composition time; and the range a strip not
    // set up yet takes once it is.
    virtual void updateFramesLayerWithTimeRange(const TimeRange &range) = 0;
    virtual void setDocumentTrimTimeRange(const TimeRange &range) = 0;

protected:
    ~DocumentWindow() = default;
};
