/*
 * Builds media samples of three kinds (a picture, PCM audio with one float vector per channel,
 * compressed bytes) and answers for their timing and contents. The create functions fill in a new
 * object; those that check their input return an empty reference when it does not pass. The kind
 * decides where length comes from: audio derives it from its channel vectors and rate, the others
 * report their stored timing and count as one sample. Attachments and the output time stamp can
 * change after creation, so they are accessed under m_lock.
 */
#include "platform/media/SampleBuffer.h"

#include "platform/media/VideoFormatDescription.h"

#include <QMutexLocker>

#include <cmath>
#include <limits>

namespace {
// audioChannels() returns a reference, so its empty answer has to outlive the call.
const std::vector<std::vector<float>> &noChannels()
{
    static const std::vector<std::vector<float>> empty;
    return empty;
}

// A timescale for the audio rate: the rate itself when whole, else microseconds.
int32_t audioTimescale(double rate)
{
    // At 48000 one tick is exactly one sample; 22050.5 falls through to microseconds. The upper
    // bound keeps the cast in range.
    if (rate == std::floor(rate) && rate >= 1 && rate <= std::numeric_limits<int32_t>::max())
        return int32_t(rate);
    return 1000000;
}
} // namespace

SampleBufferRef SampleBuffer::createForImageBuffer(const PixelBufferRef &imageBuffer,
                                                   const FormatDescriptionRef &description,
                                                   const SampleTimingInfo &timing)
{
    if (!imageBuffer || !description
        || !VideoFormatDescription::matchesImageBuffer(*description, *imageBuffer))
        return {};
    SampleBufferRef s(new SampleBuffer);
    s->m_kind = Kind::ImageBuffer;
    s->m_image = imageBuffer;
    s->m_description = description;
    s->m_timing = timing;
    return s;
}

SampleBufferRef SampleBuffer::createForAudio(std::vector<std::vector<float>> channels, double sampleRate,
                                             const MediaTime &presentationTimeStamp)
{
    // Written as !(rate > 0) so that NaN is refused too; infinity needs the second test.
    if (channels.empty() || !(sampleRate > 0) || !std::isfinite(sampleRate))
        return {};
    // numSamples() measures the first channel only, so all must be equally long. Channels of
    // length zero pass.
    for (const auto &c : channels)
        if (c.size() != channels.front().size())
            return {};
    SampleBufferRef s(new SampleBuffer);
    s->m_kind = Kind::Audio;
    s->m_sampleRate = sampleRate;
    // Reads the channel count before the next line moves the vectors away.
    s->m_description = FormatDescription::createForLinearPCM(sampleRate, uint32_t(channels.size()));
    s->m_audio = std::make_shared<const std::vector<std::vector<float>>>(std::move(channels));
    const int32_t scale = audioTimescale(sampleRate);
    s->m_timing.presentationTimeStamp = presentationTimeStamp;
    s->m_timing.decodeTimeStamp = MediaTime::invalid();
    // The stored duration is that of a single sample; duration() works out the whole buffer's.
    s->m_timing.duration = MediaTime::makeWithSeconds(1.0 / sampleRate, scale);
    return s;
}

SampleBufferRef SampleBuffer::createForCompressedData(QByteArray data, const FormatDescriptionRef &description,
                                                      const SampleTimingInfo &timing)
{
    SampleBufferRef s(new SampleBuffer);
    s->m_kind = Kind::CompressedData;
    s->m_data = std::move(data);
    s->m_description = description;
    s->m_timing = timing;
    return s;
}

SampleBufferRef SampleBuffer::createCopyWithNewTiming(const SampleTimingInfo &timing) const
{
    if (!timing.presentationTimeStamp.isValid())
        return {};
    SampleBufferRef s(new SampleBuffer);
    s->m_kind = m_kind;
    s->m_description = m_description;
    s->m_image = m_image;
    // Shares the samples with this buffer instead of copying them.
    s->m_audio = m_audio;
    s->m_sampleRate = m_sampleRate;
    s->m_data = m_data;
    s->m_attachments = attachments();
    // Audio only moves its start: its per-sample duration follows from the rate, whatever `timing`
    // says.
    if (m_kind == Kind::Audio) {
        s->m_timing = m_timing;
        s->m_timing.presentationTimeStamp = timing.presentationTimeStamp;
    } else {
        s->m_timing = timing;
    }
    return s;
}

MediaTime SampleBuffer::duration() const
{
    if (m_kind == Kind::Audio) {
        const int32_t scale = audioTimescale(m_sampleRate);
        // Equal for a whole rate, which keeps the length exact: 1024 samples at 48000 give
        // 1024/48000. Otherwise it is rounded to microseconds.
        if (scale == int32_t(m_sampleRate))
            return MediaTime::make(numSamples(), scale);
        return MediaTime::makeWithSeconds(double(numSamples()) / m_sampleRate, scale);
    }
    return m_timing.duration;
}

MediaTime SampleBuffer::outputPresentationTimeStamp() const
{
    QMutexLocker guard(&m_lock);
    return m_outputPresentationTimeStamp.isValid() ? m_outputPresentationTimeStamp
                                                   : m_timing.presentationTimeStamp;
}

void SampleBuffer::setOutputPresentationTimeStamp(const MediaTime &t)
{
    // Setting an invalid time brings the presentation time stamp back as the answer.
    QMutexLocker guard(&m_lock);
    m_outputPresentationTimeStamp = t;
}

int64_t SampleBuffer::numSamples() const
{
    // Counted per channel: 1024 samples in stereo are 1024, not 2048.
    if (m_kind == Kind::Audio)
        return m_audio && !m_audio->empty() ? int64_t(m_audio->front().size()) : 0;
    return 1;
}

const float *SampleBuffer::audioChannelData(int channel) const
{
    if (!m_audio || channel < 0 || channel >= int(m_audio->size()))
        return nullptr;
    return (*m_audio)[size_t(channel)].data();
}

const std::vector<std::vector<float>> &SampleBuffer::audioChannels() const
{
    return m_audio ? *m_audio : noChannels();
}

void SampleBuffer::setAttachment(const QString &key, const QVariant &value)
{
    QMutexLocker guard(&m_lock);
    // An invalid value removes the key, matching attachment(), which returns an invalid one for a
    // missing key.
    if (value.isValid())
        m_attachments.insert(key, value);
    else
        m_attachments.remove(key);
}

QVariant SampleBuffer::attachment(const QString &key) const
{
    QMutexLocker guard(&m_lock);
    return m_attachments.value(key);
}

QVariantMap SampleBuffer::attachments() const
{
    QMutexLocker guard(&m_lock);
    return m_attachments;
}
