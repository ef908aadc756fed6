// A typical export chain against the same chain through ffmpeg's filter graph, on the same
// cores, plus the memory-bandwidth bound of reading and writing each frame once.
//
// Chain: brightness/contrast/saturation, 3×4 colour matrix, hue rotation, Gaussian blur
// (σ 4), tone curve, gamma, vibrance, on 1920×1080 BGRA frames made here, rendered to BGRA.
// The six colour operations are the engine's built-in filters, created by name; the engine
// fuses them into strips around the blur.
//
// Both sides work in one colour model, RGB: ffmpeg's graph turns the BGRA frames into planar
// RGB once, runs filters that all take planar RGB (colorchannelmixer for the saturation,
// the matrix and the hue rotation, as the matrices our filters apply, the hue's read from
// our filter itself; lutrgb for brightness
// and contrast and for the gamma; gblur, curves, vibrance), and packs BGRA once at the end,
// as ours unpacks and packs once. (YUV-only filters such as eq and hue would make ffmpeg
// convert between YUV and RGB around each of them, work that ours never does.) One frame of
// each is compared: mean difference at most 4 levels of 8 bits. The two differ by about 3,
// most of it where ffmpeg clips to 8 bits between its filters what ours carries on as
// floats beyond black and white; a stage done wrong (the hue turned the other way, the gamma
// inverted, another vibrance) differs by 8 or more.
//
// Usage: bench_image_chain [--cpus LIST]   runs everything on those cores (default 0,1) and
//                                          prints the ratios
//        bench_image_chain --ours N FILE   (internal) our frames per second with N threads,
//                                          and our first frame written to FILE
//        bench_image_chain --copy N   (internal) read-and-write frames per second, N threads
// Each measurement runs in its own process pinned with taskset to the cores of LIST, with as
// many threads as cores, so ours, ffmpeg's and the copy's threads share exactly the same
// cores. Ours is timed in a warm loop, ffmpeg by its own -benchmark figures (start-up and
// probing left out). Besides frames per second, the processor time per frame (all threads)
// of ours and ffmpeg's is given, and how many of the cores each side kept busy.
// Target: ours at least as fast as ffmpeg in processor time per frame (ffmpeg / ours >= 1).
// The ratio of frames per second is shown beside it and is not the target: ffmpeg's graph
// runs its filters one after another, its format conversions on one thread, and keeps about
// one of two cores busy, while ours spreads every frame over all of them; the elapsed ratio
// then measures that difference more than the work each side does for a frame.

// Qt's "emit" keyword macro collides with a member of oneTBB's headers, and the
// precompiled Qt headers come before everything here.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#pragma pop_macro("emit")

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
#include "platform/image/Color.h"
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

int runOurs(int threads, const QString &dump)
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
    // The first frame, for the comparison with ffmpeg's.
    renderFrame(0);
    QFile file(dump);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    for (int y = 0; y < kHeight; ++y)
        file.write(static_cast<const char *>(out->baseAddress()) + size_t(y) * out->bytesPerRow(), kWidth * 4);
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

double pinnedSelf(const QString &mode, const QString &cpus, double *cpuMsPerFrame = nullptr, const QString &dump = {})
{
    QProcess p;
    QStringList args{QStringLiteral("-c"), cpus, QCoreApplication::applicationFilePath(), mode,
                     QString::number(procbench::countCpus(cpus))};
    if (!dump.isEmpty())
        args << dump;
    p.start(QStringLiteral("taskset"), args);
    p.waitForFinished(-1);
    const QByteArray output = p.readAllStandardOutput();
    if (cpuMsPerFrame)
        *cpuMsPerFrame = valueOf(output, "cpu");
    return valueOf(output, "fps");
}

// The 3×3 matrix of a saturation s about Rec. 709 luma, as CIColorControls applies it.
using Matrix = std::array<std::array<double, 3>, 3>;
constexpr double kLuma[3] = {0.2126, 0.7152, 0.0722};

Matrix saturationMatrix(double s)
{
    Matrix m{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m[size_t(row)][size_t(col)] = (row == col ? s : 0.0) + (1 - s) * kLuma[col];
    return m;
}

// The matrix a linear colour filter applies, read from what it makes of the three primaries.
Matrix matrixOf(Filter &filter)
{
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    const Rect pixel(0, 0, 1, 1);
    Matrix m{};
    for (int col = 0; col < 3; ++col) {
        const Image primary =
            Image::imageWithColor(Color(col == 0 ? 1 : 0, col == 1 ? 1 : 0, col == 2 ? 1 : 0, 1)).imageByCroppingToRect(pixel);
        filter.setValue(QStringLiteral("inputImage"), QVariant::fromValue(primary));
        const PixelBufferRef out = PixelBuffer::create(1, 1, kCVPixelFormatType_128RGBAFloat);
        context.render(filter.outputImage(), *out, pixel, nullptr);
        const auto *rgba = static_cast<const float *>(out->baseAddress());
        for (int row = 0; row < 3; ++row)
            m[size_t(row)][size_t(col)] = rgba[row];
    }
    return m;
}

QString mixer(const Matrix &m)
{
    QStringList terms;
    const char channel[3] = {'r', 'g', 'b'};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            terms << QStringLiteral("%1%2=%3").arg(QLatin1Char(channel[row])).arg(QLatin1Char(channel[col]))
                         .arg(m[size_t(row)][size_t(col)], 0, 'f', 6);
    return QStringLiteral("colorchannelmixer=") + terms.join(QLatin1Char(':'));
}

// lutrgb applying `expression` of x = val / maxval to all three channels.
QString lut(const QString &expression)
{
    const QString e = QStringLiteral("'(%1)*maxval'").arg(QString(expression).replace(QStringLiteral("x"), QStringLiteral("(val/maxval)")));
    return QStringLiteral("lutrgb=r=%1:g=%1:b=%1").arg(e);
}

// The chain above, in ffmpeg's filters that take planar RGB, with the values of Chain.
QString graph()
{
    return QStringList{
        QStringLiteral("format=gbrp"),
        mixer(saturationMatrix(1.2)),
        lut(QStringLiteral("(x+0.05-0.5)*1.1+0.5")),
        QStringLiteral("colorchannelmixer=rr=0.9:rg=0.1:rb=0:gr=0:gg=0.95:gb=0.05:br=0.1:bg=0:bb=0.9"),
        mixer(matrixOf(*Chain().hue)),
        QStringLiteral("gblur=sigma=4"),
        QStringLiteral("curves=all='0/0 0.286/0.219 0.5/0.46 0.639/0.643 1/1'"),
        lut(QStringLiteral("x^(1/1.2)")),
        // "alternate": dull colours move most, as in ours (ffmpeg's own default moves vivid ones most).
        QStringLiteral("vibrance=intensity=0.3:rlum=0.2126:glum=0.7152:blum=0.0722:alternate=1"),
        QStringLiteral("format=bgra")}
        .join(QLatin1Char(','));
}

// ffmpeg's options that read the raw frames.
QStringList rawFormat()
{
    return {QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgra"),
            QStringLiteral("-s"), QStringLiteral("%1x%2").arg(kWidth).arg(kHeight)};
}

double ffmpegFps(const QString &rawFile, const QString &cpus, double *cpuMsPerFrame)
{
    const int threads = procbench::countCpus(cpus);
    const int loops = threads <= 2 ? 5 : 9;
    const QString n = QString::number(threads);
    const procbench::Measure m = procbench::measureFfmpeg(
        cpus, QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-benchmark"),
                          QStringLiteral("-filter_threads"), n, QStringLiteral("-threads"), n}
                  + rawFormat()
                  + QStringList{QStringLiteral("-stream_loop"), QString::number(loops), QStringLiteral("-i"), rawFile,
                                QStringLiteral("-vf"), graph(), QStringLiteral("-f"), QStringLiteral("null"),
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
    if (argc == 4 && std::strcmp(argv[1], "--ours") == 0)
        return runOurs(std::max(1, std::atoi(argv[2])), QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--copy") == 0)
        return runCopy(std::max(1, std::atoi(argv[2])));

    registerBuiltinFilters(); // the hue's matrix for ffmpeg's graph is read from ours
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
    const QString single = procbench::singleThreadedFilters(graph());
    if (!single.isEmpty())
        std::printf("one thread in this ffmpeg whatever it is given: %s\n", qPrintable(single));
    double ourCpu = 0, theirCpu = 0;
    const QString ourFrame = dir.filePath(QStringLiteral("ours.bgra"));
    const double ours = pinnedSelf(QStringLiteral("--ours"), cpus, &ourCpu, ourFrame);
    const double theirs = ffmpegFps(raw, cpus, &theirCpu);
    const double copy = pinnedSelf(QStringLiteral("--copy"), cpus);
    // Cores kept busy: processor time per frame over elapsed time per frame.
    auto busy = [](double fps, double cpuMs) { return fps > 0 ? cpuMs * fps / 1000.0 : 0.0; };
    const int cores = procbench::countCpus(cpus);
    std::printf("ours    %7.1f fps, %7.2f ms processor a frame, %.1f of %d cores busy\n", ours, ourCpu,
                busy(ours, ourCpu), cores);
    std::printf("ffmpeg  %7.1f fps, %7.2f ms processor a frame, %.1f of %d cores busy\n", theirs, theirCpu,
                busy(theirs, theirCpu), cores);
    std::printf("copy    %7.1f fps (each frame read and written once): ours at %.1f %% of it\n", copy,
                copy > 0 ? 100 * ours / copy : 0.0);
    std::printf("elapsed ratio (ours fps / ffmpeg fps) %.2f, shown only: the target is on processor time\n",
                theirs > 0 ? ours / theirs : 0.0);
    const double cpuRatio = ourCpu > 0 ? theirCpu / ourCpu : 0.0;
    std::printf("target: processor time a frame, ffmpeg / ours %.2f >= 1.00 %s\n", cpuRatio,
                cpuRatio >= 1.0 ? "ok" : "MISSED");

    // The first frame through ffmpeg's graph against ours.
    const QString theirFrame = dir.filePath(QStringLiteral("ffmpeg.bgra"));
    procbench::run(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
                                                 + rawFormat()
                                                 + QStringList{QStringLiteral("-i"), raw, QStringLiteral("-vf"), graph(),
                                                               QStringLiteral("-frames:v"), QStringLiteral("1"),
                                                               QStringLiteral("-f"), QStringLiteral("rawvideo"), theirFrame});
    procbench::check("first frame against ffmpeg's, mean difference in levels",
                     procbench::meanBgraDifference(procbench::contents(ourFrame), procbench::contents(theirFrame)), 4.0,
                     true);
    return procbench::exitStatus();
}
