// The chain users build most, a look then a tone curve, at 1920×1080 beside ffmpeg doing the
// same work on the same frame: ours is the OBFilter look (its generated image, intensity
// 1.0) then ToneCurveFilter at (0, 0), (0.25, 0.2), (0.5, 0.5), (0.75, 0.8), (1, 1), from a
// BGRA frame rendered to BGRA, the effects asked for their output every frame, in a warm
// loop; ffmpeg runs "lut3d=<that look as a 64³ .cube>,curves=all='…'" over the frame as a
// raw BGRA file, looped, and back to BGRA, to -f null, timed by its own -benchmark figures.
// Both sides are timed the same way:
// - each frame is read: ffmpeg reads the raw frame from its file for every frame, and so
//   does ours, into the buffer it renders from, inside its timing;
// - neither side's set-up is counted: ours makes its effects and decodes its look in an
//   untimed first frame; ffmpeg's figure per frame is the difference between a run of N
//   frames and a run of one, over N − 1, which leaves out the parse of its 7 MB look file
//   and the set-up of its graph (about 0.13 s a run, 2 ms a frame of 60 if counted).
// The whole run is pinned to the cores of --cpus (default 0,1) and both sides get as many
// threads as cores; elapsed and processor time (all threads) per frame are given. One frame
// of each is compared (mean absolute difference in 8-bit levels, at most 2; ffmpeg's curves
// interpolate with a natural spline, ours with a monotone cubic). Also reported: the time to
// synthesise one look image.
// Target: ours at least as fast as ffmpeg in processor time per frame (ratio >= 1), the
// figure a machine busy with other work inflates least; the elapsed ratio is shown beside it.
//
// Usage: bench_looks [--cpus LIST] [--frames N]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <vector>

#include "effects/colour/BundleImages.h"
#include "effects/colour/ColourEffects.h"
#include "effects/colour/LookCube.h"
#include "effects/colour/LookImageGenerator.h"
#include "effects/colour/LookTable.h"
#include "effects/colour/ToneCurveClasses.h"
#include "effects/colour/ToneCurveEffect.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/RenderContext.h"
#include "platform/image/Vector.h"

#include "ProcessBench.h"
#include "RawFrameBench.h"

using namespace rawbench;

namespace {

const char *kLook = "ob0.png";

QString writeCube(const QString &path)
{
    const QByteArray cube = LookCube::cubeFromImage(BundleImages::imageNamed(QString::fromLatin1(kLook)), 64);
    QFile file(path);
    if (cube.isEmpty() || !file.open(QIODevice::WriteOnly))
        return {};
    QTextStream out(&file);
    out << "LUT_3D_SIZE 64\n";
    const float *f = reinterpret_cast<const float *>(cube.constData());
    for (int i = 0; i < 64 * 64 * 64; ++i)
        out << QString::number(f[4 * i], 'f', 6) << ' ' << QString::number(f[4 * i + 1], 'f', 6) << ' '
            << QString::number(f[4 * i + 2], 'f', 6) << '\n';
    return path;
}

struct Ours
{
    Figures figures;
    std::vector<uint8_t> frame;
};

// Each frame read from `raw` into `frame` (as ffmpeg reads its input), then rendered.
Ours runOurs(const PixelBufferRef &frame, const QString &raw, int frames)
{
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    registerColourEffects();
    auto look = Filter::filterWithName(QStringLiteral("OBFilter"));
    look->setValue(QStringLiteral("inputSelectedFilter"), 1);
    look->setValue(QStringLiteral("inputIntensity"), 1.0);
    auto curve = makeToneCurve(QStringLiteral("ToneCurveFilter"));
    const double ys[5] = {0, 0.2, 0.5, 0.8, 1};
    for (int i = 0; i < 5; ++i)
        curve->setValue(QStringLiteral("inputPoint%1").arg(i), QVariant::fromValue(Vector{0.25 * i, ys[i]}));
    const Image input = Image::imageWithPixelBuffer(frame, {{QStringLiteral("kCIImageColorSpace"), QVariant()}});
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    PixelBufferRef out = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA);
    const Rect bounds(0, 0, kWidth, kHeight);
    auto one = [&] {
        // One read of the whole frame where its rows have no padding, as ffmpeg's one read.
        auto *base = static_cast<char *>(frame->baseAddress());
        file.seek(0);
        if (frame->bytesPerRow() == size_t(kWidth) * 4)
            file.read(base, qint64(kWidth) * kHeight * 4);
        else
            for (int y = 0; y < kHeight; ++y)
                file.read(base + size_t(y) * frame->bytesPerRow(), kWidth * 4);
        look->setValue(kCIInputImageKey, QVariant::fromValue(input));
        curve->setValue(kCIInputImageKey, QVariant::fromValue(look->outputImage()));
        context.render(curve->outputImage(), *out, bounds, {});
    };
    one(); // warm-up, and the look's one decode
    const double cpu0 = processCpuMilliseconds();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i)
        one();
    Ours result;
    result.figures = {double(timer.nsecsElapsed()) / 1e6 / frames, (processCpuMilliseconds() - cpu0) / frames};
    const auto *base = static_cast<const uint8_t *>(out->baseAddress());
    for (int y = 0; y < kHeight; ++y)
        result.frame.insert(result.frame.end(), base + size_t(y) * out->bytesPerRow(),
                            base + size_t(y) * out->bytesPerRow() + kWidth * 4);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString cpus = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("0,1"));
    if (!procbench::pinProcess(cpus))
        return 1;
    const int frames = std::max(2, procbench::option(args, QStringLiteral("--frames"), QStringLiteral("60")).toInt());
    const int threads = procbench::countCpus(cpus);

    const LookTable &table = LookTable::shared();
    if (table.isEmpty()) {
        std::fprintf(stderr, "bench_looks: the look table was not found (set OMBREL_RESOURCES)\n");
        return 1;
    }
    QElapsedTimer synth;
    synth.start();
    for (const LookTable::Row &row : table.rows())
        (void)LookImageGenerator::lookImage(row.grade);
    std::printf("look synthesis: %.2f ms a look (%lld looks)\n", double(synth.nsecsElapsed()) / 1e6 / double(table.rows().size()),
                qlonglong(table.rows().size()));

    const PixelBufferRef frame = makeFrame();
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frame.raw"));
    writeRaw(frame, raw);
    const QString cube = writeCube(dir.filePath(QStringLiteral("look.cube")));
    if (cube.isEmpty())
        return 1;

    const Ours ours = runOurs(frame, raw, frames);
    const QString oneFrame = dir.filePath(QStringLiteral("ffmpeg.raw"));
    const QString graph = QStringLiteral("lut3d=file=%1,curves=all='0/0 0.25/0.2 0.5/0.5 0.75/0.8 1/1'").arg(cube);
    const QString n = QString::number(threads);
    if (!runFfmpeg({"-i", raw, "-threads", n, "-filter_threads", n, "-vf", graph + ",format=bgra", "-frames:v", "1",
                    "-f", "rawvideo", "-y", oneFrame}))
        std::fprintf(stderr, "ffmpeg could not make its frame\n");
    const Figures ffmpeg =
        ffmpegFiguresPerFrame(cpus, [&](int n) { return rawInput(raw, n); }, graph, frames, threads);
    std::printf("1920x1080, cores %s, %d threads, %d frames, each read from its raw file on both sides; set-up left "
                "out on both; ms per frame elapsed (processor, all threads)\n",
                qPrintable(cpus), threads, frames);
    printComparison("look + tone curve", ours.figures, QStringLiteral("lut3d,curves"), ffmpeg);
    if (ours.figures.ok() && ffmpeg.ok()) {
        const double ratio = ffmpeg.cpu / ours.figures.cpu;
        std::printf("target: processor time per frame, ffmpeg / ours %.2f >= 1.00 %s (elapsed %.2f)\n", ratio,
                    ratio >= 1.0 ? "ok" : "MISSED", ffmpeg.wall / ours.figures.wall);
    }
    procbench::check("one frame against ffmpeg's, mean difference in levels",
                     procbench::meanBgraDifference(QByteArray(reinterpret_cast<const char *>(ours.frame.data()),
                                                              qsizetype(ours.frame.size())),
                                                   procbench::contents(oneFrame)),
                     2.0, true);
    return procbench::exitStatus();
}
