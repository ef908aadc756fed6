#pragma once

// What the still-frame benchmarks share: one 1920×1080 BGRA test frame, written raw for
// ffmpeg, and ffmpeg run over that raw file as many times as ours renders it.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <ctime>
#include <vector>
#include <sys/resource.h>

#include "platform/image/Filter.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/RenderContext.h"

namespace rawbench {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Ramps in red and blue, a fine pattern in green, opaque.
inline PixelBufferRef makeFrame()
{
    PixelBufferRef buffer = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA);
    auto *base = static_cast<uint8_t *>(buffer->baseAddress());
    for (int y = 0; y < kHeight; ++y) {
        uint8_t *row = base + size_t(y) * buffer->bytesPerRow();
        for (int x = 0; x < kWidth; ++x) {
            row[4 * x + 0] = uint8_t((x * 255) / kWidth);
            row[4 * x + 1] = uint8_t(((x ^ y) & 63) * 2 + (y * 120) / kHeight);
            row[4 * x + 2] = uint8_t((y * 255) / kHeight);
            row[4 * x + 3] = 255;
        }
    }
    return buffer;
}

// The frame's rows without padding, as ffmpeg's rawvideo input reads them.
inline void writeRaw(const PixelBufferRef &frame, const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (int y = 0; y < kHeight; ++y)
        file.write(static_cast<const char *>(frame->baseAddress()) + size_t(y) * frame->bytesPerRow(), kWidth * 4);
    file.close();
}

// Several frames one after the other in one raw file, as ffmpeg's rawvideo input reads them.
inline void writeRawClip(const std::vector<PixelBufferRef> &clip, const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (const PixelBufferRef &frame : clip)
        for (int y = 0; y < kHeight; ++y)
            file.write(static_cast<const char *>(frame->baseAddress()) + size_t(y) * frame->bytesPerRow(), kWidth * 4);
}

// Processor time of this process (all threads), ms.
inline double processCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// ms per frame of the built-in `name` with `values` on `frame` (unmanaged), rendered to BGRA
// `frames` times after a warm-up, on all threads; `cpu`, when given, receives the processor
// time per frame (all threads), the steadier figure on a busy machine.
inline double oursMilliseconds(const char *name, const QVariantMap &values, const PixelBufferRef &frame, int frames,
                               double *cpu = nullptr)
{
    auto filter = Filter::filterWithName(QString::fromLatin1(name));
    const Image input = Image::imageWithPixelBuffer(frame, {{QStringLiteral("kCIImageColorSpace"), QVariant()}});
    filter->setValue(QStringLiteral("inputImage"), QVariant::fromValue(input));
    for (auto it = values.begin(); it != values.end(); ++it)
        filter->setValue(it.key(), it.value());
    const Image output = filter->outputImage();
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    PixelBufferRef out = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA);
    const Rect bounds(0, 0, kWidth, kHeight);
    context.render(output, *out, bounds, {}); // warm-up
    const double cpu0 = processCpuMilliseconds();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i)
        context.render(output, *out, bounds, {});
    if (cpu)
        *cpu = (processCpuMilliseconds() - cpu0) / frames;
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

// ffmpeg with the raw frame's input format, then `tail`; true when it succeeds.
inline bool runFfmpeg(const QStringList &tail)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080"} + tail);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// Processor time of the finished child processes (all their threads), ms.
inline double childrenCpuMilliseconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) / 1e3;
}

// ms per frame of ffmpeg running `filter` then BGRA over the raw frame `frames` times with
// `threads` threads, to -f null; -1 when it fails.
inline double ffmpegMilliseconds(const QString &raw, const QString &filter, int frames, int threads)
{
    const QString n = QString::number(threads);
    QElapsedTimer timer;
    timer.start();
    if (!runFfmpeg({"-stream_loop", QString::number(frames - 1), "-i", raw, "-threads", n, "-filter_threads", n, "-vf",
                    filter + ",format=bgra", "-f", "null", "-"}))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

} // namespace rawbench
