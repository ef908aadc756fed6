/*
 * Decodes one video track into frames for a given elapsed time and holds the latest frame until
 * the next is due. setPlayerAsset picks the tracks, createNewAssetReaderForTime starts a reader on
 * the trimmed range, and then CGImageForVideoAsset gives pictures or codesForVideoAsset raw
 * buffers. Both draw on dueSample, which only moves forward through the stream, so going back in
 * time takes a new reader. One sample is read ahead on another thread, and that read must be
 * waited for before the reader is cancelled or read again. park and restore hand a running reader
 * out and take it back.
 */
#include "effects/layers/LayerVideoReader.h"

#include <QPainter>

#include <cmath>

#include "platform/image/PixelBuffer.h"
#include "platform/media/AVSettings.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SampleCursor.h"

namespace layervideoreader {
namespace {

// The largest decoded picture: a 3840 × 2160 frame's area.
const Size kLargestFrame{3840, 2160};

// There is no tolerance: 1e-17 gives 1, and only an exact 0 (or a NaN) gives 0.
int sign(double value)
{
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

struct Pattern
{
    int a, b, c, d;
    bool operator==(const Pattern &) const = default;
};

// Sizes and the translation are dropped, so a turn that also scales, such as {0, 2, -2, 0}, still
// matches kQuarterTurn.
Pattern patternOf(const AffineTransform &t)
{
    return {sign(t.a), sign(t.b), sign(t.c), sign(t.d)};
}

constexpr Pattern kHalfTurn{-1, 0, 0, -1};
constexpr Pattern kQuarterTurn{0, 1, -1, 0};
constexpr Pattern kOtherQuarterTurn{0, -1, 1, 0};

// The settings of the reader's output: BGRA at the decoded size, in Rec. 709; or Y'CbCr
// codes of `codesFormat` in the video's own colour.
QVariantMap outputSettings(const Size &size, OSType codesFormat)
{
    QVariantMap settings{
        {QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), uint(codesFormat ? codesFormat : kCVPixelFormatType_32BGRA)},
        {QString::fromLatin1(kCVPixelBufferWidthKey), int(size.width)},
        {QString::fromLatin1(kCVPixelBufferHeightKey), int(size.height)},
    };
    if (!codesFormat)
        settings.insert(VideoColorPropertiesKey,
                        QVariantMap{{VideoColorPrimariesKey, VideoColorPrimaries_ITU_R_709_2},
                                    {VideoTransferFunctionKey, VideoTransferFunction_ITU_R_709_2},
                                    {VideoYCbCrMatrixKey, VideoYCbCrMatrix_ITU_R_709_2}});
    return settings;
}

// The colour of the frames the reader makes of `track`: the output's Rec. 709 when the
// track's colour tags name a space the frames are converted from; none when they don't, and
// the decoded codes are then left as they are.
ColorSpaceRef framesColorSpace(const AssetTrack &track)
{
    // Only the track's first format description is looked at; a track without one has no colour
    // space.
    const std::vector<FormatDescriptionRef> descriptions = track.formatDescriptions();
    if (descriptions.empty() || !descriptions.front())
        return {};
    const FormatDescription &description = *descriptions.front();
    const ColorSpaceRef own =
        ColorSpace::withTags(description.extension(QString::fromLatin1(kFormatDescriptionExtension_ColorPrimaries)).toString(),
                             description.extension(QString::fromLatin1(kFormatDescriptionExtension_TransferFunction)).toString());
    return own ? ColorSpace::withTags(VideoColorPrimaries_ITU_R_709_2, VideoTransferFunction_ITU_R_709_2,
                                      VideoYCbCrMatrix_ITU_R_709_2)
               : ColorSpaceRef();
}

// A picture over the decoder's own BGRA buffer, which it keeps alive: no copy.
QImage imageOverBuffer(const PixelBufferRef &buffer)
{
    if (!buffer || buffer->pixelFormatType() != kCVPixelFormatType_32BGRA || !buffer->baseAddress())
        return {};
    // The lock lasts as long as the picture does. Copies of a QImage share its data, so the
    // cleanup function unlocks the buffer and drops the reference when the last of them goes.
    buffer->lockBaseAddress();
    auto *keep = new PixelBufferRef(buffer);
    // The pixels are passed as const, so QImage copies them before any write and the decoder's
    // buffer is never changed through the picture.
    return QImage(
        static_cast<const uchar *>(buffer->baseAddress()), buffer->width(), buffer->height(),
        qsizetype(buffer->bytesPerRow()), QImage::Format_ARGB32_Premultiplied,
        [](void *held) {
            auto *ref = static_cast<PixelBufferRef *>(held);
            (*ref)->unlockBaseAddress();
            delete ref;
        },
        keep);
}

} // namespace
} // namespace layervideoreader

using namespace layervideoreader;

LayerVideoReader::LayerVideoReader() = default;

// clear waits for a read still running on the other thread before the members go.
LayerVideoReader::~LayerVideoReader()
{
    clear();
}

// Forgets the old asset first, so a false return leaves no asset and no tracks. A reader already
// running is not touched and goes on with the earlier asset until createNewAssetReaderForTime or
// clear ends it. Without an audio track the audio time scale falls back to 44100.
bool LayerVideoReader::setPlayerAsset(const std::shared_ptr<Asset> &asset)
{
    m_playerAsset.reset();
    m_videoTrack.reset();
    m_audioTrack.reset();
    m_frameColorSpace.reset();
    const auto videoTracks = asset ? asset->tracksWithMediaType(MediaTypeVideo) : std::vector<AssetTrackRef>();
    if (videoTracks.empty() || !videoTracks.front())
        return false;
    m_playerAsset = asset;
    m_videoTrack = videoTracks.front();
    const auto audioTracks = asset->tracksWithMediaType(MediaTypeAudio);
    if (!audioTracks.empty() && audioTracks.front()) {
        m_audioTrack = audioTracks.front();
        m_audioTimeScale = m_audioTrack->naturalTimeScale();
    } else {
        m_audioTimeScale = 44100;
    }
    // A frame's duration from the track's shortest frame; a track that tells none is taken
    // as 30 frames a second, so that no rate of 0 is ever divided by.
    const MediaTime shortest = m_videoTrack->minFrameDuration();
    m_videoTrackFrameDuration = shortest.isNumeric() && shortest > MediaTime::zero() ? shortest : MediaTime::make(1, 30);
    m_frameColorSpace = framesColorSpace(*m_videoTrack);
    return true;
}

// The size and format are remembered: later calls of the shorter overload use them again, until
// park or clear resets them. Without a size the frames come at wholeFrameSize. The held codes are
// dropped, as they may have another format, while the last picture stays.
bool LayerVideoReader::createNewAssetReaderForTime(const MediaTime &time, const TimeRange &range,
                                                   const std::optional<Size> &size, OSType codesFormat)
{
    m_scaledSize = size;
    m_codesFormat = codesFormat;
    m_videoCodes.reset();
    return createNewAssetReaderForTime(time, range);
}

// Tells whether the video's decoded codes mean the same colours as the codes of `frame`, so that
// no conversion is needed between them. That takes 8-bit Y'CbCr in two planes with halved chroma,
// the same range and the same three colour tags; whatever the track leaves untold counts as a
// mismatch, except the bit depth, which is then taken as 8.
bool LayerVideoReader::decodesToCodesOf(const PixelBuffer &frame) const
{
    const PixelBuffer::FormatDescription *desc = PixelBuffer::formatDescription(frame.pixelFormatType());
    if (!desc || !desc->yCbCr || desc->bitsPerComponent != 8 || desc->chromaShift != 1 || desc->planeCount != 2
        || !m_videoTrack)
        return false;
    const std::vector<FormatDescriptionRef> descriptions = m_videoTrack->formatDescriptions();
    if (descriptions.empty() || !descriptions.front())
        return false;
    const FormatDescription &description = *descriptions.front();
    const QVariant bits = description.extension(QString::fromLatin1(kFormatDescriptionExtension_BitsPerComponent));
    const QVariant fullRange = description.extension(QString::fromLatin1(kFormatDescriptionExtension_FullRangeVideo));
    // The two flags are opposites: a frame with videoRange true needs a track whose full-range
    // flag is false, so equal values mean different ranges.
    if ((bits.isValid() && bits.toInt() != 8) || !fullRange.isValid() || fullRange.toBool() == desc->videoRange)
        return false;
    const std::pair<const char *, const char *> tags[] = {
        {kFormatDescriptionExtension_ColorPrimaries, kCVImageBufferColorPrimariesKey},
        {kFormatDescriptionExtension_TransferFunction, kCVImageBufferTransferFunctionKey},
        {kFormatDescriptionExtension_YCbCrMatrix, kCVImageBufferYCbCrMatrixKey},
    };
    for (const auto &[extension, attachment] : tags) {
        const QString own = description.extension(QString::fromLatin1(extension)).toString();
        // An empty tag is refused before comparing, or two missing tags would pass as equal.
        if (own.isEmpty() || own != frame.attachment(QString::fromLatin1(attachment)).toString())
            return false;
    }
    return true;
}

// The size before any turn: a video stored as 1920 × 1080 and shown upright on its side still
// gives 1920 × 1080.
Size LayerVideoReader::wholeFrameSize() const
{
    return m_videoTrack ? resizeVideoToSize(kLargestFrame, m_videoTrack->naturalSize()) : Size{};
}

// Matters to users of codesForVideoAsset, which hands out buffers as decoded, whereas
// CGImageForVideoAsset applies the turn itself.
bool LayerVideoReader::framesAreUpright() const
{
    return m_videoTrack && m_videoTrack->preferredTransform().isIdentity();
}

bool LayerVideoReader::createNewAssetReaderForTime(const MediaTime &time, const TimeRange &range)
{
    // Must come before the cancel: the read running on the other thread uses this same reader.
    dropReadAhead();
    if (m_assetReader) {
        m_assetReader->cancelReading();
        m_assetReader.reset();
    }
    if (!m_playerAsset || !m_videoTrack)
        return false;

    // The trimmed range at time 0: the reader's times are the times elapsed in the effect.
    const MutableCompositionRef composition = MutableComposition::composition();
    const MutableCompositionTrackRef track = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    if (track)
        track->insertTimeRange(range, m_videoTrack, MediaTime::zero());
    m_assetReader = AssetReader::assetReaderWithAsset(composition);
    if (!m_assetReader)
        return false;

    // At least the last frame remains to be read.
    MediaTime start = time;
    const bool cursors = m_videoTrack->canProvideSampleCursors();
    if (cursors) {
        // The cursor's time is the track's own, so the trim's start is taken off. With a trim from
        // 10 s and a last frame found at 14.96 s, a requested time of 6 s becomes 4.96 s.
        if (const SampleCursorRef last = m_videoTrack->makeSampleCursorWithPresentationTimeStamp(range.end()))
            start = MediaTime::minimum(time, last->presentationTimeStamp() - range.start);
    } else {
        // Without cursors the last frame's time is not known, so the start stays at least half a
        // second before the end: in a trim of 4 s, 3.8 s becomes 3.5 s. A trim shorter than half a
        // second starts at 0.
        start = MediaTime::maximum(
            MediaTime::zero(),
            MediaTime::minimum(time, range.duration - MediaTime::makeWithSeconds(0.5, range.duration.timescale)));
    }
    // The length is that of the whole trim even for a later start; the range then reaches past the
    // composition's end, where there is nothing to read.
    m_assetReader->setTimeRange(TimeRange::make(start, range.duration));

    // The cursor gives the time of each next frame; it is made at the same number of
    // seconds in the track's own time, which for a steady rate steps as the reader's frames do.
    m_sampleCursor = cursors ? m_videoTrack->makeSampleCursorWithPresentationTimeStamp(start) : nullptr;
    // Makes the first frame due at whatever elapsed time is asked for.
    m_nextFramePresentationTime = MediaTime::negativeInfinity();

    const Size size = m_scaledSize.value_or(wholeFrameSize());
    const auto output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(track, outputSettings(size, m_codesFormat));
    // Returning here leaves a reader without outputs, which is why the methods that fetch frames
    // check for an empty output list.
    if (!output || !m_assetReader->canAddOutput(output))
        return false;
    // The sample buffers may then share memory with the decoder, so their pixels must be treated
    // as read-only.
    output->setAlwaysCopiesSampleData(false);
    // Outputs can only be added before reading starts.
    m_assetReader->addOutput(output);
    return m_assetReader->startReading();
}

// Sets when the frame after `sample` is due. It must run exactly once for each sample taken, or
// the cursor and the reader fall out of step.
void LayerVideoReader::advanceNextFrameTime(const SampleBuffer &sample)
{
    if (m_sampleCursor) {
        // At the last frame the cursor can't step and the time stays as it was. The next frame
        // then still counts as due, and it is the reader giving no more samples that ends the
        // search.
        if (m_sampleCursor->stepInPresentationOrderByCount(1) == 1)
            m_nextFramePresentationTime = m_sampleCursor->presentationTimeStamp();
        return;
    }
    // At 30 frames a second a sample at 2 s makes the next one due at 2 s + 1/30 s.
    m_nextFramePresentationTime = sample.outputPresentationTimeStamp() + m_videoTrackFrameDuration;
}

// Gives a null picture without a working reader, and otherwise the last picture whenever no new
// frame is due, also after the end of the video. A frame taken here is gone from the stream, so
// codesForVideoAsset won't see it.
QImage LayerVideoReader::CGImageForVideoAsset(const MediaTime &elapsed)
{
    if (!m_assetReader || m_assetReader->outputs().empty() || !m_assetReader->outputs().front())
        return {};
    const SampleBufferRef sample = dueSample(elapsed);
    if (!sample)
        return m_videoImage;
    const QImage image = updateVideoImageWithCMSampleBuffer(sample);
    // Starts only after dueSample is done with the output, so that two threads never read from it
    // at once.
    readAhead();
    return image;
}

// The counterpart of CGImageForVideoAsset for a reader made with a codes format; with format 0 it
// gives nothing. The buffer is neither converted nor turned.
PixelBufferRef LayerVideoReader::codesForVideoAsset(const MediaTime &elapsed)
{
    if (!m_codesFormat || !m_assetReader || m_assetReader->outputs().empty() || !m_assetReader->outputs().front())
        return {};
    if (const SampleBufferRef sample = dueSample(elapsed)) {
        PixelBufferRef codes = sample->imageBuffer();
        // A sample without a buffer of the asked format leaves the previous codes in place.
        if (codes && codes->pixelFormatType() == m_codesFormat)
            m_videoCodes = std::move(codes);
        readAhead();
    }
    return m_videoCodes;
}

// Takes the newest frame whose time has come, or nothing when the held one still stands or the
// stream has ended. Callers must have checked that the reader has an output.
SampleBufferRef LayerVideoReader::dueSample(const MediaTime &elapsed)
{
    if (!(m_nextFramePresentationTime <= elapsed))
        return {};
    SampleBufferRef sample = takeNextSample();
    if (!sample)
        return {};
    advanceNextFrameTime(*sample);
    const auto output = m_assetReader->outputs().front();
    // Frames the effect has run past are dropped unconverted, up to the one due now: a
    // frame whose time is the elapsed time itself is due, or a jump of whole frames would
    // leave the picture a frame behind for as long as time then runs frame by frame.
    while (m_nextFramePresentationTime <= elapsed) {
        // Reading straight from the output is allowed here because takeNextSample has already
        // emptied the read-ahead slot. With the next frame at 3/30 s and 6/30 s elapsed, frames 3,
        // 4 and 5 are dropped, frame 6 is returned and the next is due at 7/30 s.
        SampleBufferRef next = output->copyNextSampleBuffer();
        // At the end of the stream the last frame found is still returned.
        if (!next)
            break;
        sample = std::move(next);
        advanceNextFrameTime(*sample);
    }
    return sample;
}

SampleBufferRef LayerVideoReader::takeNextSample()
{
    // Looked at before the reader's status: a sample read ahead is still to be shown even if the
    // reader has finished meanwhile. get waits if the read is still running.
    if (m_nextSample.valid()) {
        SampleBufferRef sample = m_nextSample.get();
        m_nextSample = {};
        return sample;
    }
    if (!m_assetReader || m_assetReader->status() != AssetReader::Status::Reading || m_assetReader->outputs().empty())
        return nullptr;
    return m_assetReader->outputs().front()->copyNextSampleBuffer();
}

// Fetches one sample in the background so that the next due frame needn't wait for the decoder. A
// filled slot is left alone, so there is never more than one sample ahead.
void LayerVideoReader::readAhead()
{
    if (m_nextSample.valid() || !m_assetReader || m_assetReader->status() != AssetReader::Status::Reading
        || m_assetReader->outputs().empty())
        return;
    // The reader stays alive with the read; nothing else touches it until the sample is taken.
    m_nextSample = std::async(std::launch::async, [reader = m_assetReader] {
                       return reader->outputs().front()->copyNextSampleBuffer();
                   }).share();
}

// Waits for the running read and throws its sample away. The stream has then lost a frame, so this
// belongs only where the reader itself is given up or replaced.
void LayerVideoReader::dropReadAhead()
{
    if (m_nextSample.valid())
        m_nextSample.wait();
    m_nextSample = {};
}

// Turns the decoded frame the way the track wants it shown and keeps the result as the current
// picture. A buffer that can't be used as a picture leaves the previous one standing.
QImage LayerVideoReader::updateVideoImageWithCMSampleBuffer(const std::shared_ptr<SampleBuffer> &sample)
{
    if (!sample)
        return {};
    const QImage frame = imageOverBuffer(sample->imageBuffer());
    if (frame.isNull())
        return m_videoImage;
    const AffineTransform preferred = m_videoTrack ? m_videoTrack->preferredTransform() : AffineTransform::identity();
    if (preferred.isIdentity()) {
        // An upright frame is used without a copy, so the held picture keeps the decoder's buffer
        // locked until the next one replaces it.
        m_videoImage = frame;
        return m_videoImage;
    }
    const double w = frame.width(), h = frame.height();
    const AffineTransform o = affineTransformForOrientation(preferred, Size{w, h});
    const bool flip = affineTransformShouldFlip(o);
    // The size after the turn: a 1920 × 1080 frame with a quarter turn gives |−1 · 1080| = 1080 by
    // |1 · 1920| = 1920.
    const double W = std::floor(std::fabs(o.a * w + o.c * h));
    const double H = std::floor(std::fabs(o.b * w + o.d * h));
    // The canvas is made again only when the size changes, as a new one for each frame would be
    // wasteful.
    if (!m_cgContextResized || m_cgContextResized->width() != int(W) || m_cgContextResized->height() != int(H))
        m_cgContextResized = BitmapContext::create(W, H);
    if (!m_cgContextResized)
        return m_videoImage;
    BitmapContext &canvas = *m_cgContextResized;
    canvas.saveGState();
    // Adds a half turn about the canvas's centre after o, which makes each quarter turn the
    // opposite one: kQuarterTurn sends (x, y) to (h − y, x), and the flip makes that (y, w − x). A
    // half turn is the same in both directions and needs no flip.
    if (flip) {
        canvas.translateCTM(W, H);
        canvas.scaleCTM(-1, -1);
    }
    canvas.concatCTM(o);
    canvas.drawImage(QRectF(0, 0, w, h), frame);
    canvas.restoreGState();
    m_videoImage = canvas.makeImage();
    return m_videoImage;
}

// Hands over the running reader with everything that marks its place in the stream, the sample
// read ahead included, and leaves this object without a reader. Nothing is cancelled or waited
// for; a read in progress goes on and its result travels with the parked state.
LayerVideoReader::Parked LayerVideoReader::park()
{
    // The picture is copied in depth, so the parked state doesn't hold on to a decoder buffer
    // through it. The cursor is shared, but without a reader nothing here steps it, and
    // createNewAssetReaderForTime makes a new one.
    Parked parked{m_assetReader, m_sampleCursor, m_nextFramePresentationTime, m_videoImage.copy(), m_nextSample,
                  m_scaledSize, m_codesFormat, m_videoCodes};
    m_videoImage = QImage();
    m_scaledSize.reset();
    m_codesFormat = 0;
    m_videoCodes.reset();
    m_assetReader.reset();
    m_nextSample = {};
    return parked;
}

// Ends the current reader and continues the parked one where it stopped. The asset and its tracks
// are not part of the parked state, so the object must still hold the asset it was parked with, or
// frames would be turned by another track's transform.
void LayerVideoReader::restore(Parked parked)
{
    dropReadAhead();
    if (m_assetReader)
        m_assetReader->cancelReading();
    m_assetReader = std::move(parked.assetReader);
    m_sampleCursor = std::move(parked.sampleCursor);
    m_nextFramePresentationTime = parked.nextFramePresentationTime;
    m_videoImage = parked.videoImage;
    m_nextSample = std::move(parked.nextSample);
    m_scaledSize = parked.scaledSize;
    m_codesFormat = parked.codesFormat;
    m_videoCodes = std::move(parked.videoCodes);
}

// Ends reading and forgets the asset, so setPlayerAsset and createNewAssetReaderForTime must both
// run before frames come again. The read ahead is waited for first, as the cancel must not meet a
// running read.
void LayerVideoReader::clear()
{
    dropReadAhead();
    if (m_assetReader && m_assetReader->status() == AssetReader::Status::Reading)
        m_assetReader->cancelReading();
    m_assetReader.reset();
    m_playerAsset.reset();
    m_videoTrack.reset();
    m_audioTrack.reset();
    m_frameColorSpace.reset();
    m_videoImage = QImage();
    m_cgContextResized.reset();
    m_sampleCursor.reset();
    m_scaledSize.reset();
    m_codesFormat = 0;
    m_videoCodes.reset();
}

// Rebuilds the turn for the size given, since the preferred transform's translation fits the
// track's natural size and the frame may be decoded smaller. The translations bring the turned
// frame back to the origin: the half turn sends (x, y) to (w − x, h − y). Mirrored or skewed
// transforms match no pattern and give the identity.
AffineTransform LayerVideoReader::affineTransformForOrientation(const AffineTransform &preferred, const Size &natural)
{
    const Pattern p = patternOf(preferred);
    const double w = natural.width, h = natural.height;
    if (p == kHalfTurn)
        return {-1, 0, 0, -1, w, h};
    if (p == kQuarterTurn)
        return {0, 1, -1, 0, h, 0};
    if (p == kOtherQuarterTurn)
        return {0, -1, 1, 0, 0, w};
    return AffineTransform::identity();
}

bool LayerVideoReader::affineTransformShouldFlip(const AffineTransform &transform)
{
    const Pattern p = patternOf(transform);
    return p == kQuarterTurn || p == kOtherQuarterTurn;
}

// Limits the area and not the sides: 7680 × 4320 has four times the largest area, so k is 0.5 and
// the result 3840 × 2160, while 8000 × 1000 stays as it is. Smaller videos are never enlarged.
Size LayerVideoReader::resizeVideoToSize(const Size &target, const Size &source)
{
    const double area = source.width * source.height;
    const double targetArea = target.width * target.height;
    if (!(area > targetArea))
        return source;
    const double k = std::sqrt(targetArea / area);
    // The square root is taken because k scales both sides, and so the area by k².
    return Size{std::round(source.width * k), std::round(source.height * k)};
}
