#pragma once

#include <QByteArray>
#include <QHash>
#include <QRectF>
#include <QString>
#include <QList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>

class CutCompositionController;
class GLVideoLayerInstruction;
class QWidget;
class TimelineClipState;
class UndoManager;

// What the clip list asks of its window's playback controller and of the window's other
// parts (strips, library, alerts). The window implements it above this layer; tests fake it.
// Main thread only.
class CompositionHost
{
public:
    virtual ~CompositionHost();

    // New clips show their times as "HH:mm:ss" instead of seconds.
    virtual bool globalTimeIsInMinutes() const = 0;
    // The project asks for its own frame size (custom settings with both sides non-zero):
    // the main-track clip is then fitted into the render size as every other clip is.
    virtual bool wantsCustomRenderSize() const = 0;
    // Set while an empty track is being inserted: a new clip does not reload the strip
    // and a rebuild stops after the composition build.
    virtual bool needsToWaitForBlackFrames() const = 0;
    // The black-frames flag of a clip-adding request, carried to the file load.
    virtual bool videoIsBlackFrames() const = 0;
    virtual void setVideoIsBlackFrames(bool blackFrames) = 0;
    // The window is closing: loads that finish now add no clip.
    virtual bool windowIsClosing() const = 0;
    // The document's undo manager; null without a document.
    virtual UndoManager *undoManager() const = 0;

    // The rebuild after an edit (composition, handles, effect times, thumbnails, reload).
    virtual void rearrangeCompositionWithNewAssetTracks() = 0;
    // The clip strip shows the list anew.
    virtual void reloadClipStrip() = 0;
    // Posts "updateImageBrowserView" for the frames strip.
    virtual void notifyUpdateFrameImages() = 0;
    // Tells the user that a file they chose could not be added, and why.
    virtual void showClipLoadFailure(const QString &reason) = 0;

    // The media library: library file name -> bookmark of its source, and the renewal of
    // a stale bookmark in the library's index.
    virtual QHash<QString, QByteArray> libraryMediaURLs() const = 0;
    virtual void updateLibraryBookmarkData(const QByteArray &data, const QString &path) = 0;

    // ---- What the clip commands ask (a window without the part answers none) -------------

    // Moves the player to a composition time with the slider following the strips: exactly,
    // or within the player's tolerance without starting playback.
    virtual void seekFromClipCommand(double seconds, bool exactly) { (void)seconds, (void)exactly; }
    // The bottom area's controls, where edit popovers open when no clip cell is in sight;
    // whether the clip strip is out of sight (the frames strip is in the bottom area, or the
    // clip strip's scroll view is hidden).
    virtual QWidget *videoControlsView() const { return nullptr; }
    virtual bool clipStripIsOutOfSight() const { return false; }
    // The playback controller is busy (the empty-track popover waits).
    virtual bool controllerIsWorking() const { return false; }
    // The last build's first instruction: how many layer instructions it has, and the
    // transition one (with the tables' slot) when it has two.
    virtual int layerInstructionCount() const { return 0; }
    virtual std::shared_ptr<GLVideoLayerInstruction> transitionLayerInstruction() const { return nullptr; }
    // The window's timeline, and its redisplay.
    virtual TimelineClipState *timelineClipState() const { return nullptr; }
    virtual void timelineNeedsDisplay() {}
    // The frames strip's markers ({"markerValue", "markerName"}, sorted by time), the one
    // the marker-name popover names, and the strip's and its overlay's redisplay.
    virtual QVariantList markers() const { return {}; }
    virtual void setMarkers(const QVariantList &markers) { (void)markers; }
    virtual qsizetype currentSelectedMarker() const { return -1; }
    virtual void framesStripNeedsDisplay() {}
    // The window's cut editor.
    virtual CutCompositionController *cutCompositionController() const { return nullptr; }
    // Posts "synchronizePasteboardVideo" with the window's playback controller.
    virtual void postClipboardSynchronisation() {}

    // ---- What the frames strip's overlay and the precision editor ask ----------------------

    // The frames strip's cell count per clip in playing order; its length differs from the
    // clip count while the strip's thumbnails are being rebuilt.
    virtual QVariantList groupsArray() const { return {}; }
    // Seconds of the player's current item (0 while it is not ready), and of the last build.
    virtual double playerItemDuration() const { return 0; }
    virtual double compositionDuration() const { return 0; }
    // The content x of a composition time in the frames strip `owner`.
    virtual double xInFramesViewForTime(double seconds, QWidget *owner) const
    {
        (void)seconds, (void)owner;
        return 0;
    }
    // A marker at the player's current time, with the marker-name popover.
    virtual void addPlayerTimeMarker() {}
    // Where the precision popover opens: next to `rect` of `view`, above it (`aboveRect`)
    // or below, `width` wide. No view: it is not shown.
    struct EditorAnchor
    {
        QWidget *view = nullptr;
        QRectF rect;
        bool aboveRect = true;
        double width = 0;
    };
    virtual EditorAnchor cutEditorAnchor() const { return {}; }

    // ---- Reversal, removal and empty tracks (a window without the part answers none) ----

    // Asks the user whether to go on, window-modal with "Ok" and "Cancel"; `answered` runs
    // once, on the main thread, with true for "Ok". Without a window nothing goes on.
    virtual void askToContinue(const QString &message, const QString &informative, std::function<void(bool)> answered)
    {
        (void)message, (void)informative;
        answered(false);
    }
    // The window's processing sheet: shown with its text and percentage and the stop button
    // off; `stop` runs when the user presses the button. Then its text and percentage, and
    // its end.
    virtual void beginProcessingSheet(const QString &text, const QString &percent, std::function<void()> stop)
    {
        (void)text, (void)percent, (void)stop;
    }
    virtual void setProcessingText(const QString &text) { (void)text; }
    virtual void setProcessingPercent(const QString &percent) { (void)percent; }
    virtual void endProcessingSheet() {}
    // Tells the user that a long task failed (the shell's alert).
    virtual void showProcessingFailure(const QString &message) { (void)message; }
    // Imports files into the media library.
    virtual void importIntoLibrary(const QList<QUrl> &urls) { (void)urls; }
    // The empty track of a replacement: where it goes, the rebuild that waits for it, and
    // the request for one of `seconds` (the playback controller's exportEmptyTrackOfDuration).
    // Whether an empty track of `seconds` can be made now (a length it accepts, the
    // controller idle, the player's item ready).
    virtual bool canMakeEmptyTrackOfDuration(double seconds) const
    {
        (void)seconds;
        return false;
    }
    virtual void setEmptyTrackReplaceTimeOfInsertion(double seconds) { (void)seconds; }
    virtual void setNeedsToWaitForBlackFrames(bool wait) { (void)wait; }
    virtual void exportEmptyTrackOfDuration(double seconds) { (void)seconds; }
    // What the empty-track insertion reads and asks beyond the window's clock: the insertion
    // time, the accurate split of clip `index` at `fraction` of its part (the cut editor's,
    // through the timeline's band), and the rest of a rebuild that waited for an empty track
    // that is not coming.
    virtual double emptyTrackReplaceTimeOfInsertion() const { return 0; }
    virtual void splitClipForEmptyTrack(qsizetype index, double fraction) { (void)index, (void)fraction; }
    virtual void finishDeferredRebuild() {}
};
