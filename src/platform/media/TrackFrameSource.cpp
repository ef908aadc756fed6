#include "platform/media/TrackFrameSource.h"

#include "platform/media/FreedMemoryTrimmer.h"
#include "platform/media/SampleTable.h"
#include "platform/media/TrackDecoder.h"
#include "platform/media/TrackDecoderCache.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {
// Timestamps closer than this are the same instant (rounding across timescales).
const double kSourceTimeEpsilon = 1e-6;
// Without a table of sync samples: further ahead than this, seeking beats decoding through.
const double kSeekAheadSeconds = 2.0;
// A sync sample this far ahead of the pictures held is sought rather than decoded up to:
// decoding from it costs no more than reading on through it, and less the further it is.
// Nearer, reading on keeps the codec's threads busy where a seek would flush them.
const double kSeekToSyncSeconds = 0.25;

} // namespace

TrackFrameSource::TrackFrameSource(std::shared_ptr<const AssetTrack> track, OSType format,
                                   std::function<bool()> interrupt, std::shared_ptr<TrackDecoderCache> decoders,
                                   PixelBufferPoolSetRef pools, double scale, int scalingThreads)
    : m_segments(CompositionRenderer::segmentsOfTrack(track)), m_format(format), m_interrupt(std::move(interrupt)),
      m_decoders(std::move(decoders)), m_pools(std::move(pools)), m_scale(scale > 0.0 && scale < 1.0 ? scale : 1.0),
      m_scalingThreads(scalingThreads)
{
    m_lastPictureEnd = -std::numeric_limits<double>::infinity();
    for (const CompositionRenderer::Segment &segment : m_segments)
        if (!segment.isEmpty())
            m_lastPictureEnd = std::max(m_lastPictureEnd, segment.targetRange.end().seconds());
}

TrackFrameSource::~TrackFrameSource()
{
    releaseDecoder();
}

void TrackFrameSource::releaseDecoder()
{
    if (m_decoders && m_decoder)
        m_decoders->giveBack(std::move(m_decoder));
    m_decoder.reset();
}

bool TrackFrameSource::showsNothingFrom(const MediaTime &t) const
{
    return t.isNumeric() && t.seconds() >= m_lastPictureEnd;
}

void TrackFrameSource::close()
{
    m_current = {};
    m_next = {};
    if (!m_decoder)
        return;
    m_decoder.reset();
    m_decoderTrack.reset();
    m_decoderEnded = false;
    // The closed decoder's frames and tables go back to the allocator, spread over the arenas
    // of the codec's threads that made them, where they stay: the process would keep its size
    // as if the decoder were still open. The trim that hands them back to the system runs
    // beside the render, which goes on to the next clip without waiting for it.
    FreedMemoryTrimmer::request();
}

bool TrackFrameSource::decodeNext()
{
    if (!m_decoder || m_decoderEnded)
        return false;
    TrackDecoder::VideoFrame frame;
    const TrackDecoder::Result r = m_decoder->nextVideoFrame(&frame);
    if (r != TrackDecoder::Result::Ok) {
        m_decoderEnded = true;
        if (r == TrackDecoder::Result::Failed && m_error.isEmpty())
            m_error = m_decoder->error();
        return false;
    }
    m_next = {frame.image, frame.presentationTimeStamp.seconds()};
    return true;
}

bool TrackFrameSource::showsSourceFrom(const std::shared_ptr<const AssetTrack> &source, const MediaTime &t) const
{
    return std::any_of(m_segments.begin(), m_segments.end(), [&](const CompositionRenderer::Segment &segment) {
        return segment.source == source && segment.targetRange.end() > t;
    });
}

bool TrackFrameSource::readsOnTo(double s) const
{
    if (m_current.image && s + kSourceTimeEpsilon < m_current.seconds)
        return false;
    if (!m_current.image && m_next.image && s + kSourceTimeEpsilon < m_next.seconds)
        return false;
    if (!m_current.image)
        return true;
    const double held = m_next.image ? m_next.seconds : m_current.seconds;
    if (s - held <= kSeekToSyncSeconds)
        return true;
    // Far ahead (a render catching up with a clock, a jump forwards), the sync sample before
    // `s` is where decoding has to pass anyway: seek there when it lies well ahead, and read
    // on when it lies behind what is held, however far `s` is, since seeking would go back.
    const double sync = syncSecondsAtOrBefore(s);
    if (std::isfinite(sync))
        return sync - held <= kSeekToSyncSeconds;
    return s - held <= kSeekAheadSeconds;
}

double TrackFrameSource::syncSecondsAtOrBefore(double s) const
{
    const std::shared_ptr<const SampleTable> table = m_decoderTrack ? m_decoderTrack->sampleTable() : nullptr;
    if (!table || table->isEmpty())
        return -std::numeric_limits<double>::infinity();
    for (size_t p = table->presentationPositionForTime(MediaTime::makeWithSeconds(s + kSourceTimeEpsilon, 1000000));;
         --p) {
        const SampleTable::Sample &sample = table->sample(table->decodeIndexAtPresentationPosition(p));
        if (sample.sync)
            return sample.presentationTimeStamp.seconds();
        if (p == 0)
            break;
    }
    return -std::numeric_limits<double>::infinity();
}

MediaTime TrackFrameSource::syncTimeAtOrAfter(const MediaTime &t) const
{
    const CompositionRenderer::Segment *segment = segmentAt(t);
    if (!segment || segment->isEmpty())
        return MediaTime::invalid();
    const std::shared_ptr<const SampleTable> table = segment->source->sampleTable();
    if (!table || table->isEmpty())
        return MediaTime::invalid();
    const double s = segment->sourceSecondsAt(t.seconds());
    const double end = segment->targetRange.end().seconds();
    for (size_t p = table->presentationPositionForTime(MediaTime::makeWithSeconds(s, 1000000)); p < table->count(); ++p) {
        const SampleTable::Sample &sample = table->sample(table->decodeIndexAtPresentationPosition(p));
        const double at = sample.presentationTimeStamp.seconds();
        if (at + kSourceTimeEpsilon < s)
            continue;
        const double target = std::max(segment->targetSecondsAt(at), t.seconds());
        if (target >= end)
            break;
        if (sample.sync)
            return MediaTime::makeWithSeconds(target, std::max(segment->targetRange.start.timescale, 600));
    }
    return MediaTime::invalid();
}

const CompositionRenderer::Segment *TrackFrameSource::segmentAt(const MediaTime &t) const
{
    if (!t.isNumeric())
        return nullptr;
    const CompositionRenderer::Segment *found = nullptr;
    for (const CompositionRenderer::Segment &segment : m_segments)
        if (segment.targetRange.containsTime(t))
            found = &segment;
    return found;
}

bool TrackFrameSource::handDecoderTo(TrackFrameSource &next, const MediaTime &t)
{
    if (!m_decoder || &next == this)
        return false;
    const CompositionRenderer::Segment *segment = next.segmentAt(t);
    if (!segment || segment->isEmpty() || segment->source != m_decoderTrack)
        return false;
    // Only a decoder that reaches `next`'s first picture by reading on is worth more than the
    // one `next` may hold for the same source.
    const double s = segment->sourceSecondsAt(t.seconds());
    if (!(m_current.image || m_next.image) || !readsOnTo(s)
        || (next.m_decoder && next.m_decoderTrack == m_decoderTrack && next.readsOnTo(s)))
        return false;
    // The decoder `next` leaves is closed when its source does not come again on that track:
    // idle, it would hold its codec's frame pool and threads to the render's end.
    if (next.m_decoder && !next.showsSourceFrom(next.m_decoderTrack, t)) {
        next.m_decoder.reset();
        FreedMemoryTrimmer::request();
    }
    next.releaseDecoder();
    next.m_decoder = std::move(m_decoder);
    next.m_decoderTrack = std::move(m_decoderTrack);
    next.m_decoderEnded = m_decoderEnded;
    // The next picture read ahead is the one `next` shows first when its span starts where
    // this one ended: it cannot be read from the decoder again.
    next.m_current = std::move(m_current);
    next.m_next = std::move(m_next);
    m_decoderTrack.reset();
    m_decoderEnded = false;
    m_current = {};
    m_next = {};
    return true;
}

PixelBufferRef TrackFrameSource::frameAtTime(const MediaTime &t)
{
    m_lastFrameTime = MediaTime::invalid();
    m_lastCatchUpSeconds = 0.0;
    m_lastFrameSought = false;
    const auto began = std::chrono::steady_clock::now();
    const CompositionRenderer::Segment *found = segmentAt(t);
    if (!found || found->isEmpty())
        return {};
    const CompositionRenderer::Segment &segment = *found;
    const double s = segment.sourceSecondsAt(t.seconds());

    bool restart = false;
    const bool opened = segment.source != m_decoderTrack || !m_decoder;
    if (opened) {
        releaseDecoder();
        m_decoderTrack = segment.source;
        QString error;
        bool reused = false;
        m_decoder = m_decoders ? m_decoders->take(segment.source, &error, m_interrupt, &reused)
                               : TrackDecoder::open(*segment.source, &error, m_interrupt);
        if (!m_decoder || !m_decoder->isVideo()) {
            m_decoder.reset();
            if (m_error.isEmpty())
                m_error = error.isEmpty() ? QStringLiteral("The track's pictures cannot be read.") : error;
            return {};
        }
        // Pictures at the shape they are shown at: the natural size, scaled down when asked;
        // pictures of non-square pixels (anamorphic DVD and DV video) are coded at another.
        const Size natural = segment.source->naturalSize();
        const bool reshaped = natural.width > 0 && natural.height > 0
            && (int(std::lround(natural.width)) != m_decoder->codedWidth()
                || int(std::lround(natural.height)) != m_decoder->codedHeight());
        const bool sized = m_scale < 1.0 || reshaped;
        const int width = sized ? std::max(1, int(std::lround(natural.width * m_scale))) : 0;
        const int height = sized ? std::max(1, int(std::lround(natural.height * m_scale))) : 0;
        m_decoder->setVideoOutput(m_format, width, height, m_pools, m_scalingThreads);
        // A fresh decoder starts at the stream's beginning; one used before stands anywhere.
        restart = reused || s > kSourceTimeEpsilon;
        m_current = {};
        m_next = {};
        m_decoderEnded = false;
    } else if (!readsOnTo(s)) {
        restart = true;
    }
    m_lastFrameSought = restart || opened;
    if (restart) {
        m_decoder->seek(MediaTime::makeWithSeconds(s, 1000000));
        m_current = {};
        m_next = {};
        m_decoderEnded = false;
    }
    // Pictures passed over on the way to `s` (after a seek from the sync sample, or when
    // frames are skipped) are left unconverted by the decoder.
    m_decoder->setFirstShownTime(MediaTime::makeWithSeconds(s, 1000000));
    // The last picture decoded is the one after the picture shown, read ahead: what came
    // before it (a seek, pictures up to the one shown) was catching up.
    auto readingAhead = began;
    int decoded = 0;
    while (true) {
        if (!m_next.image) {
            readingAhead = std::chrono::steady_clock::now();
            ++decoded;
            if (!decodeNext())
                break;
        }
        if (m_next.seconds <= s + kSourceTimeEpsilon) {
            m_current = std::move(m_next);
            m_next = {};
            continue;
        }
        break;
    }
    if (restart || decoded > 1)
        m_lastCatchUpSeconds = std::chrono::duration<double>(readingAhead - began).count();
    const Frame &shown = m_current.image ? m_current : m_next; // before the first frame, the first
    if (!shown.image)
        return {};
    const double start = std::max(segment.targetSecondsAt(shown.seconds), segment.targetRange.start.seconds());
    m_lastFrameTime = MediaTime::makeWithSeconds(start, std::max(segment.targetRange.start.timescale, 600));
    return shown.image;
}
