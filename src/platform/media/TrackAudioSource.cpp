/*
 * Plays a composition track's audio as a continuous run of float samples at one rate and channel
 * count. read() walks the track's segments from the current position and opens a stream for each
 * one it enters. Samples pass from the decoder into a trimmed source queue, then for scaled
 * segments through a time stretcher into a second queue, and on to the caller's buffers. Gaps and
 * failed reads come out as silence, so the position keeps time. setPosition() drops the open
 * stream, and sourceAudio() wraps read() with flags and a time range for an audio processing tap.
 */
#include "platform/media/TrackAudioSource.h"

#include "platform/media/TrackDecoder.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trackaudiosource {

// How far before a position a stream's decoding starts. A decoder started at a packet lacks
// what that packet overlaps with (an AAC frame fades in from silence over its first 20 ms
// or so) and its resampler starts empty; what comes out before the position is dropped.
constexpr double kSeekPreRollSeconds = 0.25;

// A few planar float buffers with a read position, compacted as it advances.
struct PlanarQueue
{
    std::vector<std::vector<float>> channels;
    // Frames before this index have been consumed but not yet erased. It applies to all channels,
    // which must therefore stay equally long.
    size_t offset = 0;

    explicit PlanarQueue(int count = 0) : channels(size_t(count)) {}
    size_t size() const { return channels.empty() ? 0 : channels[0].size() - offset; }
    void append(const std::vector<std::vector<float>> &data, size_t from, size_t count)
    {
        for (size_t c = 0; c < channels.size(); ++c) {
            // When the data has fewer channels than the queue, its last channel is repeated, so
            // mono fills both sides of stereo. The data needs at least one channel.
            const std::vector<float> &src = data[std::min(c, data.size() - 1)];
            channels[c].insert(channels[c].end(), src.begin() + ptrdiff_t(from), src.begin() + ptrdiff_t(from + count));
        }
    }
    void appendSilence(size_t count)
    {
        for (auto &c : channels)
            c.insert(c.end(), count, 0.0f);
    }
    // Moves up to `count` frames into `out` at `at`; returns the frames moved.
    size_t take(float *const *out, size_t at, size_t count)
    {
        const size_t n = std::min(count, size());
        for (size_t c = 0; c < channels.size(); ++c)
            if (n)
                std::memcpy(out[c] + at, channels[c].data() + offset, n * sizeof(float));
        offset += n;
        // Erasing moves the remaining samples, so it waits until the queue is drained or more than
        // 65536 frames are used up. The queue needs at least one channel here.
        if (offset > 65536 || offset == channels[0].size()) {
            for (auto &c : channels)
                c.erase(c.begin(), c.begin() + ptrdiff_t(offset));
            offset = 0;
        }
        return n;
    }
};

} // namespace trackaudiosource

// The state for playing one segment. It is valid only for reading straight on from the position it
// was opened at; a jump needs a new one.
struct TrackAudioSource::SegmentStream
{
    int index = -1;
    std::unique_ptr<TrackDecoder> decoder;
    bool decoderDone = false;
    // Everything decoded before this sample is dropped, which is how the pre-roll disappears.
    int64_t sourceNext = 0;   // next source sample wanted (stream time × rate)
    int64_t sourceEnd = 0;    // end of the segment's source span
    trackaudiosource::PlanarQueue source;       // decoded, trimmed source samples
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    // Stretcher output frames still to be thrown away, so that the segment's first sample lands on
    // its first position.
    int64_t delayToDrop = 0;
    // Set once the stretcher has been given its last block; nothing may be fed to it after that.
    bool finalSent = false;
    trackaudiosource::PlanarQueue stretched;

    // Decodes until `source` holds `wanted` frames or the span is exhausted.
    void fillSource(size_t wanted, QString *error)
    {
        while (source.size() < wanted && !decoderDone && sourceNext < sourceEnd) {
            TrackDecoder::AudioChunk chunk;
            const TrackDecoder::Result r = decoder ? decoder->nextAudio(&chunk) : TrackDecoder::Result::End;
            if (r != TrackDecoder::Result::Ok) {
                // The first error is kept; later ones do not overwrite it.
                if (r == TrackDecoder::Result::Failed && error && error->isEmpty())
                    *error = decoder->error();
                // End and failure are both final for this stream, so later calls return at once
                // and the caller's silence stands.
                decoderDone = true;
                break;
            }
            const int64_t count = int64_t(chunk.channels.empty() ? 0 : chunk.channels[0].size());
            const int64_t chunkEnd = chunk.firstSample + count;
            // The chunk lies wholly before the wanted sample, as pre-roll after a seek does.
            if (chunkEnd <= sourceNext)
                continue;
            if (chunk.firstSample > sourceNext) {
                // A hole in the stream's timestamps: keep time by filling it with silence.
                const int64_t hole = std::min(chunk.firstSample, sourceEnd) - sourceNext;
                source.appendSilence(size_t(hole));
                sourceNext += hole;
                if (sourceNext >= sourceEnd)
                    break;
            }
            // With the next sample at 1000, the span's end at 1200 and a chunk covering 500 to
            // 1524, from is 500 and take is 200.
            const int64_t from = sourceNext - chunk.firstSample;
            const int64_t take = std::min(chunkEnd, sourceEnd) - sourceNext;
            // An empty chunk reaches this point with nothing to take, and the check keeps append()
            // from being called without channels.
            if (take > 0) {
                source.append(chunk.channels, size_t(from), size_t(take));
                sourceNext += take;
            }
        }
    }
};

TrackAudioSource::TrackAudioSource(std::shared_ptr<const AssetTrack> track, double sampleRate, int channels,
                                   std::function<bool()> interrupt)
    : m_segments(CompositionRenderer::segmentsOfTrack(track)),
      m_rate(sampleRate > 0 && std::isfinite(sampleRate) ? sampleRate : 44100.0),
      m_channels(std::clamp(channels, 1, 8)),
      m_interrupt(std::move(interrupt))
{
    // Positions are taken from the composition times, so consecutive segments meet exactly
    // and each covers round(end × rate) − round(start × rate) samples.
    for (const auto &segment : m_segments)
        m_starts.push_back(std::llround(segment.targetRange.start.seconds() * m_rate));
    // The track's end is appended as an extra entry, so m_starts[i + 1] is the end of segment i
    // even for the last one.
    m_end = m_segments.empty() ? 0 : std::llround(m_segments.back().targetRange.end().seconds() * m_rate);
    m_starts.push_back(m_end);
}

TrackAudioSource::~TrackAudioSource() = default;

// Discards queued and stretched samples, which belong to the old position, and keeps a reusable
// decoder for the next stream. Negative positions become 0. Clearing m_started makes the next
// sourceAudio() report a start of stream.
void TrackAudioSource::setPosition(int64_t position)
{
    m_position = std::max<int64_t>(0, position);
    if (m_stream && m_stream->decoder && m_stream->decoder->isReusable())
        m_spareDecoder = std::move(m_stream->decoder);
    m_stream.reset();
    m_started = false;
}

int TrackAudioSource::segmentAt(int64_t position) const
{
    // Segments that round to zero samples contain no position and are passed over. Positions at or
    // past the track's end give -1.
    for (size_t i = 0; i < m_segments.size(); ++i)
        if (position >= m_starts[i] && position < m_starts[i + 1])
            return int(i);
    return -1;
}

bool TrackAudioSource::isGapThrough(int64_t position, int64_t frames) const
{
    // A non-empty segment that overlaps [position, position + frames) means there is something to
    // play. A request for 0 frames is tested as 1, so it still tells whether the position itself
    // lies in a gap. Past the track's end the answer is true.
    for (size_t i = 0; i < m_segments.size(); ++i)
        if (!m_segments[i].isEmpty() && m_starts[i] < position + std::max<int64_t>(frames, 1)
            && position < m_starts[i + 1])
            return false;
    return true;
}

// Prepares the stream for a segment from a position within it. An empty segment gets a stream
// without a decoder, which read() treats as silence, and so does a track that cannot be opened.
bool TrackAudioSource::openStream(int index, int64_t position)
{
    auto stream = std::make_unique<SegmentStream>();
    stream->index = index;
    const CompositionRenderer::Segment &segment = m_segments[size_t(index)];
    if (!segment.isEmpty()) {
        // The distance into the segment is measured in composition time and then mapped to source
        // time, which takes scaling into account.
        const double offsetSeconds = double(position - m_starts[size_t(index)]) / m_rate;
        const double sourceSeconds =
            segment.sourceSecondsAt(segment.targetRange.start.seconds() + offsetSeconds);
        // Decoding from the stream's start needs no seek (and keeps the first samples exact):
        // only a position further in goes on with the spare decoder.
        std::unique_ptr<TrackDecoder> spare = std::move(m_spareDecoder);
        // A source time of 10 s lands at 9.75 s; one of 0.1 s lands at 0 and is decoded from the
        // start without a seek.
        const double landing = std::max(0.0, sourceSeconds - trackaudiosource::kSeekPreRollSeconds);
        const bool seeks = landing > 0.001;
        QString error;
        if (spare && seeks && spare->track() == segment.source)
            stream->decoder = std::move(spare);
        else
            stream->decoder = TrackDecoder::open(*segment.source, &error, m_interrupt);
        if (!stream->decoder || !stream->decoder->isAudio()) {
            if (m_error.isEmpty())
                m_error = error.isEmpty() ? QStringLiteral("The track's audio cannot be read.") : error;
            stream->decoder.reset();
        } else {
            stream->decoder->setAudioOutput(m_rate, m_channels);
        }
        // The wanted sample is the exact position, not the landing point, so fillSource() discards
        // what the pre-roll produces.
        stream->sourceNext = std::llround(sourceSeconds * m_rate);
        stream->sourceEnd = std::llround(segment.sourceRange.end().seconds() * m_rate);
        // The output format is set before the seek, and the first chunk is requested after both.
        if (stream->decoder && seeks)
            stream->decoder->seek(MediaTime::makeWithSeconds(landing, 1000000));
        if (segment.isScaled()) {
            using RB = RubberBand::RubberBandStretcher;
            // Output length over input length: 2 s of source played in 1 s gives 0.5.
            const double ratio = segment.targetRange.duration.seconds() / segment.sourceRange.duration.seconds();
            // The finer engine with its short window: the faster one resets its phases where it
            // takes a steady tone's partials for an onset, and a 1 kHz tone sped up twice then
            // dips by up to 6 dB for a few milliseconds several times a second.
            stream->stretcher = std::make_unique<RB>(size_t(m_rate), size_t(m_channels),
                                                     RB::OptionProcessRealTime | RB::OptionEngineFiner
                                                         | RB::OptionWindowShort,
                                                     ratio, 1.0);
            // The stretcher is primed with silence before real samples. This padding and the start
            // delay read below work together: the delay is cut from the output so the sound is not
            // late.
            const size_t pad = stream->stretcher->getPreferredStartPad();
            if (pad > 0) {
                auto zeros = std::vector<std::vector<float>>(size_t(m_channels), std::vector<float>(pad, 0.0f));
                std::vector<const float *> ptrs;
                for (auto &z : zeros)
                    ptrs.push_back(z.data());
                stream->stretcher->process(ptrs.data(), pad, false);
            }
            stream->delayToDrop = int64_t(stream->stretcher->getStartDelay());
        }
    }
    stream->source = trackaudiosource::PlanarQueue(m_channels);
    stream->stretched = trackaudiosource::PlanarQueue(m_channels);
    m_stream = std::move(stream);
    return true;
}

// Fills `out` with `frames` samples per channel and moves the position by the same amount. The
// return value is how many of them lie before the track's end, with gaps and unreadable stretches
// included.
int64_t TrackAudioSource::read(int64_t frames, float *const *out)
{
    frames = std::max<int64_t>(0, frames);
    // Clearing first means that whatever is not written below is already silence.
    for (int c = 0; c < m_channels; ++c)
        std::fill(out[c], out[c] + frames, 0.0f);
    // With the track's end at 1000 and the position at 900, a request for 512 frames gives 100. A
    // position past the end gives 0.
    const int64_t trackFrames = std::clamp<int64_t>(m_end - m_position, 0, frames);
    int64_t done = 0;
    while (done < trackFrames) {
        const int index = segmentAt(m_position);
        if (index < 0)
            break;
        const int64_t segmentEnd = m_starts[size_t(index) + 1];
        // One pass stays within one segment, so a request that crosses a boundary is served by
        // several streams in turn.
        const int64_t n = std::min(trackFrames - done, segmentEnd - m_position);
        if (!m_stream || m_stream->index != index)
            openStream(index, m_position);
        SegmentStream &s = *m_stream;
        const CompositionRenderer::Segment &segment = m_segments[size_t(index)];
        if (!segment.isEmpty() && s.decoder) {
            // Unscaled audio goes straight from the source queue to the output. If the queue falls
            // short, the rest of the n frames stays silent.
            if (!s.stretcher) {
                s.fillSource(size_t(n), &m_error);
                s.source.take(out, size_t(done), size_t(n));
            } else {
                // Feed the stretcher until it has enough; drop its start delay first.
                while (int64_t(s.stretched.size()) < n) {
                    // Finished output is collected before more input is given, so the stretcher is
                    // fed only when it has nothing ready.
                    int available = s.stretcher->available();
                    if (available > 0) {
                        auto got = std::vector<std::vector<float>>(size_t(m_channels), std::vector<float>(size_t(available)));
                        std::vector<float *> ptrs;
                        for (auto &g : got)
                            ptrs.push_back(g.data());
                        const size_t retrieved = s.stretcher->retrieve(ptrs.data(), size_t(available));
                        // The delay may span several retrievals. With 1500 to drop and 1024
                        // retrieved, the whole block goes and 476 remain for the next.
                        size_t skip = size_t(std::min<int64_t>(s.delayToDrop, int64_t(retrieved)));
                        s.delayToDrop -= int64_t(skip);
                        if (retrieved > skip)
                            s.stretched.append(got, skip, retrieved - skip);
                        continue;
                    }
                    if (s.finalSent)
                        break; // finished: the rest is silence
                    const size_t wanted = std::max<size_t>(s.stretcher->getSamplesRequired(), 1024);
                    s.fillSource(wanted, &m_error);
                    const size_t have = std::min(wanted, s.source.size());
                    // fillSource() stops short only when the span or the decoder has run out, so a
                    // short block is the last one. It may hold 0 frames and still has to be sent
                    // to flush the stretcher.
                    const bool last = have < wanted;
                    auto block = std::vector<std::vector<float>>(size_t(m_channels), std::vector<float>(have));
                    std::vector<float *> ptrs;
                    for (auto &b : block)
                        ptrs.push_back(b.data());
                    s.source.take(ptrs.data(), 0, have);
                    std::vector<const float *> in(ptrs.begin(), ptrs.end());
                    s.stretcher->process(in.data(), have, last);
                    s.finalSent = last;
                }
                // Output beyond n stays queued for the next read of the same segment.
                s.stretched.take(out, size_t(done), size_t(n));
            }
        }
        // The position advances by n even when fewer frames were produced, so a shortfall in one
        // segment cannot shift the next.
        done += n;
        m_position += n;
        if (m_position >= segmentEnd)
            m_stream.reset();
    }
    // Past the track's end the position still moves, in silence.
    m_position += frames - done;
    return trackFrames;
}

// Serves a tap's request from the current position. The optional outputs are zeroed first, so they
// hold defined values when the arguments are refused, and a refused call does not move the
// position.
OSStatus TrackAudioSource::sourceAudio(int64_t numberFrames, AudioBufferList *list, AudioProcessingTapFlags *flagsOut,
                                       TimeRange *timeRangeOut, int64_t *numberFramesOut)
{
    if (flagsOut)
        *flagsOut = 0;
    if (numberFramesOut)
        *numberFramesOut = 0;
    if (!list || numberFrames < 0 || list->mNumberBuffers < uint32_t(m_channels))
        return kAudioProcessingTapError_InvalidArgument;
    // Each buffer is checked before anything is written, because read() fills all the requested
    // frames without checking sizes.
    for (int c = 0; c < m_channels; ++c)
        if (!list->mBuffers[c].mData || list->mBuffers[c].mDataByteSize < uint64_t(numberFrames) * sizeof(float))
            return kAudioProcessingTapError_InvalidArgument;
    std::vector<float *> out;
    for (int c = 0; c < m_channels; ++c)
        out.push_back(static_cast<float *>(list->mBuffers[c].mData));
    // Both values describe the span about to be read, so they must be taken before read() moves
    // the position.
    const int64_t start = m_position;
    const bool gap = isGapThrough(start, numberFrames);
    const int64_t got = read(numberFrames, out.data());
    AudioProcessingTapFlags flags = 0;
    if (!m_started)
        flags |= kAudioProcessingTapFlag_StartOfStream;
    m_started = true;
    // Tested after reading, so the call that reaches the track's end already carries the flag. One
    // call can report both start and end.
    if (m_position >= m_end)
        flags |= kAudioProcessingTapFlag_EndOfStream;
    if (flagsOut)
        *flagsOut = flags;
    if (numberFramesOut)
        *numberFramesOut = got;
    if (timeRangeOut) {
        // A span that is all gap gets an invalid start time but keeps its duration. Otherwise the
        // start is the sample position over the rounded rate, such as 22050/44100 for half a
        // second.
        const int32_t scale = int32_t(std::lround(m_rate));
        *timeRangeOut = TimeRange::make(gap ? MediaTime::invalid() : MediaTime::make(start, scale),
                                        MediaTime::make(numberFrames, scale));
    }
    return kAudioProcessingTapNoErr;
}
