#pragma once

// What the still-frame benchmarks share: one 1920×1080 BGRA test frame, written raw for
// ffmpeg, and ffmpeg run over that raw file as many times as ours renders it.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

#include <ctime>
#include <functional>
#include <vector>
#include <sys/resource.h>

#include "platform/image/Filter.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/RenderContext.h"

#include "ProcessBench.h"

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

// The frames as planar G, B, R, A, one after the other: ffmpeg's gbrap.
inline void writeGbrap(const std::vector<PixelBufferRef> &frames, const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    std::vector<char> plane(size_t(kWidth) * kHeight);
    for (const PixelBufferRef &frame : frames)
        for (int channel : {1, 0, 2, 3}) { // BGRA bytes: G is 1, B 0, R 2, A 3
            for (int y = 0; y < kHeight; ++y) {
                const auto *row = static_cast<const uint8_t *>(frame->baseAddress()) + size_t(y) * frame->bytesPerRow();
                for (int x = 0; x < kWidth; ++x)
                    plane[size_t(y) * kWidth + size_t(x)] = char(row[4 * x + channel]);
            }
            file.write(plane.data(), qint64(plane.size()));
        }
}

inline void writeGbrap(const PixelBufferRef &frame, const QString &path)
{
    writeGbrap(std::vector<PixelBufferRef>{frame}, path);
}

// The buffer's BGRA rows without padding, as ffmpeg's rawvideo output writes them: what a
// child hands back for the comparison of its output with the reference's.
inline QByteArray packedBgra(const PixelBuffer &buffer)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(buffer.width()) * buffer.height() * 4);
    for (int y = 0; y < buffer.height(); ++y)
        bytes.append(static_cast<const char *>(buffer.baseAddress()) + size_t(y) * buffer.bytesPerRow(),
                     qsizetype(buffer.width()) * 4);
    return bytes;
}

// The packed buffer written to `path`; nothing when the path is empty.
inline bool writePackedBgra(const PixelBuffer &buffer, const QString &path)
{
    if (path.isEmpty())
        return true;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(packedBgra(buffer)) >= 0;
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

// ffmpeg's perspective filter that puts the frame onto `quad` (bottom-left, bottom-right,
// top-right, top-left, counted from the bottom as our filters take them).
inline QString perspectiveGraph(const double (&quad)[4][2])
{
    // ffmpeg's corners are top-down: top-left, top-right, bottom-left, bottom-right.
    const int order[4] = {3, 2, 0, 1};
    QStringList corners;
    for (int k = 0; k < 4; ++k)
        corners << QStringLiteral("x%1=%2:y%1=%3").arg(k).arg(quad[order[k]][0]).arg(kHeight - quad[order[k]][1]);
    return QStringLiteral("perspective=%1:sense=destination").arg(corners.join(QLatin1Char(':')));
}

// Whether the pixel centre (x, y), counted from the top, lies inside `quad` (as above) by
// more than two pixels: the part of the picture both sides draw from the frame. Outside it
// ours is clear or black and ffmpeg's perspective repeats the frame's edge pixels.
inline bool wellInsideQuad(int x, int y, const double (&quad)[4][2])
{
    const int order[4] = {3, 2, 1, 0}; // TL, TR, BR, BL: clockwise on the screen
    for (int k = 0; k < 4; ++k) {
        const double *a = quad[order[k]], *b = quad[order[(k + 1) % 4]];
        const double ax = a[0], ay = kHeight - a[1], bx = b[0], by = kHeight - b[1];
        const double px = x + 0.5, py = y + 0.5;
        const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        if (cross / std::hypot(bx - ax, by - ay) < 2)
            return false;
    }
    return true;
}

// The mean difference in 8-bit levels of two packed BGRA frames inside `quad`, alpha left
// out; a large number when their sizes are not the frame's.
inline double differenceInsideQuad(const QByteArray &a, const QByteArray &b, const double (&quad)[4][2])
{
    if (a.size() != b.size() || a.size() != qsizetype(kWidth) * kHeight * 4)
        return 255;
    double sum = 0;
    qsizetype count = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (wellInsideQuad(x, y, quad)) {
                const qsizetype i = (qsizetype(y) * kWidth + x) * 4;
                for (int c = 0; c < 3; ++c)
                    sum += std::abs(int(uint8_t(a[i + c])) - int(uint8_t(b[i + c])));
                count += 3;
            }
    return count ? sum / double(count) : 255;
}

// Processor time of this process (all threads), ms.
inline double processCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Per frame, ms: elapsed, and processor time of all threads (the steadier figure on a busy
// machine, and the one that compares a filter that runs on one thread).
struct Figures
{
    double wall = -1;
    double cpu = -1;
    bool ok() const { return wall > 0; }
};

// The built-in `name` with `values` on `frame` (unmanaged), rendered to BGRA `frames` times
// in a warm loop (one render first, untimed), on the threads the process may use.
inline Figures oursFigures(const char *name, const QVariantMap &values, const PixelBufferRef &frame, int frames)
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
    return {double(timer.nsecsElapsed()) / 1e6 / frames, (processCpuMilliseconds() - cpu0) / frames};
}

// ffmpeg with the raw frame's input format, then `tail`; true when it succeeds.
inline bool runFfmpeg(const QStringList &tail)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080"} + tail);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// ffmpeg's input options for the raw frame at `path`, looped to `frames` frames.
inline QStringList rawInput(const QString &path, int frames, const char *pixelFormat = "bgra")
{
    return {"-f", "rawvideo", "-pix_fmt", QString::fromLatin1(pixelFormat), "-s", "1920x1080", "-stream_loop",
            QString::number(frames - 1), "-i", path};
}

// ffmpeg on `cpus` with `threads` threads over `inputs`, through `graph` (a -filter_complex
// graph when it has several inputs) and back to BGRA, to -f null: its own -benchmark figures
// for the whole run, from after the inputs are probed to the end; not ok when it fails.
inline procbench::Measure ffmpegRun(const QString &cpus, const QStringList &inputs, const QString &graph, int frames,
                                    int threads)
{
    const QString n = QString::number(threads);
    const bool complex = inputs.count(QStringLiteral("-i")) > 1;
    return procbench::measureFfmpeg(
        cpus, QStringList{"-hide_banner", "-nostdin", "-benchmark"} + inputs
                  + QStringList{"-threads", n, "-filter_threads", n, "-filter_complex_threads", n,
                                complex ? "-filter_complex" : "-vf", graph + ",format=bgra", "-frames:v",
                                QString::number(frames), "-f", "null", "-"});
}

// ffmpegRun's figures per frame; not ok when it fails.
inline Figures ffmpegFigures(const QString &cpus, const QStringList &inputs, const QString &graph, int frames,
                             int threads)
{
    const procbench::Measure m = ffmpegRun(cpus, inputs, graph, frames, threads);
    if (!m.ok())
        return {};
    return {1000.0 * m.seconds / m.frames, 1000.0 * m.cpuSeconds / m.frames};
}

// ffmpeg's figures per frame with what it does once a run left out, as ours leaves out its
// set-up and its first frame: the difference between a run of `frames` frames and one of a
// single frame, over `frames` − 1. What a graph reads or builds as it starts (a look-up
// table's file, its tables) is then not charged to its frames. `inputs(n)` are the inputs
// for a run of n frames. Not ok when a run fails or the difference is not positive.
inline Figures ffmpegFiguresPerFrame(const QString &cpus, const std::function<QStringList(int)> &inputs,
                                     const QString &graph, int frames, int threads)
{
    const procbench::Measure many = ffmpegRun(cpus, inputs(frames), graph, frames, threads);
    const procbench::Measure one = ffmpegRun(cpus, inputs(1), graph, 1, threads);
    if (!many.ok() || !one.ok() || frames < 2 || many.seconds <= one.seconds)
        return {};
    return {1000.0 * (many.seconds - one.seconds) / (frames - 1), 1000.0 * (many.cpuSeconds - one.cpuSeconds) / (frames - 1)};
}

// One line: ours beside ffmpeg's `graph`, with the ratios of elapsed and of processor time
// (above 1: ours faster), and the graph's filters that this ffmpeg runs on one thread.
inline void printComparison(const char *name, const Figures &ours, const QString &graph, const Figures &theirs)
{
    if (!ours.ok() || !theirs.ok()) {
        std::printf("%-24s measurement failed\n", name);
        return;
    }
    const QString single = procbench::singleThreadedFilters(graph);
    std::printf("%-24s %7.2f (%6.2f)   ffmpeg %-26s %7.2f (%6.2f)   ratio %5.2f, processor %5.2f%s%s\n", name,
                ours.wall, ours.cpu, qPrintable(graph.left(26)), theirs.wall, theirs.cpu, theirs.wall / ours.wall,
                theirs.cpu / ours.cpu, single.isEmpty() ? "" : "   one thread in ffmpeg: ", qPrintable(single));
}

} // namespace rawbench
