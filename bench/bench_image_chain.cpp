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
// copy's threads share exactly the same cores. Besides frames per second, the processor time
// per frame (all threads) of ours and ffmpeg's is given: on a machine busy with other work it
// is the steadier comparison.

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
#include <ctime>
#include <sys/resource.h>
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
// again. Eight pixels at a time in the compiler's vector types: the interleaved quadruples
// are transposed into r, g, b, a vectors (within each 128-bit half, so the pixel order
// inside a vector is 0 2 4 6 | 1 3 5 7, which per-pixel work does not mind) and back. Each
// span function is built for AVX2 as well, chosen once per process; the other build splits
// the same code into SSE halves.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define BENCH_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BENCH_VECTOR_CLONES
#endif
#define BENCH_INLINE inline __attribute__((always_inline))
#define BENCH_LAMBDA_INLINE __attribute__((always_inline))
// The helpers below pass vectors by value but are always inlined, so no call ever uses the
// vector calling convention the warning is about.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float V __attribute__((vector_size(32)));
typedef int VI __attribute__((vector_size(32)));

struct Px
{
    V r, g, b, a;
};

BENCH_INLINE V splat(float x) { return V{x, x, x, x, x, x, x, x}; }
BENCH_INLINE V vmin(const V &x, const V &y) { return x < y ? x : y; }
BENCH_INLINE V vmax(const V &x, const V &y) { return x > y ? x : y; }
BENCH_INLINE V clamp01(const V &x) { return vmin(vmax(x, splat(0)), splat(1)); }
BENCH_INLINE V luma(const V &r, const V &g, const V &b) { return splat(0.2126f) * r + splat(0.7152f) * g + splat(0.0722f) * b; }

BENCH_INLINE Px load8(const float *p)
{
    V q0, q1, q2, q3;
    std::memcpy(&q0, p, 32), std::memcpy(&q1, p + 8, 32), std::memcpy(&q2, p + 16, 32), std::memcpy(&q3, p + 24, 32);
    const VI lo = {0, 8, 1, 9, 4, 12, 5, 13}, hi = {2, 10, 3, 11, 6, 14, 7, 15};
    const VI low2 = {0, 1, 8, 9, 4, 5, 12, 13}, high2 = {2, 3, 10, 11, 6, 7, 14, 15};
    const V t0 = __builtin_shuffle(q0, q1, lo), t1 = __builtin_shuffle(q0, q1, hi);
    const V t2 = __builtin_shuffle(q2, q3, lo), t3 = __builtin_shuffle(q2, q3, hi);
    return {__builtin_shuffle(t0, t2, low2), __builtin_shuffle(t0, t2, high2), __builtin_shuffle(t1, t3, low2),
            __builtin_shuffle(t1, t3, high2)};
}

BENCH_INLINE void store8(const Px &x, float *p)
{
    const VI lo = {0, 8, 1, 9, 4, 12, 5, 13}, hi = {2, 10, 3, 11, 6, 14, 7, 15};
    const VI low2 = {0, 1, 8, 9, 4, 5, 12, 13}, high2 = {2, 3, 10, 11, 6, 7, 14, 15};
    const V t0 = __builtin_shuffle(x.r, x.g, lo), t1 = __builtin_shuffle(x.r, x.g, hi);
    const V t2 = __builtin_shuffle(x.b, x.a, lo), t3 = __builtin_shuffle(x.b, x.a, hi);
    const V q0 = __builtin_shuffle(t0, t2, low2), q1 = __builtin_shuffle(t0, t2, high2);
    const V q2 = __builtin_shuffle(t1, t3, low2), q3 = __builtin_shuffle(t1, t3, high2);
    std::memcpy(p, &q0, 32), std::memcpy(p + 8, &q1, 32), std::memcpy(p + 16, &q2, 32), std::memcpy(p + 24, &q3, 32);
}

// Unpremultiplies, applies op to the straight colour, premultiplies; the last few pixels of
// a span go through a padded copy.
template <typename Op> BENCH_INLINE void eachPixel(const KernelSpan &s, Op op)
{
    auto run = [&op](const float *in, float *out) BENCH_LAMBDA_INLINE {
        Px x = load8(in);
        const V inv = x.a > splat(0) ? splat(1) / x.a : splat(0);
        x.r *= inv, x.g *= inv, x.b *= inv;
        op(x);
        x.r *= x.a, x.g *= x.a, x.b *= x.a;
        store8(x, out);
    };
    const float *in = s.inputs[0];
    int i = 0;
    for (; i + 8 <= s.count; i += 8)
        run(in + 4 * i, s.out + 4 * i);
    if (i < s.count) {
        alignas(32) float tail[32] = {};
        std::memcpy(tail, in + 4 * i, size_t(s.count - i) * 16);
        run(tail, tail);
        std::memcpy(s.out + 4 * i, tail, size_t(s.count - i) * 16);
    }
}

// x^(1/1.2) on [0, 1], linear between 1025 samples.
struct Lut
{
    std::array<float, 1025> v{};
    Lut()
    {
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = float(std::pow(double(i) / 1024.0, 1 / 1.2));
    }
    BENCH_INLINE void apply(V &x) const
    {
        const V t = clamp01(x) * splat(1024.0f);
        VI i = __builtin_convertvector(t, VI);
        i = i < 1023 ? i : VI{1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023};
        V lo, hi;
        for (int k = 0; k < 8; ++k)
            lo[k] = v[size_t(i[k])], hi[k] = v[size_t(i[k]) + 1];
        x = lo + (hi - lo) * (t - __builtin_convertvector(i, V));
    }
};
const Lut kPower;

BENCH_VECTOR_CLONES void bcsSpan(const KernelSpan &s)
{
    eachPixel(s, [](Px &p) BENCH_LAMBDA_INLINE {
        const V r = (p.r - splat(0.5f)) * splat(1.1f) + splat(0.55f), g = (p.g - splat(0.5f)) * splat(1.1f) + splat(0.55f),
                b = (p.b - splat(0.5f)) * splat(1.1f) + splat(0.55f);
        const V l = luma(r, g, b);
        p.r = l + (r - l) * splat(1.2f), p.g = l + (g - l) * splat(1.2f), p.b = l + (b - l) * splat(1.2f);
    });
}

BENCH_VECTOR_CLONES void matrixSpan(const KernelSpan &s)
{
    eachPixel(s, [](Px &p) BENCH_LAMBDA_INLINE {
        const V r = splat(0.9f) * p.r + splat(0.1f) * p.g + splat(0.01f);
        const V g = splat(0.95f) * p.g + splat(0.05f) * p.b;
        const V b = splat(0.1f) * p.r + splat(0.9f) * p.b - splat(0.01f);
        p.r = r, p.g = g, p.b = b;
    });
}

// Rotation about the grey axis by 20 degrees.
std::array<float, 9> hueRotation()
{
    const float a = float(20 * std::numbers::pi / 180);
    const float cs = std::cos(a), sn = std::sin(a);
    const float k = 1.0f / 3, s3 = std::sqrt(k);
    return {cs + (1 - cs) * k,      k * (1 - cs) - s3 * sn, k * (1 - cs) + s3 * sn,
            k * (1 - cs) + s3 * sn, cs + k * (1 - cs),      k * (1 - cs) - s3 * sn,
            k * (1 - cs) - s3 * sn, k * (1 - cs) + s3 * sn, cs + k * (1 - cs)};
}
const std::array<float, 9> kHue = hueRotation();

BENCH_VECTOR_CLONES void hueSpan(const KernelSpan &s)
{
    V m[9];
    for (int i = 0; i < 9; ++i)
        m[i] = splat(kHue[size_t(i)]);
    eachPixel(s, [&m](Px &p) BENCH_LAMBDA_INLINE {
        const V r = m[0] * p.r + m[1] * p.g + m[2] * p.b;
        const V g = m[3] * p.r + m[4] * p.g + m[5] * p.b;
        const V b = m[6] * p.r + m[7] * p.g + m[8] * p.b;
        p.r = r, p.g = g, p.b = b;
    });
}

// An S-shaped tone curve, smoothstep blended with the identity.
BENCH_VECTOR_CLONES void curveSpan(const KernelSpan &s)
{
    eachPixel(s, [](Px &p) BENCH_LAMBDA_INLINE {
        auto f = [](const V &in) BENCH_LAMBDA_INLINE {
            const V x = clamp01(in);
            return x * x * (splat(3) - splat(2) * x) * splat(0.6f) + x * splat(0.4f);
        };
        p.r = f(p.r), p.g = f(p.g), p.b = f(p.b);
    });
}

BENCH_VECTOR_CLONES void gammaSpan(const KernelSpan &s)
{
    eachPixel(s, [](Px &p) BENCH_LAMBDA_INLINE { kPower.apply(p.r), kPower.apply(p.g), kPower.apply(p.b); });
}

BENCH_VECTOR_CLONES void vibranceSpan(const KernelSpan &s)
{
    eachPixel(s, [](Px &p) BENCH_LAMBDA_INLINE {
        const V hi = vmax(p.r, vmax(p.g, p.b));
        const V lo = vmin(p.r, vmin(p.g, p.b));
        const V boost = splat(1) + splat(0.3f) * (splat(1) - (hi - lo));
        const V l = luma(p.r, p.g, p.b);
        p.r = l + (p.r - l) * boost, p.g = l + (p.g - l) * boost, p.b = l + (p.b - l) * boost;
    });
}

struct Chain
{
    std::shared_ptr<ColorKernel> bcs = ColorKernel::create(QStringLiteral("bench.bcs"), bcsSpan),
                                 matrix = ColorKernel::create(QStringLiteral("bench.matrix"), matrixSpan),
                                 hue = ColorKernel::create(QStringLiteral("bench.hue"), hueSpan),
                                 curve = ColorKernel::create(QStringLiteral("bench.curve"), curveSpan),
                                 gamma = ColorKernel::create(QStringLiteral("bench.gamma"), gammaSpan),
                                 vibrance = ColorKernel::create(QStringLiteral("bench.vibrance"), vibranceSpan);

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

double childCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

QString cpuList(int threads) { return QStringLiteral("0-%1").arg(threads - 1); }

double pinnedSelf(const QString &mode, int threads, double *cpuMsPerFrame = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpuList(threads), QCoreApplication::applicationFilePath(),
                                        mode, QString::number(threads)});
    p.waitForFinished(-1);
    const QByteArray output = p.readAllStandardOutput();
    if (cpuMsPerFrame)
        *cpuMsPerFrame = valueOf(output, "cpu");
    return valueOf(output, "fps");
}

double ffmpegFps(const QString &rawFile, int threads, double *cpuMsPerFrame)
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
    const double cpuStart = childCpuSeconds();
    const auto start = Clock::now();
    p.start(QStringLiteral("taskset"), args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return 0;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    *cpuMsPerFrame = 1000.0 * (childCpuSeconds() - cpuStart) / total;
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
    std::printf("%-6s %9s %9s %9s %10s %12s %11s %11s %10s\n", "cores", "ours fps", "ffmpeg", "copy fps",
                "vs ffmpeg", "of bandwidth", "ours cpu/f", "ffm cpu/f", "cpu ratio");
    for (int threads : {2, all}) {
        double ourCpu = 0, theirCpu = 0;
        const double ours = pinnedSelf(QStringLiteral("--ours"), threads, &ourCpu);
        const double theirs = ffmpegFps(raw, threads, &theirCpu);
        const double copy = pinnedSelf(QStringLiteral("--copy"), threads);
        std::printf("%-6d %9.1f %9.1f %9.1f %9.2fx %11.1f%% %8.1f ms %8.1f ms %9.2fx\n", threads, ours, theirs, copy,
                    theirs > 0 ? ours / theirs : 0.0, copy > 0 ? 100 * ours / copy : 0.0, ourCpu, theirCpu,
                    ourCpu > 0 ? theirCpu / ourCpu : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
