// Frame times of the 41 clip transition kinds at 1920×1080 through the 8-bit compositor, each
// as a ratio to kind 0 (the dissolve), with the frames it passes through and a 1280×720 clip
// it fits; and kinds 0, 1 and 23 beside ffmpeg's xfade with fade, fadeblack and circleopen.
//
// Both sides run in processes of their own pinned to the same cores (default 0,1), with as
// many threads as cores, over the same frames made here: a 2 s transition at 25 fps, 50
// frames from t = 0 to t = 1. Beside ffmpeg, both sides read each frame's two pictures from
// raw files, in the form each works on, inside their timing (2 × 8 MB a frame each); the
// rows of our kinds alone render from the pictures in memory. Ours: the two clips' pictures
// read as BGRA into their buffers, then one request of GLVideoCompositor8Bit with
// those buffers as the main and transition tracks' frames and one table entry of the kind,
// rendered into a BGRA buffer of its render context with no colour management. ffmpeg: the
// same pictures as raw planar G, B, R, A files (gbrap, what its xfade works on, so that it
// converts nothing on the way in), looped, through xfade and back to BGRA (both sides
// deliver BGRA; this ffmpeg's format conversion runs on one thread), to -f null, timed by its
// own -benchmark figures. Frame 24 of each compared kind is then checked: the dissolve
// against xfade's; the dip to black and the circle against the pictures those kinds are to
// draw, computed here, where xfade's fadeblack and circleopen draw other ones.
//
// Usage: bench_transitions [--cpus LIST] [--frames N] [--only KIND]
//   internal: bench_transitions --child KIND|pass|fit --frames N [--write PATH] [--read]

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
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kDistinctFrames = 4;
// The frame of the transition both sides' pictures are compared at: its clips' first frames
// (a multiple of kDistinctFrames), near the middle.
constexpr int kComparedFrame = 24;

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

// A clip's pictures one after the other as BGRA rows without padding.
bool writeClip(const std::vector<PixelBufferRef> &clip, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const PixelBufferRef &picture : clip)
        if (file.write(rawbench::packedBgra(*picture)) < 0)
            return false;
    return true;
}

// Picture `index` of a clip written by writeClip into `picture`, of the clip's size: one read
// where its rows have no padding, as ffmpeg reads a frame.
bool readPicture(QFile &file, int index, PixelBuffer &picture)
{
    const qint64 rowBytes = qint64(picture.width()) * 4, bytes = rowBytes * picture.height();
    auto *base = static_cast<char *>(picture.baseAddress());
    if (!file.seek(bytes * index))
        return false;
    if (picture.bytesPerRow() == size_t(rowBytes))
        return file.read(base, bytes) == bytes;
    for (int y = 0; y < picture.height(); ++y)
        if (file.read(base + size_t(y) * picture.bytesPerRow(), rowBytes) != rowBytes)
            return false;
    return true;
}

// `what`: a kind, "pass" (no transition, frames of the output size) or "fit" (no transition,
// 1280×720 frames). `readEachFrame`: the pictures read from raw files for every frame.
int runChild(const QString &what, int frameCount, const QString &writePath, bool readEachFrame)
{
    registerBuiltinFilters();
    const bool pass = what == QLatin1String("pass"), fit = what == QLatin1String("fit");
    std::vector<PixelBufferRef> outgoing = makeClip(false);
    const std::vector<PixelBufferRef> incoming = makeClip(true);
    if (fit)
        outgoing = scaled(outgoing, 1280, 720);
    // Each frame reads its two pictures back from these files, as ffmpeg reads its inputs.
    QTemporaryDir rawDir;
    QFile outgoingFile(rawDir.filePath(QStringLiteral("outgoing.bgra"))),
        incomingFile(rawDir.filePath(QStringLiteral("incoming.bgra")));
    if (!writeClip(outgoing, outgoingFile.fileName()) || !writeClip(incoming, incomingFile.fileName())
        || !outgoingFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
        || !incomingFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 1;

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
        if (readEachFrame
            && (!readPicture(outgoingFile, int(k), *outgoing[k]) || !readPicture(incomingFile, int(k), *incoming[k])))
            return false;
        // 50 frames at 25 fps from the transition's start to its end.
        const MediaTime time = MediaTime::make(2 * (i % 50), 49);
        const auto request = AsynchronousVideoCompositionRequest::create(
            context, time, instruction, {{1, outgoing[k]}, {2, incoming[k]}},
            [](const AsynchronousVideoCompositionRequest::Result &) {});
        return bool(compositor->newRenderedPixelBufferForRequest(*request));
    };
    if (const int failed = procbench::timeFrames(frameCount, renderFrame))
        return failed;
    if (writePath.isEmpty())
        return 0;
    // The compared frame: the 25th of the transition (0.96 s in), of the clips' first frames.
    const auto request = AsynchronousVideoCompositionRequest::create(
        context, MediaTime::make(kComparedFrame, 25), instruction, {{1, outgoing[0]}, {2, incoming[0]}},
        [](const AsynchronousVideoCompositionRequest::Result &) {});
    const PixelBufferRef picture = compositor->newRenderedPixelBufferForRequest(*request);
    return picture && rawbench::writePackedBgra(*picture, writePath) ? 0 : 1;
}

// How a compared kind's frame is checked.
enum class Against {
    // ffmpeg's xfade frame.
    Ffmpeg,
    // Our dip to black computed here: the outgoing frame by 1 − 2t over black (t ≤ ½).
    // ffmpeg's fadeblack is another curve (a smoothstep of each clip into black over the
    // whole length, mixed), 34 levels from it here.
    DipToBlack,
    // The circle computed here, its soft rim left out: the incoming frame within 0.9 of a
    // radius of t · min(w, h) about the middle, the outgoing one beyond. ffmpeg's circleopen
    // grows to the half diagonal with a wide soft edge, 17 levels from ours here.
    CircleIn,
};

// The compared frame as our kind must draw it at progress `t`, from the clips' first frames,
// with a mask of the pixels compared; the mean difference in levels from `ours`.
double differenceFromDrawn(Against against, double t, const QByteArray &ours)
{
    const QByteArray outgoing = rawbench::packedBgra(*makeClip(false).front());
    const QByteArray incoming = rawbench::packedBgra(*makeClip(true).front());
    if (ours.size() != outgoing.size())
        return 255;
    double sum = 0;
    qsizetype count = 0;
    const double radius = t * std::min(rawbench::kWidth, rawbench::kHeight);
    for (int y = 0; y < rawbench::kHeight; ++y)
        for (int x = 0; x < rawbench::kWidth; ++x) {
            const qsizetype i = (qsizetype(y) * rawbench::kWidth + x) * 4;
            const QByteArray *from = &outgoing;
            double weight = 1;
            if (against == Against::DipToBlack) {
                weight = 1 - 2 * t;
            } else {
                const double d = std::hypot(x + 0.5 - rawbench::kWidth / 2.0, y + 0.5 - rawbench::kHeight / 2.0);
                if (d > 0.9 * radius - 2 && d < radius + 2)
                    continue; // the rim
                if (d <= 0.9 * radius - 2)
                    from = &incoming;
            }
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(uint8_t(ours[i + c])) - weight * int(uint8_t((*from)[i + c])));
            count += 3;
        }
    return count ? sum / double(count) : 255;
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
        return runChild(child, frames, option(QStringLiteral("--write"), QString()), args.contains(QStringLiteral("--read")));

    const QString cpus = option(QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString only = option(QStringLiteral("--only"), QString());
    const QString threads = QString::number(procbench::countCpus(cpus));
    auto ours = [&](const QString &what, const QString &writePath = QString(), bool readEachFrame = false) {
        QStringList childArgs{"--child", what, "--frames", QString::number(frames)};
        if (readEachFrame)
            childArgs << QStringLiteral("--read");
        if (!writePath.isEmpty())
            childArgs << QStringLiteral("--write") << writePath;
        return procbench::measureChild(cpus, childArgs);
    };
    std::printf("1920x1080, cores %s, %d frames of a 2 s transition at 25 fps; load average %.1f\n", qPrintable(cpus), frames,
                loadAverage());
    std::printf("ms per frame (processor ms per frame, all threads); beside ffmpeg both sides read each frame's two "
                "pictures from raw files (ours BGRA, ffmpeg planar gbrap) inside their timing and deliver BGRA\n");

    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("outgoing.gbrap")), b = dir.filePath(QStringLiteral("incoming.gbrap"));
    rawbench::writeGbrap(makeClip(false), a);
    rawbench::writeGbrap(makeClip(true), b);
    const QString loops = QString::number((frames + kDistinctFrames - 1) / kDistinctFrames - 1);
    auto input = [&](const QString &path, const QString &loopCount) {
        return QStringList{"-f", "rawvideo", "-pix_fmt", "gbrap", "-s", "1920x1080", "-framerate", "25", "-stream_loop", loopCount,
                           "-i", path};
    };
    // Enough of the clips for the compared frame.
    const QString referenceLoops = QString::number(kComparedFrame / kDistinctFrames);
    struct Compared {
        unsigned kind;
        const char *transition;
        Against against;
        // The largest mean difference in 8-bit levels: the rounding of the 8-bit mixes
        // (measured 0.48 from xfade's dissolve, 0.25 from the dip, 0 from the circle), with a
        // margin of about half a level.
        double threshold;
    };
    for (const Compared &c : {Compared{0, "fade", Against::Ffmpeg, 1.0}, Compared{1, "fadeblack", Against::DipToBlack, 1.0},
                              Compared{23, "circleopen", Against::CircleIn, 1.0}}) {
        if (!only.isEmpty() && only.toUInt() != c.kind)
            continue;
        QStringList ffmpegArgs{"-hide_banner", "-nostdin", "-benchmark"};
        ffmpegArgs << input(a, loops) << input(b, loops);
        ffmpegArgs << QStringList{"-threads", threads, "-filter_threads", threads, "-filter_complex",
                                  QStringLiteral("xfade=transition=%1:duration=2:offset=0,format=bgra").arg(QString::fromLatin1(c.transition)),
                                  "-frames:v", QString::number(frames), "-f", "null", "-"};
        const procbench::Measure theirs = procbench::measureFfmpeg(cpus, ffmpegArgs);
        const QString written = dir.filePath(QStringLiteral("ours.bgra"));
        const procbench::Measure mine = ours(QString::number(c.kind), written, true);
        if (!theirs.ok() || !mine.ok()) {
            std::printf("kind %-3u measurement failed\n", c.kind);
            procbench::check("  the measurement ran", 0, 1);
            continue;
        }
        std::printf("kind %-3u %7.2f (%6.2f)   ffmpeg xfade %-11s %7.2f (%6.2f)   ffmpeg / ours: elapsed %.2f, processor %.2f\n",
                    c.kind, mine.msPerFrame(), mine.cpuMsPerFrame(), c.transition, theirs.msPerFrame(),
                    theirs.cpuMsPerFrame(), mine.fps() / theirs.fps(), theirs.cpuMsPerFrame() / mine.cpuMsPerFrame());
        const QByteArray mineBytes = procbench::contents(written);
        if (c.against != Against::Ffmpeg) {
            procbench::check(qPrintable(QStringLiteral("  frame %1 against our kind's own picture, mean difference in levels")
                                            .arg(kComparedFrame)),
                             differenceFromDrawn(c.against, kComparedFrame / 25.0 / 2.0, mineBytes), c.threshold, true);
            continue;
        }
        QStringList referenceArgs = input(a, referenceLoops) + input(b, referenceLoops);
        referenceArgs << QStringList{"-threads", threads, "-filter_complex",
                                     QStringLiteral("xfade=transition=%1:duration=2:offset=0,trim=start_frame=%2,format=bgra")
                                         .arg(QString::fromLatin1(c.transition))
                                         .arg(kComparedFrame),
                                     "-frames:v", "1", "-f", "rawvideo", "-"};
        procbench::check(qPrintable(QStringLiteral("  frame %1 against ffmpeg's, mean difference in levels").arg(kComparedFrame)),
                         procbench::meanBgraDifference(mineBytes, procbench::ffmpegOutput(referenceArgs)),
                         c.threshold, true);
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
    return procbench::exitStatus();
}
