#include "platform/media/FFmpegSupport.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/log.h>
}

#include <QFile>

#include "platform/foundation/RegularFile.h"

#include <limits>
#include <mutex>

namespace ffmpeg {

void quietLogging()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

void FormatContextDeleter::operator()(AVFormatContext *ctx) const
{
    if (ctx) {
        delete static_cast<std::function<bool()> *>(ctx->interrupt_callback.opaque);
        ctx->interrupt_callback.opaque = nullptr;
        avformat_close_input(&ctx);
    }
}

namespace {
int interruptTrampoline(void *opaque)
{
    auto *fn = static_cast<std::function<bool()> *>(opaque);
    return (fn && *fn && (*fn)()) ? 1 : 0;
}

// Opens what a demuxer reads (the file itself, or a file it names) only when it is a regular
// local file, and then through the very descriptor that was checked (its /proc name, where
// there is one): a pipe or device given as a medium, or put in a file's place meanwhile, is
// refused instead of making the open wait. Nothing is opened for writing or over a network.
int openRegularFileOnly(AVFormatContext *context, AVIOContext **io, const char *url, int flags, AVDictionary **options)
{
    if (!url || (flags & AVIO_FLAG_WRITE))
        return AVERROR(EPERM);
    QByteArray name(url);
    if (name.startsWith("file:"))
        name.remove(0, 5);
    else if (name.contains(':') && !name.startsWith('/'))
        return AVERROR(EPERM); // another protocol
    const RegularFile file(QFile::decodeName(name));
    if (!file.isOpen())
        return AVERROR(ENOENT);
    const QByteArray same = "file:/proc/self/fd/" + QByteArray::number(file.descriptor());
    int rc = avio_open2(io, same.constData(), flags, &context->interrupt_callback, options);
    if (rc == AVERROR(ENOENT)) // no /proc here: by name, checked a moment ago
        rc = avio_open2(io, ("file:" + name).constData(), flags, &context->interrupt_callback, options);
    return rc;
}
} // namespace

FormatContextPtr openInput(const QString &path, QString *error, std::function<bool()> interrupt)
{
    quietLogging();
    AVFormatContext *ctx = avformat_alloc_context();
    if (!ctx) {
        if (error)
            *error = QStringLiteral("Out of memory.");
        return {};
    }
    auto *callback = new std::function<bool()>(std::move(interrupt));
    ctx->interrupt_callback.callback = interruptTrampoline;
    ctx->interrupt_callback.opaque = callback;
    ctx->io_open = openRegularFileOnly;
    const QByteArray encoded = path.toUtf8();
    const int rc = avformat_open_input(&ctx, encoded.constData(), nullptr, nullptr);
    if (rc < 0) {
        // avformat_open_input frees the context on failure, not our callback.
        delete callback;
        if (error)
            *error = QStringLiteral("The file could not be opened: %1.").arg(errorString(rc));
        return {};
    }
    return FormatContextPtr(ctx);
}

bool findStream(AVFormatContext *ctx, int index)
{
    if (!ctx || index < 0)
        return false;
    if (index >= int(ctx->nb_streams) && (ctx->ctx_flags & AVFMTCTX_NOHEADER))
        avformat_find_stream_info(ctx, nullptr);
    return index < int(ctx->nb_streams);
}

void setInterrupt(AVFormatContext *ctx, std::function<bool()> interrupt)
{
    if (auto *fn = ctx ? static_cast<std::function<bool()> *>(ctx->interrupt_callback.opaque) : nullptr)
        *fn = std::move(interrupt);
}

bool isInterrupted(const AVFormatContext *ctx)
{
    return ctx && interruptTrampoline(ctx->interrupt_callback.opaque) != 0;
}

QString errorString(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

MediaTime timeFromStream(int64_t value, AVRational timeBase)
{
    if (value == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0)
        return MediaTime::invalid();
    const __int128 scaled = __int128(value) * timeBase.num;
    if (scaled > std::numeric_limits<int64_t>::max() || scaled < std::numeric_limits<int64_t>::min())
        return MediaTime::invalid();
    return MediaTime::make(int64_t(scaled), timeBase.den);
}

int64_t timelineStart(const AVFormatContext *ctx)
{
    return ctx && ctx->start_time != AV_NOPTS_VALUE && ctx->start_time > 0 ? ctx->start_time : 0;
}

int64_t timelineStartInStream(int64_t start, AVRational timeBase)
{
    if (start <= 0 || timeBase.num <= 0 || timeBase.den <= 0)
        return 0;
    return av_rescale_q_rnd(start, AV_TIME_BASE_Q, timeBase, AV_ROUND_DOWN);
}

MediaTime timeFromStream(int64_t value, AVRational timeBase, int64_t origin)
{
    if (value == AV_NOPTS_VALUE)
        return MediaTime::invalid();
    return timeFromStream(value - origin, timeBase);
}

int64_t streamTimestamp(const MediaTime &t, AVRational timeBase, int64_t origin)
{
    if (!t.isNumeric() || timeBase.num <= 0 || timeBase.den <= 0)
        return AV_NOPTS_VALUE;
    const MediaTime inBase = MediaTime::convertScale(t, timeBase.den);
    if (!inBase.isNumeric())
        return AV_NOPTS_VALUE;
    return inBase.value / timeBase.num + origin;
}

} // namespace ffmpeg
