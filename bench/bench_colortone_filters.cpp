// Frame times of the neighbourhood built-ins at 1920×1080 beside ffmpeg's nearest filters on
// the same frame: CIBoxBlur (radius 10) ~ boxblur=10, CIUnsharpMask (2.5, 0.5) ~
// unsharp=5:5:0.5, CIMedianFilter ~ median=radius=1, and CIHighlightShadowAdjust (radius 10)
// on its own.
//
// The whole run is pinned to the cores of --cpus (default 0,1), and both sides get as many
// threads as cores. Ours: a warm loop rendering the BGRA frame through the filter to BGRA.
// ffmpeg: the frame as a raw BGRA file, looped, through the filter and back to BGRA, to
// -f null, timed by its own -benchmark figures (start-up and probing left out; reading the
// raw frame, a copy from the page cache, stays in). Each is given as elapsed and processor
// time (all threads) per frame: this ffmpeg runs boxblur on one thread whatever it is given,
// which the line says, and then only the processor times compare like with like.
//
// Usage: bench_colortone_filters [--cpus LIST] [--frames N]

#include <QCoreApplication>

#include <cstdio>

#include "platform/image/BuiltinColorToneFilters.h"
#include "platform/image/BuiltinFilters.h"
#include "platform/image/Filter.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/RenderContext.h"

#include "ProcessBench.h"
#include "RawFrameBench.h"

using namespace rawbench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString cpus = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("0,1"));
    if (!procbench::pinProcess(cpus))
        return 1;
    registerBuiltinFilters();
    registerColorToneBuiltinFilters();
    const int frames = std::max(1, procbench::option(args, QStringLiteral("--frames"), QStringLiteral("30")).toInt());
    const int threads = procbench::countCpus(cpus);
    const PixelBufferRef frame = makeFrame();

    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frame.raw"));
    writeRaw(frame, raw);

    struct Row {
        const char *ours;
        QVariantMap values;
        const char *ffmpeg;
    };
    const Row rows[] = {
        {"CIBoxBlur", {{"inputRadius", 10.0}}, "boxblur=10"},
        {"CIUnsharpMask", {}, "unsharp=5:5:0.5"},
        {"CIMedianFilter", {}, "median=radius=1"},
        {"CIHighlightShadowAdjust", {{"inputRadius", 10.0}, {"inputShadowAmount", 0.5}, {"inputHighlightAmount", 0.7}}, nullptr},
    };
    std::printf("1920x1080, cores %s, %d threads, %d frames; ms per frame elapsed (processor, all threads)\n",
                qPrintable(cpus), threads, frames);
    for (const Row &row : rows) {
        const Figures ours = oursFigures(row.ours, row.values, frame, frames);
        if (!row.ffmpeg) {
            std::printf("%-24s %7.2f (%6.2f)\n", row.ours, ours.wall, ours.cpu);
            continue;
        }
        const QString filter = QString::fromLatin1(row.ffmpeg);
        const Figures theirs = ffmpegFigures(cpus, rawInput(raw, frames), filter, frames, threads);
        printComparison(row.ours, ours, filter, theirs);
    }
    return 0;
}
