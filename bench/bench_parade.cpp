// The RGB parade scope per 1080p frame against ffmpeg's waveform filter in column mode with
// the parade display, on the same frames scaled to 640 × 640 (ffmpeg: scale to planar RGB,
// then waveform;
// ours: RGBParade's output, which scales and analyses). Both sides run on the same pinned
// cores (default 0,1) in processes of their own, with as many threads as cores.
//
// Our frames carry the Rec. 709 tags and the context works in Rec. 709, as the preview's
// drawing buffer and context do for an HD medium, so the scaled frame is converted to
// generic RGB as in the window. A second figure adds the drawing the view does: the scope
// picture rendered to an 8-bit bitmap.
//
// Usage: bench_parade [--cpus LIST] [--frames N]
//   internal: bench_parade --child ours|ourswithview --frames N

#include "RawFrameBench.h"
#include "ProcessBench.h"

#include "effects/preview/RGBParade.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/RenderContext.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kDistinctFrames = 8;

// Eight different frames: the bench's test frame moved sideways by a few columns each.
std::vector<PixelBufferRef> makeFrames()
{
    const PixelBufferRef base = rawbench::makeFrame();
    std::vector<PixelBufferRef> frames;
    for (int i = 0; i < kDistinctFrames; ++i) {
        PixelBufferRef frame = PixelBuffer::create(rawbench::kWidth, rawbench::kHeight, kCVPixelFormatType_32BGRA);
        for (int y = 0; y < rawbench::kHeight; ++y) {
            const auto *in = static_cast<const uint8_t *>(base->baseAddress()) + size_t(y) * base->bytesPerRow();
            auto *out = static_cast<uint8_t *>(frame->baseAddress()) + size_t(y) * frame->bytesPerRow();
            for (int x = 0; x < rawbench::kWidth; ++x)
                std::memcpy(out + 4 * x, in + 4 * ((x + 37 * i) % rawbench::kWidth), 4);
        }
        frame->setAttachment(QLatin1String(kCVImageBufferColorPrimariesKey), QStringLiteral("ITU_R_709_2"),
                             AttachmentMode::ShouldPropagate);
        frame->setAttachment(QLatin1String(kCVImageBufferTransferFunctionKey), QStringLiteral("ITU_R_709_2"),
                             AttachmentMode::ShouldPropagate);
        frame->setAttachment(QLatin1String(kCVImageBufferYCbCrMatrixKey), QStringLiteral("ITU_R_709_2"),
                             AttachmentMode::ShouldPropagate);
        frames.push_back(frame);
    }
    return frames;
}

int runChild(bool withView, int frameCount)
{
    const std::vector<PixelBufferRef> frames = makeFrames();
    auto context = std::make_shared<RenderContext>(QVariantMap{
        {QStringLiteral("kCIContextWorkingColorSpace"),
         QVariant::fromValue(ColorSpace::named(ColorSpace::Name::ITUR_709))}});
    // The view packs the scope picture unconverted, with a context of its own.
    RenderContext viewContext(QVariantMap{{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    RGBParade parade;
    parade.setCIContext(context);
    const Rect scopeRect(0, 0, 4 * RGBParade::kSize, RGBParade::kSize);
    // One untimed pass makes the buffers.
    parade.setCVPixelBuffer(frames.front());
    if (parade.outputImage().isNull())
        return 1;

    const double cpuStart = procbench::ownCpuSeconds();
    const auto start = procbench::Clock::now();
    size_t checksum = 0;
    for (int i = 0; i < frameCount; ++i) {
        parade.setCVPixelBuffer(frames[size_t(i) % frames.size()]);
        const Image scope = parade.outputImage();
        if (withView)
            checksum += size_t(viewContext.createQImage(scope, scopeRect, ColorSpaceRef()).pixel(10, 10));
        else
            checksum += scope.isNull() ? 0 : 1;
    }
    const double seconds = std::chrono::duration<double>(procbench::Clock::now() - start).count();
    procbench::printMeasure({double(frameCount), seconds, procbench::ownCpuSeconds() - cpuStart});
    std::fprintf(stderr, "checksum %zu\n", checksum);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const int frames = option(QStringLiteral("--frames"), QStringLiteral("300")).toInt();
    const QString child = option(QStringLiteral("--child"), QString());
    if (!child.isEmpty())
        return runChild(child == QLatin1String("ourswithview"), frames);

    const QString cpus = option(QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString threads = QString::number(cpus.split(QLatin1Char(',')).size());

    // ffmpeg reads the same eight frames, raw, looped.
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frames.bgra"));
    {
        QFile file(raw);
        file.open(QIODevice::WriteOnly);
        for (const PixelBufferRef &frame : makeFrames()) {
            for (int y = 0; y < rawbench::kHeight; ++y)
                file.write(static_cast<const char *>(frame->baseAddress()) + size_t(y) * frame->bytesPerRow(),
                           rawbench::kWidth * 4);
        }
    }
    const int loops = std::max(1, frames / kDistinctFrames);
    const procbench::Measure ffmpeg = procbench::measureFfmpeg(
        cpus, {"-hide_banner", "-nostdin", "-benchmark", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080",
               "-stream_loop", QString::number(loops - 1), "-i", raw, "-threads", threads, "-filter_threads", threads,
               "-vf", "scale=640:640,format=gbrp,waveform=mode=column:display=parade:components=7", "-f", "null", "-"});
    const procbench::Measure ours =
        procbench::measureChild(cpus, {"--child", "ours", "--frames", QString::number(loops * kDistinctFrames)});
    const procbench::Measure withView =
        procbench::measureChild(cpus, {"--child", "ourswithview", "--frames", QString::number(loops * kDistinctFrames)});
    if (!ffmpeg.ok() || !ours.ok() || !withView.ok()) {
        std::fprintf(stderr, "a measurement failed\n");
        return 1;
    }
    std::printf("RGB parade, 1080p BGRA frames, cores %s\n", qPrintable(cpus));
    std::printf("  ffmpeg scale+waveform  %7.2f ms/frame (cpu %6.2f ms)\n", ffmpeg.msPerFrame(), ffmpeg.cpuMsPerFrame());
    std::printf("  RGBParade              %7.2f ms/frame (cpu %6.2f ms)  ratio %.2f x ffmpeg's time\n",
                ours.msPerFrame(), ours.cpuMsPerFrame(), ours.msPerFrame() / ffmpeg.msPerFrame());
    std::printf("  RGBParade + drawing    %7.2f ms/frame (cpu %6.2f ms)  ratio %.2f x ffmpeg's time\n",
                withView.msPerFrame(), withView.cpuMsPerFrame(), withView.msPerFrame() / ffmpeg.msPerFrame());
    return 0;
}
