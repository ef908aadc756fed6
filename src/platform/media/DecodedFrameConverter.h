#pragma once

#include "platform/image/PixelBuffer.h"

#include <memory>

struct AVFrame;
struct AVCodecParameters;

// Turns decoded frames into pixel buffers of one destination format and size. When the
// frame already has that layout (NV12 → '420v'/'420f', P010 → 'x420', BGRA → 'BGRA') and
// size, the buffer wraps the frame's memory without copying and keeps the frame alive;
// otherwise swscale converts. The buffer gets the frame's colour tags (from the
// bitstream), falling back to the container's for tags the frame leaves unspecified.
// One converter per decoding thread.
class DecodedFrameConverter
{
public:
    // width/height <= 0: the frame's own size.
    DecodedFrameConverter(OSType destinationFormat, int width, int height);
    ~DecodedFrameConverter();

    static bool supportsFormat(OSType format);

    // Null when the frame is null, empty or cannot be converted. `container` may be null.
    PixelBufferRef convert(const AVFrame *frame, const AVCodecParameters *container = nullptr);

    DecodedFrameConverter(const DecodedFrameConverter &) = delete;
    DecodedFrameConverter &operator=(const DecodedFrameConverter &) = delete;

private:
    PixelBufferRef wrapPlanar420(const AVFrame *frame, int w, int h);
    struct Private;
    std::unique_ptr<Private> d;
};
