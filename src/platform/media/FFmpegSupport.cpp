#include "platform/media/FFmpegSupport.h"

extern "C" {
#include <libavutil/log.h>
}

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

} // namespace ffmpeg
