#pragma once

#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class QWidget;
class TimelineClipState;

// What the clip list asks of its window's playback controller and of the window's other
// parts (strips, timeline). The window implements it above this layer; tests fake it.
// Main thread only.
class CompositionHost
{
public:
    virtual ~CompositionHost();

    // The rebuild after an edit (composition, handles, effect times, thumbnails, reload).
    virtual void rearrangeCompositionWithNewAssetTracks() = 0;
    // The clip strip shows the list anew.
    virtual void reloadClipStrip() = 0;

    // ---- What the clip commands ask (a window without the part answers none) -------------

    // Moves the player to a composition time with the slider following the strips: exactly,
    // or within the player's tolerance without starting playback.
    virtual void seekFromClipCommand(double seconds, bool exactly) { (void)seconds, (void)exactly; }
    // The window's timeline, and its redisplay.
    virtual TimelineClipState *timelineClipState() const { return nullptr; }
    virtual void timelineNeedsDisplay() {}
    // Posts "synchronizePasteboardVideo" with the window's playback controller.
    virtual void postClipboardSynchronisation() {}

    // ---- What the frames strip's overlay and the precision editor ask ----------------------

    // The frames strip's cell count per clip in playing order; its length differs from the
    // clip count while the strip's thumbnails are being rebuilt.
    virtual QVariantList groupsArray() const { return {}; }
    // The content x of a composition time in the frames strip `owner`.
    virtual double xInFramesViewForTime(double seconds, QWidget *owner) const
    {
        (void)seconds, (void)owner;
        return 0;
    }

    // ---- Empty tracks (a window without the part answers none) ---------------------------

    // The accurate split of clip `index` at `fraction` of its part (the cut editor's, through
    // the timeline's band) where an empty track goes inside a clip.
    virtual void splitClipForEmptyTrack(qsizetype index, double fraction) { (void)index, (void)fraction; }
};
