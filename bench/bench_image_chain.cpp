// A typical export chain against the same chain through ffmpeg's filter graph, on the same
// cores, plus the memory-bandwidth bound of reading and writing each frame once.
//
// Chain: brightness/contrast/saturation, 3×4 colour matrix, hue rotation, Gaussian blur
// (σ 4), tone curve, gamma, vibrance, on 1920×1080 BGRA frames made here, rendered to BGRA.
// The six colour operations are kernels local to this bench; the engine fuses them into
// strips around the blur.
//
// Usage: bench_image_chain            runs everything and prints the ratios
//        bench_image_chain --ours N   (internal) our frames per second with N threads
//        bench_image_chain --copy N   (internal) read-and-write frames per second, N threads
// Each measurement runs in its own process pinned with taskset, so ours, ffmpeg's and the
// copy's threads share exactly the same cores.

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
#include <thread>
#include <vector>

#include "platform/image/BuiltinFilters.h"
#include "platform/image/Filter.h"
#include "platform/image/Image.h"
#include "platform/image/Kernel.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/RenderContext.h"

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

// ---- the six colour operations -------------------------------------------------------

// Kernels see premultiplied RGBA; each operation unpremultiplies, computes and premultiplies
// again. Pixels go through in small planar blocks so the arithmetic vectorises.
constexpr int kBlock = 64;

struct Planes
{
    alignas(64) float r[kBlock], g[kBlock], b[kBlock], a[kBlock];
};

template <typename Op> std::shared_ptr<ColorKernel> colourKernel(const char *name, Op op)
{
    return ColorKernel::create(QString::fromLatin1(name), [op](const KernelSpan &s) {
        const float *in = s.inputs[0];
        Planes p;
        for (int i0 = 0; i0 < s.count; i0 += kBlock) {
            const int n = std::min(kBlock, s.count - i0);
            const float *src = in + 4 * i0;
            for (int i = 0; i < n; ++i) {
                const float a = src[4 * i + 3];
                const float inv = a > 0 ? 1.0f / a : 0.0f;
                p.r[i] = src[4 * i] * inv, p.g[i] = src[4 * i + 1] * inv, p.b[i] = src[4 * i + 2] * inv, p.a[i] = a;
            }
            op(p, n);
            float *dst = s.out + 4 * i0;
            for (int i = 0; i < n; ++i) {
                const float a = p.a[i];
                dst[4 * i] = p.r[i] * a, dst[4 * i + 1] = p.g[i] * a, dst[4 * i + 2] = p.b[i] * a, dst[4 * i + 3] = a;
            }
        }
    });
}

inline float luma(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

struct Lut
{
    std::array<float, 1025> v{};
    template <typename F> explicit Lut(F f)
    {
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = float(f(double(i) / 1024.0));
    }
    float operator()(float x) const
    {
        const float t = std::clamp(x, 0.0f, 1.0f) * 1024.0f;
        const int i = std::min(int(t), 1023);
        return v[size_t(i)] + (v[size_t(i) + 1] - v[size_t(i)]) * (t - float(i));
    }
};

struct Chain
{
    std::shared_ptr<ColorKernel> bcs, matrix, hue, curve, gamma, vibrance;

    Chain()
    {
        bcs = colourKernel("bench.bcs", [](Planes &p, int n) {
            for (int i = 0; i < n; ++i) {
                const float r = (p.r[i] - 0.5f) * 1.1f + 0.55f, g = (p.g[i] - 0.5f) * 1.1f + 0.55f,
                            b = (p.b[i] - 0.5f) * 1.1f + 0.55f;
                const float l = luma(r, g, b);
                p.r[i] = l + (r - l) * 1.2f, p.g[i] = l + (g - l) * 1.2f, p.b[i] = l + (b - l) * 1.2f;
            }
        });
        matrix = colourKernel("bench.matrix", [](Planes &p, int n) {
            for (int i = 0; i < n; ++i) {
                const float r = 0.9f * p.r[i] + 0.1f * p.g[i] + 0.01f;
                const float g = 0.95f * p.g[i] + 0.05f * p.b[i];
                const float b = 0.1f * p.r[i] + 0.9f * p.b[i] - 0.01f;
                p.r[i] = r, p.g[i] = g, p.b[i] = b;
            }
        });
        // Rotation about the grey axis by 20 degrees.
        const float a = float(20 * std::numbers::pi / 180);
        const float cs = std::cos(a), sn = std::sin(a);
        const float k = 1.0f / 3, s3 = std::sqrt(k);
        const std::array<float, 9> m = {cs + (1 - cs) * k,      k * (1 - cs) - s3 * sn, k * (1 - cs) + s3 * sn,
                                        k * (1 - cs) + s3 * sn, cs + k * (1 - cs),      k * (1 - cs) - s3 * sn,
                                        k * (1 - cs) - s3 * sn, k * (1 - cs) + s3 * sn, cs + k * (1 - cs)};
        hue = colourKernel("bench.hue", [m](Planes &p, int n) {
            for (int i = 0; i < n; ++i) {
                const float r = m[0] * p.r[i] + m[1] * p.g[i] + m[2] * p.b[i];
                const float g = m[3] * p.r[i] + m[4] * p.g[i] + m[5] * p.b[i];
                const float b = m[6] * p.r[i] + m[7] * p.g[i] + m[8] * p.b[i];
                p.r[i] = r, p.g[i] = g, p.b[i] = b;
            }
        });
        // An S-shaped tone curve, smoothstep blended with the identity; a polynomial, so it
        // vectorises.
        curve = colourKernel("bench.curve", [](Planes &p, int n) {
            auto f = [](float x) {
                x = std::clamp(x, 0.0f, 1.0f);
                return x * x * (3 - 2 * x) * 0.6f + x * 0.4f;
            };
            for (int i = 0; i < n; ++i)
                p.r[i] = f(p.r[i]), p.g[i] = f(p.g[i]), p.b[i] = f(p.b[i]);
        });
        const auto power = std::make_shared<Lut>([](double x) { return std::pow(x, 1 / 1.2); });
        gamma = colourKernel("bench.gamma", [power](Planes &p, int n) {
            const Lut &f = *power;
            for (int i = 0; i < n; ++i)
                p.r[i] = f(p.r[i]), p.g[i] = f(p.g[i]), p.b[i] = f(p.b[i]);
        });
        vibrance = colourKernel("bench.vibrance", [](Planes &p, int n) {
            for (int i = 0; i < n; ++i) {
                const float hi = std::max(p.r[i], std::max(p.g[i], p.b[i]));
                const float lo = std::min(p.r[i], std::min(p.g[i], p.b[i]));
                const float boost = 1 + 0.3f * (1 - (hi - lo));
                const float l = luma(p.r[i], p.g[i], p.b[i]);
                p.r[i] = l + (p.r[i] - l) * boost, p.g[i] = l + (p.g[i] - l) * boost, p.b[i] = l + (p.b[i] - l) * boost;
            }
        });
    }

    Image apply(const Image &frame, Filter &blur) const
    {
        const Rect e = frame.extent();
        Image i = bcs->applyWithExtent(e, {frame});
        i = matrix->applyWithExtent(e, {i});
        i = hue->applyWithExtent(e, {i});
        blur.setValue(QStringLiteral("inputImage"), QVariant::fromValue(i));
        i = blur.outputImage().imageByCroppingToRect(e);
        i = curve->applyWithExtent(e, {i});
        i = gamma->applyWithExtent(e, {i});
        return vibrance->applyWithExtent(e, {i});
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
    auto blur = Filter::filterWithName(QStringLiteral("CIGaussianBlur"));
    blur->setValue(QStringLiteral("inputRadius"), 4.0);
    const QVariantMap unmanaged{{QStringLiteral("kCIImageColorSpace"), QVariant()}};
    const Rect bounds(0, 0, kWidth, kHeight);

    auto renderFrame = [&](int n) {
        const Image in = Image::imageWithPixelBuffer(frames[size_t(n % kFrames)], unmanaged);
        context.render(chain.apply(in, *blur), *out, bounds, nullptr);
    };
    for (int n = 0; n < 3; ++n)
        renderFrame(n);
    int n = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        renderFrame(n++);
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < kSeconds);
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

double fpsOf(const QByteArray &output)
{
    const int at = output.lastIndexOf("fps ");
    return at < 0 ? 0 : output.mid(at + 4).trimmed().toDouble();
}

QString cpuList(int threads) { return QStringLiteral("0-%1").arg(threads - 1); }

double pinnedSelf(const QString &mode, int threads)
{
    QProcess p;
    p.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpuList(threads), QCoreApplication::applicationFilePath(),
                                        mode, QString::number(threads)});
    p.waitForFinished(-1);
    return fpsOf(p.readAllStandardOutput());
}

double ffmpegFps(const QString &rawFile, int threads)
{
    const int loops = threads <= 2 ? 5 : 9;
    const int total = kFrames * (loops + 1);
    const QString graph = QStringLiteral(
        "eq=brightness=0.05:contrast=1.1:saturation=1.2,"
        "colorchannelmixer=rr=0.9:rg=0.1:ra=0:gg=0.95:gb=0.05:br=0.1:bb=0.9,"
        "hue=h=20,gblur=sigma=4,curves=preset=medium_contrast,eq=gamma=1.2,vibrance=intensity=0.3,format=bgra");
    QProcess p;
    const QStringList args{QStringLiteral("-c"), cpuList(threads), QStringLiteral("ffmpeg"), QStringLiteral("-hide_banner"),
                           QStringLiteral("-nostats"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-filter_threads"), QString::number(threads),
                           QStringLiteral("-threads"), QString::number(threads),
                           QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgra"),
                           QStringLiteral("-s"), QStringLiteral("%1x%2").arg(kWidth).arg(kHeight),
                           QStringLiteral("-stream_loop"), QString::number(loops), QStringLiteral("-i"), rawFile,
                           QStringLiteral("-vf"), graph, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};
    const auto start = Clock::now();
    p.start(QStringLiteral("taskset"), args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return 0;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return total / elapsed;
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
    const int all = int(std::max(2u, std::thread::hardware_concurrency()));
    std::printf("chain: bcs, matrix, hue, blur σ4, curve, gamma, vibrance; %dx%d BGRA → BGRA\n", kWidth, kHeight);
    std::printf("%-8s %10s %10s %10s %12s %14s\n", "cores", "ours fps", "ffmpeg", "copy fps", "vs ffmpeg", "of bandwidth");
    for (int threads : {2, all}) {
        const double ours = pinnedSelf(QStringLiteral("--ours"), threads);
        const double theirs = ffmpegFps(raw, threads);
        const double copy = pinnedSelf(QStringLiteral("--copy"), threads);
        std::printf("%-8d %10.1f %10.1f %10.1f %11.2fx %13.1f%%\n", threads, ours, theirs, copy,
                    theirs > 0 ? ours / theirs : 0.0, copy > 0 ? 100 * ours / copy : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
