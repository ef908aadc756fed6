// Frame times of the compositing, blend-mode and stylize built-ins at 1920×1080, beside
// ffmpeg where it has the same operation: CIMultiplyBlendMode ~ blend=all_mode=multiply,
// CISoftLightBlendMode ~ blend=all_mode=softlight (two gbrap inputs), CIPixellate 8 ~
// pixelize=w=8:h=8 (gbrap). Every other filter of the family is timed at its defaults.
//
// Both sides run in processes of their own pinned to the same cores (default 0,1), with as
// many threads as cores, over the same frames made here. Ours: each frame a new image of a
// BGRA buffer (the layer over a second frame for the two-image filters), the filter's
// output rendered to BGRA. ffmpeg: the same frames as raw gbrap files, looped, to -f null
// (gbrap is what blend and pixelize work on: no conversion is inserted before them).
//
// Each compared row's first frame is checked against a reference, mean difference in 8-bit
// levels: the multiply against ffmpeg's blend; the soft light against the W3C soft light
// computed here from the same 8-bit inputs, since ffmpeg's softlight is another curve (a
// linear mix towards ½ − |b − ½|) that is 46 levels from it on average here; the pixellate
// against pixelize with the grid through (0, 0) as pixelize's is, on blue and red only:
// ours takes each cell's colour at its centre and pixelize the cell's mean, which agree on
// the frame's ramps but not on its fine green pattern.
//
// Usage: bench_blend_stylize_filters [--cpus LIST] [--frames N] [--only NAME]
//   internal: bench_blend_stylize_filters --child NAME --frames N [--write PATH]

#include "ProcessBench.h"
#include "RawFrameBench.h"

#include "platform/image/BuiltinFilters.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/RenderContext.h"
#include "platform/image/Vector.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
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

bool takesBackground(const QString &name)
{
    auto filter = Filter::filterWithName(name);
    return filter && filter->inputKeys().contains(QStringLiteral("inputBackgroundImage"));
}

int runChild(const QString &name, const QVariantMap &values, int frameCount, const QString &writePath)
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
    if (const int failed = procbench::timeFrames(frameCount, renderFrame))
        return failed;
    // The first frame's output, for the comparison with the reference's.
    return renderFrame(0) && rawbench::writePackedBgra(*out, writePath) ? 0 : 1;
}

// The W3C soft light of the layers over the frames (both 8-bit), the first of each, as BGRA
// bytes: the blend our soft light implements.
QByteArray softLightReference()
{
    const PixelBufferRef source = makeFrames(true).front(), backdrop = makeFrames(false).front();
    const QByteArray cs = rawbench::packedBgra(*source), cb = rawbench::packedBgra(*backdrop);
    QByteArray out(cs.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < cs.size(); ++i) {
        if (i % 4 == 3) {
            out[i] = char(255);
            continue;
        }
        const double s = uint8_t(cs[i]) / 255.0, b = uint8_t(cb[i]) / 255.0;
        const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
        const double v = s <= 0.5 ? b - (1 - 2 * s) * b * (1 - b) : b + (2 * s - 1) * (d - b);
        out[i] = char(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &key, const QString &fallback) { return procbench::option(args, key, fallback); };
    const int frames = std::max(kDistinctFrames, option(QStringLiteral("--frames"), QStringLiteral("60")).toInt());
    const QString child = option(QStringLiteral("--child"), QString());
    // The values a compared row sets besides the defaults: pixelize's cells, its grid at (0, 0).
    const QVariantMap pixellate8{{QStringLiteral("inputScale"), 8.0},
                                 {QStringLiteral("inputCenter"), QVariant::fromValue(Vector{0, 0})}};
    if (!child.isEmpty())
        return runChild(child, child == QLatin1String("CIPixellate") ? pixellate8 : QVariantMap(), frames,
                        option(QStringLiteral("--write"), QString()));

    const QString cpus = option(QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString only = option(QStringLiteral("--only"), QString());
    const QString threads = QString::number(procbench::countCpus(cpus));
    const int loops = std::max(1, frames / kDistinctFrames);

    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("frames.gbrap")), layer = dir.filePath(QStringLiteral("layers.gbrap"));
    rawbench::writeGbrap(makeFrames(false), base);
    rawbench::writeGbrap(makeFrames(true), layer);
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
    auto ours = [&](const QString &name, const QString &writePath = QString()) {
        QStringList childArgs{"--child", name, "--frames", QString::number(loops * kDistinctFrames)};
        if (!writePath.isEmpty())
            childArgs << QStringLiteral("--write") << writePath;
        return procbench::measureChild(cpus, childArgs);
    };
    // ffmpeg's first frame of `graph` over the frames (not looped), as BGRA.
    auto reference = [&](bool two, const QString &graph) {
        const QStringList once{"-f", "rawvideo", "-pix_fmt", "gbrap", "-s", "1920x1080", "-i"};
        QStringList a = once + QStringList{two ? layer : base};
        if (two)
            a << once << base;
        a << QStringList{"-threads", threads, "-filter_complex", graph + QStringLiteral(",format=bgra"), "-frames:v", "1",
                         "-f", "rawvideo", "-"};
        return procbench::ffmpegOutput(a);
    };

    std::printf("1920x1080, cores %s, %d frames; ms per frame (processor ms per frame, all threads)\n", qPrintable(cpus),
                loops * kDistinctFrames);
    enum class Against { Ffmpeg, SoftLight, FfmpegBlueRed };
    struct Compared {
        const char *name;
        bool two;
        const char *graph;
        Against against;
        double threshold;
    };
    // The thresholds: the multiply differs by ffmpeg's 8-bit truncation of the product against
    // our rounding (measured 0.48); the soft light by our single-precision curve against the
    // double one here (measured 0.0); the pixellate by the bilinear read at the cell's centre
    // against the mean of the cell's truncated ramp (measured 0.53). A level of margin on each.
    const Compared compared[] = {
        {"CIMultiplyBlendMode", true, "[0][1]blend=all_mode=multiply", Against::Ffmpeg, 1.0},
        {"CISoftLightBlendMode", true, "[0][1]blend=all_mode=softlight", Against::SoftLight, 1.0},
        {"CIPixellate", false, "pixelize=w=8:h=8", Against::FfmpegBlueRed, 1.5},
    };
    for (const Compared &c : compared) {
        if (!only.isEmpty() && only != QLatin1String(c.name))
            continue;
        const procbench::Measure theirs = ffmpeg(c.two, QString::fromLatin1(c.graph));
        const QString written = dir.filePath(QStringLiteral("ours.bgra"));
        const procbench::Measure mine = ours(QString::fromLatin1(c.name), written);
        if (!theirs.ok() || !mine.ok()) {
            std::printf("%-26s measurement failed\n", c.name);
            procbench::check("  the measurement ran", 0, 1);
            continue;
        }
        std::printf("%-26s %7.2f (%6.2f)   ffmpeg %-30s %7.2f (%6.2f)   fps ratio %.2f\n", c.name, mine.msPerFrame(),
                    mine.cpuMsPerFrame(), c.graph, theirs.msPerFrame(), theirs.cpuMsPerFrame(), mine.fps() / theirs.fps());
        const QByteArray mineBytes = procbench::contents(written);
        if (c.against == Against::SoftLight)
            procbench::check("  first frame against the W3C soft light, mean difference in levels",
                             procbench::meanBgraDifference(mineBytes, softLightReference()), c.threshold, true);
        else if (c.against == Against::FfmpegBlueRed)
            procbench::check("  first frame against ffmpeg's, blue and red, mean difference in levels",
                             procbench::blueRedDifference(mineBytes, reference(c.two, QString::fromLatin1(c.graph))), c.threshold, true);
        else
            procbench::check("  first frame against ffmpeg's, mean difference in levels",
                             procbench::meanBgraDifference(mineBytes, reference(c.two, QString::fromLatin1(c.graph))),
                             c.threshold, true);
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
    return procbench::exitStatus();
}
