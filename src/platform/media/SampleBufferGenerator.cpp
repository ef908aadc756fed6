/*
 * Reads one compressed sample from a track's file and wraps it, with its timing, in a sample
 * buffer. Each request opens the file afresh, so no demuxer state carries over between requests.
 * The cursor names an entry of the sample table. The code seeks near that entry, scans packets
 * until one matches, and falls back to a scan from the start when the seek does not lead to it.
 */
#include "platform/media/SampleBufferGenerator.h"

#include "platform/media/AssetTrack.h"
#include "platform/media/FFmpegSupport.h"
#include "platform/media/SampleTable.h"

namespace {

// Reads packets of `stream` until the one matching `wanted`; false at the end or on error.
bool readMatchingPacket(AVFormatContext *ctx, int stream, int64_t origin, const SampleTable::Sample &wanted,
                        AVPacket *pkt, bool &passed)
{
    // The table's times were shifted by the track's origin; this converts back to raw stream ticks
    // so they can be compared with the packet's dts.
    const int64_t wantedDts = ffmpeg::streamTimestamp(wanted.decodeTimeStamp, ctx->streams[stream]->time_base, origin);
    passed = false;
    while (av_read_frame(ctx, pkt) >= 0) {
        if (pkt->stream_index == stream) {
            // The byte offset is the direct match. Where it is unknown, an equal decode time
            // together with an equal size identifies the packet.
            const bool samePosition = wanted.position >= 0 && pkt->pos == wanted.position;
            const bool sameTime = wantedDts != AV_NOPTS_VALUE && pkt->dts == wantedDts && pkt->size == wanted.size;
            if (samePosition || sameTime)
                return true;
            // Decode times are expected to rise through the stream, so a packet later than the
            // wanted one ends the scan instead of reading on to the end of the file.
            if (wantedDts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE && pkt->dts > wantedDts) {
                passed = true;
                av_packet_unref(pkt);
                return false;
            }
        }
        av_packet_unref(pkt);
    }
    return false;
}

} // namespace

SampleBufferGenerator::SampleBufferGenerator(AssetRef asset) : m_asset(std::move(asset)) {}

SampleBufferGenerator::~SampleBufferGenerator() = default;

SampleBufferRef SampleBufferGenerator::createSampleBufferForRequest(const SampleBufferRequest &request, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return SampleBufferRef();
    };
    const SampleCursorRef cursor = request.startCursor;
    if (!cursor || !cursor->track() || !cursor->sampleTable() || cursor->sampleTable()->isEmpty())
        return fail(QStringLiteral("The request has no sample cursor."));
    const auto track = cursor->track();
    // The comparison is skipped when either side has no asset.
    if (m_asset && track->asset() && track->asset() != m_asset)
        return fail(QStringLiteral("The cursor belongs to another asset."));
    if (track->streamIndex() < 0 || !track->URL().isLocalFile())
        return fail(QStringLiteral("The track has no samples to read."));

    QString openError;
    ffmpeg::FormatContextPtr ctx = ffmpeg::openInput(track->URL().toLocalFile(), &openError);
    if (!ctx)
        return fail(openError);
    const int stream = track->streamIndex();
    if (!ffmpeg::findStream(ctx.get(), stream))
        return fail(QStringLiteral("The track is missing from the file."));
    // Dropping the other streams spares reading packets that the matching loop would skip anyway.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    // The reference stays valid for the whole call because the cursor shares ownership of the
    // table.
    const SampleTable::Sample &wanted = cursor->sampleTable()->sample(cursor->decodeIndex());
    const int64_t origin = track->facts().timelineOrigin;
    ffmpeg::PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return fail(QStringLiteral("Out of memory."));
    bool found = false, passed = false;
    // Jump close to the sample when it is not the first; read from the start otherwise or
    // when the jump landed past it.
    if (cursor->decodeIndex() > 0) {
        const int64_t dts = ffmpeg::streamTimestamp(wanted.decodeTimeStamp, ctx->streams[stream]->time_base, origin);
        if (dts != AV_NOPTS_VALUE && av_seek_frame(ctx.get(), stream, dts, AVSEEK_FLAG_BACKWARD) >= 0)
            found = readMatchingPacket(ctx.get(), stream, origin, wanted, pkt.get(), passed);
        // The first scan has moved the read position, so the demuxer must be rewound before the
        // second scan or earlier packets would be missed.
        if (!found)
            avformat_seek_file(ctx.get(), -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BACKWARD);
    }
    if (!found)
        found = readMatchingPacket(ctx.get(), stream, origin, wanted, pkt.get(), passed);
    if (!found)
        return fail(QStringLiteral("The sample could not be read."));

    const auto descriptions = track->formatDescriptions();
    // Timing comes from the table, not the packet, so it agrees with what the cursor reports,
    // including durations the table filled in itself.
    SampleTimingInfo timing{wanted.duration, wanted.presentationTimeStamp, wanted.decodeTimeStamp};
    // QByteArray copies the bytes here, so the result outlives the packet.
    SampleBufferRef sample = SampleBuffer::createForCompressedData(
        QByteArray(reinterpret_cast<const char *>(pkt->data), pkt->size),
        descriptions.empty() ? FormatDescriptionRef() : descriptions.front(), timing);
    if (!wanted.sync)
        sample->setAttachment(kSampleAttachmentKey_NotSync, true);
    return sample;
}
