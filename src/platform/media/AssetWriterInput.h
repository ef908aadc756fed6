#pragma once

#include "platform/media/AVSettings.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MediaTime.h"
#include "platform/media/SampleBuffer.h"

#include "platform/foundation/Dispatch.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/PixelBuffer.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

struct AVFormatContext;
class AssetWriter;
class AssetWriterInput;
using AssetWriterInputRef = std::shared_ptr<AssetWriterInput>;

// One track of a file being written: its encoder, its settings and its feed.
//
// Video: `VideoCodecKey` = `VideoCodecH264` (libx264, High, yuv420p), `VideoCodecHEVC`
// (libx265; `ProfileLevel_HEVC_Main_AutoLevel` → Main, yuv420p; `_Main10_AutoLevel` → Main10,
// yuv420p10le) or `VideoCodecTypeProRes422HQ` (prores_ks, HQ, yuv422p10le); width and height
// (odd sides rounded down to even; frames of any size are scaled to them); compression
// properties `VideoAverageBitRateKey` (bits per second) or `VideoQualityKey` q (constant
// rate factor round(40 − 24·q)), neither giving the encoder's default; colour properties,
// written into the bitstream and the container, and the target frames are converted to.
// Presets: x264 "medium", x265 "medium".
//
// Audio: `FormatIDKey` 'aac ' (FFmpeg's AAC encoder), `NumberOfChannelsKey`,
// `SampleRateKey`, `ChannelLayoutKey`, `EncoderBitRateKey`. Any LPCM sample buffer is
// converted (rate, channel count) on the way in.
//
// Settings are checked when the input is added to a writer (AssetWriter::canAddInput and
// addInput say what is wrong), so that a missing encoder is refused, never replaced.
//
// Feeding: `appendSampleBuffer` on any thread (one at a time per input); times must rise.
// An input more than about a second ahead of another input that is still being fed waits
// (readyForMoreMediaData false) until that one catches up or is marked finished; an input
// with no data and no feeding block yet holds nobody back. Once the writer has failed, an
// unfinished input reports ready and refuses every append at once, so feeding loops run to
// their own end instead of waiting for ever; after cancelWriting no input is ready.
class AssetWriterInput : public std::enable_shared_from_this<AssetWriterInput>
{
public:
    // Null for a media type other than video or audio.
    static AssetWriterInputRef assetWriterInputWithMediaType(const MediaType &mediaType,
                                                             const QVariantMap &outputSettings);
    ~AssetWriterInput();

    MediaType mediaType() const;
    QVariantMap outputSettings() const;

    // Accepted for the callers' symmetry: writing never drops data to keep up.
    bool expectsMediaDataInRealTime() const;
    void setExpectsMediaDataInRealTime(bool realTime);

    // The rate the frames will come at, for the video encoder's rate control and time base
    // (given before the writer starts; 0, the default, assumes 30). Frames keep their own times.
    double expectedSourceFrameRate() const;
    void setExpectedSourceFrameRate(double framesPerSecond);

    // Written as the track's display matrix. Set it before the writer starts.
    AffineTransform transform() const;
    void setTransform(const AffineTransform &transform);

    bool readyForMoreMediaData() const;
    bool isReadyForMoreMediaData() const { return readyForMoreMediaData(); }

    // Blocks, without spinning, until the input is ready for more data (true), or until the
    // input is finished, its writer is not writing (not started, failed, cancelled or done)
    // or `stop` is cancelled (false). Another input's append, a failure, a cancel and the
    // token wake it.
    bool waitUntilReadyForMoreMediaData(const DispatchCancellationTokenRef &stop = {});

    // Calls `block` on `queue` again and again while the input is ready for more data and
    // not finished; resumes when it becomes ready again. The block is let go of when the
    // input is marked finished or the writer finishes or is cancelled.
    void requestMediaDataWhenReadyOnQueue(const DispatchQueueRef &queue, std::function<void()> block);

    // False when the writer is not writing or no session was started, the input is
    // finished, the time is invalid or not after the previous sample's, the buffer is of
    // the wrong kind (compressed data, audio into video or the reverse) or encoding fails.
    // Samples before the session start are dropped (true).
    bool appendSampleBuffer(const SampleBufferRef &sampleBuffer);

    // No more data will come; the writer may finish the track.
    void markAsFinished();

    // The frame size the encoder takes (the settings' size rounded down to even); 0 × 0
    // for audio or a missing size.
    int encodedWidth() const;
    int encodedHeight() const;

    AssetWriterInput(const AssetWriterInput &) = delete;
    AssetWriterInput &operator=(const AssetWriterInput &) = delete;

private:
    AssetWriterInput(const MediaType &mediaType, const QVariantMap &outputSettings);

    // Used by AssetWriterInputPixelBufferAdaptor.
    friend class AssetWriterInputPixelBufferAdaptor;
    bool appendPixelBuffer(const PixelBufferRef &buffer, const MediaTime &presentationTime,
                           const MediaTime &duration);
    bool writerHasStarted() const;

    // Used by AssetWriter, under its control of the writer's life cycle.
    friend class AssetWriter;
    // Empty when the settings can be written into `fileType`, else why not.
    QString checkSettings(const FileType &fileType) const;
    bool isProRes() const;
    void attachToWriter(const std::shared_ptr<AssetWriter> &writer);
    // Opens the encoder and adds its stream to `format`; false with `error` set.
    bool openEncoder(AVFormatContext *format, QString *error);
    int streamIndex() const;
    // Sends what the encoder still holds to the writer.
    bool flushEncoder();
    void closeEncoder();
    // Runs the feeding block when it is due (see requestMediaDataWhenReadyOnQueue).
    void schedulePump();
    // Lets go of the feeding block.
    void dropRequest();
    // Wakes waitUntilReadyForMoreMediaData to look again.
    void wakeWaiters();

    struct Private;
    std::unique_ptr<Private> d;
};
