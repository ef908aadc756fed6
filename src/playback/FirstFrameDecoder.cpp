#include "playback/FirstFrameDecoder.h"

#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/DecompressionSession.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/SampleBufferGenerator.h"
#include "platform/media/SampleCursor.h"

bool FirstFrameDecoder::decode(const std::shared_ptr<Asset> &asset, const std::shared_ptr<const AssetTrack> &track,
                               const Size &size, const QList<OSType> &pixelFormats, const FrameHandler &handler)
{
    if (!asset || !track)
        return false;
    const SampleCursorRef cursor = track->makeSampleCursorAtFirstSampleInDecodeOrder();
    if (!cursor)
        return false;
    SampleBufferRequest request(cursor);
    request.direction = SampleBufferRequest::Direction::Forward;
    request.preferredMinSampleCount = 1;
    request.maxSampleCount = 1;
    SampleBufferGenerator generator(asset);
    const SampleBufferRef sample = generator.createSampleBufferForRequest(request);
    if (!sample)
        return false;

    const QVariantMap attributes{
        {QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey),
         uint(pixelFormats.isEmpty() ? kCVPixelFormatType_32BGRA : pixelFormats.first())},
        {QString::fromLatin1(kCVPixelBufferWidthKey), int(size.width)},
        {QString::fromLatin1(kCVPixelBufferHeightKey), int(size.height)},
        {QString::fromLatin1(kCVPixelBufferMetalCompatibilityKey), true},
        {QString::fromLatin1(kCVPixelBufferIOSurfacePropertiesKey), QVariantMap()},
        {QString::fromLatin1(kAllowWideColorKey), true},
    };
    const DecompressionSessionRef session = DecompressionSession::create(sample->formatDescription(), {}, attributes);
    if (!session)
        return false;
    bool decoded = false;
    session->decodeFrame(*sample, [&](OSStatus status, const PixelBufferRef &frame, const MediaTime &, const MediaTime &) {
        if (status != kDecompressionNoErr || !frame)
            return;
        decoded = true;
        handler(frame);
    });
    session->invalidate();
    return decoded;
}
