/*
 * Decodes the first sample of a video track to read the colour tags attached to the resulting
 * frame, and remembers the answer for each track object. A request looks in the shared list under
 * the lock, decodes with the lock released, then looks again before storing. Failed decodes are
 * stored like successful ones, so they are not tried again while the track lives.
 */
#include "playback/FirstFrameDecoder.h"

#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/DecompressionSession.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/SampleBufferGenerator.h"
#include "platform/media/SampleCursor.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace firstframedecoder {

std::optional<FirstFrameDecoder::ColourTags> decode(const std::shared_ptr<Asset> &asset, const AssetTrack &track)
{
    // The first sample in decode order has none before it that its decoding could depend on.
    const SampleCursorRef cursor = track.makeSampleCursorAtFirstSampleInDecodeOrder();
    if (!cursor)
        return std::nullopt;
    SampleBufferRequest request(cursor);
    request.direction = SampleBufferRequest::Direction::Forward;
    request.preferredMinSampleCount = 1;
    request.maxSampleCount = 1;
    SampleBufferGenerator generator(asset);
    const SampleBufferRef sample = generator.createSampleBufferForRequest(request);
    if (!sample)
        return std::nullopt;
    // The tags come from the decoded frame whatever it is converted to: the smallest picture.
    const QVariantMap attributes{
        {QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), uint(kCVPixelFormatType_32BGRA)},
        {QString::fromLatin1(kCVPixelBufferWidthKey), 16},
        {QString::fromLatin1(kCVPixelBufferHeightKey), 16},
    };
    const DecompressionSessionRef session = DecompressionSession::create(sample->formatDescription(), {}, attributes);
    if (!session)
        return std::nullopt;
    std::optional<FirstFrameDecoder::ColourTags> tags;
    // The callback writes to a local by reference, so it must have run before this function
    // returns. A failed status or a missing frame leaves the result without a value, whereas a
    // decoded frame lacking tags gives empty strings.
    session->decodeFrame(*sample, [&](OSStatus status, const PixelBufferRef &frame, const MediaTime &, const MediaTime &) {
        if (status != kDecompressionNoErr || !frame)
            return;
        const auto tag = [&frame](const char *key) { return frame->attachment(QString::fromLatin1(key)).toString(); };
        tags = FirstFrameDecoder::ColourTags{tag(kCVImageBufferColorPrimariesKey), tag(kCVImageBufferTransferFunctionKey),
                                             tag(kCVImageBufferYCbCrMatrixKey)};
    });
    session->invalidate();
    return tags;
}

// The answers so far, one for each track still alive.
struct Decoded
{
    // Weak, so that remembering an answer does not keep its track alive.
    std::weak_ptr<const AssetTrack> track;
    // No value here is an answer too: the decode was tried and gave nothing.
    std::optional<FirstFrameDecoder::ColourTags> tags;
};
std::mutex decodedLock;
std::vector<Decoded> decoded;

} // namespace firstframedecoder

namespace firstframedecoder {

// The answer for `track` among those so far, the answers of tracks gone let go of first;
// under decodedLock.
std::vector<Decoded>::iterator known(const std::shared_ptr<const AssetTrack> &track)
{
    std::erase_if(decoded, [](const Decoded &d) { return d.track.expired(); });
    // A null track could match an entry whose track has just gone, so both callers rule null out
    // first. The iterator holds only while the lock does, since another call may erase or add
    // entries.
    return std::find_if(decoded.begin(), decoded.end(), [&track](const Decoded &d) { return d.track.lock() == track; });
}

} // namespace firstframedecoder

bool FirstFrameDecoder::isDecoded(const std::shared_ptr<const AssetTrack> &track)
{
    using namespace firstframedecoder;
    std::lock_guard lock(decodedLock);
    return track && known(track) != decoded.end();
}

std::optional<FirstFrameDecoder::ColourTags> FirstFrameDecoder::colourTags(const std::shared_ptr<Asset> &asset,
                                                                           const std::shared_ptr<const AssetTrack> &track)
{
    using namespace firstframedecoder;
    if (!asset || !track)
        return std::nullopt;
    {
        // The block ends the lock before the decode; the mutex is not recursive, so holding it on
        // to the second lock below would deadlock.
        std::lock_guard lock(decodedLock);
        if (const auto answer = known(track); answer != decoded.end())
            return answer->tags;
    }
    // Decoded without the lock: a call for another track does not wait for this one.
    const std::optional<ColourTags> tags = decode(asset, *track);
    std::lock_guard lock(decodedLock);
    // Two threads may decode the same track at once. The first to store wins and the other returns
    // that answer, which keeps one entry for each track.
    if (const auto answer = known(track); answer != decoded.end())
        return answer->tags;
    decoded.push_back({track, tags});
    return tags;
}
