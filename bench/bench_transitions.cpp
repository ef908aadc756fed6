// Frame times of the 41 clip transition kinds at 1920×1080, each as a ratio to kind 0 (the
// dissolve), and kinds 0, 1 and 23 beside ffmpeg's xfade with fade, fadeblack and circleopen.
//
// Both sides run in processes of their own pinned to the same cores (default 0,1), with as
// many threads as cores, over the same frames made here: a 2 s transition at 25 fps, 50
// frames from t = 0 to t = 1. Ours: each frame two new images of BGRA buffers, the kind's
// image (filter or drawn operation, as the compositor will ask for it) rendered to BGRA with
// no colour management. ffmpeg: the same frames as raw BGRA files, looped, through xfade to
// -f null; its conversions from and to BGRA count on its side.
//
// Usage: bench_transitions [--cpus LIST] [--frames N] [--only KIND]
//   internal: bench_transitions --child KIND --frames N

#include "ProcessBench.h"
#include "RawFrameBench.h"

#include "render/ClipTransitions.h"

#include "platform/image/BuiltinFilters.h"
#include "platform/image/RenderContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kDistinctFrames = 4;

// The outgoing clip: the shared test picture moving right; the incoming clip: rings about the
// middle, widening.
std::vector<PixelBufferRef> makeClip(bool incoming)
{
    const PixelBufferRef base = rawbench::makeFrame();
    std::vector<PixelBufferRef> clip;
    for (int i = 0; i < kDistinctFrames; ++i) {
        PixelBufferRef frame = PixelBuffer::create(rawbench::kWidth, rawbench::kHeight, kCVPixelFormatType_32BGRA);
        for (int y = 0; y < rawbench::kHeight; ++y) {
            auto *out = static_cast<uint8_t *>(frame->baseAddress()) + size_t(y) * frame->bytesPerRow();
            const auto *in = static_cast<const uint8_t *>(base->baseAddress()) + size_t(y) * base->bytesPerRow();
            for (int x = 0; x < rawbench::kWidth; ++x) {
                uint8_t *p = out + 4 * x;
                if (incoming) {
                    const int dx = x - rawbench::kWidth / 2, dy = y - rawbench::kHeight / 2;
                    const int ring = (dx * dx + dy * dy) / (400 + 50 * i);
                    p[0] = uint8_t(ring * 7), p[1] = uint8_t(255 - ring * 3), p[2] = uint8_t(x / 8), p[3] = 255;
                } else {
                    std::memcpy(p, in + 4 * ((x + 29 * i) % rawbench::kWidth), 4);
                }
            }
        }
        clip.push_back(frame);
    }
    return clip;
}

int runChild(unsigned kind, int frameCount)
{
    registerBuiltinFilters();
    const std::vector<PixelBufferRef> outgoing = makeClip(false), incoming = makeClip(true);
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    PixelBufferRef out = PixelBuffer::create(rawbench::kWidth, rawbench::kHeight, kCVPixelFormatType_32BGRA);
    const Rect bounds(0, 0, rawbench::kWidth, rawbench::kHeight);
    const QVariantMap unmanaged{{QStringLiteral("kCIImageColorSpace"), QVariant()}};
    auto renderFrame = [&](int i) {
        const size_t k = size_t(i) % outgoing.size();
        const double t = double(i % 50) / 49;
        const Image image = ClipTransitions::imageForTransition(kind, t, Image::imageWithPixelBuffer(incoming[k], unmanaged),
                                                               Image::imageWithPixelBuffer(outgoing[k], unmanaged));
        return context.render(image, *out, bounds, {});
    };
    return procbench::timeFrames(frameCount, renderFrame);
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0).toDouble() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &key, const QString &fallback) { return procbench::option(args, key, fallback); };
    const int frames = std::max(kDistinctFrames, option(QStringLiteral("--frames"), QStringLiteral("50")).toInt());
    const QString child = option(QStringLiteral("--child"), QString());
    if (!child.isEmpty())
        return runChild(child.toUInt(), frames);

    const QString cpus = option(QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString only = option(QStringLiteral("--only"), QString());
    const QString threads = QString::number(procbench::countCpus(cpus));
    auto ours = [&](unsigned kind) {
        return procbench::measureChild(cpus, {"--child", QString::number(kind), "--frames", QString::number(frames)});
    };
    std::printf("1920x1080, cores %s, %d frames of a 2 s transition at 25 fps; load average %.1f\n", qPrintable(cpus), frames,
                loadAverage());
    std::printf("ms per frame (processor ms per frame, all threads)\n");

    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("outgoing.bgra")), b = dir.filePath(QStringLiteral("incoming.bgra"));
    rawbench::writeRawClip(makeClip(false), a);
    rawbench::writeRawClip(makeClip(true), b);
    const QString loops = QString::number((frames + kDistinctFrames - 1) / kDistinctFrames - 1);
    auto input = [&](const QString &path) {
        return QStringList{"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080", "-framerate", "25", "-stream_loop", loops, "-i", path};
    };
    struct Compared {
        unsigned kind;
        const char *transition;
    };
    for (const Compared &c : {Compared{0, "fade"}, Compared{1, "fadeblack"}, Compared{23, "circleopen"}}) {
        if (!only.isEmpty() && only.toUInt() != c.kind)
            continue;
        QStringList ffmpegArgs{"-hide_banner", "-nostdin", "-benchmark"};
        ffmpegArgs << input(a) << input(b);
        ffmpegArgs << QStringList{"-threads", threads, "-filter_threads", threads, "-filter_complex",
                                  QStringLiteral("xfade=transition=%1:duration=2:offset=0").arg(QString::fromLatin1(c.transition)),
                                  "-frames:v", QString::number(frames), "-f", "null", "-"};
        const procbench::Measure theirs = procbench::measureFfmpeg(cpus, ffmpegArgs);
        const procbench::Measure mine = ours(c.kind);
        if (!theirs.ok() || !mine.ok()) {
            std::printf("kind %-3u measurement failed\n", c.kind);
            continue;
        }
        std::printf("kind %-3u %7.2f (%6.2f)   ffmpeg xfade %-11s %7.2f (%6.2f)   fps ratio %.2f\n", c.kind, mine.msPerFrame(),
                    mine.cpuMsPerFrame(), c.transition, theirs.msPerFrame(), theirs.cpuMsPerFrame(), mine.fps() / theirs.fps());
    }

    double dissolve = 0;
    for (unsigned kind = 0; kind <= ClipTransitions::kLastKind; ++kind) {
        if (!only.isEmpty() && only.toUInt() != kind && kind != 0)
            continue;
        const procbench::Measure m = ours(kind);
        if (!m.ok()) {
            std::printf("kind %-3u measurement failed\n", kind);
            continue;
        }
        if (kind == 0)
            dissolve = m.msPerFrame();
        std::printf("kind %-3u %7.2f (%6.2f)   x%.2f of kind 0\n", kind, m.msPerFrame(), m.cpuMsPerFrame(),
                    dissolve > 0 ? m.msPerFrame() / dissolve : 0.0);
    }
    std::printf("load average at the end %.1f\n", loadAverage());
    return 0;
}
