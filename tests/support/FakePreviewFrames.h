#pragma once

#include "playback/PreviewFrames.h"

// A preview holding a frame at its own size (`original`) and a rendering at the preview size
// (`drawing`), either null until a test gives one; it counts the re-renders it is asked for.
struct FakePreviewFrames : PreviewFrames
{
    PixelBufferRef original, drawing;
    int rerenders = 0;

    void updateStaticPixelBuffer() override { ++rerenders; }
    const PixelBufferRef &drawingPixelBuffer() const override { return drawing; }
    const PixelBufferRef &originalPixelBuffer() const override { return original; }
};
