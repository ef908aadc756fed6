#pragma once

#include "platform/image/PixelBuffer.h"

// The frames a window's preview holds, as the snapshots, the presets' thumbnails and the
// drawing read them. The playback engine answers it itself. Main thread.
class PreviewFrames
{
public:
    // Renders the held frame again through the whole chain at the current time.
    virtual void updateStaticPixelBuffer() = 0;
    // The preview's last rendering (every active effect applied) at the preview size; null
    // before the first.
    virtual const PixelBufferRef &drawingPixelBuffer() const = 0;
    // The held frame as the player delivered it, at its own size (the one last shown); null
    // before any.
    virtual const PixelBufferRef &originalPixelBuffer() const = 0;

protected:
    ~PreviewFrames() = default;
};
