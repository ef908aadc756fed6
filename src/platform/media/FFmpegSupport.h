#pragma once

// Small helpers shared by the media layer's files that talk to libavformat/libavcodec.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
}

#include "platform/media/MediaTime.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace ffmpeg {

// Silences libavformat/libavcodec's console chatter about damaged input once per process:
// damaged files are reported through our own errors.
void quietLogging();

struct FormatContextDeleter
{
    void operator()(AVFormatContext *ctx) const;
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;

struct CodecContextDeleter
{
    void operator()(AVCodecContext *ctx) const { avcodec_free_context(&ctx); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct PacketDeleter
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct FrameDeleter
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Opens `path` for reading. `interrupt` (may be empty) is polled during blocking I/O and
// aborts it when it returns true. Null with `error` set on failure.
FormatContextPtr openInput(const QString &path, QString *error, std::function<bool()> interrupt = {});

// Makes sure the stream `index` of a context openInput made is known, and says whether it
// is. Formats without a header (MPEG program streams) make their streams only as reading
// meets them; those are looked for the way the file's asset first found them, so the
// indices agree. Formats that list their streams up front are not read.
bool findStream(AVFormatContext *ctx, int index);

// Replaces the interrupt function of a context openInput made.
void setInterrupt(AVFormatContext *ctx, std::function<bool()> interrupt);
// Whether the interrupt function of a context openInput made answers true now (false
// without one).
bool isInterrupted(const AVFormatContext *ctx);

// A one-line description of an FFmpeg error code.
QString errorString(int code);

// `value` units of `timeBase` as a MediaTime (timescale = the base's denominator); invalid
// for AV_NOPTS_VALUE or a base that does not fit.
MediaTime timeFromStream(int64_t value, AVRational timeBase);

// A file's timeline starts where its earliest stream starts, when that is after the
// demuxer's zero: MPEG transport and program streams carry the broadcaster's clock, so
// their first timestamps are anywhere. Streams starting before zero (an audio encoder's
// priming samples) keep zero. The result is in AV_TIME_BASE units; it needs the stream
// facts avformat_find_stream_info gathers.
int64_t timelineStart(const AVFormatContext *ctx);
// That start in a stream's own units, rounded down so that no timestamp of the stream
// comes out before zero.
int64_t timelineStartInStream(int64_t start, AVRational timeBase);

// A timestamp of a stream whose timeline zero lies at `origin` (stream units) as a time on
// the file's timeline, and back.
MediaTime timeFromStream(int64_t value, AVRational timeBase, int64_t origin);
int64_t streamTimestamp(const MediaTime &t, AVRational timeBase, int64_t origin);

} // namespace ffmpeg
