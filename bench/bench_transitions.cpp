// Frame times of the 41 clip transition kinds at 1920×1080 through the 8-bit compositor, each
// as a ratio to kind 0 (the dissolve), with the frames it passes through and a 1280×720 clip
// it fits; and kinds 0, 1 and 23 beside ffmpeg's xfade with fade, fadeblack and circleopen.
//
// Both sides run in processes of their own pinned to the same cores (default 0,1), with as
// many threads as cores, over the same frames made here: a 2 s transition at 25 fps, 50
// frames from t = 0 to t = 1. Ours: each frame one request of GLVideoCompositor8Bit with the
// two clips' BGRA buffers as the main and transition tracks' frames and one table entry of
// the kind, rendered into a BGRA buffer of its render context with no colour management.
// ffmpeg: the same frames as raw BGRA files, looped, through xfade and back to BGRA (xfade
// works on planar pictures only: the conversions to it and back, which this ffmpeg's format
// conversion does on one thread, count on its side as ours do on ours), to -f null, timed by
// its own -benchmark figures.
//
// Usage: bench_transitions [--cpus LIST] [--frames N] [--only KIND]
//   internal: bench_transitions --child KIND|pass|fit --frames N

#include "ProcessBench.h"
#include "RawFrameBench.h"

#include "render/ClipTransitions.h"
#include "render/GLVideoCompositor8Bit.h"

#include "platform/image/BuiltinFilters.h"
#include "platform/image/RenderContext.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "platform/media/VideoCompositionRenderContext.h"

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

// Scaled copies of a clip, for the fit.
std::vector<PixelBufferRef> scaled(const std::vector<PixelBufferRef> &clip, int width, int height)
{
    std::vector<PixelBufferRef> out;
    for (const PixelBufferRef &frame : clip) {
        PixelBufferRef small = PixelBuffer::create(width, height, kCVPixelFormatType_32BGRA);
        for (int y = 0; y < height; ++y) {
            auto *row = static_cast<uint8_t *>(small->baseAddress()) + size_t(y) * small->bytesPerRow();
            const auto *in = static_cast<const uint8_t *>(frame->baseAddress())
                + size_t(y * rawbench::kHeight / height) * frame->bytesPerRow();
            for (int x = 0; x < width; ++x)
                std::memcpy(row + 4 * x, in + 4 * (x * rawbench::kWidth / width), 4);
        }
        out.push_back(small);
    }
    return out;
}

// `what`: a kind, "pass" (no transition, frames of the output size) or "fit" (no transition,
// 1280×720 frames).
int runChild(const QString &what, int frameCount)
{
    registerBuiltinFilters();
    const bool pass = what == QLatin1String("pass"), fit = what == QLatin1String("fit");
    std::vector<PixelBufferRef> outgoing = makeClip(false);
    const std::vector<PixelBufferRef> incoming = makeClip(true);
    if (fit)
        outgoing = scaled(outgoing, 1280, 720);

    const auto compositor = std::make_shared<GLVideoCompositor8Bit>();
    const auto context = VideoCompositionRenderContext::create(Size(rawbench::kWidth, rawbench::kHeight), nullptr,
                                                               compositor->requiredPixelBufferAttributesForRenderContext());
    compositor->renderContextChanged(context);
    compositor->setLayerContext(
        std::make_shared<RenderContext>(QVariantMap{{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}}));
    auto tables = std::make_shared<TransitionTables>();
    if (!pass && !fit) {
        TransitionTableEntry entry;
        entry.timeRange = TimeRange::make(MediaTime::zero(), MediaTime::make(2, 1));
        entry.type = what.toUInt();
        tables->entries.push_back(entry);
    }
    compositor->transitionTableSlot()->publish(tables);
    auto main = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(1);
    auto transition = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(2);
    auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setLayerInstructions({main, transition});

    auto renderFrame = [&](int i) {
        const size_t k = size_t(i) % outgoing.size();
        // 50 frames at 25 fps from the transition's start to its end.
        const MediaTime time = MediaTime::make(2 * (i % 50), 49);
        const auto request = AsynchronousVideoCompositionRequest::create(
            context, time, instruction, {{1, outgoing[k]}, {2, incoming[k]}},
            [](const AsynchronousVideoCompositionRequest::Result &) {});
        return bool(compositor->newRenderedPixelBufferForRequest(*request));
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
        return runChild(child, frames);

    const QString cpus = option(QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString only = option(QStringLiteral("--only"), QString());
    const QString threads = QString::number(procbench::countCpus(cpus));
    auto ours = [&](const QString &what) {
        return procbench::measureChild(cpus, {"--child", what, "--frames", QString::number(frames)});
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
                                  QStringLiteral("xfade=transition=%1:duration=2:offset=0,format=bgra").arg(QString::fromLatin1(c.transition)),
                                  "-frames:v", QString::number(frames), "-f", "null", "-"};
        const procbench::Measure theirs = procbench::measureFfmpeg(cpus, ffmpegArgs);
        const procbench::Measure mine = ours(QString::number(c.kind));
        if (!theirs.ok() || !mine.ok()) {
            std::printf("kind %-3u measurement failed\n", c.kind);
            continue;
        }
        std::printf("kind %-3u %7.2f (%6.2f)   ffmpeg xfade %-11s %7.2f (%6.2f)   fps ratio %.2f\n", c.kind, mine.msPerFrame(),
                    mine.cpuMsPerFrame(), c.transition, theirs.msPerFrame(), theirs.cpuMsPerFrame(), mine.fps() / theirs.fps());
    }

    double dissolve = 0;
    auto row = [&](const QString &what, const char *label) {
        const procbench::Measure m = ours(what);
        if (!m.ok()) {
            std::printf("%-8s measurement failed\n", label);
            return;
        }
        if (what == QLatin1String("0"))
            dissolve = m.msPerFrame();
        std::printf("%-8s %7.2f (%6.2f)   x%.2f of kind 0\n", label, m.msPerFrame(), m.cpuMsPerFrame(),
                    dissolve > 0 ? m.msPerFrame() / dissolve : 0.0);
    };
    for (unsigned kind = 0; kind <= ClipTransitions::kLastKind; ++kind) {
        if (!only.isEmpty() && only.toUInt() != kind && kind != 0)
            continue;
        row(QString::number(kind), qPrintable(QStringLiteral("kind %1").arg(kind)));
    }
    if (only.isEmpty()) {
        row(QStringLiteral("pass"), "pass");
        row(QStringLiteral("fit"), "fit 720p");
    }
    std::printf("load average at the end %.1f\n", loadAverage());
    return 0;
}
