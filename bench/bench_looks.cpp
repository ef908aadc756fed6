// The chain users build most, a look then a tone curve, at 1920×1080 beside ffmpeg doing the
// same work on the same raw frames: ours is the OBFilter look (its generated image,
// intensity 1.0) then ToneCurveFilter at (0, 0), (0.25, 0.2), (0.5, 0.5), (0.75, 0.8),
// (1, 1), from a BGRA frame rendered to BGRA, the effects asked for their output every frame;
// ffmpeg runs "lut3d=<that look as a 64³ .cube>,curves=all='…'" with our thread count to
// -f null. One frame of each is compared (mean absolute difference in 8-bit levels; ffmpeg's
// curves interpolate with a natural spline, ours with a monotone cubic). Also reported: the
// time to synthesise one look image.
//
// Usage: bench_looks [frames]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <vector>

#include "effects/colour/BundleImages.h"
#include "effects/colour/ColourEffects.h"
#include "effects/colour/LookCube.h"
#include "effects/colour/LookImageGenerator.h"
#include "effects/colour/LookTable.h"
#include "effects/colour/ToneCurveClasses.h"
#include "effects/colour/ToneCurveEffect.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/RenderContext.h"
#include "platform/image/Vector.h"

#include "RawFrameBench.h"

using namespace rawbench;

namespace {

const char *kLook = "ob0.png";

QString writeCube(const QString &path)
{
    const QByteArray cube = LookCube::cubeFromImage(BundleImages::imageNamed(QString::fromLatin1(kLook)), 64);
    QFile file(path);
    if (cube.isEmpty() || !file.open(QIODevice::WriteOnly))
        return {};
    QTextStream out(&file);
    out << "LUT_3D_SIZE 64\n";
    const float *f = reinterpret_cast<const float *>(cube.constData());
    for (int i = 0; i < 64 * 64 * 64; ++i)
        out << QString::number(f[4 * i], 'f', 6) << ' ' << QString::number(f[4 * i + 1], 'f', 6) << ' '
            << QString::number(f[4 * i + 2], 'f', 6) << '\n';
    return path;
}

struct Ours
{
    double milliseconds = 0;
    std::vector<uint8_t> frame;
};

Ours runOurs(const PixelBufferRef &frame, int frames)
{
    registerColourEffects();
    auto look = Filter::filterWithName(QStringLiteral("OBFilter"));
    look->setValue(QStringLiteral("inputSelectedFilter"), 1);
    look->setValue(QStringLiteral("inputIntensity"), 1.0);
    auto curve = makeToneCurve(QStringLiteral("ToneCurveFilter"));
    const double ys[5] = {0, 0.2, 0.5, 0.8, 1};
    for (int i = 0; i < 5; ++i)
        curve->setValue(QStringLiteral("inputPoint%1").arg(i), QVariant::fromValue(Vector{0.25 * i, ys[i]}));
    const Image input = Image::imageWithPixelBuffer(frame, {{QStringLiteral("kCIImageColorSpace"), QVariant()}});
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    PixelBufferRef out = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA);
    const Rect bounds(0, 0, kWidth, kHeight);
    auto one = [&] {
        look->setValue(kCIInputImageKey, QVariant::fromValue(input));
        curve->setValue(kCIInputImageKey, QVariant::fromValue(look->outputImage()));
        context.render(curve->outputImage(), *out, bounds, {});
    };
    one(); // warm-up, and the look's one decode
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i)
        one();
    Ours result;
    result.milliseconds = double(timer.nsecsElapsed()) / 1e6 / frames;
    const auto *base = static_cast<const uint8_t *>(out->baseAddress());
    for (int y = 0; y < kHeight; ++y)
        result.frame.insert(result.frame.end(), base + size_t(y) * out->bytesPerRow(),
                            base + size_t(y) * out->bytesPerRow() + kWidth * 4);
    return result;
}

// ffmpeg's ms per frame, after writing its first frame to `oneFrame` for the comparison.
double ffmpegLookMilliseconds(const QString &raw, const QString &filter, int frames, int threads,
                              const QString &oneFrame)
{
    const QString n = QString::number(threads);
    if (!runFfmpeg({"-i", raw, "-threads", n, "-filter_threads", n, "-vf", filter + ",format=bgra", "-frames:v", "1",
                    "-f", "rawvideo", "-y", oneFrame}))
        return -1;
    return ffmpegMilliseconds(raw, filter, frames, threads);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int threads = QThread::idealThreadCount();

    const LookTable &table = LookTable::shared();
    if (table.isEmpty()) {
        std::fprintf(stderr, "bench_looks: the look table was not found (set OMBREL_RESOURCES)\n");
        return 1;
    }
    QElapsedTimer synth;
    synth.start();
    for (const LookTable::Row &row : table.rows())
        (void)LookImageGenerator::lookImage(row.grade);
    std::printf("look synthesis: %.2f ms a look (%lld looks)\n", double(synth.nsecsElapsed()) / 1e6 / double(table.rows().size()),
                qlonglong(table.rows().size()));

    const PixelBufferRef frame = makeFrame();
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frame.raw"));
    writeRaw(frame, raw);
    const QString cube = writeCube(dir.filePath(QStringLiteral("look.cube")));
    if (cube.isEmpty())
        return 1;

    const Ours ours = runOurs(frame, frames);
    const QString oneFrame = dir.filePath(QStringLiteral("ffmpeg.raw"));
    const QString graph = QStringLiteral("lut3d=file=%1,curves=all='0/0 0.25/0.2 0.5/0.5 0.75/0.8 1/1'").arg(cube);
    const double ffmpeg = ffmpegLookMilliseconds(raw, graph, frames, threads, oneFrame);
    std::printf("1920x1080, %d threads, %d frames; ms per frame\n", threads, frames);
    std::printf("look + tone curve   ours %8.2f   ffmpeg %8.2f   ratio (ffmpeg / ours) %.2f\n", ours.milliseconds, ffmpeg,
                ffmpeg > 0 ? ffmpeg / ours.milliseconds : 0.0);
    QFile theirs(oneFrame);
    if (theirs.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = theirs.readAll();
        if (size_t(bytes.size()) == ours.frame.size()) {
            double sum = 0;
            size_t count = 0;
            for (size_t i = 0; i < ours.frame.size(); ++i) {
                if (i % 4 == 3)
                    continue;
                sum += std::abs(int(ours.frame[i]) - int(uint8_t(bytes[qsizetype(i)])));
                ++count;
            }
            std::printf("one frame: mean difference %.2f levels\n", sum / double(count));
        }
    }
    return 0;
}
