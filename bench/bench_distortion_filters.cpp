// Frame times of the distortion and directional-blur built-ins at 1920×1080, two of them beside
// ffmpeg's nearest filters on the same raw frames: CIMotionBlur (radius 20) ~ dblur=angle=0:
// radius=20, and CIMaskedVariableBlur (radius 10, a radial mask bright in the middle) ~
// varblur=max_r=10 with the same mask as its second input. Every other filter runs at its
// defaults (the displacement distortion with the frame as its map) and gets its frame time.
// Ours: all threads, rendered to BGRA from a BGRA frame. ffmpeg: the same frames from raw files,
// -threads/-filter_threads = our thread count, to -f null. Pin the whole run to some cores
// with taskset to compare on equal terms.
//
// Usage: bench_distortion_filters [frames]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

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

// ffmpeg's varblur over the raw frame with the raw grey mask as its second input.
double ffmpegVarblurMilliseconds(const QString &raw, const QString &mask, int frames, int threads)
{
    const QString n = QString::number(threads), loops = QString::number(frames - 1);
    QElapsedTimer timer;
    timer.start();
    if (!runFfmpeg({"-stream_loop", loops, "-i", raw, "-f", "rawvideo", "-pix_fmt", "gray", "-s", "1920x1080", "-stream_loop",
                    loops, "-i", mask, "-threads", n, "-filter_threads", n, "-filter_complex",
                    "[0][1]varblur=max_r=10,format=bgra", "-f", "null", "-"}))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6 / frames;
}

struct Figures {
    double wall = 0, cpu = 0; // ms per frame: elapsed, and processor time of all threads
};

Figures ours(const char *name, const QVariantMap &values, const PixelBufferRef &frame, int frames)
{
    Figures f;
    f.wall = oursMilliseconds(name, values, frame, frames, &f.cpu);
    return f;
}

template <class Run>
Figures ffmpeg(Run run, int frames)
{
    const double cpu0 = childrenCpuMilliseconds();
    Figures f;
    f.wall = run();
    f.cpu = (childrenCpuMilliseconds() - cpu0) / frames;
    return f;
}

void compare(const char *name, const Figures &a, const char *theirs, const Figures &b)
{
    std::printf("%-24s %7.2f %7.2f   ffmpeg %-24s %7.2f %7.2f   fps ratio %5.2f, per processor time %5.2f\n", name, a.wall,
                a.cpu, theirs, b.wall, b.cpu, b.wall > 0 ? b.wall / a.wall : 0.0, b.cpu > 0 ? b.cpu / a.cpu : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerBuiltinFilters();
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const QString only = argc > 2 ? QString::fromLatin1(argv[2]) : QString(); // one filter alone, for profiling
    const int threads = QThread::idealThreadCount();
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
        for (int a = 3; a + 1 < argc; a += 2) // further "key value" pairs of numbers
            values.insert(QString::fromLatin1(argv[a]), std::atof(argv[a + 1]));
        {
            auto filter = Filter::filterWithName(QString::fromLatin1(argv[2]));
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
        const Figures f = ours(argv[2], values, frame, frames);
        std::printf("%s %.2f ms, processor %.2f ms\n", argv[2], f.wall, f.cpu);
        return 0;
    }
    std::printf("1920x1080, %d threads, %d frames; ms per frame: elapsed, processor (all threads)\n", threads, frames);
    compare("CIMotionBlur 20", ours("CIMotionBlur", {{"inputRadius", 20.0}}, frame, frames), "dblur=angle=0:radius=20",
            ffmpeg([&] { return ffmpegMilliseconds(raw, QStringLiteral("dblur=angle=0:radius=20"), frames, threads); }, frames));
    compare("CIMaskedVariableBlur 10",
            ours("CIMaskedVariableBlur", {{"inputRadius", 10.0}, {"inputMask", QVariant::fromValue(unmanagedImage(mask))}}, frame,
                 frames),
            "varblur=max_r=10", ffmpeg([&] { return ffmpegVarblurMilliseconds(raw, maskRaw, frames, threads); }, frames));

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
        std::printf("%-26s %7.2f %7.2f\n", label, f.wall, f.cpu);
    };
    row("(copy: no filter)", "CIAffineTransform", defaults);
    for (const auto &[name, values] : others)
        row(name, name, values);
    return 0;
}
