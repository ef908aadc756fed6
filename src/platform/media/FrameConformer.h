#pragma once

#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBuffer.h"

#include <memory>

class ColorConverter;

// Brings pictures to what a reader output (or a compositor) asked for: pixel format, size
// and colour. Colour goes through the image engine's ColorConverter, the program's one
// HDR↔SDR mapping; formats through its row access. A picture already as asked passes
// through untouched (same buffer).
class FrameConformer
{
public:
    // `format` 0, sizes <= 0 and a null `colorSpace` keep the picture's own.
    FrameConformer(OSType format, int width, int height, ColorSpaceRef colorSpace);
    ~FrameConformer();

    // Null when the picture is null or the conversion is impossible.
    PixelBufferRef conform(const PixelBufferRef &picture);

    FrameConformer(const FrameConformer &) = delete;
    FrameConformer &operator=(const FrameConformer &) = delete;

private:
    OSType m_format;
    int m_width;
    int m_height;
    ColorSpaceRef m_colorSpace;
    ColorSpaceRef m_converterSource;
    std::unique_ptr<ColorConverter> m_converter;
};
