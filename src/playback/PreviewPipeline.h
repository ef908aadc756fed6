#pragma once

#include <QtGlobal>

#include <memory>

#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"

class Detector;
class Filter;
class PixelBufferPool;
class RenderContext;

// The objects and switches of a window's preview step: the set-up makes the pool, the drawing
// buffer and the rendering context, the window puts in its parade filter and face detector,
// the comparison controls split the preview, and the frame loop counts its pulls. Setting one
// object drops the previous.
struct PreviewPipeline
{
    // The player's own pool at the preview size in the working format, shared with its
    // pipelines, so that a buffer one lets go of is the next the other is given.
    std::shared_ptr<PixelBufferPool> pixelBufferPool;
    PixelBufferRef drawingPixelBuffer;
    PixelBufferRef splitPixelBuffer;
    std::shared_ptr<RenderContext> coreImageContext;
    std::shared_ptr<Filter> rgbParadeFilter;
    // The window's face detector (made with the rendering context when missing).
    std::shared_ptr<Detector> detector;
    bool faceDetectorTracking = false;
    // Pulls since the last forced flush of the output.
    quint64 pixelBufferCount = 0;
    // The preview beside the held frame.
    bool splitPreviewAndOriginalImage = false;
    // The held frame as an image, as the last preview step read it.
    Image originalCIImage;
    // Re-renders of the held frame made so far.
    quint64 staticPixelBufferUpdates = 0;
    // The pulled frames' attachments go on to the rendered ones (a new window's start).
    bool shouldPropagatePixelBufferAttachments = false;
};
