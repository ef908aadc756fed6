#pragma once

#include "platform/image/Geometry.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/MediaTime.h"
#include "playback/PreviewFrames.h"

// The window's playback as the drawing and the object tracking use it beyond the window's
// clock: the player's exact time and its start, the preview's show-original switch and its
// size, the held frame, and the display surface a tracked frame is shown on without the
// effects. The playback engine answers it itself. Main thread only.
class DrawingPreview : public PreviewFrames
{
public:
    // ---- Player ---------------------------------------------------------------------------

    // The player's time as it has it (zero without a player).
    virtual MediaTime playerItemTime() const = 0;
    // The player plays (nothing without one).
    virtual void play() = 0;
    // Seconds of the current item once it is ready; 0 before.
    virtual double duration() const = 0;

    // ---- Preview --------------------------------------------------------------------------

    // While set, the preview shows frames without the effects.
    virtual bool forceOriginalImage() const = 0;
    virtual void setForceOriginalImage(bool force) = 0;
    // The pixel size of the frames the preview renders.
    virtual Size currentPreviewSize() const = 0;

    // ---- The frames the tracking takes ------------------------------------------------------

    // Whether the display surface takes another frame now.
    virtual bool isReadyForMoreMediaData() const = 0;
    // `buffer` becomes the held frame and is shown at once as it is, without the effects
    // (the surface is flushed first).
    virtual void showUnfilteredPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time) = 0;
    // Shows the current frame through the chain again (pulled anew from the player).
    virtual void updateDynamicPixelBuffer() = 0;

protected:
    ~DrawingPreview() = default;
};
