// A typical export chain against the same chain through ffmpeg's filter graph, on the same
// cores, plus the memory-bandwidth bound of reading and writing each frame once.
//
// Chain: brightness/contrast/saturation, 3×4 colour matrix, hue rotation, Gaussian blur
// (σ 4), tone curve, gamma, vibrance, on 1920×1080 BGRA frames made here, rendered to BGRA.
// The six colour operations are the engine's built-in filters, created by name; the engine
// fuses them into strips around the blur.
//
// Usage: bench_image_chain [--cpus LIST]   runs everything on those cores (default 0,1) and
//                                          prints the ratios
//        bench_image_chain --ours N   (internal) our frames per second with N threads
//        bench_image_chain --copy N   (internal) read-and-write frames per second, N threads
// Each measurement runs in its own process pinned with taskset to the cores of LIST, with as
// many threads as cores, so ours, ffmpeg's and the copy's threads share exactly the same
// cores. Ours is timed in a warm loop, ffmpeg by its own -benchmark figures (start-up and
// probing left out). Besides frames per second, the processor time per frame (all threads)
// of ours and ffmpeg's is given: on a machine busy with other work it is the steadier
// comparison, and this ffmpeg runs eq and hue on one thread whatever it is given.

// oneTBB first: Qt's "emit" keyword macro would break its headers.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <ctime>
#include <vector>

#include "platform/image/BuiltinFilters.h"
#include "platform/image/Filter.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/RenderContext.h"
#include "platform/image/Vector.h"

#include "ProcessBench.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 8; // 66 MB of input: more than a last-level cache holds
constexpr double kSeconds = 3.0; // measuring time per configuration

using Clock = std::chrono::steady_clock;

// ---- frames ------------------------------------------------------------------------

std::vector<uint8_t> makeFrame(int index)
{
    // Smooth gradients with some texture, different per frame: enough variety that no
    // stage can shortcut, premultiplied opaque BGRA.
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 4);
    uint32_t seed = 12345u + uint32_t(index) * 7919u;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            uint8_t *p = &bytes[(size_t(y) * kWidth + size_t(x)) * 4];
            p[0] = uint8_t(std::clamp((x * 255) / kWidth + noise, 0, 255));
            p[1] = uint8_t(std::clamp((y * 255) / kHeight + noise + index * 9, 0, 255));
            p[2] = uint8_t(std::clamp(((x + y) * 255) / (kWidth + kHeight) - noise, 0, 255));
            p[3] = 255;
        }
    return bytes;
}

// ---- the chain ------------------------------------------------------------------------

// Each colour stage is the built-in filter of that name, set to what the ffmpeg graph below
// does, so both sides do the same work.
Vector vec(std::initializer_list<double> v) { return Vector(v); }

struct Chain
{
    std::unique_ptr<Filter> controls = Filter::filterWithName(QStringLiteral("CIColorControls")),
                            matrix = Filter::filterWithName(QStringLiteral("CIColorMatrix")),
                            hue = Filter::filterWithName(QStringLiteral("CIHueAdjust")),
                            blur = Filter::filterWithName(QStringLiteral("CIGaussianBlur")),
                            curve = Filter::filterWithName(QStringLiteral("CIToneCurve")),
                            gamma = Filter::filterWithName(QStringLiteral("CIGammaAdjust")),
                            vibrance = Filter::filterWithName(QStringLiteral("CIVibrance"));

    Chain()
    {
        controls->setValue(QStringLiteral("inputBrightness"), 0.05);
        controls->setValue(QStringLiteral("inputContrast"), 1.1);
        controls->setValue(QStringLiteral("inputSaturation"), 1.2);
        matrix->setValue(QStringLiteral("inputRVector"), QVariant::fromValue(vec({0.9, 0.1, 0, 0})));
        matrix->setValue(QStringLiteral("inputGVector"), QVariant::fromValue(vec({0, 0.95, 0.05, 0})));
        matrix->setValue(QStringLiteral("inputBVector"), QVariant::fromValue(vec({0.1, 0, 0.9, 0})));
        hue->setValue(QStringLiteral("inputAngle"), 20 * std::numbers::pi / 180);
        blur->setValue(QStringLiteral("inputRadius"), 4.0);
        // ffmpeg's "medium_contrast" preset (four points), with the mid-grey point added
        // to fill the fifth.
        const std::array<Vector, 5> points{vec({0, 0}), vec({0.286, 0.219}), vec({0.5, 0.46}), vec({0.639, 0.643}),
                                           vec({1, 1})};
        for (size_t i = 0; i < points.size(); ++i)
            curve->setValue(QStringLiteral("inputPoint%1").arg(i), QVariant::fromValue(points[i]));
        // ffmpeg's gamma g maps x to x^(1/g).
        gamma->setValue(QStringLiteral("inputPower"), 1 / 1.2);
        vibrance->setValue(QStringLiteral("inputAmount"), 0.3);
    }

    bool valid() const { return controls && matrix && hue && blur && curve && gamma && vibrance; }

    Image apply(const Image &frame) const
    {
        const Rect e = frame.extent();
        auto step = [](Filter &f, const Image &in) {
            f.setValue(QStringLiteral("inputImage"), QVariant::fromValue(in));
            return f.outputImage();
        };
        Image i = step(*controls, frame);
        i = step(*matrix, i);
        i = step(*hue, i);
        i = step(*blur, i).imageByCroppingToRect(e);
        i = step(*curve, i);
        i = step(*gamma, i);
        return step(*vibrance, i);
    }
};

// ---- measurements (child processes) ---------------------------------------------------

int runOurs(int threads)
{
    registerBuiltinFilters();
    std::vector<PixelBufferRef> frames;
    for (int f = 0; f < kFrames; ++f) {
        PixelBufferRef buffer = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA);
        const std::vector<uint8_t> bytes = makeFrame(f);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(static_cast<uint8_t *>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow(),
                        &bytes[size_t(y) * kWidth * 4], size_t(kWidth) * 4);
        frames.push_back(buffer);
    }
    PixelBufferRef out = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA);
    // No colour management: ffmpeg's graph does none either.
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()},
                           {QStringLiteral("OmbrelRenderThreadCount"), threads}});
    const Chain chain;
    if (!chain.valid())
        return 1;
    const QVariantMap unmanaged{{QStringLiteral("kCIImageColorSpace"), QVariant()}};
    const Rect bounds(0, 0, kWidth, kHeight);

    auto renderFrame = [&](int n) {
        const Image in = Image::imageWithPixelBuffer(frames[size_t(n % kFrames)], unmanaged);
        context.render(chain.apply(in), *out, bounds, nullptr);
    };
    for (int n = 0; n < 3; ++n)
        renderFrame(n);
    int n = 0;
    const std::clock_t cpuStart = std::clock();
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        renderFrame(n++);
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < kSeconds);
    std::printf("cpu %.3f\n", 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC / n);
    std::printf("fps %.3f\n", n / elapsed);
    return 0;
}

int runCopy(int threads)
{
    // Each frame is read once and written once, split over the threads by rows.
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < kFrames; ++f)
        frames.push_back(makeFrame(f));
    std::vector<uint8_t> out(frames[0].size());
    const size_t rowBytes = size_t(kWidth) * 4;
    tbb::task_arena arena(threads);
    auto copyFrame = [&](int n) {
        const auto &src = frames[size_t(n % kFrames)];
        arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<int>(0, kHeight, 32), [&](const tbb::blocked_range<int> &rows) {
                const size_t at = size_t(rows.begin()) * rowBytes;
                std::memcpy(out.data() + at, src.data() + at, size_t(rows.size()) * rowBytes);
            });
        });
    };
    for (int n = 0; n < 3; ++n)
        copyFrame(n);
    int n = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        copyFrame(n++);
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < kSeconds);
    std::printf("fps %.3f\n", n / elapsed);
    return 0;
}

// ---- driver ------------------------------------------------------------------------

double valueOf(const QByteArray &output, const QByteArray &key)
{
    const int at = output.lastIndexOf(key + ' ');
    if (at < 0)
        return 0;
    const int end = output.indexOf('\n', at);
    return output.mid(at + key.size() + 1, end < 0 ? -1 : end - at - key.size() - 1).trimmed().toDouble();
}

double pinnedSelf(const QString &mode, const QString &cpus, double *cpuMsPerFrame = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpus, QCoreApplication::applicationFilePath(), mode,
                                        QString::number(procbench::countCpus(cpus))});
    p.waitForFinished(-1);
    const QByteArray output = p.readAllStandardOutput();
    if (cpuMsPerFrame)
        *cpuMsPerFrame = valueOf(output, "cpu");
    return valueOf(output, "fps");
}

const QString kGraph = QStringLiteral(
    "eq=brightness=0.05:contrast=1.1:saturation=1.2,"
    "colorchannelmixer=rr=0.9:rg=0.1:ra=0:gg=0.95:gb=0.05:br=0.1:bb=0.9,"
    "hue=h=20,gblur=sigma=4,curves=preset=medium_contrast,eq=gamma=1.2,vibrance=intensity=0.3,format=bgra");

double ffmpegFps(const QString &rawFile, const QString &cpus, double *cpuMsPerFrame)
{
    const int threads = procbench::countCpus(cpus);
    const int loops = threads <= 2 ? 5 : 9;
    const QString n = QString::number(threads);
    const procbench::Measure m = procbench::measureFfmpeg(
        cpus, {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-benchmark"),
               QStringLiteral("-filter_threads"), n, QStringLiteral("-threads"), n, QStringLiteral("-f"),
               QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgra"), QStringLiteral("-s"),
               QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), QStringLiteral("-stream_loop"), QString::number(loops),
               QStringLiteral("-i"), rawFile, QStringLiteral("-vf"), kGraph, QStringLiteral("-f"), QStringLiteral("null"),
               QStringLiteral("-")});
    if (!m.ok())
        return 0;
    *cpuMsPerFrame = m.cpuMsPerFrame();
    return m.fps();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--ours") == 0)
        return runOurs(std::max(1, std::atoi(argv[2])));
    if (argc == 3 && std::strcmp(argv[1], "--copy") == 0)
        return runCopy(std::max(1, std::atoi(argv[2])));

    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frames.bgra"));
    {
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (int f = 0; f < kFrames; ++f) {
            const std::vector<uint8_t> bytes = makeFrame(f);
            file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
        }
    }
    const QString cpus = procbench::option(app.arguments(), QStringLiteral("--cpus"), QStringLiteral("0,1"));
    std::printf("chain: bcs, matrix, hue, blur σ4, curve, gamma, vibrance; %dx%d BGRA → BGRA; cores %s\n", kWidth,
                kHeight, qPrintable(cpus));
    const QString single = procbench::singleThreadedFilters(kGraph);
    if (!single.isEmpty())
        std::printf("one thread in this ffmpeg whatever it is given: %s\n", qPrintable(single));
    std::printf("%-6s %9s %9s %9s %10s %12s %11s %11s %10s\n", "cores", "ours fps", "ffmpeg", "copy fps",
                "vs ffmpeg", "of bandwidth", "ours cpu/f", "ffm cpu/f", "cpu ratio");
    double ourCpu = 0, theirCpu = 0;
    const double ours = pinnedSelf(QStringLiteral("--ours"), cpus, &ourCpu);
    const double theirs = ffmpegFps(raw, cpus, &theirCpu);
    const double copy = pinnedSelf(QStringLiteral("--copy"), cpus);
    std::printf("%-6d %9.1f %9.1f %9.1f %9.2fx %11.1f%% %8.1f ms %8.1f ms %9.2fx\n", procbench::countCpus(cpus), ours,
                theirs, copy, theirs > 0 ? ours / theirs : 0.0, copy > 0 ? 100 * ours / copy : 0.0, ourCpu, theirCpu,
                ourCpu > 0 ? theirCpu / ourCpu : 0.0);
    return 0;
}
