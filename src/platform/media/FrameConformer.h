#pragma once

#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferPoolSet.h"

#include <memory>

class ColorConverter;

// Brings pictures to what a reader output (or a compositor) asked for: pixel format, size
// and colour. Colour goes through the image engine's ColorConverter, the program's one
// HDR↔SDR mapping; formats through its row access. A picture already as asked passes
// through untouched (same buffer). Pictures of the same size are converted in strips of
// rows spread over the worker threads.
class FrameConformer
{
public:
    // `format` 0, sizes <= 0 and a null `colorSpace` keep the picture's own. New pictures
    // come from `pools` when given.
    FrameConformer(OSType format, int width, int height, ColorSpaceRef colorSpace, PixelBufferPoolSetRef pools = {});
    ~FrameConformer();

    // Null when the picture is null or the conversion is impossible.
    PixelBufferRef conform(const PixelBufferRef &picture);

    FrameConformer(const FrameConformer &) = delete;
    FrameConformer &operator=(const FrameConformer &) = delete;

private:
    const ColorConverter *converterFrom(const ColorSpaceRef &source);

    OSType m_format;
    int m_width;
    int m_height;
    ColorSpaceRef m_colorSpace;
    PixelBufferPoolSetRef m_pools;
    ColorSpaceRef m_converterSource;
    std::unique_ptr<ColorConverter> m_converter;
};
