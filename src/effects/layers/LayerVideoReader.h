#pragma once

#include <QImage>

#include <future>
#include <memory>
#include <optional>

#include "platform/image/AffineTransform.h"
#include "platform/image/BitmapContext.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/Geometry.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/MediaTime.h"
#include "platform/media/TimeRange.h"

class Asset;
class AssetReader;
class AssetTrack;
class SampleBuffer;
class SampleCursor;

// The second video of a layer effect turned into one upright picture per frame of the
// timeline. The video plays at the timeline's speed from the start of its trimmed range:
// at E seconds after the effect's start the picture is the frame at range start + E, and
// after the range the last frame stays.
//
// A reader is opened over a one-track composition of the trimmed range at time 0 (so its
// times are elapsed times), positioned for a time, and read forward only: frames the effect
// has run past are skipped without conversion, an earlier time keeps the shown frame until
// time catches up, and going back needs a new reader (a seek opens one). Frames are decoded
// straight into 32-bit BGRA in Rec. 709, no larger than 3840 × 2160 pixels of area (or at a
// smaller size asked for, the size an export lays them over at), and turned upright by the
// track's preferred transform on a canvas kept from frame to frame; or, for an export that
// copies them into its frames as they are, into Y'CbCr codes of its frames' format.
// Once a frame is taken, the next one is read on a worker thread while the frame step goes
// on (the frames are the same, they are only ready sooner); the reader is used by one thread
// at a time.
//
// Main thread only (the preview's and the export's frame steps, the panel, the seeks).
class LayerVideoReader
{
public:
    LayerVideoReader();
    ~LayerVideoReader();
    LayerVideoReader(const LayerVideoReader &) = delete;
    LayerVideoReader &operator=(const LayerVideoReader &) = delete;

    // ---- The carried video --------------------------------------------------------------
    // Takes `asset` (its first video and audio tracks, the audio's time scale or 44100, a
    // frame's duration); false, and no medium, for none or an asset without a video track.
    bool setPlayerAsset(const std::shared_ptr<Asset> &asset);
    const std::shared_ptr<Asset> &playerAsset() const { return m_playerAsset; }
    const std::shared_ptr<AssetTrack> &videoTrack() const { return m_videoTrack; }
    const std::shared_ptr<AssetTrack> &audioTrack() const { return m_audioTrack; }
    void setAudioTrack(const std::shared_ptr<AssetTrack> &track) { m_audioTrack = track; }
    int32_t audioTimeScale() const { return m_audioTimeScale; }
    MediaTime videoTrackFrameDuration() const { return m_videoTrackFrameDuration; }
    // The colour space of the frames' codes: Rec. 709 for a video whose track tells its
    // colour (its frames are converted to Rec. 709 as they are decoded); none for a video
    // that tells none, whose codes are left as decoded and so taken as generic RGB.
    const ColorSpaceRef &frameColorSpace() const { return m_frameColorSpace; }

    // ---- Reading --------------------------------------------------------------------------
    // Opens a reader over `range` of the video at elapsed time `time`, moved back so that at
    // least the last frame remains to be read. True when it reads.
    bool createNewAssetReaderForTime(const MediaTime &time, const TimeRange &range);
    // The same with the frames decoded at `size` from now on (none: the whole frame's size),
    // scaled as they are converted; and with `codesFormat`, a Y'CbCr format, into its codes
    // in the video's own colour (codesForVideoAsset) rather than into pictures.
    bool createNewAssetReaderForTime(const MediaTime &time, const TimeRange &range, const std::optional<Size> &size,
                                     OSType codesFormat = 0);
    // The size asked for, or none while frames come at the whole frame's size.
    const std::optional<Size> &scaledSize() const { return m_scaledSize; }
    // The Y'CbCr format asked for, or 0 while frames come as pictures.
    OSType codesFormat() const { return m_codesFormat; }
    // Whether the video's frames decoded into `frame`'s format are codes of the same kind as
    // its own: an 8-bit 4:2:0 Y'CbCr format of the video's range and depth, and the video's
    // primaries, transfer function and matrix those `frame` is tagged with.
    bool decodesToCodesOf(const PixelBuffer &frame) const;
    // The size of a frame decoded whole, before it is turned upright.
    Size wholeFrameSize() const;
    // Whether frames are used as decoded, without a turn.
    bool framesAreUpright() const;
    // The frame for `elapsed` seconds after the effect's start, or the last one shown
    // (null before the first). It stays owned here, valid until the next frame.
    QImage CGImageForVideoAsset(const MediaTime &elapsed);
    // The same for frames decoded into codes: the frame's buffer, tagged with the video's
    // colour, held as long as its holders keep it; null before the first or while frames come
    // as pictures.
    PixelBufferRef codesForVideoAsset(const MediaTime &elapsed);
    // The upright picture of a decoded frame, which becomes the shown one; null for none.
    QImage updateVideoImageWithCMSampleBuffer(const std::shared_ptr<SampleBuffer> &sample);

    const std::shared_ptr<AssetReader> &assetReader() const { return m_assetReader; }
    const std::shared_ptr<SampleCursor> &sampleCursor() const { return m_sampleCursor; }
    MediaTime nextFramePresentationTime() const { return m_nextFramePresentationTime; }
    void setNextFramePresentationTime(const MediaTime &time) { m_nextFramePresentationTime = time; }
    const QImage &videoImage() const { return m_videoImage; }
    // Whether a frame had to be turned on the canvas (the canvas exists).
    bool hasRotationCanvas() const { return bool(m_cgContextResized); }

    // What an export parks while it reads with a reader of its own, and gives back.
    struct Parked
    {
        std::shared_ptr<AssetReader> assetReader;
        std::shared_ptr<SampleCursor> sampleCursor;
        MediaTime nextFramePresentationTime = MediaTime::negativeInfinity();
        QImage videoImage;
        // The next sample, being read.
        std::shared_future<std::shared_ptr<SampleBuffer>> nextSample;
        std::optional<Size> scaledSize;
        OSType codesFormat = 0;
        PixelBufferRef videoCodes;
    };
    // Hands the reader, cursor, next-frame time, scaled size, codes format and a copy of the
    // frame to the caller and is left without a reader or frame, decoding whole frames.
    Parked park();
    // Cancels the reader there is and takes the parked state back.
    void restore(Parked parked);

    // Cancels and drops the reader and forgets the video, its frame, canvas and cursor.
    void clear();

    // ---- The arithmetic of a frame ---------------------------------------------------------
    // The transform that draws a w × h frame upright, from the sign pattern of the track's
    // preferred transform (translation dropped).
    static AffineTransform affineTransformForOrientation(const AffineTransform &preferred, const Size &natural);
    // A quarter turn either way: the drawing is then turned half round on the canvas.
    static bool affineTransformShouldFlip(const AffineTransform &transform);
    // The decoded size: `source` scaled by √(target area / area), rounded, when its area is
    // above the target's; else `source`.
    static Size resizeVideoToSize(const Size &target, const Size &source);

private:
    void advanceNextFrameTime(const SampleBuffer &sample);
    // The sample due at `elapsed`, those run past dropped; null while the last one taken is
    // still due or none is left.
    std::shared_ptr<SampleBuffer> dueSample(const MediaTime &elapsed);
    // The next sample of the reader: the one read ahead, else read now; null at the end or
    // when the reader does not read.
    std::shared_ptr<SampleBuffer> takeNextSample();
    // Starts reading the sample after the one taken.
    void readAhead();
    // Waits for a read ahead to end (its sample is dropped).
    void dropReadAhead();

    std::shared_ptr<Asset> m_playerAsset;
    std::shared_ptr<AssetTrack> m_videoTrack;
    std::shared_ptr<AssetTrack> m_audioTrack;
    int32_t m_audioTimeScale = 44100;
    MediaTime m_videoTrackFrameDuration = MediaTime::invalid();
    ColorSpaceRef m_frameColorSpace;

    std::shared_ptr<AssetReader> m_assetReader;
    std::shared_ptr<SampleCursor> m_sampleCursor;
    MediaTime m_nextFramePresentationTime = MediaTime::negativeInfinity();
    QImage m_videoImage;
    std::shared_ptr<BitmapContext> m_cgContextResized;
    std::shared_future<std::shared_ptr<SampleBuffer>> m_nextSample;
    std::optional<Size> m_scaledSize;
    OSType m_codesFormat = 0;
    PixelBufferRef m_videoCodes;
};
