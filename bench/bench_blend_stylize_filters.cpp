// Frame times of the compositing, blend-mode and stylize built-ins at 1920×1080, beside
// ffmpeg where it has the same operation: CIMultiplyBlendMode ~ blend=all_mode=multiply,
// CISoftLightBlendMode ~ blend=all_mode=softlight (two gbrap inputs), CIPixellate 8 ~
// pixelize=w=8:h=8 (gbrap). Every other filter of the family is timed at its defaults.
//
// Both sides run in processes of their own pinned to the same cores (default 0,1), with as
// many threads as cores, over the same frames made here. Ours: each frame a new image of a
// BGRA buffer (the layer over a second frame for the two-image filters), the filter's
// output rendered to BGRA. ffmpeg: the same frames as raw gbrap files, looped, to -f null.
//
// Usage: bench_blend_stylize_filters [--cpus LIST] [--frames N] [--only NAME]
//   internal: bench_blend_stylize_filters --child NAME --frames N

#include "ProcessBench.h"
#include "RawFrameBench.h"

#include "platform/image/BuiltinFilters.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/RenderContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kDistinctFrames = 4;

// Frames of the shared test picture moved sideways by a few columns each; the layers (the
// second input of the blends) are the picture turned upside down and shifted the other way.
std::vector<PixelBufferRef> makeFrames(bool layer)
{
    const PixelBufferRef base = rawbench::makeFrame();
    std::vector<PixelBufferRef> frames;
    for (int i = 0; i < kDistinctFrames; ++i) {
        PixelBufferRef frame = PixelBuffer::create(rawbench::kWidth, rawbench::kHeight, kCVPixelFormatType_32BGRA);
        for (int y = 0; y < rawbench::kHeight; ++y) {
            const int sy = layer ? rawbench::kHeight - 1 - y : y;
            const auto *in = static_cast<const uint8_t *>(base->baseAddress()) + size_t(sy) * base->bytesPerRow();
            auto *out = static_cast<uint8_t *>(frame->baseAddress()) + size_t(y) * frame->bytesPerRow();
            for (int x = 0; x < rawbench::kWidth; ++x) {
                const int sx = layer ? (x + rawbench::kWidth - 53 * i) % rawbench::kWidth : (x + 37 * i) % rawbench::kWidth;
                std::memcpy(out + 4 * x, in + 4 * sx, 4);
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

// The frames as planar G, B, R, A, one after the other: ffmpeg's gbrap.
void writeGbrap(const std::vector<PixelBufferRef> &frames, const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    std::vector<char> plane(size_t(rawbench::kWidth) * rawbench::kHeight);
    for (const PixelBufferRef &frame : frames)
        for (int channel : {1, 0, 2, 3}) { // BGRA bytes: G is 1, B 0, R 2, A 3
            for (int y = 0; y < rawbench::kHeight; ++y) {
                const auto *row = static_cast<const uint8_t *>(frame->baseAddress()) + size_t(y) * frame->bytesPerRow();
                for (int x = 0; x < rawbench::kWidth; ++x)
                    plane[size_t(y) * rawbench::kWidth + size_t(x)] = char(row[4 * x + channel]);
            }
            file.write(plane.data(), qint64(plane.size()));
        }
}

bool takesBackground(const QString &name)
{
    auto filter = Filter::filterWithName(name);
    return filter && filter->inputKeys().contains(QStringLiteral("inputBackgroundImage"));
}

int runChild(const QString &name, const QVariantMap &values, int frameCount)
{
    registerBuiltinFilters();
    const std::vector<PixelBufferRef> frames = makeFrames(false), layers = makeFrames(true);
    const bool two = takesBackground(name);
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    PixelBufferRef out = PixelBuffer::create(rawbench::kWidth, rawbench::kHeight, kCVPixelFormatType_32BGRA);
    const Rect bounds(0, 0, rawbench::kWidth, rawbench::kHeight);
    const QVariantMap unmanaged{{QStringLiteral("kCIImageColorSpace"), QVariant()}};
    auto renderFrame = [&](int i) {
        auto filter = Filter::filterWithName(name);
        const size_t k = size_t(i) % frames.size();
        if (two) {
            filter->setValue(QStringLiteral("inputImage"), QVariant::fromValue(Image::imageWithPixelBuffer(layers[k], unmanaged)));
            filter->setValue(QStringLiteral("inputBackgroundImage"),
                             QVariant::fromValue(Image::imageWithPixelBuffer(frames[k], unmanaged)));
        } else {
            filter->setValue(QStringLiteral("inputImage"), QVariant::fromValue(Image::imageWithPixelBuffer(frames[k], unmanaged)));
        }
        for (auto it = values.begin(); it != values.end(); ++it)
            filter->setValue(it.key(), it.value());
        return context.render(filter->outputImage(), *out, bounds, {});
    };
    return procbench::timeFrames(frameCount, renderFrame);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &key, const QString &fallback) { return procbench::option(args, key, fallback); };
    const int frames = std::max(kDistinctFrames, option(QStringLiteral("--frames"), QStringLiteral("60")).toInt());
    const QString child = option(QStringLiteral("--child"), QString());
    // The one value a compared row sets besides the defaults.
    const QVariantMap pixellate8{{QStringLiteral("inputScale"), 8.0}};
    if (!child.isEmpty())
        return runChild(child, child == QLatin1String("CIPixellate") ? pixellate8 : QVariantMap(), frames);

    const QString cpus = option(QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString only = option(QStringLiteral("--only"), QString());
    const QString threads = QString::number(procbench::countCpus(cpus));
    const int loops = std::max(1, frames / kDistinctFrames);

    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("frames.gbrap")), layer = dir.filePath(QStringLiteral("layers.gbrap"));
    writeGbrap(makeFrames(false), base);
    writeGbrap(makeFrames(true), layer);
    auto input = [&](const QString &path) {
        return QStringList{"-f", "rawvideo", "-pix_fmt", "gbrap", "-s", "1920x1080", "-stream_loop", QString::number(loops - 1),
                           "-i", path};
    };
    auto ffmpeg = [&](bool two, const QString &graph) {
        QStringList a{"-hide_banner", "-nostdin", "-benchmark"};
        a << (two ? input(layer) + input(base) : input(base));
        a << QStringList{"-threads", threads, "-filter_threads", threads, "-filter_complex", graph, "-f", "null", "-"};
        return procbench::measureFfmpeg(cpus, a);
    };
    auto ours = [&](const QString &name) {
        return procbench::measureChild(cpus, {"--child", name, "--frames", QString::number(loops * kDistinctFrames)});
    };

    std::printf("1920x1080, cores %s, %d frames; ms per frame (processor ms per frame, all threads)\n", qPrintable(cpus),
                loops * kDistinctFrames);
    struct Compared {
        const char *name;
        bool two;
        const char *graph;
    };
    const Compared compared[] = {
        {"CIMultiplyBlendMode", true, "[0][1]blend=all_mode=multiply"},
        {"CISoftLightBlendMode", true, "[0][1]blend=all_mode=softlight"},
        {"CIPixellate", false, "pixelize=w=8:h=8"},
    };
    for (const Compared &c : compared) {
        if (!only.isEmpty() && only != QLatin1String(c.name))
            continue;
        const procbench::Measure theirs = ffmpeg(c.two, QString::fromLatin1(c.graph));
        const procbench::Measure mine = ours(QString::fromLatin1(c.name));
        if (!theirs.ok() || !mine.ok()) {
            std::printf("%-26s measurement failed\n", c.name);
            continue;
        }
        std::printf("%-26s %7.2f (%6.2f)   ffmpeg %-30s %7.2f (%6.2f)   fps ratio %.2f\n", c.name, mine.msPerFrame(),
                    mine.cpuMsPerFrame(), c.graph, theirs.msPerFrame(), theirs.cpuMsPerFrame(), mine.fps() / theirs.fps());
    }

    registerBuiltinFilters();
    // The family: the compositing menu's operations and blend modes (less the two built
    // elsewhere), then the stylize filters.
    QStringList family;
    for (const QString &name : FilterRegistry::filterNames(QString::fromLatin1(kCICategoryCompositeOperation)))
        if ((name.endsWith(QLatin1String("Compositing")) || name.endsWith(QLatin1String("BlendMode"))) &&
            name != QLatin1String("CISourceOverCompositing") && name != QLatin1String("CIOverlayBlendMode"))
            family << name;
    family << "CIPixellate" << "CICrystallize" << "CIPointillize" << "CIDotScreen" << "CILineScreen" << "CIKaleidoscope"
           << "CIOpTile" << "CIBloom" << "CIGloom" << "CILineOverlay";
    for (const QString &name : family) {
        if (!only.isEmpty() && only != name)
            continue;
        const procbench::Measure m = ours(name);
        if (m.ok())
            std::printf("%-26s %7.2f (%6.2f)\n", qPrintable(name), m.msPerFrame(), m.cpuMsPerFrame());
        else
            std::printf("%-26s measurement failed\n", qPrintable(name));
    }
    return 0;
}
