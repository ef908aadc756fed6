/*
 * Turns one track into a stream of samples, by a video path and an audio path that share the
 * cancel flag and the error text. The factory checks the settings, startOutput() lists the track's
 * segments and fixes the output format, and nextOutputSample() then picks the path by media type.
 * Video walks the segments with one decoder open at a time, filtering and retiming its frames;
 * audio pulls slices from a single source up to a fixed end position. Once an error is set, later
 * calls return null at once.
 */
#include "platform/media/AssetReaderTrackOutput.h"

#include "platform/media/FrameConformer.h"
#include "platform/media/TrackAudioSource.h"
#include "platform/media/TrackDecoder.h"
#include "platform/media/VideoFormatDescription.h"

#include <algorithm>
#include <cmath>

namespace {
// Upper bound of one audio buffer, in frames at the output rate; the last slice of a range may be
// shorter.
const int64_t kAudioSliceFrames = 4096;
// Tolerance in seconds for comparing times held as doubles, so that rounding does not let in a
// frame or segment that merely touches the range.
const double kEpsilon = 1e-6;
// Threads that share the conversion of each large picture (1280 x 720 and up) into the
// output's format. The reading thread converts each frame between two of the decoder's, while
// the decoder's threads, one per core, decode the next ones: converting a 1080p frame into
// BGRA is about a seventh of the work of reading it, and the one part that no other core
// shared. Two threads halve that wait; more would cut each frame into more bands for less gain
// each, and take cores from the decoder and from whoever uses the pictures (a render, an
// encoder) on every frame.
const int kScalingThreads = 2;
} // namespace

AssetReaderTrackOutputRef AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(AssetTrackRef track,
                                                                                 const QVariantMap &outputSettings)
{
    if (!track || (track->mediaType() != MediaTypeVideo && track->mediaType() != MediaTypeAudio))
        return {};
    AssetReaderTrackOutputRef output(new AssetReaderTrackOutput());
    output->m_track = std::move(track);
    output->m_settings = outputSettings;
    const bool ok = output->m_track->mediaType() == MediaTypeVideo
        ? AssetReaderOutputSettings::parseVideo(outputSettings, &output->m_video)
        : AssetReaderOutputSettings::parseAudio(outputSettings, &output->m_audio);
    return ok ? output : nullptr;
}

AssetReaderTrackOutput::~AssetReaderTrackOutput() = default;

bool AssetReaderTrackOutput::canReadAsset(const Asset &asset) const
{
    // Compares the track object itself, not just its ID: a track of another asset with the same ID
    // is refused.
    return asset.trackWithTrackID(m_track->trackID()) == m_track;
}

bool AssetReaderTrackOutput::startOutput(const AssetRef &, const TimeRange &range, QString *error)
{
    m_range = range;
    m_segments = CompositionRenderer::segmentsOfTrack(m_track);
    if (m_track->mediaType() == MediaTypeVideo) {
        if (!m_video.pixelFormat)
            m_video.pixelFormat = kCVPixelFormatType_32BGRA;
        // Made only when a colour space was asked for; nextVideo() passes pictures through
        // unchanged when it is null. Size and pixel format are left at 0 here because the decoder
        // is given them in openSegment().
        if (m_video.colorSpace)
            m_conformer = std::make_unique<FrameConformer>(0, 0, 0, m_video.colorSpace);
        return true;
    }
    // Audio: the rate and channels of the first source unless asked.
    double rate = m_audio.sampleRate;
    int channels = m_audio.channels;
    for (const auto &segment : m_segments) {
        if (segment.isEmpty() || (rate > 0 && channels > 0))
            continue;
        const auto descriptions = segment.source->formatDescriptions();
        if (!descriptions.empty() && descriptions.front()) {
            const AudioStreamBasicDescription &asbd = descriptions.front()->streamBasicDescription();
            if (rate <= 0 && asbd.mSampleRate > 0)
                rate = asbd.mSampleRate;
            if (channels <= 0 && asbd.mChannelsPerFrame > 0)
                channels = int(asbd.mChannelsPerFrame);
        }
        // Only the first segment with a source is consulted, even if it has no usable description;
        // the fixed defaults below fill what is still missing.
        break;
    }
    if (rate <= 0)
        rate = 44100;
    if (channels <= 0)
        channels = 2;
    // The callback lets the source see a cancel during a read. It captures this, which is sound
    // because the output owns the source.
    m_audioSource = std::make_unique<TrackAudioSource>(m_track, rate, std::min(channels, 8),
                                                       [this] { return m_cancelled.load(); });
    const int64_t start = std::llround(range.start.seconds() * rate);
    // Positions count frames at the output rate. A range of 1 s to 2.5 s at 44100 Hz runs from
    // 44100 to 110250, so 66150 frames come out as 16 full slices and one of 614, provided the
    // source does not end sooner.
    m_audioEnd = std::min<int64_t>(std::llround(range.end().seconds() * rate), m_audioSource->endPosition());
    m_audioSource->setPosition(start);
    (void)error;
    return true;
}

void AssetReaderTrackOutput::cancelOutput()
{
    // Only raises the atomic flag, which the decoder and audio source poll through their
    // callbacks. Their pointers are left alone because the reading thread may be using them.
    m_cancelled = true;
}

SampleBufferRef AssetReaderTrackOutput::nextOutputSample()
{
    if (m_cancelled || !m_error.isEmpty())
        return {};
    return m_track->mediaType() == MediaTypeVideo ? nextVideo() : nextAudio();
}

SampleBufferRef AssetReaderTrackOutput::nextAudio()
{
    if (!m_audioSource || m_audioSource->position() >= m_audioEnd)
        return {};
    const int64_t start = m_audioSource->position();
    const int64_t frames = std::min(kAudioSliceFrames, m_audioEnd - start);
    const int channels = m_audioSource->channelCount();
    // One zero-filled plane per channel, so any frame the read leaves unwritten is silence.
    auto data = std::vector<std::vector<float>>(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
    std::vector<float *> ptrs;
    for (auto &c : data)
        ptrs.push_back(c.data());
    m_audioSource->read(frames, ptrs.data());
    // Tested after the read, since a cancel may have cut it short; the partial slice is dropped
    // without setting an error.
    if (m_cancelled)
        return {};
    if (m_audioSource->failed()) {
        // What came before the damage has been delivered; this slice is not to be trusted.
        m_error = m_audioSource->error();
        return {};
    }
    const double rate = m_audioSource->sampleRate();
    // With the rate as time scale, the frame position is the timestamp's value: position 4096 at
    // 48000 Hz is about 85 ms.
    return SampleBuffer::createForAudio(std::move(data), rate, MediaTime::make(start, int32_t(std::lround(rate))));
}

// Moves m_segment on to the next usable segment and opens its decoder there. False means either
// that no segment is left or that opening failed, and only the second sets m_error.
bool AssetReaderTrackOutput::openSegment()
{
    // The next segment with a source that overlaps the range.
    const double rangeStart = m_range.start.seconds(), rangeEnd = m_range.end().seconds();
    while (m_segment < m_segments.size()) {
        const CompositionRenderer::Segment &segment = m_segments[m_segment];
        const double targetStart = segment.targetRange.start.seconds();
        const double targetEnd = segment.targetRange.end().seconds();
        if (segment.isEmpty() || targetEnd <= rangeStart + kEpsilon || targetStart >= rangeEnd - kEpsilon) {
            ++m_segment;
            continue;
        }
        QString error;
        m_decoder = TrackDecoder::open(*segment.source, &error, [this] { return m_cancelled.load(); });
        if (!m_decoder || !m_decoder->isVideo()) {
            m_error = error.isEmpty() ? QStringLiteral("The track's pictures cannot be read.") : error;
            m_decoder.reset();
            return false;
        }
        m_decoder->setVideoOutput(m_video.pixelFormat, m_video.width, m_video.height, {}, kScalingThreads);
        // Clips the segment to the range, then maps both ends to source time. With a range of 2 s
        // to 5 s and an unscaled segment showing source 10 s to 14 s at 0 s to 4 s, the wanted
        // span is 12 s to 14 s.
        m_segmentFrom = segment.sourceSecondsAt(std::max(targetStart, rangeStart));
        m_segmentTo = segment.sourceSecondsAt(std::min(targetEnd, rangeEnd));
        // A new decoder is read from its beginning when the span starts at zero. After a seek,
        // frames that end before the span are dropped in nextVideo().
        if (m_segmentFrom > kEpsilon)
            m_decoder->seek(MediaTime::makeWithSeconds(m_segmentFrom, 1000000));
        m_segmentOpen = true;
        return true;
    }
    return false;
}

// Loops until a frame is worth delivering, so one call may skip many frames or cross several
// segments. Each exit from a segment clears m_segmentOpen and advances m_segment together; without
// the advance, openSegment() would open the same segment again.
SampleBufferRef AssetReaderTrackOutput::nextVideo()
{
    while (!m_cancelled) {
        if (!m_segmentOpen && !openSegment())
            return {};
        TrackDecoder::VideoFrame frame;
        const TrackDecoder::Result r = m_decoder->nextVideoFrame(&frame);
        if (r != TrackDecoder::Result::Ok) {
            if (r == TrackDecoder::Result::Failed) {
                m_error = m_decoder->error();
                return {};
            }
            // The source ran out before the wanted span did, which is no error: carry on with the
            // next segment.
            m_segmentOpen = false;
            m_decoder.reset();
            ++m_segment;
            continue;
        }
        const double pts = frame.presentationTimeStamp.seconds();
        const double duration = frame.duration.isNumeric() ? frame.duration.seconds() : 0.0;
        // Overlap of [pts, pts + duration) with the wanted source span.
        if (pts >= m_segmentTo - kEpsilon) {
            // Frames are taken to arrive in presentation order, so the first one at or past the
            // span's end closes the segment.
            m_segmentOpen = false;
            m_decoder.reset();
            ++m_segment;
            continue;
        }
        // Drops frames that are over before the span begins. For a span from 2.0 s, a frame at
        // 1.96 s lasting 0.04 s goes, while one at 1.98 s stays because it is still showing at 2.0
        // s.
        if (pts + std::max(duration, kEpsilon) <= m_segmentFrom + kEpsilon)
            continue;
        const CompositionRenderer::Segment &segment = m_segments[m_segment];
        SampleTimingInfo timing;
        timing.decodeTimeStamp = MediaTime::invalid();
        // Unscaled segments are shifted in MediaTime arithmetic, avoiding a trip through doubles:
        // a frame at 12 s in a segment whose source starts at 10 s and target at 0 s is delivered
        // at 2 s.
        if (!segment.isScaled()) {
            timing.presentationTimeStamp =
                frame.presentationTimeStamp - segment.sourceRange.start + segment.targetRange.start;
            timing.duration = frame.duration;
        } else {
            // At least 600 units a second, so a track with a coarse time scale still gets usable
            // stretched times. At half speed a 0.04 s frame lasts 0.08 s, which is 48 units of
            // 600.
            const int32_t scale = std::max(m_track->naturalTimeScale(), 600);
            const double target = segment.targetSecondsAt(pts);
            const double targetEnd = segment.targetSecondsAt(pts + duration);
            timing.presentationTimeStamp = MediaTime::makeWithSeconds(target, scale);
            timing.duration = MediaTime::makeWithSeconds(targetEnd - target, scale);
        }
        PixelBufferRef image = m_conformer ? m_conformer->conform(frame.image) : frame.image;
        if (!image) {
            m_error = QStringLiteral("A picture could not be converted to the output format.");
            return {};
        }
        SampleBufferRef sample =
            SampleBuffer::createForImageBuffer(image, VideoFormatDescription::createForImageBuffer(image), timing);
        if (!sample) {
            m_error = QStringLiteral("A picture could not be delivered.");
            return {};
        }
        return sample;
    }
    return {};
}
