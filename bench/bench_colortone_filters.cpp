// Frame times of the neighbourhood built-ins at 1920×1080 beside ffmpeg's nearest filters on
// the same raw frames: CIBoxBlur (radius 10) ~ boxblur=10, CIUnsharpMask (2.5, 0.5) ~
// unsharp=5:5:0.5, CIMedianFilter ~ median=radius=1, and CIHighlightShadowAdjust (radius 10)
// on its own. Ours: all threads, rendered to BGRA from a BGRA frame. ffmpeg: the same frames
// from a raw file, -threads/-filter_threads = our thread count, to -f null.
//
// Usage: bench_colortone_filters [frames]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/image/BuiltinColorToneFilters.h"
#include "platform/image/BuiltinFilters.h"
#include "platform/image/Filter.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/RenderContext.h"

#include "RawFrameBench.h"

using namespace rawbench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerBuiltinFilters();
    registerColorToneBuiltinFilters();
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int threads = QThread::idealThreadCount();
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
    std::printf("1920x1080, %d threads, %d frames; ms per frame\n", threads, frames);
    for (const Row &row : rows) {
        const double ours = oursMilliseconds(row.ours, row.values, frame, frames);
        if (row.ffmpeg)
            std::printf("%-26s %8.2f   ffmpeg %-18s %8.2f\n", row.ours, ours, row.ffmpeg,
                        ffmpegMilliseconds(raw, QString::fromLatin1(row.ffmpeg), frames, threads));
        else
            std::printf("%-26s %8.2f\n", row.ours, ours);
    }
    return 0;
}
