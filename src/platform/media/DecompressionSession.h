#pragma once

#include "platform/media/FormatDescription.h"
#include "platform/media/MediaTime.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/SampleBuffer.h"

#include "platform/image/PixelBuffer.h"

#include <QVariantMap>

#include <functional>
#include <memory>

class DecompressionSession;
class DecodedFrameConverter;
using DecompressionSessionRef = std::shared_ptr<DecompressionSession>;

// Destination attributes use the keys of PixelBufferAttributes.h (format, width, height;
// others, such as Metal or IOSurface properties, are accepted and ignored).
// Wide colour allowed: the frame keeps its own colour tags (the only behaviour offered;
// the key is accepted for the callers' sake).
inline constexpr const char *kAllowWideColorKey = "AllowWideColor";

using OSStatus = int32_t;
constexpr OSStatus kDecompressionNoErr = 0;
constexpr OSStatus kDecompressionInvalidSessionErr = -12903;
constexpr OSStatus kDecompressionBadDataErr = -12909;
constexpr OSStatus kDecompressionParameterErr = -12902;

// Decodes single compressed samples synchronously into pixel buffers of a chosen format and
// size. The decoded frame's colour attachments come from the bitstream, else from the
// container (the format description).
class DecompressionSession
{
public:
    // (status, decoded picture or null, presentation time, duration)
    using OutputHandler = std::function<void(OSStatus status, const PixelBufferRef &imageBuffer,
                                             const MediaTime &presentationTimeStamp,
                                             const MediaTime &presentationDuration)>;

    // Null when the description is not video, has no codec parameters, no decoder exists,
    // or the destination format is not a known pixel format. Width/height absent or <= 0:
    // the frame's own size. `decoderOptions` is ignored.
    static DecompressionSessionRef create(const FormatDescriptionRef &description,
                                          const QVariantMap &decoderOptions,
                                          const QVariantMap &destinationImageBufferAttributes);
    ~DecompressionSession();

    // Decodes `sample` and everything the decoder still holds, calling `handler` once, on
    // this thread, before returning: with the picture, or with an error status and null.
    OSStatus decodeFrame(const SampleBuffer &sample, const OutputHandler &handler);
    // Frees the decoder; later decodes fail with kDecompressionInvalidSessionErr.
    void invalidate();

    DecompressionSession(const DecompressionSession &) = delete;
    DecompressionSession &operator=(const DecompressionSession &) = delete;

private:
    DecompressionSession() = default;
    struct Private;
    std::unique_ptr<Private> d;
};
