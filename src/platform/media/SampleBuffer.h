#pragma once

#include "platform/media/FormatDescription.h"
#include "platform/media/MediaTime.h"

#include "platform/image/PixelBuffer.h"

#include <QByteArray>
#include <QMutex>
#include <QVariantMap>

#include <memory>
#include <vector>

class SampleBuffer;
using SampleBufferRef = std::shared_ptr<SampleBuffer>;

// Timing of one sample (or of a buffer's first sample, with the per-sample duration).
struct SampleTimingInfo
{
    MediaTime duration;
    MediaTime presentationTimeStamp;
    MediaTime decodeTimeStamp;
};

// Sample attachment keys (booleans).
inline constexpr const char *kSampleAttachmentKey_DoNotDisplay = "DoNotDisplay";
inline constexpr const char *kSampleAttachmentKey_DisplayImmediately = "DisplayImmediately";
inline constexpr const char *kSampleAttachmentKey_NotSync = "NotSync";

// One unit of media flowing between readers, decoders, compositors and writers: either a
// decoded picture (a pixel buffer), decoded audio (one float buffer per channel, never one
// block across channels, so a per-channel operation cannot mix channels up) or compressed
// data (one sample of the track). Contents are immutable after creation; attachments may be
// changed from any thread.
class SampleBuffer
{
public:
    enum class Kind { ImageBuffer, Audio, CompressedData };

    // A picture with its description; null when `description` does not match the buffer
    // (VideoFormatDescription::matchesImageBuffer) or either is missing.
    static SampleBufferRef createForImageBuffer(const PixelBufferRef &imageBuffer,
                                                const FormatDescriptionRef &description,
                                                const SampleTimingInfo &timing);
    // Decoded audio: `channels` equal-length float buffers at `sampleRate`, starting at
    // `presentationTimeStamp`. Null without channels, with unequal lengths or a bad rate.
    static SampleBufferRef createForAudio(std::vector<std::vector<float>> channels, double sampleRate,
                                          const MediaTime &presentationTimeStamp);
    // One compressed sample of a track.
    static SampleBufferRef createForCompressedData(QByteArray data, const FormatDescriptionRef &description,
                                                   const SampleTimingInfo &timing);

    // Same contents (shared, not copied) with new timing. Video and compressed data take
    // `timing` as it is; audio takes its presentation time and keeps its sample rate
    // (the duration follows from the sample count). Null for an invalid presentation time.
    SampleBufferRef createCopyWithNewTiming(const SampleTimingInfo &timing) const;

    Kind kind() const { return m_kind; }
    FormatDescriptionRef formatDescription() const { return m_description; }

    MediaTime presentationTimeStamp() const { return m_timing.presentationTimeStamp; }
    MediaTime decodeTimeStamp() const { return m_timing.decodeTimeStamp; }
    // Whole buffer: for audio numSamples / rate.
    MediaTime duration() const;
    // The presentation time after trimming or scaling applied downstream; the presentation
    // time unless set.
    MediaTime outputPresentationTimeStamp() const;
    void setOutputPresentationTimeStamp(const MediaTime &t);
    // 1 for a picture or a compressed sample, the frame count for audio.
    int64_t numSamples() const;

    // Pictures only.
    PixelBufferRef imageBuffer() const { return m_image; }

    // Audio only.
    int channelCount() const { return int(m_audio ? m_audio->size() : 0); }
    double sampleRate() const { return m_sampleRate; }
    const float *audioChannelData(int channel) const;
    const std::vector<std::vector<float>> &audioChannels() const;

    // Compressed data only.
    QByteArray dataBuffer() const { return m_data; }

    // Sample attachments ("DoNotDisplay", "DisplayImmediately", "NotSync" …).
    void setAttachment(const QString &key, const QVariant &value);
    QVariant attachment(const QString &key) const;
    QVariantMap attachments() const;

    SampleBuffer(const SampleBuffer &) = delete;
    SampleBuffer &operator=(const SampleBuffer &) = delete;

private:
    SampleBuffer() = default;

    Kind m_kind = Kind::ImageBuffer;
    FormatDescriptionRef m_description;
    SampleTimingInfo m_timing;
    MediaTime m_outputPresentationTimeStamp;
    PixelBufferRef m_image;
    std::shared_ptr<const std::vector<std::vector<float>>> m_audio;
    double m_sampleRate = 0;
    QByteArray m_data;
    mutable QMutex m_lock;
    QVariantMap m_attachments;
};
