// Frame times of the neighbourhood built-ins at 1920×1080 beside ffmpeg's nearest filters on
// the same raw frames: CIBoxBlur (radius 10) ~ boxblur=10, CIUnsharpMask (2.5, 0.5) ~
// unsharp=5:5:0.5, CIMedianFilter ~ median=radius=1, and CIHighlightShadowAdjust (radius 10)
// on its own. Ours: all threads, rendered to BGRA from a BGRA frame. ffmpeg: the same frames
// from a raw file, -threads/-filter_threads = our thread count, to -f null.
//
// Usage: bench_colortone_filters [frames]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

PixelBufferRef makeFrame()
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

double oursMilliseconds(const char *name, const QVariantMap &values, const PixelBufferRef &frame, int frames)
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
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i)
        context.render(output, *out, bounds, {});
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

double ffmpegMilliseconds(const QString &raw, const QString &filter, int frames, int threads)
{
    const QString n = QString::number(threads);
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080", "-stream_loop",
                                       QString::number(frames - 1), "-i", raw, "-threads", n, "-filter_threads", n, "-vf",
                                       filter + ",format=bgra", "-f", "null", "-"});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

} // namespace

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
    QFile file(raw);
    file.open(QIODevice::WriteOnly);
    for (int y = 0; y < kHeight; ++y)
        file.write(static_cast<const char *>(frame->baseAddress()) + size_t(y) * frame->bytesPerRow(), kWidth * 4);
    file.close();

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
