#pragma once

// A two-plane 4:2:0 frame as a decoder lends it: its luma plane, and its chroma as a plane of
// Cb and one of Cr rather than interleaved pairs.

#include "platform/image/PixelBuffer.h"

#include <memory>
#include <vector>

namespace decodedframes {

// `frame` (8-bit two-plane 4:2:0) with its chroma taken apart into copies the buffer keeps
// alive; its attachments go with it.
inline PixelBufferRef chromaApart(const PixelBufferRef &frame)
{
    const int w = frame->widthOfPlane(1), h = frame->heightOfPlane(1);
    auto cb = std::make_shared<std::vector<uint8_t>>(size_t(w * h));
    auto cr = std::make_shared<std::vector<uint8_t>>(size_t(w * h));
    const auto *pairs = static_cast<const uint8_t *>(frame->baseAddressOfPlane(1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t *pair = pairs + size_t(y) * frame->bytesPerRowOfPlane(1) + size_t(2 * x);
            (*cb)[size_t(y * w + x)] = pair[0];
            (*cr)[size_t(y * w + x)] = pair[1];
        }
    PixelBufferRef apart = PixelBuffer::createWithChromaPlanes(
        frame->width(), frame->height(), frame->pixelFormatType(),
        {frame->baseAddressOfPlane(0), frame->bytesPerRowOfPlane(0)}, {cb->data(), cr->data(), size_t(w), size_t(w)},
        [frame, cb, cr] {});
    if (apart)
        PixelBuffer::propagateAttachments(*frame, *apart);
    return apart;
}

} // namespace decodedframes
