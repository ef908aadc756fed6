#pragma once

#include "platform/media/FormatDescription.h"

#include "platform/image/PixelBuffer.h"

// Describes uncompressed frames held in pixel buffers: subtype = the pixel format, the
// buffer's size, and its colour tags as extensions.
class VideoFormatDescription : public FormatDescription
{
public:
    // Null for a null buffer.
    static FormatDescriptionRef createForImageBuffer(const PixelBuffer *imageBuffer);
    static FormatDescriptionRef createForImageBuffer(const PixelBufferRef &imageBuffer)
    {
        return createForImageBuffer(imageBuffer.get());
    }
    // True when `description` describes buffers like `imageBuffer`: video, same pixel
    // format and size, and no colour tag that contradicts the buffer's.
    static bool matchesImageBuffer(const FormatDescription &description, const PixelBuffer &imageBuffer);

private:
    VideoFormatDescription() = default;
};
