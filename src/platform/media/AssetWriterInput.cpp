#include "platform/media/AssetWriterInput.h"

#include "platform/media/AssetWriter.h"
#include "platform/media/FFmpegSupport.h"

#include "platform/image/ColorConverter.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/ColorTags.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferIO.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace assetwriterinput {

// Video timestamps are kept in about 1/90000 s: exact for the 600 and 30000 time scales of
// movies and fine enough for any frame rate. With a frame rate given, a tick is a whole
// fraction of the frame (1/90000 s at 29.97, 1001/90096000 s at 23.976), so that frames on
// the rate's slots fall on whole ticks whatever the rate.
constexpr AVRational kVideoTimeBase{1, 90000};
// The nominal rate the encoder's rate control assumes when none is given.
constexpr AVRational kNominalFrameRate{30, 1};
constexpr int kMaximumSide = 16384;
// The constant rate factor of the lowest quality (VideoQualityKey 0), also the coarsest
// quantiser an average bit rate may reach.
constexpr int kCoarsestQuantiser = 40;

// A frame rate as the fraction movies state it: whole rates and the 1000/1001 ones exactly.
AVRational frameRateFraction(double rate)
{
    if (!(rate > 0 && rate < 1000))
        return kNominalFrameRate;
    const double whole = std::round(rate), ntsc = std::round(rate * 1.001);
    if (std::abs(rate - whole) < 1e-3)
        return AVRational{int(whole), 1};
    if (std::abs(rate * 1.001 - ntsc) < 1e-3)
        return AVRational{int(ntsc) * 1000, 1001};
    return av_d2q(rate, 100000);
}

// The encoder's time base for frames at `rate`: a whole fraction of the frame, near 1/90000 s.
AVRational timeBaseOf(AVRational rate)
{
    const int64_t perFrame = std::max<int64_t>(1, std::llround(double(kVideoTimeBase.den) * rate.den / rate.num));
    AVRational base{};
    av_reduce(&base.num, &base.den, rate.den, int64_t(rate.num) * perFrame, INT32_MAX);
    return base;
}

enum class Codec { None, H264, HEVC, ProRes };

struct VideoSettings
{
    Codec codec = Codec::None;
    QString codecName;
    int width = 0;
    int height = 0;
    double bitRate = 0; // 0: none given
    double quality = -1; // < 0: none given
    bool main10 = false;
    QString profileLevel;
    QString primaries;
    QString transfer;
    QString matrix;
};

struct AudioSettings
{
    FourCharCode formatID = 0;
    int channels = 2;
    int sampleRate = 44100;
    AudioChannelLayoutTag layoutTag = 0;
    int64_t bitRate = 0;
};

const char *encoderName(Codec codec)
{
    switch (codec) {
    case Codec::H264: return "libx264";
    case Codec::HEVC: return "libx265";
    case Codec::ProRes: return "prores_ks";
    case Codec::None: break;
    }
    return "";
}

// Odd sides cannot be encoded in 4:2:0 or 4:2:2: the frame is scaled to the even size below.
int evenSide(int side)
{
    return side & ~1;
}

VideoSettings parseVideo(const QVariantMap &settings)
{
    VideoSettings v;
    v.codecName = settings.value(VideoCodecKey).toString();
    if (v.codecName == VideoCodecH264)
        v.codec = Codec::H264;
    else if (v.codecName == VideoCodecHEVC)
        v.codec = Codec::HEVC;
    else if (v.codecName == VideoCodecTypeProRes422HQ)
        v.codec = Codec::ProRes;
    bool ok = false;
    const double w = settings.value(VideoWidthKey).toDouble(&ok);
    v.width = ok && std::isfinite(w) && w > 0 && w <= kMaximumSide ? evenSide(int(w)) : 0;
    const double h = settings.value(VideoHeightKey).toDouble(&ok);
    v.height = ok && std::isfinite(h) && h > 0 && h <= kMaximumSide ? evenSide(int(h)) : 0;

    const QVariantMap compression = settings.value(VideoCompressionPropertiesKey).toMap();
    if (compression.contains(VideoAverageBitRateKey)) {
        const double rate = compression.value(VideoAverageBitRateKey).toDouble(&ok);
        if (ok && std::isfinite(rate) && rate >= 1000)
            v.bitRate = std::min(rate, 2.0e9);
    }
    if (compression.contains(VideoQualityKey)) {
        const double q = compression.value(VideoQualityKey).toDouble(&ok);
        if (ok && std::isfinite(q))
            v.quality = std::clamp(q, 0.0, 1.0);
    }
    v.profileLevel = compression.value(VideoProfileLevelKey).toString();
    v.main10 = v.profileLevel == ProfileLevel_HEVC_Main10_AutoLevel;

    const QVariantMap colour = settings.value(VideoColorPropertiesKey).toMap();
    v.primaries = colour.value(VideoColorPrimariesKey).toString();
    v.transfer = colour.value(VideoTransferFunctionKey).toString();
    v.matrix = colour.value(VideoYCbCrMatrixKey).toString();
    return v;
}

FourCharCode formatIDFromVariant(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QByteArray s = value.toByteArray();
        if (s.size() != 4)
            return 0;
        return (FourCharCode(uint8_t(s[0])) << 24) | (FourCharCode(uint8_t(s[1])) << 16)
            | (FourCharCode(uint8_t(s[2])) << 8) | FourCharCode(uint8_t(s[3]));
    }
    bool ok = false;
    const qulonglong code = value.toULongLong(&ok);
    return ok && code <= 0xFFFFFFFFull ? FourCharCode(code) : 0;
}

AudioSettings parseAudio(const QVariantMap &settings)
{
    AudioSettings a;
    a.formatID = formatIDFromVariant(settings.value(FormatIDKey));
    bool ok = false;
    if (settings.contains(NumberOfChannelsKey)) {
        const int channels = settings.value(NumberOfChannelsKey).toInt(&ok);
        a.channels = ok ? channels : 0;
    }
    if (settings.contains(SampleRateKey)) {
        const double rate = settings.value(SampleRateKey).toDouble(&ok);
        a.sampleRate = ok && std::isfinite(rate) && rate > 0 && rate < 1e6 ? int(std::lround(rate)) : 0;
    }
    a.layoutTag = audioChannelLayoutTag(settings.value(ChannelLayoutKey).toByteArray());
    if (settings.contains(EncoderBitRateKey)) {
        const double rate = settings.value(EncoderBitRateKey).toDouble(&ok);
        a.bitRate = ok && std::isfinite(rate) && rate > 0 && rate < 1e8 ? int64_t(rate) : 0;
    }
    return a;
}

// The layout the encoder takes its pictures in. x264 keeps 4:2:0 pictures with interleaved
// chroma itself, so it takes them in that layout: it encodes the same samples to the same
// stream either way, and a picture that comes in that layout ('420v', what the readers and an
// export's chain hand over) then goes to it as it is, without being converted on the way.
AVPixelFormat encoderPixelFormat(const VideoSettings &v)
{
    switch (v.codec) {
    case Codec::H264: return AV_PIX_FMT_NV12;
    case Codec::HEVC: return v.main10 ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
    case Codec::ProRes: return AV_PIX_FMT_YUV422P10LE;
    case Codec::None: break;
    }
    return AV_PIX_FMT_NONE;
}

// The FFmpeg layout of the buffer formats swscale reads directly; NONE for the others,
// which go through the image engine's row reader.
AVPixelFormat directPixelFormat(OSType format, int *range)
{
    *range = 0;
    switch (format) {
    case kCVPixelFormatType_32BGRA:
        *range = 1;
        return AV_PIX_FMT_BGRA;
    case kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange: return AV_PIX_FMT_NV12;
    case kCVPixelFormatType_420YpCbCr8BiPlanarFullRange:
        *range = 1;
        return AV_PIX_FMT_NV12;
    case kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange: return AV_PIX_FMT_P010LE;
    default: break;
    }
    return AV_PIX_FMT_NONE;
}

// What a scaler was made for. Encoders take video levels.
struct ScalerSetup
{
    int width = 0, height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int encodedWidth = 0, encodedHeight = 0;
    AVPixelFormat encodedFormat = AV_PIX_FMT_NONE;
    int range = 0; // the source's: 1 full, 0 video
    int matrix = 0, encodedMatrix = 0;
    friend bool operator==(const ScalerSetup &, const ScalerSetup &) = default;
};

// The ranges are given before the scaler is set up: swscale picks its direct paths between
// same-sized Y'CbCr layouts then, and those copy samples whatever range is set afterwards,
// so a full-range picture would reach the encoder with its levels unchanged.
SwsContext *makeScaler(const ScalerSetup &s)
{
    SwsContext *sws = sws_alloc_context();
    if (!sws)
        return nullptr;
    av_opt_set_int(sws, "srcw", s.width, 0);
    av_opt_set_int(sws, "srch", s.height, 0);
    av_opt_set_int(sws, "src_format", s.format, 0);
    av_opt_set_int(sws, "dstw", s.encodedWidth, 0);
    av_opt_set_int(sws, "dsth", s.encodedHeight, 0);
    av_opt_set_int(sws, "dst_format", s.encodedFormat, 0);
    av_opt_set_int(sws, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND, 0);
    av_opt_set_int(sws, "src_range", s.range, 0);
    av_opt_set_int(sws, "dst_range", 0, 0);
    if (sws_init_context(sws, nullptr, nullptr) < 0) {
        sws_freeContext(sws);
        return nullptr;
    }
    sws_setColorspaceDetails(sws, sws_getCoefficients(s.matrix), s.range, sws_getCoefficients(s.encodedMatrix), 0, 0,
                             1 << 16, 1 << 16);
    return sws;
}

QString defaultMatrix(const QString &matrix)
{
    return matrix.isEmpty() ? QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_709_2) : matrix;
}

int swsColorspace(const QString &matrix)
{
    const AVColorSpace space = ColorTags::matrixToAV(defaultMatrix(matrix));
    return space == AVCOL_SPC_UNSPECIFIED ? SWS_CS_ITU709 : int(space);
}

} // namespace assetwriterinput

struct AssetWriterInput::Private
{
    MediaType mediaType;
    QVariantMap settings;
    assetwriterinput::VideoSettings video;
    assetwriterinput::AudioSettings audio;

    std::atomic<bool> realTime{false};
    std::atomic<double> expectedFrameRate{0};
    AVRational timeBase = assetwriterinput::kVideoTimeBase; // the video encoder's, under encodeLock
    mutable std::mutex propertyLock; // transform, writer
    AffineTransform transform;
    std::weak_ptr<AssetWriter> writer;
    bool attached = false;

    // Encoding state, under encodeLock.
    std::mutex encodeLock;
    AVCodecContext *codec = nullptr;
    int streamIndex = -1;
    bool finished = false;
    MediaTime lastTime;
    int64_t lastPts = std::numeric_limits<int64_t>::min();

    // Video conversion.
    SwsContext *sws = nullptr;
    assetwriterinput::ScalerSetup swsSetup;
    // Frames converted into, reused; see writableFrame().
    std::vector<AVFrame *> frames;
    // Planar chroma for an encoder that takes it interleaved: the scaler writes planar 4:2:0,
    // which is then interleaved into the frame (see appendPixelBuffer).
    std::vector<uint8_t> planarChroma;
    ColorSpaceRef targetSpace;
    ColorSpaceRef converterSource;
    std::unique_ptr<ColorConverter> converter;
    std::vector<float> rows;
    std::vector<uint16_t> rgba64;

    // Audio conversion.
    SwrContext *swr = nullptr;
    int swrInRate = 0;
    int swrInChannels = 0;
    AVAudioFifo *fifo = nullptr;
    bool audioStarted = false;
    double inputEndSeconds = 0; // where the next buffer is expected, after the session start
    int64_t outputStart = 0;
    int64_t samplesEncoded = 0;

    // Feeding.
    std::mutex pumpLock;
    DispatchQueueRef queue;
    std::shared_ptr<std::function<void()>> block;
    bool scheduled = false;

    // Waiting for readiness: every change that may make the input ready, or end the wait,
    // moves the generation on.
    std::mutex waitLock;
    std::condition_variable waitCondition;
    uint64_t waitGeneration = 0;

    std::shared_ptr<AssetWriter> lockWriter() const
    {
        std::lock_guard guard(propertyLock);
        return writer.lock();
    }

    void release()
    {
        avcodec_free_context(&codec);
        sws_freeContext(sws);
        sws = nullptr;
        for (AVFrame *&f : frames)
            av_frame_free(&f);
        frames.clear();
        planarChroma = {};
        swr_free(&swr);
        if (fifo) {
            av_audio_fifo_free(fifo);
            fifo = nullptr;
        }
        converter.reset();
        converterSource.reset();
        rows = {};
        rgba64 = {};
    }

    // A frame in the encoder's format and size to convert a picture into. An encoder that
    // works in threads of its own (ProRes) keeps the frames it was given until it has encoded
    // them; such a frame is left to it and another one taken, where making it writable would
    // allocate fresh memory and copy the old picture into it, only for that copy to be
    // overwritten. Frames the encoder has let go of are used again.
    AVFrame *writableFrame()
    {
        for (AVFrame *f : frames)
            if (av_frame_is_writable(f))
                return f;
        AVFrame *f = av_frame_alloc();
        if (!f)
            return nullptr;
        f->format = codec->pix_fmt;
        f->width = codec->width;
        f->height = codec->height;
        if (av_frame_get_buffer(f, 0) < 0) {
            av_frame_free(&f);
            return nullptr;
        }
        frames.push_back(f);
        return f;
    }
};

AssetWriterInput::AssetWriterInput(const MediaType &mediaType, const QVariantMap &outputSettings)
    : d(std::make_unique<Private>())
{
    d->mediaType = mediaType;
    d->settings = outputSettings;
    if (mediaType == MediaTypeVideo)
        d->video = assetwriterinput::parseVideo(outputSettings);
    else
        d->audio = assetwriterinput::parseAudio(outputSettings);
}

AssetWriterInput::~AssetWriterInput()
{
    std::lock_guard guard(d->encodeLock);
    d->release();
}

AssetWriterInputRef AssetWriterInput::assetWriterInputWithMediaType(const MediaType &mediaType,
                                                                   const QVariantMap &outputSettings)
{
    if (mediaType != MediaTypeVideo && mediaType != MediaTypeAudio)
        return {};
    return AssetWriterInputRef(new AssetWriterInput(mediaType, outputSettings));
}

MediaType AssetWriterInput::mediaType() const
{
    return d->mediaType;
}

QVariantMap AssetWriterInput::outputSettings() const
{
    return d->settings;
}

bool AssetWriterInput::expectsMediaDataInRealTime() const
{
    return d->realTime;
}

void AssetWriterInput::setExpectsMediaDataInRealTime(bool realTime)
{
    d->realTime = realTime;
}

double AssetWriterInput::expectedSourceFrameRate() const
{
    return d->expectedFrameRate;
}

void AssetWriterInput::setExpectedSourceFrameRate(double framesPerSecond)
{
    d->expectedFrameRate = std::isfinite(framesPerSecond) && framesPerSecond > 0 ? framesPerSecond : 0.0;
}

AffineTransform AssetWriterInput::transform() const
{
    std::lock_guard guard(d->propertyLock);
    return d->transform;
}

void AssetWriterInput::setTransform(const AffineTransform &transform)
{
    std::lock_guard guard(d->propertyLock);
    d->transform = transform;
}

int AssetWriterInput::encodedWidth() const
{
    return d->mediaType == MediaTypeVideo ? d->video.width : 0;
}

int AssetWriterInput::encodedHeight() const
{
    return d->mediaType == MediaTypeVideo ? d->video.height : 0;
}

bool AssetWriterInput::isProRes() const
{
    return d->mediaType == MediaTypeVideo && d->video.codec == assetwriterinput::Codec::ProRes;
}

QString AssetWriterInput::checkSettings(const FileType &fileType) const
{
    using namespace assetwriterinput;
    {
        std::lock_guard guard(d->propertyLock);
        if (d->attached)
            return QStringLiteral("The input already belongs to a writer.");
    }
    if (d->mediaType == MediaTypeVideo) {
        const VideoSettings &v = d->video;
        if (fileType == FileTypeM4A)
            return QStringLiteral("An M4A file holds audio only.");
        if (v.codec == Codec::None)
            return v.codecName.isEmpty() ? QStringLiteral("The video settings name no codec.")
                                         : QStringLiteral("The video codec '%1' is not supported.").arg(v.codecName);
        if (!avcodec_find_encoder_by_name(encoderName(v.codec)))
            return QStringLiteral("No %1 encoder is installed (%2).").arg(v.codecName, QString::fromLatin1(encoderName(v.codec)));
        if (v.width < 2 || v.height < 2)
            return QStringLiteral("The video size %1 x %2 cannot be encoded.")
                .arg(d->settings.value(VideoWidthKey).toString(), d->settings.value(VideoHeightKey).toString());
        if (v.codec == Codec::HEVC && !v.profileLevel.isEmpty() && v.profileLevel != ProfileLevel_HEVC_Main_AutoLevel
            && v.profileLevel != ProfileLevel_HEVC_Main10_AutoLevel)
            return QStringLiteral("The HEVC profile level '%1' is not supported.").arg(v.profileLevel);
        return {};
    }
    const AudioSettings &a = d->audio;
    if (a.formatID != kAudioFormatMPEG4AAC)
        return QStringLiteral("The audio format '%1' is not supported; audio is written as AAC.")
            .arg(fourCharCodeString(a.formatID));
    const AVCodec *aac = avcodec_find_encoder_by_name("aac");
    if (!aac)
        return QStringLiteral("No AAC encoder is installed.");
    if (a.channels < 1 || a.channels > 8)
        return QStringLiteral("%1 audio channels cannot be encoded.").arg(a.channels);
    bool rateOk = false;
    for (const int *rate = aac->supported_samplerates; rate && *rate; ++rate)
        rateOk = rateOk || *rate == a.sampleRate;
    if (!rateOk)
        return QStringLiteral("AAC cannot be written at %1 Hz.").arg(a.sampleRate);
    return {};
}

void AssetWriterInput::attachToWriter(const std::shared_ptr<AssetWriter> &writer)
{
    std::lock_guard guard(d->propertyLock);
    d->writer = writer;
    d->attached = true;
}

int AssetWriterInput::streamIndex() const
{
    return d->streamIndex;
}

bool AssetWriterInput::openEncoder(AVFormatContext *format, QString *error)
{
    using namespace assetwriterinput;
    std::lock_guard guard(d->encodeLock);
    d->release();
    const bool isVideo = d->mediaType == MediaTypeVideo;
    const AVCodec *encoder = avcodec_find_encoder_by_name(isVideo ? encoderName(d->video.codec) : "aac");
    AVCodecContext *ctx = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    if (!ctx) {
        *error = QStringLiteral("No encoder for the %1 track.").arg(isVideo ? "video" : "audio");
        return false;
    }
    d->codec = ctx;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    if (isVideo) {
        const VideoSettings &v = d->video;
        ctx->width = v.width;
        ctx->height = v.height;
        ctx->pix_fmt = encoderPixelFormat(v);
        // Rate control assumes a frame rate (what a bit rate buys a frame, how far a frame's
        // detail carries); frames still carry their own times.
        const double expected = d->expectedFrameRate;
        ctx->framerate = frameRateFraction(expected);
        ctx->time_base = expected > 0 ? timeBaseOf(ctx->framerate) : kVideoTimeBase;
        d->timeBase = ctx->time_base;
        ctx->sample_aspect_ratio = AVRational{1, 1};
        ctx->color_range = AVCOL_RANGE_MPEG;
        // As many encoder threads as the cores this process may run on (the library's
        // automatic choice); the context's default of one thread leaves x264 and the ProRes
        // encoder on a single core.
        ctx->thread_count = 0;
        if (!v.primaries.isEmpty() || !v.transfer.isEmpty() || !v.matrix.isEmpty()) {
            ctx->color_primaries = ColorTags::primariesToAV(v.primaries);
            ctx->color_trc = ColorTags::transferToAV(v.transfer);
            ctx->colorspace = ColorTags::matrixToAV(v.matrix);
            d->targetSpace = ColorSpace::withTags(v.primaries, v.transfer, v.matrix);
        }
        const int crf = v.quality >= 0 ? int(std::lround(kCoarsestQuantiser - 24.0 * v.quality)) : -1;
        switch (v.codec) {
        case Codec::H264:
            av_opt_set(ctx->priv_data, "preset", "medium", 0);
            av_opt_set(ctx->priv_data, "profile", "high", 0);
            break;
        case Codec::HEVC:
            av_opt_set(ctx->priv_data, "preset", "medium", 0);
            av_opt_set(ctx->priv_data, "profile", v.main10 ? "main10" : "main", 0);
            av_opt_set(ctx->priv_data, "x265-params", "log-level=error", 0);
            break;
        case Codec::ProRes:
            av_opt_set(ctx->priv_data, "profile", "hq", 0);
            break;
        case Codec::None: break;
        }
        if (v.codec == Codec::H264 || v.codec == Codec::HEVC) {
            if (v.bitRate > 0) {
                ctx->bit_rate = int64_t(v.bitRate);
                // x264's one-pass average rate starts a budget too small for the picture
                // (a still or nearly still source's own rate) at its coarsest quantiser,
                // where a flat frame decodes as mid grey; the coarsest quality the quality
                // scale offers bounds it, so the file grows a little past the budget instead.
                if (v.codec == Codec::H264)
                    ctx->qmax = kCoarsestQuantiser;
            } else if (crf >= 0)
                av_opt_set_double(ctx->priv_data, "crf", crf, 0);
        }
    } else {
        const AudioSettings &a = d->audio;
        ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ctx->sample_rate = a.sampleRate;
        ctx->time_base = AVRational{1, a.sampleRate};
        av_channel_layout_default(&ctx->ch_layout, a.channels);
        ctx->bit_rate = a.bitRate > 0 ? a.bitRate : std::min<int64_t>(64000LL * a.channels, 320000);
        // Above 128 kbit/s a channel the encoder opens its band to the full half sample rate
        // and then spends less than at 128 (a 320 kbit/s stereo file came out near 244);
        // bands up to 20 kHz take the budget as asked.
        if (ctx->bit_rate > 128000LL * a.channels)
            ctx->cutoff = std::min(20000, a.sampleRate / 2);
    }

    int rc = avcodec_open2(ctx, encoder, nullptr);
    if (rc < 0) {
        *error = QStringLiteral("The %1 encoder refused these settings: %2")
                     .arg(QString::fromLatin1(encoder->name), ffmpeg::errorString(rc));
        d->release();
        return false;
    }
    AVStream *st = avformat_new_stream(format, nullptr);
    if (!st || avcodec_parameters_from_context(st->codecpar, ctx) < 0) {
        *error = QStringLiteral("Cannot add a track to the file.");
        d->release();
        return false;
    }
    st->time_base = ctx->time_base;
    // The stream holds planar 4:2:0 whatever layout the encoder was given its pictures in.
    if (isVideo && ctx->pix_fmt == AV_PIX_FMT_NV12)
        st->codecpar->format = AV_PIX_FMT_YUV420P;
    if (isVideo && d->video.codec == Codec::HEVC)
        st->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    if (isVideo) {
        const AffineTransform t = transform();
        if (t.a != 1 || t.b != 0 || t.c != 0 || t.d != 1 || t.tx != 0 || t.ty != 0) {
            auto *matrix = reinterpret_cast<int32_t *>(
                av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            if (matrix) {
                // The track header's layout: a, b, u / c, d, v / tx, ty, w; 16.16 and 2.30.
                auto fixed = [](double v) {
                    return int32_t(std::clamp(std::lround(v * 65536.0), long(INT32_MIN), long(INT32_MAX)));
                };
                const int32_t m[9] = {fixed(t.a), fixed(t.b), 0, fixed(t.c), fixed(t.d), 0,
                                      fixed(t.tx), fixed(t.ty), 1 << 30};
                std::memcpy(matrix, m, sizeof m);
            }
        }
    } else {
        d->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, ctx->ch_layout.nb_channels, 4096);
        if (!d->fifo) {
            *error = QStringLiteral("Out of memory.");
            d->release();
            return false;
        }
    }
    d->streamIndex = st->index;
    d->finished = false;
    return true;
}

namespace {

// Sends `frame` (null: drain) and hands every packet that comes out to the writer.
bool encodeFrame(AVCodecContext *ctx, AVFrame *frame, const std::function<void(const QString &)> &fail,
                 const std::function<bool(AVPacket *)> &write)
{
    int rc = avcodec_send_frame(ctx, frame);
    if (rc < 0 && !(rc == AVERROR_EOF && !frame)) {
        fail(QStringLiteral("Encoding failed: %1").arg(ffmpeg::errorString(rc)));
        return false;
    }
    ffmpeg::PacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    for (;;) {
        rc = avcodec_receive_packet(ctx, packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            fail(QStringLiteral("Encoding failed: %1").arg(ffmpeg::errorString(rc)));
            return false;
        }
        packet->time_base = ctx->time_base;
        if (!write(packet.get()))
            return false;
    }
}

// Clears the upper halves of the vector registers before a picture goes to the encoder. Code
// run on this thread before may have left them dirty, and x264 analyses each picture on the
// calling thread in legacy SSE code between AVX-512 routines: with the upper halves dirty,
// every such SSE instruction paid a transition, and that work took 1.7 times as long (1 s of
// processor time in 250 pictures at 2160p).
void clearUpperVectorState()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        asm volatile("vzeroupper");
#endif
}

// A frame of the encoder's layout over a picture's own planes (two of them, 4:2:0 with
// interleaved chroma), holding the picture until the encoder lets go of the frame.
ffmpeg::FramePtr frameOfPicture(const PixelBufferRef &picture, const uint8_t *const data[4], const int stride[4])
{
    ffmpeg::FramePtr frame(av_frame_alloc());
    if (!frame)
        return {};
    auto *held = new PixelBufferRef(picture);
    frame->buf[0] = av_buffer_create(const_cast<uint8_t *>(data[0]), size_t(stride[0]) * size_t(picture->height()),
                                     [](void *opaque, uint8_t *) { delete static_cast<PixelBufferRef *>(opaque); },
                                     held, AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0]) {
        delete held;
        return {};
    }
    frame->format = AV_PIX_FMT_NV12;
    frame->width = picture->width();
    frame->height = picture->height();
    for (int p = 0; p < 2; ++p) {
        frame->data[p] = const_cast<uint8_t *>(data[p]);
        frame->linesize[p] = stride[p];
    }
    return frame;
}

} // namespace

bool AssetWriterInput::appendSampleBuffer(const SampleBufferRef &sampleBuffer)
{
    if (!sampleBuffer)
        return false;
    if (d->mediaType == MediaTypeVideo) {
        if (sampleBuffer->kind() != SampleBuffer::Kind::ImageBuffer)
            return false;
        return appendPixelBuffer(sampleBuffer->imageBuffer(), sampleBuffer->outputPresentationTimeStamp(),
                                 sampleBuffer->duration());
    }
    if (sampleBuffer->kind() != SampleBuffer::Kind::Audio)
        return false;

    const std::shared_ptr<AssetWriter> writer = d->lockWriter();
    if (!writer)
        return false;
    double endSeconds = 0;
    {
        std::lock_guard guard(d->encodeLock);
        if (d->finished || !d->codec || !d->fifo || !writer->isWriting())
            return false;
        const MediaTime start = writer->sessionStartTime();
        const MediaTime time = sampleBuffer->outputPresentationTimeStamp();
        const int channels = sampleBuffer->channelCount();
        const double rate = sampleBuffer->sampleRate();
        const int64_t count = sampleBuffer->numSamples();
        if (!start.isValid() || !time.isNumeric() || channels < 1 || !(rate >= 1 && rate < 1e6) || count < 0)
            return false;
        if (d->lastTime.isValid() && time <= d->lastTime)
            return false;
        d->lastTime = time;
        const int inRate = int(std::lround(rate));
        AVCodecContext *ctx = d->codec;
        auto fail = [&writer](const QString &m) { writer->fail(m); };
        auto write = [&](AVPacket *p) { return writer->writePacket(d->streamIndex, p); };

        // Drains the converter into the FIFO, then encodes every whole frame in it.
        std::vector<std::vector<float>> out(size_t(ctx->ch_layout.nb_channels));
        auto convert = [&](const uint8_t **in, int inCount) -> bool {
            const int capacity = swr_get_out_samples(d->swr, inCount) + 32;
            if (capacity <= 0)
                return inCount == 0;
            std::vector<uint8_t *> planes(out.size());
            for (size_t c = 0; c < out.size(); ++c) {
                out[c].resize(size_t(capacity));
                planes[c] = reinterpret_cast<uint8_t *>(out[c].data());
            }
            const int produced = swr_convert(d->swr, planes.data(), capacity, in, inCount);
            if (produced < 0)
                return false;
            return produced == 0
                || av_audio_fifo_write(d->fifo, reinterpret_cast<void **>(planes.data()), produced) == produced;
        };

        // A new input rate or channel count: empty the old converter, make a new one.
        if (!d->swr || d->swrInRate != inRate || d->swrInChannels != channels) {
            if (d->swr && !convert(nullptr, 0))
                return false;
            swr_free(&d->swr);
            AVChannelLayout inLayout;
            av_channel_layout_default(&inLayout, channels);
            int rc = swr_alloc_set_opts2(&d->swr, &ctx->ch_layout, AV_SAMPLE_FMT_FLTP, ctx->sample_rate, &inLayout,
                                         AV_SAMPLE_FMT_FLTP, inRate, 0, nullptr);
            av_channel_layout_uninit(&inLayout);
            if (rc >= 0 && channels == 1 && ctx->ch_layout.nb_channels == 2) {
                // Mono goes to both sides at full level, as the readers double it.
                const double matrix[2] = {1.0, 1.0};
                rc = swr_set_matrix(d->swr, matrix, 1);
            }
            if (rc < 0 || swr_init(d->swr) < 0) {
                swr_free(&d->swr);
                return false;
            }
            d->swrInRate = inRate;
            d->swrInChannels = channels;
        }

        const double relative = (time - start).seconds();
        int64_t first = std::llround(relative * inRate);
        int64_t skip = first < 0 ? -first : 0;
        int64_t silence = 0;
        if (!d->audioStarted) {
            d->audioStarted = true;
            d->outputStart = av_rescale(std::max<int64_t>(first, 0), ctx->sample_rate, inRate);
        } else {
            // Keep the track continuous: a gap becomes silence, an overlap is cut off.
            const int64_t expected = std::llround(d->inputEndSeconds * inRate);
            const int64_t tolerance = std::max<int64_t>(1, inRate / 1000);
            if (first > expected + tolerance)
                silence = first - expected;
            else if (first < expected)
                skip = std::max(skip, expected - first);
            else
                first = expected;
        }
        skip = std::min(skip, count);
        const int64_t used = count - skip;
        const int64_t placedAt = std::max(first + skip, int64_t(0));
        if (used > 0 || silence > 0) {
            if (silence > 0) {
                std::vector<float> zeros(size_t(std::min<int64_t>(silence, 1 << 16)), 0.0f);
                std::vector<const uint8_t *> in(size_t(channels), reinterpret_cast<const uint8_t *>(zeros.data()));
                for (int64_t left = silence; left > 0;) {
                    const int n = int(std::min<int64_t>(left, int64_t(zeros.size())));
                    if (!convert(in.data(), n))
                        return false;
                    left -= n;
                }
            }
            std::vector<const uint8_t *> in(static_cast<size_t>(channels));
            for (int c = 0; c < channels; ++c)
                in[size_t(c)] = reinterpret_cast<const uint8_t *>(sampleBuffer->audioChannelData(c) + skip);
            if (used > 0 && !convert(in.data(), int(used)))
                return false;
            d->inputEndSeconds = double(placedAt + used) / inRate;
        }

        ffmpeg::FramePtr frame(av_frame_alloc());
        while (frame && av_audio_fifo_size(d->fifo) >= ctx->frame_size) {
            av_frame_unref(frame.get());
            frame->nb_samples = ctx->frame_size;
            frame->format = ctx->sample_fmt;
            frame->sample_rate = ctx->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            if (av_frame_get_buffer(frame.get(), 0) < 0
                || av_audio_fifo_read(d->fifo, reinterpret_cast<void **>(frame->data), ctx->frame_size) != ctx->frame_size)
                return false;
            frame->pts = d->outputStart + d->samplesEncoded;
            d->samplesEncoded += frame->nb_samples;
            if (!encodeFrame(ctx, frame.get(), fail, write))
                return false;
        }
        endSeconds = d->inputEndSeconds;
    }
    writer->noteAppended(this, endSeconds);
    return true;
}

bool AssetWriterInput::appendPixelBuffer(const PixelBufferRef &buffer, const MediaTime &presentationTime,
                                         const MediaTime &duration)
{
    using namespace assetwriterinput;
    if (d->mediaType != MediaTypeVideo || !buffer)
        return false;
    const std::shared_ptr<AssetWriter> writer = d->lockWriter();
    if (!writer)
        return false;
    double endSeconds = 0;
    {
        std::lock_guard guard(d->encodeLock);
        if (d->finished || !d->codec || !writer->isWriting())
            return false;
        const MediaTime start = writer->sessionStartTime();
        if (!start.isValid() || !presentationTime.isNumeric())
            return false;
        if (d->lastTime.isValid() && presentationTime <= d->lastTime)
            return false;
        d->lastTime = presentationTime;
        const MediaTime relative = presentationTime - start;
        if (relative < MediaTime::zero())
            return true; // before the session: not part of the file
        const MediaTime scaled = MediaTime::convertScale(relative, d->timeBase.den);
        if (!scaled.isNumeric())
            return false;
        const int64_t ticks = (scaled.value + d->timeBase.num / 2) / d->timeBase.num;
        if (ticks <= d->lastPts)
            return false;

        AVCodecContext *ctx = d->codec;
        const PixelBuffer::FormatDescription *layout = PixelBuffer::formatDescription(buffer->pixelFormatType());
        if (!layout || buffer->width() < 1 || buffer->height() < 1)
            return false;
        // swscale reads the common layouts directly. Other layouts, a colour space whose
        // values the track's converts (ColorSpace::convertsAsItIs), or another Y'CbCr matrix go
        // through float rows and the image engine's colour conversion first.
        int srcRange = 0;
        AVPixelFormat srcFormat = directPixelFormat(buffer->pixelFormatType(), &srcRange);
        const QString srcMatrix = defaultMatrix(buffer->attachment(QString::fromLatin1(kCVImageBufferYCbCrMatrixKey)).toString());
        const QString dstMatrix = defaultMatrix(d->video.matrix);
        const ColorSpaceRef source = d->targetSpace ? ColorSpace::fromAttachments(*buffer) : ColorSpaceRef();
        const bool colourChange = !ColorSpace::convertsAsItIs(source, d->targetSpace);
        const bool matrixChange = layout->yCbCr && srcMatrix != dstMatrix;
        const int w = buffer->width();
        const int h = buffer->height();
        const bool viaRows = srcFormat == AV_PIX_FMT_NONE || colourChange || matrixChange;
        const uint8_t *srcData[4] = {};
        int srcStride[4] = {};
        if (viaRows) {
            srcFormat = AV_PIX_FMT_RGBA64LE;
            srcRange = 1;
        } else if (const PixelBuffer::ChromaPlanes *apart = srcFormat == AV_PIX_FMT_NV12 ? buffer->chromaPlanes() : nullptr) {
            // A decoded frame's chroma as the decoder left it, a plane of Cb and one of Cr: the
            // scaler reads them as planar 4:2:0 (the same samples) rather than having the
            // frame interleave them first only to be taken apart again here.
            srcFormat = AV_PIX_FMT_YUV420P;
            srcData[0] = static_cast<const uint8_t *>(buffer->baseAddressOfPlane(0));
            srcStride[0] = int(buffer->bytesPerRowOfPlane(0));
            srcData[1] = apart->cb;
            srcStride[1] = int(apart->cbBytesPerRow);
            srcData[2] = apart->cr;
            srcStride[2] = int(apart->crBytesPerRow);
            if (!srcData[0])
                return false;
        } else {
            const size_t planes = std::max<size_t>(1, buffer->planeCount());
            for (size_t p = 0; p < planes && p < 2; ++p) {
                srcData[p] = static_cast<const uint8_t *>(buffer->isPlanar() ? buffer->baseAddressOfPlane(p)
                                                                             : buffer->baseAddress());
                srcStride[p] = int(buffer->isPlanar() ? buffer->bytesPerRowOfPlane(p) : buffer->bytesPerRow());
                if (!srcData[p])
                    return false;
            }
        }

        const bool interleavedEncoder = ctx->pix_fmt == AV_PIX_FMT_NV12;
        ffmpeg::FramePtr lent;
        AVFrame *frame = nullptr;
        if (interleavedEncoder && !viaRows && srcFormat == AV_PIX_FMT_NV12 && srcRange == 0 && w == ctx->width
            && h == ctx->height) {
            // Already what the encoder takes: it reads the picture's own planes (and copies them
            // before the frame is let go). Converting would only have copied the samples.
            lent = frameOfPicture(buffer, srcData, srcStride);
            frame = lent.get();
            if (!frame)
                return false;
        } else {
            frame = d->writableFrame();
            if (!frame)
                return false;
            // For an encoder taking interleaved chroma the scaler still writes planar 4:2:0 and
            // the chroma is interleaved afterwards, so that the samples are those of the planar
            // conversion, the same for every 4:2:0 encoder.
            const AVPixelFormat scaledFormat = interleavedEncoder ? AV_PIX_FMT_YUV420P : ctx->pix_fmt;
            uint8_t *dst[4] = {frame->data[0], frame->data[1], frame->data[2], frame->data[3]};
            int dstStride[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
            const int chromaWidth = ctx->width / 2, chromaHeight = ctx->height / 2;
            const size_t chromaStride = (size_t(chromaWidth) + 63) & ~size_t(63);
            if (interleavedEncoder) {
                d->planarChroma.resize(chromaStride * size_t(chromaHeight) * 2);
                dst[1] = d->planarChroma.data();
                dst[2] = dst[1] + chromaStride * size_t(chromaHeight);
                dstStride[1] = dstStride[2] = int(chromaStride);
            }
            const ScalerSetup setup{w, h, srcFormat, ctx->width, ctx->height, scaledFormat, srcRange,
                                    swsColorspace(srcMatrix), swsColorspace(dstMatrix)};
            if (!d->sws || !(setup == d->swsSetup)) {
                sws_freeContext(d->sws);
                d->sws = makeScaler(setup);
                d->swsSetup = setup;
            }
            if (!d->sws)
                return false;
            int produced = 0;
            if (!viaRows) {
                produced = sws_scale(d->sws, srcData, srcStride, 0, h, dst, dstStride);
            } else {
                // Bands of rows keep the float copy small whatever the frame size; the scaler
                // takes them as consecutive slices.
                constexpr int kBand = 32;
                const size_t floatsPerRow = size_t(w) * 4;
                d->rows.resize(floatsPerRow * kBand);
                d->rgba64.resize(floatsPerRow * kBand);
                if (colourChange && (!d->converter || !d->converterSource || !d->converterSource->equals(*source))) {
                    d->converter = std::make_unique<ColorConverter>(source, d->targetSpace);
                    d->converterSource = source;
                }
                for (int y = 0; y < h; y += kBand) {
                    const int n = std::min(kBand, h - y);
                    if (!PixelBufferIO::readRows(*buffer, y, n, d->rows.data(), floatsPerRow))
                        return false;
                    const size_t count = floatsPerRow * size_t(n);
                    if (colourChange)
                        d->converter->convertPremultiplied(d->rows.data(), count / 4);
                    // Premultiplied colour is the picture over black, which is what a movie shows.
                    for (size_t i = 0; i < count; ++i) {
                        const float v = (i % 4 == 3) ? 1.0f : std::clamp(d->rows[i], 0.0f, 1.0f);
                        d->rgba64[i] = uint16_t(v * 65535.0f + 0.5f);
                    }
                    const uint8_t *band[4] = {reinterpret_cast<const uint8_t *>(d->rgba64.data())};
                    const int bandStride[4] = {int(floatsPerRow * sizeof(uint16_t))};
                    const int rows = sws_scale(d->sws, band, bandStride, y, n, dst, dstStride);
                    if (rows < 0)
                        return false;
                    produced += rows;
                }
            }
            if (produced != ctx->height)
                return false;
            if (interleavedEncoder)
                PixelBuffer::interleaveChroma(dst[1], chromaStride, dst[2], chromaStride, frame->data[1],
                                              size_t(frame->linesize[1]), chromaWidth, chromaHeight);
        }

        frame->pts = ticks;
        frame->color_range = ctx->color_range;
        frame->color_primaries = ctx->color_primaries;
        frame->color_trc = ctx->color_trc;
        frame->colorspace = ctx->colorspace;
        d->lastPts = ticks;
        auto fail = [&writer](const QString &m) { writer->fail(m); };
        auto write = [&](AVPacket *p) { return writer->writePacket(d->streamIndex, p); };
        clearUpperVectorState();
        if (!encodeFrame(ctx, frame, fail, write))
            return false;
        endSeconds = relative.seconds();
        if (duration.isNumeric() && duration > MediaTime::zero())
            endSeconds += duration.seconds();
    }
    writer->noteAppended(this, endSeconds);
    return true;
}

bool AssetWriterInput::flushEncoder()
{
    const std::shared_ptr<AssetWriter> writer = d->lockWriter();
    std::lock_guard guard(d->encodeLock);
    if (!d->codec || !writer)
        return false;
    AVCodecContext *ctx = d->codec;
    auto fail = [&writer](const QString &m) { writer->fail(m); };
    auto write = [&](AVPacket *p) { return writer->writePacket(d->streamIndex, p); };
    if (d->mediaType == MediaTypeAudio && d->fifo) {
        if (d->swr) {
            const int capacity = swr_get_out_samples(d->swr, 0) + 32;
            std::vector<std::vector<float>> out(size_t(ctx->ch_layout.nb_channels), std::vector<float>(size_t(std::max(capacity, 1))));
            std::vector<uint8_t *> planes(out.size());
            for (size_t c = 0; c < out.size(); ++c)
                planes[c] = reinterpret_cast<uint8_t *>(out[c].data());
            const int produced = swr_convert(d->swr, planes.data(), capacity, nullptr, 0);
            if (produced > 0)
                av_audio_fifo_write(d->fifo, reinterpret_cast<void **>(planes.data()), produced);
        }
        ffmpeg::FramePtr frame(av_frame_alloc());
        while (frame && av_audio_fifo_size(d->fifo) > 0) {
            av_frame_unref(frame.get());
            // The encoder takes a short last frame.
            frame->nb_samples = std::min(av_audio_fifo_size(d->fifo), ctx->frame_size);
            frame->format = ctx->sample_fmt;
            frame->sample_rate = ctx->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            if (av_frame_get_buffer(frame.get(), 0) < 0
                || av_audio_fifo_read(d->fifo, reinterpret_cast<void **>(frame->data), frame->nb_samples) != frame->nb_samples)
                return false;
            frame->pts = d->outputStart + d->samplesEncoded;
            d->samplesEncoded += frame->nb_samples;
            if (!encodeFrame(ctx, frame.get(), fail, write))
                return false;
        }
    }
    return encodeFrame(ctx, nullptr, fail, write);
}

void AssetWriterInput::closeEncoder()
{
    std::lock_guard guard(d->encodeLock);
    d->finished = true;
    d->release();
}

bool AssetWriterInput::writerHasStarted() const
{
    const std::shared_ptr<AssetWriter> writer = d->lockWriter();
    return writer && writer->status() != AssetWriter::Status::Unknown;
}

bool AssetWriterInput::readyForMoreMediaData() const
{
    const std::shared_ptr<AssetWriter> writer = d->lockWriter();
    return writer && writer->isReadyForMoreMediaData(this);
}

void AssetWriterInput::requestMediaDataWhenReadyOnQueue(const DispatchQueueRef &queue, std::function<void()> block)
{
    if (!queue || !block)
        return;
    {
        std::lock_guard guard(d->pumpLock);
        d->queue = queue;
        d->block = std::make_shared<std::function<void()>>(std::move(block));
    }
    if (const std::shared_ptr<AssetWriter> writer = d->lockWriter())
        writer->noteRequest(this);
    schedulePump();
}

void AssetWriterInput::wakeWaiters()
{
    std::lock_guard guard(d->waitLock);
    ++d->waitGeneration;
    d->waitCondition.notify_all();
}

bool AssetWriterInput::waitUntilReadyForMoreMediaData(const DispatchCancellationTokenRef &stop)
{
    const uint64_t waker = stop ? stop->addWaker([this] { wakeWaiters(); }) : 0;
    bool ready = false;
    for (;;) {
        uint64_t seen = 0;
        {
            std::lock_guard guard(d->waitLock);
            seen = d->waitGeneration;
        }
        if (stop && stop->isCancelled())
            break;
        const std::shared_ptr<AssetWriter> writer = d->lockWriter();
        if (!writer || writer->status() != AssetWriter::Status::Writing)
            break;
        {
            std::lock_guard guard(d->encodeLock);
            if (d->finished)
                break;
        }
        if (readyForMoreMediaData()) {
            ready = true;
            break;
        }
        std::unique_lock guard(d->waitLock);
        d->waitCondition.wait(guard, [&] { return d->waitGeneration != seen; });
    }
    if (stop)
        stop->removeWaker(waker);
    return ready;
}

void AssetWriterInput::schedulePump()
{
    // Every change the writer tells its inputs about may end a wait.
    wakeWaiters();
    {
        std::lock_guard guard(d->pumpLock);
        if (!d->block || !d->queue || d->scheduled)
            return;
    }
    if (!readyForMoreMediaData())
        return;
    DispatchQueueRef queue;
    {
        std::lock_guard guard(d->pumpLock);
        if (!d->block || !d->queue || d->scheduled)
            return;
        d->scheduled = true;
        queue = d->queue;
    }
    std::weak_ptr<AssetWriterInput> weak = weak_from_this();
    queue->async([weak]() {
        const AssetWriterInputRef self = weak.lock();
        if (!self)
            return;
        std::shared_ptr<std::function<void()>> block;
        {
            std::lock_guard guard(self->d->pumpLock);
            block = self->d->block;
        }
        // The block may mark the input finished (dropping d->block): this copy keeps it
        // alive until it returns.
        if (block && self->readyForMoreMediaData())
            (*block)();
        {
            std::lock_guard guard(self->d->pumpLock);
            self->d->scheduled = false;
        }
        self->schedulePump();
    });
}

void AssetWriterInput::dropRequest()
{
    std::shared_ptr<std::function<void()>> block;
    {
        std::lock_guard guard(d->pumpLock);
        block = std::move(d->block);
        d->queue.reset();
    }
    wakeWaiters();
}

void AssetWriterInput::markAsFinished()
{
    {
        std::lock_guard guard(d->encodeLock);
        if (d->finished)
            return;
        d->finished = true;
    }
    if (const std::shared_ptr<AssetWriter> writer = d->lockWriter())
        writer->noteFinished(this);
    dropRequest();
}
