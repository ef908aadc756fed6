#pragma once

#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferPoolSet.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;
struct AVCodecParameters;

// Turns decoded frames into pixel buffers of one destination format and size. When the
// frame already has that layout (NV12 → '420v'/'420f', P010 → 'x420', BGRA → 'BGRA') and
// size, the buffer wraps the frame's memory without copying and keeps the frame alive, as
// long as only a few frames are out so (the decoder's pool keeps whatever it once lent);
// 8-bit planar 4:2:0 frames shown at exactly half their size are averaged down in their
// planes first;
// same-size 4:2:0 frames of another depth or range are converted sample by sample; swscale
// does the rest. Converted buffers are recycled: taken from the pools given (a player's,
// shared by all its renders), else a few spare ones kept and the rest freed as they come
// back. The buffer gets the frame's colour tags (from the bitstream), falling
// back to the container's for tags the frame leaves unspecified.
// One converter per decoding thread; its buffers may outlive it.
class DecodedFrameConverter
{
public:
    // width/height <= 0: the frame's own size. `pools` may be null. `scalingThreads` share the
    // scaler's work on a frame of 1280 x 720 or more (0: one per core, at most 16); the
    // pictures are the same with any number.
    DecodedFrameConverter(OSType destinationFormat, int width, int height, PixelBufferPoolSetRef pools = {},
                          int scalingThreads = 1);
    ~DecodedFrameConverter();

    static bool supportsFormat(OSType format);

    // Null when the frame is null, empty or cannot be converted. `container` may be null.
    PixelBufferRef convert(const AVFrame *frame, const AVCodecParameters *container = nullptr);

    DecodedFrameConverter(const DecodedFrameConverter &) = delete;
    DecodedFrameConverter &operator=(const DecodedFrameConverter &) = delete;

private:
    struct Recycler;
    PixelBufferRef lendFrame(const AVFrame *frame, int w, int h, std::vector<PixelBuffer::PlaneDescription> planes,
                             const PixelBuffer::ChromaPlanes *chroma = nullptr);
    PixelBufferRef wrapPlanar420(const AVFrame *frame, int w, int h);
    PixelBufferRef newPicture(int w, int h);
    // Reduces an 8-bit planar 4:2:0 frame to exactly half its size into the converter's own
    // frame; false for other frames.
    bool halve(const AVFrame *frame);
    struct Private;
    std::unique_ptr<Private> d;
};
