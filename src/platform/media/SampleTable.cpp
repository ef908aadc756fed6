/*
 * Builds the list of a stream's samples and answers questions about their order and timing.
 * Samples come from a demux pass or from the caller, and both routes end in finish(), which
 * derives the presentation order, its inverse, missing durations, the byte total and the even
 * spacing. The later queries rely on those derived arrays, so finish() must run after the last
 * sample is added. Callers then receive the table as const.
 */
#include "platform/media/SampleTable.h"

#include "platform/media/FFmpegSupport.h"

#include <algorithm>
#include <numeric>

std::shared_ptr<const SampleTable> SampleTable::build(const QString &path, int streamIndex, int64_t origin)
{
    ffmpeg::FormatContextPtr ctx = ffmpeg::openInput(path, nullptr);
    if (!ctx || !ffmpeg::findStream(ctx.get(), streamIndex))
        return {};
    // Only our stream's packets are wanted; for most demuxers this skips the others' data.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVRational tb = ctx->streams[streamIndex]->time_base;

    std::shared_ptr<SampleTable> table(new SampleTable);
    ffmpeg::PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return {};
    // The expected time of the following packet, used when a packet carries neither a pts nor a
    // dts.
    MediaTime next = MediaTime::invalid();
    while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == streamIndex) {
            Sample s;
            s.decodeTimeStamp = ffmpeg::timeFromStream(pkt->dts, tb, origin);
            s.presentationTimeStamp = ffmpeg::timeFromStream(pkt->pts, tb, origin);
            // The pts falls back to the dts, then to the running estimate. The dts then borrows
            // the pts, so a stored sample has both times valid.
            if (!s.presentationTimeStamp.isValid())
                s.presentationTimeStamp = s.decodeTimeStamp.isValid() ? s.decodeTimeStamp : next;
            if (!s.decodeTimeStamp.isValid())
                s.decodeTimeStamp = s.presentationTimeStamp;
            // A duration is a length, not a position, so the origin is not subtracted.
            s.duration = pkt->duration > 0 ? ffmpeg::timeFromStream(pkt->duration, tb) : MediaTime::invalid();
            s.position = pkt->pos;
            s.size = pkt->size;
            s.sync = pkt->flags & AV_PKT_FLAG_KEY;
            // A packet that still has no time cannot be placed in presentation order and is left
            // out.
            if (s.presentationTimeStamp.isValid()) {
                // The estimate advances from the decode time, because packets arrive in decode
                // order and presentation times may jump back and forth.
                next = s.duration.isValid() ? MediaTime::add(s.decodeTimeStamp, s.duration) : MediaTime::invalid();
                table->m_samples.push_back(s);
            }
        }
        av_packet_unref(pkt.get());
    }
    table->finish();
    return table;
}

std::shared_ptr<const SampleTable> SampleTable::fromSamples(std::vector<Sample> samples)
{
    std::shared_ptr<SampleTable> table(new SampleTable);
    table->m_samples = std::move(samples);
    table->finish();
    return table;
}

void SampleTable::finish()
{
    const size_t n = m_samples.size();
    m_presentationOrder.resize(n);
    std::iota(m_presentationOrder.begin(), m_presentationOrder.end(), size_t(0));
    // The sort is stable, so samples with equal presentation times keep their decode order.
    std::stable_sort(m_presentationOrder.begin(), m_presentationOrder.end(), [this](size_t a, size_t b) {
        return MediaTime::compare(m_samples[a].presentationTimeStamp, m_samples[b].presentationTimeStamp) < 0;
    });
    // This is the inverse of the presentation order. If the order is {0, 2, 1, 3}, decode index 2
    // has position 1.
    m_positionOf.assign(n, 0);
    for (size_t p = 0; p < n; ++p)
        m_positionOf[m_presentationOrder[p]] = p;
    // Samples without a duration last until the next one is shown; the last one as long as
    // the one before it.
    for (size_t p = 0; p < n; ++p) {
        // Walking in presentation order means the previous sample's duration is already settled
        // when the last one copies it. A lone sample without a duration keeps what it had.
        Sample &s = m_samples[m_presentationOrder[p]];
        if (s.duration.isValid() && s.duration > MediaTime::zero())
            continue;
        if (p + 1 < n)
            s.duration = MediaTime::subtract(m_samples[m_presentationOrder[p + 1]].presentationTimeStamp,
                                             s.presentationTimeStamp);
        else if (p > 0)
            s.duration = m_samples[m_presentationOrder[p - 1]].duration;
    }
    m_totalBytes = 0;
    for (const Sample &s : m_samples)
        m_totalBytes += s.size;
    // The spacing check reads the presentation order, so it must follow the sort.
    m_even = evenPresentationTimes();
}

std::optional<SampleTable::EvenTimes> SampleTable::evenPresentationTimes() const
{
    if (m_samples.empty())
        return std::nullopt;
    const MediaTime &first = m_samples[m_presentationOrder[0]].presentationTimeStamp;
    // A rounded first time is refused, since multiples of a step from it would not be exact.
    if (!first.isNumeric() || first.timescale <= 0 || (first.flags & MediaTime::HasBeenRounded))
        return std::nullopt;
    EvenTimes even{first.value, 0, first.timescale, first.flags};
    for (size_t p = 1; p < m_presentationOrder.size(); ++p) {
        const MediaTime &t = m_samples[m_presentationOrder[p]].presentationTimeStamp;
        int64_t step = 0;
        // Times must share timescale and flags and rise by one constant step; duplicates fail on a
        // step of 0. Values 0, 1001, 2002 give first 0 and step 1001, while 0, 1001, 2003 give
        // nothing. The first gap sets the step, so it is compared only from the third sample on.
        if (t.timescale != even.timescale || t.flags != even.flags
            || __builtin_sub_overflow(t.value, m_samples[m_presentationOrder[p - 1]].presentationTimeStamp.value, &step)
            || step <= 0 || (p > 1 && step != even.step))
            return std::nullopt;
        even.step = step;
    }
    return even;
}

size_t SampleTable::presentationPositionForTime(const MediaTime &t) const
{
    // First position whose time is after t; the one before it is shown at t.
    auto it = std::upper_bound(m_presentationOrder.begin(), m_presentationOrder.end(), t,
                               [this](const MediaTime &time, size_t index) {
                                   return MediaTime::compare(time, m_samples[index].presentationTimeStamp) < 0;
                               });
    // For times 0, 10, 20 and t = 10, the search stops at index 2 and the answer is 1. A t before
    // the first sample gives 0, and one past the end gives the last position.
    const size_t after = size_t(it - m_presentationOrder.begin());
    if (after == 0)
        return 0;
    return std::min(after - 1, m_presentationOrder.size() - 1);
}

MediaTime SampleTable::minimumFrameDuration() const
{
    MediaTime best = MediaTime::invalid();
    for (size_t p = 1; p < m_presentationOrder.size(); ++p) {
        const MediaTime d = MediaTime::subtract(m_samples[m_presentationOrder[p]].presentationTimeStamp,
                                                m_samples[m_presentationOrder[p - 1]].presentationTimeStamp);
        // Samples sharing a presentation time give a zero distance, which is skipped so it cannot
        // become the minimum.
        if (d > MediaTime::zero() && (!best.isValid() || d < best))
            best = d;
    }
    return best;
}
