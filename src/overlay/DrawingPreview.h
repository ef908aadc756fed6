#pragma once

#include <cstdint>

#include "platform/image/Geometry.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/MediaTime.h"

// The window's playback as the drawing and the object tracking use it beyond the window's
// clock: the player's exact time and its start, the preview's show-original switch and its size, the held frame, and the
// display surface a tracked frame is shown on without the effects. Main thread only.
class DrawingPreview
{
public:
    virtual ~DrawingPreview() = default;

    // ---- Player ---------------------------------------------------------------------------

    // Whether a medium is open in a player.
    virtual bool hasPlayer() const = 0;
    // The player's time (zero without a player).
    virtual MediaTime playerCurrentTime() const = 0;
    virtual void play() = 0;
    // Seconds of the current item once it is ready; 0 before.
    virtual double duration() const = 0;

    // ---- Preview --------------------------------------------------------------------------

    // While set, the preview shows frames without the effects.
    virtual bool forceOriginalImage() const = 0;
    virtual void setForceOriginalImage(bool force) = 0;
    // The pixel size of the frames the preview renders.
    virtual Size currentPreviewSize() const = 0;
    // Renders the held frame again through the whole chain.
    virtual void updateStaticPixelBuffer() = 0;

    // ---- The frames the tracking takes ------------------------------------------------------

    // The held frame (the one last shown); null when none.
    virtual PixelBufferRef originalPixelBuffer() const = 0;
    // Whether the display surface takes another frame now.
    virtual bool isReadyForMoreMediaData() const = 0;
    // `buffer` becomes the held frame and is shown at once as it is, without the effects
    // (the surface is flushed first).
    virtual void showUnfilteredPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time) = 0;
    // Shows the current frame through the chain again (pulled anew from the player).
    virtual void updateDynamicPixelBuffer() = 0;
};
