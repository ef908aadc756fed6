#include "platform/media/TrackDecoder.h"

#include "platform/media/AssetTrack.h"
#include "platform/media/DecodedFrameConverter.h"
#include "platform/media/FFmpegSupport.h"
#include "platform/media/SampleTable.h"

#include "platform/foundation/ThreadPriority.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>

namespace trackdecoder {

struct SwrDeleter
{
    void operator()(SwrContext *s) const { swr_free(&s); }
};

} // namespace trackdecoder

namespace {

// How far short of its declared length a stream may end before it counts as damaged:
// containers round their durations and encoders pad their last packets.
const double kShortfallToleranceSeconds = 0.1;

// Timestamps closer than this are the same instant (rounding across timescales).
const double kSameInstantSeconds = 1e-6;
// Packets read ahead, while catching up to a first shown time, to find out whether a
// picture is superseded: B-pictures sit a few packets away from their presentation-order
// neighbours.
const size_t kLookaheadPackets = 16;

} // namespace

struct TrackDecoder::Private
{
    ffmpeg::FormatContextPtr format;
    ffmpeg::CodecContextPtr codec;
    ffmpeg::PacketPtr packet;
    ffmpeg::FramePtr frame;
    std::shared_ptr<const AssetTrack> track;
    AVStream *stream = nullptr;
    int streamIndex = -1;
    int64_t origin = 0; // the stream timestamp at the file's time zero
    // After a seek of the pictures: the time sought, until the first packet shows where the
    // demuxer landed; then the decode timestamp packets are dropped before (see reposition).
    MediaTime landingTarget = MediaTime::invalid();
    int64_t dropBeforeDts = AV_NOPTS_VALUE;
    bool readingFromTheStart = false;
    bool video = false;
    MediaTime declaredEnd = MediaTime::invalid();
    QString error;
    bool failed = false;
    bool interrupted = false; // the failure is an interrupted read, nothing in the file
    bool inputDone = false;   // demuxer reached its end, decoder drained
    bool flushSent = false;
    QString damage;           // found while reading; reported once the decoder is drained
    bool deliveredSinceSeek = false;
    bool seeked = false;

    // Video.
    std::unique_ptr<DecodedFrameConverter> converter;
    PixelBufferPoolSetRef pools;
    OSType videoFormat = kCVPixelFormatType_32BGRA;
    int videoWidth = 0;
    int videoHeight = 0;
    int videoScalingThreads = 1;
    // One frame held back, as decoded, so its duration can be taken from its successor; it
    // is converted only when handed out.
    bool havePending = false;
    ffmpeg::FramePtr pendingFrame;
    MediaTime pendingTime = MediaTime::invalid();
    MediaTime pendingDuration = MediaTime::invalid();
    // Catching up to the first shown time (see setFirstShownTime).
    bool catchingUp = false;
    double firstShown = 0.0;                  // seconds
    double latestSentUpTo = -std::numeric_limits<double>::infinity(); // latest packet time <= firstShown sent
    bool skipNonReference = false;            // the codec's non-reference pictures can be left out
    std::deque<ffmpeg::PacketPtr> lookahead;  // packets of the stream read ahead, in order
    int lookaheadEnd = 0;                     // the read that stopped the look-ahead (< 0), once it is empty
    MediaTime lastDuration = MediaTime::invalid();
    MediaTime lastEnd = MediaTime::invalid();

    // Audio.
    std::unique_ptr<SwrContext, trackdecoder::SwrDeleter> swr;
    double outRate = 0;
    int outChannels = 0;    // channels handed out
    int swrChannels = 0;    // channels the resampler produces (1 when mono is doubled)
    bool duplicateMono = false;
    bool haveNextSample = false;
    int64_t nextSample = 0;
    bool swrFlushed = false;

    void fail(const QString &message)
    {
        if (!failed) {
            failed = true;
            error = message;
        }
    }

    // Feeds the decoder until it has a frame in `frame`. False at the end or on failure.
    // Damage (a read error, an incomplete sample, undecodable data) drains the decoder
    // first, so the pictures before the damage still come out, and then fails.
    bool receive()
    {
        while (!failed) {
            const int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc >= 0)
                return true;
            if (rc == AVERROR_EOF || (rc == AVERROR(EAGAIN) && flushSent)) {
                inputDone = true;
                if (!damage.isEmpty())
                    fail(damage);
                return false;
            }
            if (rc != AVERROR(EAGAIN)) {
                damage = QStringLiteral("The media data is damaged and cannot be decoded.");
                drain();
                continue;
            }
            // A decoder of pictures made in the background waits here, a packet at a time,
            // while a playing preview needs the processors (see ForegroundWork).
            ForegroundWork::giveWay([this] { return ffmpeg::isInterrupted(format.get()); });
            // Asked a packet at a time, not only when the file is read (every few dozen
            // packets, or never for those read ahead): a render given up for a newer seek
            // stops within one picture's decode rather than a group's.
            const int readRc = ffmpeg::isInterrupted(format.get()) ? AVERROR_EXIT : readPacket(packet.get());
            if (readRc == AVERROR_EXIT) {
                if (!failed && damage.isEmpty())
                    interrupted = true;
                fail(QStringLiteral("Reading was interrupted."));
                return false;
            }
            if (readRc == AVERROR_EOF || (readRc < 0 && avio_feof(format->pb))) {
                drain();
                continue;
            }
            if (readRc < 0) {
                damage = QStringLiteral("The file is damaged: %1.").arg(ffmpeg::errorString(readRc));
                drain();
                continue;
            }
            if (packet->flags & AV_PKT_FLAG_CORRUPT) {
                av_packet_unref(packet.get());
                damage = QStringLiteral("The file is damaged: a sample is incomplete.");
                drain();
                continue;
            }
            codec->skip_frame = superseded(*packet) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            const int sendRc = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (sendRc < 0 && sendRc != AVERROR(EAGAIN)) {
                damage = QStringLiteral("The media data is damaged and cannot be decoded.");
                drain();
            }
        }
        return false;
    }

    // The next packet of the stream: the look-ahead's first, else from the file.
    int readPacket(AVPacket *out)
    {
        if (!lookahead.empty()) {
            av_packet_move_ref(out, lookahead.front().get());
            lookahead.pop_front();
            return 0;
        }
        if (lookaheadEnd < 0) {
            const int rc = lookaheadEnd;
            lookaheadEnd = 0;
            return rc;
        }
        return readFromFile(out);
    }

    int readFromFile(AVPacket *out)
    {
        while (true) {
            const int rc = av_read_frame(format.get(), out);
            if (rc < 0)
                return rc;
            if (out->stream_index != streamIndex) {
                av_packet_unref(out);
                continue;
            }
            if (landingTarget.isValid()) {
                const MediaTime target = landingTarget;
                landingTarget = MediaTime::invalid();
                if (!landedOnASyncSample(*out, target) && reposition(*out, target)) {
                    av_packet_unref(out);
                    continue;
                }
            }
            if (dropBeforeDts != AV_NOPTS_VALUE && out->dts != AV_NOPTS_VALUE) {
                if (out->dts < dropBeforeDts) {
                    av_packet_unref(out);
                    continue;
                }
                // A byte position that overshot the sync sample: read it from the start.
                if (out->dts > dropBeforeDts && !readingFromTheStart && seekToTheStart()) {
                    av_packet_unref(out);
                    continue;
                }
                dropBeforeDts = AV_NOPTS_VALUE;
            }
            return rc;
        }
    }

    // Containers with an index (QuickTime, MPEG-4, Matroska, WebM) seek to the sync sample
    // at or before the time sought. Those without one (MPEG transport and program streams)
    // search by timestamp and land on any packet, mid-group, where the pictures up to the
    // next sync sample cannot be decoded and the seek would show a later picture.
    bool landedOnASyncSample(const AVPacket &first, const MediaTime &target) const
    {
        if (!(first.flags & AV_PKT_FLAG_KEY))
            return false;
        const MediaTime t = ffmpeg::timeFromStream(first.pts != AV_NOPTS_VALUE ? first.pts : first.dts,
                                                   stream->time_base, origin);
        return !t.isNumeric() || t.seconds() <= target.seconds() + kSameInstantSeconds;
    }

    // Reads again from the sync sample the track's sample table names for `target`: from its
    // byte position in a stream without an index, else from the start; the packets before
    // it are dropped. False when the table cannot help, or names the packet `landed` (a
    // target before the stream's first picture).
    bool reposition(const AVPacket &landed, const MediaTime &target)
    {
        const std::shared_ptr<const SampleTable> table = track ? track->sampleTable() : nullptr;
        if (!table || table->isEmpty())
            return false;
        size_t index = table->decodeIndexAtPresentationPosition(table->presentationPositionForTime(target));
        while (index > 0 && !table->sample(index).sync)
            --index;
        const SampleTable::Sample &sync = table->sample(index);
        const int64_t dts = ffmpeg::streamTimestamp(sync.decodeTimeStamp, stream->time_base, origin);
        if (dts == AV_NOPTS_VALUE || (sync.position >= 0 && landed.pos == sync.position)
            || (landed.dts != AV_NOPTS_VALUE && landed.dts == dts))
            return false;
        if (!(byteSeekable() && sync.position >= 0
              && av_seek_frame(format.get(), -1, sync.position, AVSEEK_FLAG_BYTE) >= 0)
            && !seekToTheStart())
            return false;
        dropBeforeDts = dts;
        return true;
    }

    // Streams without an index resume cleanly at any packet's byte position; containers
    // of nested elements (Matroska) do not.
    bool byteSeekable() const
    {
        const int flags = format->iformat->flags;
        return (flags & AVFMT_TS_DISCONT) && !(flags & AVFMT_NO_BYTE_SEEK);
    }

    bool seekToTheStart()
    {
        readingFromTheStart = true;
        return (byteSeekable() && av_seek_frame(format.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0)
            || avformat_seek_file(format.get(), streamIndex, INT64_MIN, INT64_MIN, INT64_MAX, 0) >= 0;
    }

    double packetSeconds(int64_t ts) const
    {
        const MediaTime t = ffmpeg::timeFromStream(ts, stream->time_base, origin);
        return t.isNumeric() ? t.seconds() : std::numeric_limits<double>::quiet_NaN();
    }

    // While catching up: whether the picture of `pkt`, presented before the first shown
    // time, is superseded by another picture at or before that time (one already sent to
    // the decoder, or one of the packets read ahead). The latest picture at or before the
    // first shown time is never superseded, so it is always decoded.
    bool superseded(const AVPacket &pkt)
    {
        if (!catchingUp || !skipNonReference || pkt.pts == AV_NOPTS_VALUE)
            return false;
        const double t = packetSeconds(pkt.pts);
        if (!(t <= firstShown + kSameInstantSeconds))
            return false;
        bool later = latestSentUpTo > t + kSameInstantSeconds;
        latestSentUpTo = std::max(latestSentUpTo, t);
        if (later)
            return true;
        while (lookahead.size() < kLookaheadPackets && lookaheadEnd == 0) {
            ffmpeg::PacketPtr next(av_packet_alloc());
            if (!next)
                break;
            const int rc = readFromFile(next.get());
            if (rc < 0) {
                lookaheadEnd = rc;
                break;
            }
            lookahead.push_back(std::move(next));
        }
        for (const ffmpeg::PacketPtr &next : lookahead) {
            if (next->pts == AV_NOPTS_VALUE)
                continue;
            const double u = packetSeconds(next->pts);
            if (u > t + kSameInstantSeconds && u <= firstShown + kSameInstantSeconds)
                return true;
        }
        return false;
    }

    // The held-back frame as a picture of the output format; null when it cannot be converted.
    PixelBufferRef convertPending()
    {
        if (!converter)
            converter =
                std::make_unique<DecodedFrameConverter>(videoFormat, videoWidth, videoHeight, pools, videoScalingThreads);
        PixelBufferRef image = converter->convert(pendingFrame.get(), stream->codecpar);
        av_frame_unref(pendingFrame.get());
        return image;
    }

    void holdBack(const MediaTime &pts)
    {
        av_frame_unref(pendingFrame.get());
        av_frame_move_ref(pendingFrame.get(), frame.get());
        pendingTime = pts;
        pendingDuration = ffmpeg::timeFromStream(pendingFrame->pkt_duration > 0 ? pendingFrame->pkt_duration
                                                                                : AV_NOPTS_VALUE,
                                                 stream->time_base);
        havePending = true;
    }

    void dropPending()
    {
        havePending = false;
        if (pendingFrame)
            av_frame_unref(pendingFrame.get());
    }

    void drain()
    {
        if (!flushSent)
            avcodec_send_packet(codec.get(), nullptr);
        flushSent = true;
    }

    MediaTime frameTime() const
    {
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = frame->pts;
        return ffmpeg::timeFromStream(ts, stream->time_base, origin);
    }

    // At the end of the stream: did it stop short of what the container declares?
    void checkShortfall(const MediaTime &reachedEnd)
    {
        if (failed || !declaredEnd.isNumeric() || !reachedEnd.isNumeric())
            return;
        const double missing = declaredEnd.seconds() - reachedEnd.seconds();
        double tolerance = kShortfallToleranceSeconds;
        if (lastDuration.isNumeric())
            tolerance += lastDuration.seconds();
        if (missing > tolerance)
            fail(QStringLiteral("The file is damaged: its data ends at %1 s of %2 s.")
                     .arg(reachedEnd.seconds(), 0, 'f', 3)
                     .arg(declaredEnd.seconds(), 0, 'f', 3));
    }

    bool openResampler()
    {
        const AVChannelLayout &in = codec->ch_layout;
        const int inChannels = std::max(1, in.nb_channels);
        int channels = outChannels > 0 ? outChannels : inChannels;
        duplicateMono = channels == 2 && inChannels == 1;
        swrChannels = duplicateMono ? 1 : channels;
        // Zeroed: a copy into a layout first frees what the layout holds.
        AVChannelLayout inLayout{};
        if (in.order == AV_CHANNEL_ORDER_UNSPEC || in.nb_channels <= 0)
            av_channel_layout_default(&inLayout, inChannels);
        else
            av_channel_layout_copy(&inLayout, &in);
        AVChannelLayout outLayout{};
        if (swrChannels == inChannels)
            av_channel_layout_copy(&outLayout, &inLayout);
        else
            av_channel_layout_default(&outLayout, swrChannels);
        SwrContext *s = nullptr;
        const int rate = int(std::lround(outRate > 0 ? outRate : codec->sample_rate));
        int rc = swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_FLTP, rate, &inLayout, codec->sample_fmt,
                                     codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (rc < 0 || !s || swr_init(s) < 0) {
            swr_free(&s);
            return false;
        }
        swr.reset(s);
        outRate = rate;
        outChannels = channels;
        return true;
    }

    // Resamples `input` (null: flush) into `chunk`; false when nothing came out.
    bool convertAudio(const AVFrame *input, AudioChunk *chunk)
    {
        const int inSamples = input ? input->nb_samples : 0;
        const int capacity = swr_get_out_samples(swr.get(), inSamples) + 32;
        if (capacity <= 0)
            return false;
        auto planes = std::vector<std::vector<float>>(size_t(swrChannels), std::vector<float>(size_t(capacity)));
        std::vector<uint8_t *> pointers;
        for (auto &p : planes)
            pointers.push_back(reinterpret_cast<uint8_t *>(p.data()));
        const int produced = swr_convert(swr.get(), pointers.data(), capacity,
                                         input ? const_cast<const uint8_t **>(input->extended_data) : nullptr,
                                         inSamples);
        if (produced <= 0)
            return false;
        for (auto &p : planes)
            p.resize(size_t(produced));
        if (duplicateMono)
            planes.push_back(planes.front());
        chunk->channels = std::move(planes);
        chunk->firstSample = nextSample;
        nextSample += produced;
        return true;
    }
};

TrackDecoder::TrackDecoder() : d(new Private) {}
TrackDecoder::~TrackDecoder() = default;

std::unique_ptr<TrackDecoder> TrackDecoder::open(const AssetTrack &track, QString *error,
                                                 std::function<bool()> interrupt)
{
    auto setError = [&](const QString &message) {
        if (error)
            *error = message;
        return std::unique_ptr<TrackDecoder>();
    };
    if (!track.URL().isLocalFile() || track.streamIndex() < 0)
        return setError(QStringLiteral("The track has no media data to read."));
    QString openError;
    ffmpeg::FormatContextPtr format = ffmpeg::openInput(track.URL().toLocalFile(), &openError, std::move(interrupt));
    if (!format)
        return setError(openError);
    if (!ffmpeg::findStream(format.get(), track.streamIndex()))
        return setError(QStringLiteral("The track's stream is missing from the file."));
    AVStream *stream = format->streams[track.streamIndex()];
    const AVCodecParameters *params = stream->codecpar;
    for (const FormatDescriptionRef &description : track.facts().formatDescriptions)
        if (description && description->codecParameters()) {
            params = description->codecParameters();
            break;
        }
    if (params->codec_type != AVMEDIA_TYPE_VIDEO && params->codec_type != AVMEDIA_TYPE_AUDIO)
        return setError(QStringLiteral("The track holds neither audio nor video."));
    const AVCodec *decoder = avcodec_find_decoder(params->codec_id);
    if (!decoder)
        return setError(QStringLiteral("No decoder exists for the track's format."));
    ffmpeg::CodecContextPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), params) < 0)
        return setError(QStringLiteral("The track's decoder could not be set up."));
    codec->pkt_timebase = stream->time_base;
    // Threads pay off on large pictures only; small ones (thumbnails, tests, proxies) decode
    // faster than a pool of threads starts. Large ones get one thread per core this process
    // may run on: the codec's own choice adds one, and with frame threads that extra picture
    // in flight only makes the threads take turns on the cores, each turn costing caches and
    // a switch, which lowered the frame rate measurably on two cores. At most sixteen, as the
    // codec's own choice is: each frame thread holds pictures of its own, and on a machine with
    // many cores more threads only add memory and delay before the first frame.
    const int64_t pixels = int64_t(params->width) * params->height;
    codec->thread_count = params->codec_type != AVMEDIA_TYPE_VIDEO ? 1
        : pixels >= 1280 * 720                                   ? std::clamp(av_cpu_count(), 1, 16)
        : pixels >= 320 * 240                                    ? 4
                                                                 : 1;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return setError(QStringLiteral("The track's decoder could not be opened."));
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == track.streamIndex() ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    std::unique_ptr<TrackDecoder> decoder_(new TrackDecoder());
    Private &p = *decoder_->d;
    p.video = params->codec_type == AVMEDIA_TYPE_VIDEO;
    p.stream = stream;
    p.streamIndex = track.streamIndex();
    p.origin = track.facts().timelineOrigin;
    p.track = track.shared_from_this();
    p.format = std::move(format);
    p.codec = std::move(codec);
    p.packet.reset(av_packet_alloc());
    p.frame.reset(av_frame_alloc());
    p.pendingFrame.reset(av_frame_alloc());
    // Leaving out pictures nothing refers to is exact for H.264 (nal_ref_idc 0); other
    // codecs' notions of it are not relied on.
    p.skipNonReference = p.video && params->codec_id == AV_CODEC_ID_H264;
    if (!p.packet || !p.frame || !p.pendingFrame)
        return setError(QStringLiteral("Out of memory."));
    const TimeRange range = track.facts().timeRange;
    if (range.isValid() && range.duration > MediaTime::zero())
        p.declaredEnd = range.end();
    p.lastDuration = track.facts().minFrameDuration;
    return decoder_;
}

const std::shared_ptr<const AssetTrack> &TrackDecoder::track() const { return d->track; }
bool TrackDecoder::isVideo() const { return d->video; }
bool TrackDecoder::isAudio() const { return !d->video; }
int TrackDecoder::nativeChannelCount() const { return d->video ? 0 : std::max(1, d->codec->ch_layout.nb_channels); }
double TrackDecoder::nativeSampleRate() const { return d->video ? 0 : double(d->codec->sample_rate); }
QString TrackDecoder::error() const { return d->error; }
int TrackDecoder::codedWidth() const { return d->video ? d->codec->width : 0; }
int TrackDecoder::codedHeight() const { return d->video ? d->codec->height : 0; }

void TrackDecoder::setVideoOutput(OSType format, int width, int height, PixelBufferPoolSetRef pools,
                                  int scalingThreads)
{
    if (format == d->videoFormat && width == d->videoWidth && height == d->videoHeight && pools == d->pools
        && scalingThreads == d->videoScalingThreads)
        return;
    d->videoFormat = format;
    d->videoWidth = width;
    d->videoHeight = height;
    d->pools = std::move(pools);
    d->videoScalingThreads = scalingThreads;
    d->converter.reset();
}

void TrackDecoder::setInterrupt(std::function<bool()> interrupt)
{
    ffmpeg::setInterrupt(d->format.get(), std::move(interrupt));
}

bool TrackDecoder::isReusable() const
{
    return !d->failed || d->interrupted;
}

void TrackDecoder::setAudioOutput(double sampleRate, int channels)
{
    d->outRate = sampleRate > 0 && std::isfinite(sampleRate) ? sampleRate : 0;
    d->outChannels = std::clamp(channels, 0, 8);
    d->swr.reset();
}

void TrackDecoder::setFirstShownTime(const MediaTime &t)
{
    Private &p = *d;
    if (!p.video || !t.isNumeric()) {
        p.catchingUp = false;
        return;
    }
    const double seconds = t.seconds();
    // Packets already sent count only towards a target they still lie before.
    if (!p.catchingUp || seconds < p.firstShown)
        p.latestSentUpTo = -std::numeric_limits<double>::infinity();
    p.firstShown = seconds;
    p.catchingUp = true;
}

bool TrackDecoder::seek(const MediaTime &t)
{
    if (d->failed && d->interrupted) {
        d->failed = false;
        d->interrupted = false;
        d->error.clear();
    }
    // An interrupted read leaves its mark on the I/O context (the error, returned by every
    // later read that finds the buffer empty, and the end flag), also when the decoder did
    // not fail from it: a read ahead while catching up keeps its result for later, and a
    // seek drops that. The seek repositions the context, so the mark goes too; a render that
    // takes this decoder after a cancelled one must not fail on the cancellation.
    if (d->format->pb && d->format->pb->error == AVERROR_EXIT) {
        d->format->pb->error = 0;
        d->format->pb->eof_reached = 0;
    }
    if (d->failed)
        return false;
    int64_t target = 0;
    if (t.isNumeric()) {
        const AVRational tb = d->stream->time_base;
        // A time that names a sample but was carried at another timescale (a sync sample's
        // time in microseconds: 8.333333 s for 128000/15360) may fall short of the sample's
        // own by less than an instant; floored as it is, the seek would land on the sync
        // sample before, a whole group of pictures earlier.
        const double ticks = (t.seconds() + kSameInstantSeconds) * tb.den / std::max(1, tb.num);
        target = int64_t(std::floor(std::clamp(ticks, -9.0e18, 9.0e18))) + d->origin;
    }
    const int rc = av_seek_frame(d->format.get(), d->streamIndex, target, AVSEEK_FLAG_BACKWARD);
    if (rc < 0 && target > 0) {
        // Some demuxers cannot seek backwards to a sync sample; fall back to the start.
        if (av_seek_frame(d->format.get(), d->streamIndex, 0, AVSEEK_FLAG_BACKWARD) < 0) {
            d->fail(QStringLiteral("The file cannot be positioned for reading."));
            return false;
        }
    }
    avcodec_flush_buffers(d->codec.get());
    d->codec->skip_frame = AVDISCARD_DEFAULT;
    d->inputDone = false;
    d->flushSent = false;
    d->seeked = true;
    d->landingTarget = d->video && t.isNumeric() ? t : MediaTime::invalid();
    d->dropBeforeDts = AV_NOPTS_VALUE;
    d->readingFromTheStart = false;
    d->dropPending();
    d->catchingUp = false;
    d->lookahead.clear();
    d->lookaheadEnd = 0;
    d->haveNextSample = false;
    d->swr.reset();
    d->swrFlushed = false;
    return true;
}

TrackDecoder::Result TrackDecoder::nextVideoFrame(VideoFrame *out)
{
    Private &p = *d;
    if (!p.video || !out)
        return Result::Failed;
    while (true) {
        if (p.failed && !p.havePending)
            return Result::Failed;
        const bool got = !p.inputDone && !p.failed && p.receive();
        if (!got) {
            if (p.havePending) {
                // The last frame: its duration as the stream gave it, else the previous one's.
                p.havePending = false;
                VideoFrame last;
                last.presentationTimeStamp = p.pendingTime;
                last.duration = p.pendingDuration.isNumeric() && p.pendingDuration > MediaTime::zero()
                    ? p.pendingDuration
                    : p.lastDuration;
                last.image = p.convertPending();
                if (!last.image) {
                    p.fail(QStringLiteral("A decoded picture could not be converted."));
                    return Result::Failed;
                }
                *out = std::move(last);
                p.deliveredSinceSeek = true;
                if (!p.failed && out->presentationTimeStamp.isNumeric() && out->duration.isNumeric())
                    p.checkShortfall(out->presentationTimeStamp + out->duration);
                return Result::Ok;
            }
            // A stream that gave nothing at all from its start is as short as can be.
            if (!p.failed && !p.deliveredSinceSeek && !p.seeked)
                p.checkShortfall(MediaTime::zero());
            return p.failed ? Result::Failed : Result::End;
        }
        const MediaTime pts = p.frameTime();
        if (!pts.isNumeric()) {
            av_frame_unref(p.frame.get());
            continue;
        }
        if (p.havePending && pts > p.pendingTime) {
            const MediaTime duration = pts - p.pendingTime;
            p.lastDuration = duration;
            if (p.catchingUp && pts.seconds() <= p.firstShown + kSameInstantSeconds) {
                // Superseded before it was ever shown: the new frame is held instead.
                p.holdBack(pts);
                continue;
            }
            VideoFrame ready;
            ready.presentationTimeStamp = p.pendingTime;
            ready.duration = duration;
            ready.image = p.convertPending();
            p.holdBack(pts);
            if (!ready.image) {
                p.fail(QStringLiteral("A decoded picture could not be converted."));
                p.dropPending();
                return Result::Failed;
            }
            *out = std::move(ready);
            p.deliveredSinceSeek = true;
            return Result::Ok;
        }
        // First frame (or a timestamp that went backwards: keep the newer frame).
        p.holdBack(pts);
    }
}

TrackDecoder::Result TrackDecoder::nextAudio(AudioChunk *chunk)
{
    Private &p = *d;
    if (p.video || !chunk)
        return Result::Failed;
    while (true) {
        if (p.failed)
            return Result::Failed;
        if (!p.swr && !p.openResampler()) {
            p.fail(QStringLiteral("The track's audio cannot be converted."));
            return Result::Failed;
        }
        const bool got = !p.inputDone && p.receive();
        if (!got) {
            if (p.failed)
                return Result::Failed;
            if (!p.swrFlushed) {
                p.swrFlushed = true;
                if (p.haveNextSample && p.convertAudio(nullptr, chunk))
                    return Result::Ok;
            }
            if (p.haveNextSample)
                p.checkShortfall(MediaTime::make(p.nextSample, int32_t(std::lround(p.outRate))));
            return p.failed ? Result::Failed : Result::End;
        }
        if (!p.haveNextSample) {
            const MediaTime pts = p.frameTime();
            const double seconds = pts.isNumeric() ? pts.seconds() : 0.0;
            p.nextSample = int64_t(std::llround(seconds * p.outRate));
            p.haveNextSample = true;
        }
        const bool converted = p.convertAudio(p.frame.get(), chunk);
        av_frame_unref(p.frame.get());
        if (converted)
            return Result::Ok;
    }
}
