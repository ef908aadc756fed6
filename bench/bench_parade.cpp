// The RGB parade scope per 1080p frame against ffmpeg's waveform filter in column mode with
// the parade display, on the same frames scaled to 640 × 640 (ffmpeg: scale to planar RGB,
// the conversion from Rec. 709 to generic RGB as a table, then waveform; ours: RGBParade's
// output, which scales and analyses). Both sides run on the same pinned cores (default 0,1)
// in processes of their own, with as many threads as cores.
//
// Our frames carry the Rec. 709 tags and the context works in Rec. 709, as the preview's
// drawing buffer and context do for an HD medium, so the scaled frame is converted to
// generic RGB as in the window; ffmpeg converts too, so both sides pay for it. A second
// figure adds the drawing the view does: the scope picture rendered to an 8-bit bitmap.
//
// The first frame's scope is checked against ffmpeg's frame scaled and converted the same
// way: in every column of the red, green and blue panels the lowest and the highest lit
// levels must lie where that column's least and greatest values are (the waveforms' own
// pictures are not compared: ffmpeg's has 256 levels and another brightness per hit).
//
// Usage: bench_parade [--cpus LIST] [--frames N]
//   internal: bench_parade --child ours|ourswithview --frames N [--write scope.png]

#include "RawFrameBench.h"
#include "ProcessBench.h"

#include "effects/preview/RGBParade.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/RenderContext.h"

#include <QCoreApplication>
#include <QImage>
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

int runChild(bool withView, int frameCount, const QString &writePath)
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
    if (writePath.isEmpty())
        return 0;
    // The first frame's scope, as the view draws it, for the comparison.
    parade.setCVPixelBuffer(frames.front());
    return viewContext.createQImage(parade.outputImage(), scopeRect, ColorSpaceRef()).save(writePath, "PNG") ? 0 : 1;
}

// ffmpeg's conversion of the scaled frame from Rec. 709 to generic RGB (the sRGB curve), as
// ours makes it: a table per channel, timed on its side as ours is on ours.
QString toGeneric()
{
    const QString linear = QStringLiteral("if(lt(val/255,0.081),val/255/4.5,pow((val/255+0.099)/1.099,1/0.45))");
    const QString encoded = QStringLiteral("255*if(lte(%1,0.0031308),12.92*%1,1.055*pow(%1,1/2.4)-0.055)").arg(linear);
    return QStringLiteral("lutrgb=r='%1':g='%1':b='%1'").arg(encoded);
}

// How far, in the scope's levels (0 … 639), the lowest and the highest lit level of each
// column of the red, green and blue panels lie on average from the lowest and the highest
// value of that column's channel in `scaled` (the frame at 640 × 640 as RGB bytes).
struct TraceSpan
{
    double lowest = 639, highest = 639;
};

TraceSpan traceSpan(const QImage &scope, const QByteArray &scaled)
{
    const int n = RGBParade::kSize;
    if (scope.size() != QSize(RGBParade::kPanels * n, n) || scaled.size() != qsizetype(n) * n * 3)
        return {};
    const QImage picture = scope.convertToFormat(QImage::Format_RGB32);
    double low = 0, high = 0;
    int count = 0;
    for (int panel = 0; panel < 3; ++panel)
        for (int x = 0; x < n; ++x) {
            int lit[2] = {-1, -1}; // lowest, highest level with hits
            for (int row = 0; row < n; ++row) {
                const QRgb p = picture.pixel(panel * n + x, row);
                const int value = panel == 0 ? qRed(p) : panel == 1 ? qGreen(p) : qBlue(p);
                if (value > 0) {
                    const int level = n - 1 - row;
                    lit[1] = lit[1] < 0 ? level : lit[1];
                    lit[0] = level;
                }
            }
            int least = 255, most = 0;
            for (int y = 0; y < n; ++y) {
                const int v = uint8_t(scaled[(qsizetype(y) * n + x) * 3 + panel]);
                least = std::min(least, v), most = std::max(most, v);
            }
            if (lit[0] < 0)
                return {};
            low += std::abs(lit[0] - least * (n - 1) / 255.0);
            high += std::abs(lit[1] - most * (n - 1) / 255.0);
            ++count;
        }
    return {low / count, high / count};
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
        return runChild(child == QLatin1String("ourswithview"), frames, option(QStringLiteral("--write"), QString()));

    const QString cpus = option(QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString threads = QString::number(procbench::countCpus(cpus));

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
               "-vf", QStringLiteral("scale=640:640,format=gbrp,%1,waveform=mode=column:display=parade:components=7").arg(toGeneric()),
               "-f", "null", "-"});
    const QString scope = dir.filePath(QStringLiteral("scope.png"));
    const procbench::Measure ours = procbench::measureChild(
        cpus, {"--child", "ours", "--frames", QString::number(loops * kDistinctFrames), "--write", scope});
    const procbench::Measure withView =
        procbench::measureChild(cpus, {"--child", "ourswithview", "--frames", QString::number(loops * kDistinctFrames)});
    if (!ffmpeg.ok() || !ours.ok() || !withView.ok()) {
        std::fprintf(stderr, "a measurement failed\n");
        return 1;
    }
    std::printf("RGB parade, 1080p BGRA frames, cores %s\n", qPrintable(cpus));
    std::printf("  ffmpeg scale+lut+wave %7.2f ms/frame (cpu %6.2f ms)\n", ffmpeg.msPerFrame(), ffmpeg.cpuMsPerFrame());
    std::printf("  RGBParade              %7.2f ms/frame (cpu %6.2f ms)  ratio %.2f x ffmpeg's time\n",
                ours.msPerFrame(), ours.cpuMsPerFrame(), ours.msPerFrame() / ffmpeg.msPerFrame());
    std::printf("  RGBParade + drawing    %7.2f ms/frame (cpu %6.2f ms)  ratio %.2f x ffmpeg's time\n",
                withView.msPerFrame(), withView.cpuMsPerFrame(), withView.msPerFrame() / ffmpeg.msPerFrame());
    const QByteArray scaled = procbench::ffmpegOutput({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080", "-i", raw, "-vf",
                                                       QStringLiteral("scale=640:640,format=gbrp,%1,format=rgb24").arg(toGeneric()),
                                                       "-frames:v", "1", "-f", "rawvideo", "-"});
    const TraceSpan span = traceSpan(QImage(scope), scaled);
    // The scalers differ (ffmpeg's bicubic on the encoded values, ours in linear light), which
    // moves the extremes of the fine green pattern some levels (measured 9.7 and 6.0 of 640
    // on average, about 1 % of the height); a trace drawn at the wrong height or in the wrong
    // panel is tens off (the colour conversion left out on one side alone gives 16).
    std::printf("  trace against ffmpeg's scaled frame: lowest level %.2f, highest %.2f levels off (of 640)\n",
                span.lowest, span.highest);
    procbench::check("  trace's lowest levels against ffmpeg's scaled frame, mean distance", span.lowest, 15, true);
    procbench::check("  trace's highest levels against ffmpeg's scaled frame, mean distance", span.highest, 15, true);
    return procbench::exitStatus();
}
