// Frame times of the distortion and directional-blur built-ins at 1920×1080, two of them beside
// ffmpeg's nearest filters on the same frame: CIMotionBlur (radius 20) ~ dblur=angle=0:
// radius=20, and CIMaskedVariableBlur (radius 10, a radial mask bright in the middle) ~
// varblur=max_r=10 with the same mask as its second input. Every other filter runs at its
// defaults (the displacement distortion with the frame as its map) and gets its frame time.
//
// The whole run is pinned to the cores of --cpus (default 0,1), and both sides get as many
// threads as cores. Ours: a warm loop rendering the BGRA frame through the filter to BGRA.
// ffmpeg: the frame (and the mask) as raw files, looped, through the filter and back to BGRA,
// to -f null, timed by its own -benchmark figures. Elapsed and processor time (all threads)
// per frame are given: this ffmpeg runs dblur on one thread whatever it is given, so for it
// only the processor times compare like with like.
//
// Usage: bench_distortion_filters [--cpus LIST] [--frames N] [--only NAME [KEY VALUE]...]
//   --only: that one filter alone, with its render statistics, for profiling

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/image/BuiltinFilters.h"
#include "platform/image/Filter.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/RenderContext.h"
#include "platform/image/RenderStatistics.h"

#include "ProcessBench.h"
#include "RawFrameBench.h"

using namespace rawbench;

namespace {

// Grey, 1 in the middle falling to 0 at 600 pixels from it; as BGRA for ours, one byte a pixel
// for ffmpeg.
std::vector<uint8_t> radialMask()
{
    std::vector<uint8_t> grey(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double d = std::hypot(x + 0.5 - kWidth / 2.0, y + 0.5 - kHeight / 2.0);
            grey[size_t(y) * kWidth + size_t(x)] = uint8_t(std::lround(255 * std::max(0.0, 1 - d / 600)));
        }
    return grey;
}

PixelBufferRef maskBuffer(const std::vector<uint8_t> &grey)
{
    PixelBufferRef buffer = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA);
    auto *base = static_cast<uint8_t *>(buffer->baseAddress());
    for (int y = 0; y < kHeight; ++y) {
        uint8_t *row = base + size_t(y) * buffer->bytesPerRow();
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t g = grey[size_t(y) * kWidth + size_t(x)];
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = g;
            row[4 * x + 3] = 255;
        }
    }
    return buffer;
}

Image unmanagedImage(const PixelBufferRef &buffer)
{
    return Image::imageWithPixelBuffer(buffer, {{QStringLiteral("kCIImageColorSpace"), QVariant()}});
}

Figures ours(const char *name, const QVariantMap &values, const PixelBufferRef &frame, int frames)
{
    return oursFigures(name, values, frame, frames);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString cpus = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("0,1"));
    if (!procbench::pinProcess(cpus))
        return 1;
    registerBuiltinFilters();
    const int frames = std::max(1, procbench::option(args, QStringLiteral("--frames"), QStringLiteral("30")).toInt());
    const QString only = procbench::option(args, QStringLiteral("--only"), QString());
    const int threads = procbench::countCpus(cpus);
    const PixelBufferRef frame = makeFrame();
    const std::vector<uint8_t> grey = radialMask();
    const PixelBufferRef mask = maskBuffer(grey);

    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frame.raw")), maskRaw = dir.filePath(QStringLiteral("mask.raw"));
    writeRaw(frame, raw);
    QFile maskFile(maskRaw);
    maskFile.open(QIODevice::WriteOnly);
    maskFile.write(reinterpret_cast<const char *>(grey.data()), qint64(grey.size()));
    maskFile.close();

    if (!only.isEmpty()) {
        QVariantMap values{{"inputMask", QVariant::fromValue(unmanagedImage(mask))},
                           {"inputDisplacementImage", QVariant::fromValue(unmanagedImage(frame))}};
        for (qsizetype a = args.indexOf(QStringLiteral("--only")) + 2; a + 1 < args.size(); a += 2)
            values.insert(args[a], args[a + 1].toDouble()); // further "key value" pairs of numbers
        const QByteArray name = only.toLatin1();
        {
            auto filter = Filter::filterWithName(only);
            filter->setValue(QStringLiteral("inputImage"), QVariant::fromValue(unmanagedImage(frame)));
            for (auto it = values.begin(); it != values.end(); ++it)
                if (filter->inputKeys().contains(it.key()))
                    filter->setValue(it.key(), it.value());
            RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
            PixelBufferRef out = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA);
            RenderStatistics stats;
            context.render(filter->outputImage(), *out, Rect(0, 0, kWidth, kHeight), {}, &stats);
            for (const auto &n : stats.nodes)
                std::printf("  %s %llu\n", qPrintable(n.label), (unsigned long long)n.pixels);
            std::printf("  strips %d largest %llu\n", stats.strips, (unsigned long long)stats.largestIntermediateBytes);
        }
        const Figures f = ours(name.constData(), values, frame, frames);
        std::printf("%s %.2f ms, processor %.2f ms\n", name.constData(), f.wall, f.cpu);
        return 0;
    }
    std::printf("1920x1080, cores %s, %d threads, %d frames; ms per frame elapsed (processor, all threads)\n",
                qPrintable(cpus), threads, frames);
    const QString dblur = QStringLiteral("dblur=angle=0:radius=20");
    printComparison("CIMotionBlur 20", ours("CIMotionBlur", {{"inputRadius", 20.0}}, frame, frames), dblur,
                    ffmpegFigures(cpus, rawInput(raw, frames), dblur, frames, threads));
    const QString varblur = QStringLiteral("[0][1]varblur=max_r=10");
    printComparison("CIMaskedVariableBlur 10",
                    ours("CIMaskedVariableBlur", {{"inputRadius", 10.0}, {"inputMask", QVariant::fromValue(unmanagedImage(mask))}},
                         frame, frames),
                    varblur, ffmpegFigures(cpus, rawInput(raw, frames) + rawInput(maskRaw, frames, "gray"), varblur, frames, threads));

    const QVariantMap defaults;
    const std::pair<const char *, QVariantMap> others[] = {
        {"CIBumpDistortion", defaults},
        {"CIBumpDistortionLinear", defaults},
        {"CIPinchDistortion", defaults},
        {"CICircleSplashDistortion", defaults},
        {"CIHoleDistortion", defaults},
        {"CICircularWrap", defaults},
        {"CIDisplacementDistortion", {{"inputDisplacementImage", QVariant::fromValue(unmanagedImage(frame))}}},
        {"CIGlassLozenge", defaults},
        {"CITorusLensDistortion", defaults},
        {"CITwirlDistortion", defaults},
        {"CIVortexDistortion", defaults},
        {"CILightTunnel", defaults},
        {"CIZoomBlur", defaults},
        {"CIMotionBlur", {{"inputAngle", 0.5}}},
        {"CIMaskedVariableBlur", {{"inputMask", QVariant::fromValue(unmanagedImage(mask))}}},
        {"CIVignetteEffect", defaults},
    };
    std::printf("\nOthers at their defaults (motion blur at 0.5 rad, masked blur with the radial mask):\n");
    const auto row = [&](const char *label, const char *name, const QVariantMap &values) {
        const Figures f = ours(name, values, frame, frames);
        std::printf("%-26s %7.2f (%6.2f)\n", label, f.wall, f.cpu);
    };
    row("(copy: no filter)", "CIAffineTransform", defaults);
    for (const auto &[name, values] : others)
        row(name, name, values);
    return 0;
}
