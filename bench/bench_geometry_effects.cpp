// Frame times of two geometry effects at 1920×1080 beside ffmpeg's filter for the same work:
// "PerspectiveTransform" (the frame onto a quad, over black, cut to the frame) ~ perspective
// (sense=destination, linear) with the same quad, and "TinyPlanet" (the stereographic little
// planet of the frame, bilinear, its rows over a half turn) ~ v360=input=e:output=sg at the
// frame's size, looking down, with the fields of view of our default zoom.
//
// Both sides run in processes of their own pinned to the same cores (default 0,1), with as
// many threads as cores, over the same frame made here. Ours: each frame a new image of the
// BGRA buffer through the effect, rendered to BGRA, and its pixels checked (the perspective's
// corners black and its middle the frame's; the planet opaque and not flat). ffmpeg: the
// same frame as a raw gbrap file, looped, to -f null (both filters take gbrap as it is).
// The last frame of ours is then checked against ffmpeg's (mean difference in 8-bit levels;
// for the perspective inside the quad only, where both draw the frame).
//
// Usage: bench_geometry_effects [--cpus LIST] [--frames N] [--only ROW]
//   internal: bench_geometry_effects --child ROW --frames N

#include "ProcessBench.h"
#include "RawFrameBench.h"

#include "effects/geometry/GeometryEffects.h"
#include "effects/geometry/PerspectiveFilter.h"
#include "platform/image/Filter.h"
#include "platform/image/RenderContext.h"
#include "platform/image/Vector.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

// The compared quad, bottom-up as the effect takes it: most of the frame, leaning back.
constexpr double kQuad[4][2] = {{100, 120}, {1700, 60}, {1800, 1040}, {150, 1000}}; // BL, BR, TR, TL

struct Row {
    const char *label;
    const char *effect;
    QVariantMap values;
    QString ffmpegGraph;
    // The largest mean difference from ffmpeg's frame, in 8-bit levels: both resample
    // bilinearly, ffmpeg's perspective in fixed point (measured 0.39) and v360 from its own
    // map, with the stretched pixels at the planet's centre and along its seam the most
    // apart (measured 0.83); about a level of margin over rounding.
    double threshold;
};

// v360's field of view, in degrees, across `pixels` of a stereographic view whose 90° from
// the point below lies at our planet's radius at its default zoom.
double fieldOfView(int pixels)
{
    const double radius = 2 * std::numbers::pi * 0.05 * std::min(rawbench::kWidth, rawbench::kHeight);
    return 4 * std::atan(pixels / 2.0 / radius) * 180 / std::numbers::pi;
}

QList<Row> rows()
{
    const auto at = [](int i) { return QVariant::fromValue(Vector{kQuad[i][0], kQuad[i][1]}); };
    return {{"PerspectiveTransform", "PerspectiveTransform",
             {{"inputBottomLeft", at(0)}, {"inputBottomRight", at(1)}, {"inputTopRight", at(2)}, {"inputTopLeft", at(3)}},
             rawbench::perspectiveGraph(kQuad), 1.0},
            // The planet with its rows spread over a half turn, as an equirectangular frame's
            // are; v360 looking straight down with the fields of view that put 90° from the
            // ground where ours does (half the side is tan(fov/4) there, R = 2π·0.05·1080).
            {"TinyPlanet", "TinyPlanet", {{"inputPlanetFactor", std::numbers::pi / 2}},
             QStringLiteral("v360=input=e:output=sg:w=1920:h=1080:pitch=-90:h_fov=%1:v_fov=%2")
                 .arg(fieldOfView(rawbench::kWidth), 0, 'f', 3)
                 .arg(fieldOfView(rawbench::kHeight), 0, 'f', 3),
             1.5}};
}

const uint8_t *pixelOf(const PixelBuffer &buffer, int x, int row)
{
    return static_cast<const uint8_t *>(buffer.baseAddress()) + size_t(row) * buffer.bytesPerRow() + 4 * size_t(x);
}

// What the timed output must show; false (and a message) when it does not.
bool checked(const Row &row, const PixelBuffer &out, const PixelBuffer &frame)
{
    const int w = rawbench::kWidth, h = rawbench::kHeight;
    if (QLatin1String(row.effect) == QLatin1String("PerspectiveTransform")) {
        for (const auto &[x, y] : {std::pair{2, 2}, std::pair{w - 3, 2}, std::pair{2, h - 3}, std::pair{w - 3, h - 3}}) {
            const uint8_t *p = pixelOf(out, x, y);
            if (p[0] || p[1] || p[2] || p[3] != 255) {
                std::fprintf(stderr, "perspective: corner (%d, %d) is not black\n", x, y);
                return false;
            }
        }
        // The quad's centre shows the frame's centre, give or take the resampling.
        const uint8_t *middle = pixelOf(out, w / 2, h / 2);
        const uint8_t *source = pixelOf(frame, w / 2, h / 2);
        if (std::abs(int(middle[0]) - int(source[0])) > 40 || std::abs(int(middle[2]) - int(source[2])) > 40) {
            std::fprintf(stderr, "perspective: the middle does not show the frame\n");
            return false;
        }
        return true;
    }
    const uint8_t *centre = pixelOf(out, w / 2, h / 2);
    const uint8_t *corner = pixelOf(out, 2, 2);
    if (centre[3] != 255 || corner[3] != 255 || (centre[0] == corner[0] && centre[2] == corner[2])) {
        std::fprintf(stderr, "tiny planet: not the opaque planet expected\n");
        return false;
    }
    return true;
}

int runChild(const Row &row, int frameCount, const QString &writePath)
{
    registerGeometryEffects();
    const PixelBufferRef frame = rawbench::makeFrame();
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    const QVariantMap unmanaged{{QStringLiteral("kCIImageColorSpace"), QVariant()}};
    const PixelBufferRef out = PixelBuffer::create(rawbench::kWidth, rawbench::kHeight, kCVPixelFormatType_32BGRA);
    const Rect bounds(0, 0, rawbench::kWidth, rawbench::kHeight);
    const auto effect = Filter::filterWithName(QString::fromLatin1(row.effect));
    if (!effect)
        return 1;
    effect->setDefaults();
    if (auto *perspective = dynamic_cast<PerspectiveFilter *>(effect.get()))
        perspective->setupInputForSize(Size{bounds.width, bounds.height});
    for (auto it = row.values.begin(); it != row.values.end(); ++it)
        effect->setValue(it.key(), it.value());
    const auto renderFrame = [&](int) {
        effect->setValue(QStringLiteral("inputImage"), QVariant::fromValue(Image::imageWithPixelBuffer(frame, unmanaged)));
        return context.render(effect->outputImage(), *out, bounds, {});
    };
    if (!renderFrame(0) || !checked(row, *out, *frame))
        return 1;
    if (const int failed = procbench::timeFrames(frameCount, renderFrame))
        return failed;
    return rawbench::writePackedBgra(*out, writePath) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int frames = std::max(1, procbench::option(args, QStringLiteral("--frames"), QStringLiteral("60")).toInt());
    const QString child = procbench::option(args, QStringLiteral("--child"), QString());
    const QList<Row> table = rows();
    if (!child.isEmpty()) {
        for (const Row &row : table)
            if (child == QLatin1String(row.label))
                return runChild(row, frames, procbench::option(args, QStringLiteral("--write"), QString()));
        return 1;
    }

    const QString cpus = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString only = procbench::option(args, QStringLiteral("--only"), QString());
    const QString threads = QString::number(procbench::countCpus(cpus));
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frame.gbrap"));
    rawbench::writeGbrap(rawbench::makeFrame(), raw);

    std::printf("1920x1080, cores %s, %d frames, load %s; ms per frame (processor ms per frame, all threads)\n",
                qPrintable(cpus), frames, qPrintable(procbench::loadAverage()));
    for (const Row &row : table) {
        if (!only.isEmpty() && only != QLatin1String(row.label))
            continue;
        const procbench::Measure theirs = procbench::measureFfmpeg(
            cpus, {"-hide_banner", "-nostdin", "-benchmark", "-f", "rawvideo", "-pix_fmt", "gbrap", "-s", "1920x1080",
                   "-stream_loop", QString::number(frames - 1), "-i", raw, "-threads", threads, "-filter_threads", threads,
                   "-vf", row.ffmpegGraph, "-f", "null", "-"});
        const QString written = dir.filePath(QStringLiteral("ours.bgra"));
        const procbench::Measure mine = procbench::measureChild(
            cpus, {"--child", QString::fromLatin1(row.label), "--frames", QString::number(frames), "--write", written});
        if (!theirs.ok() || !mine.ok()) {
            std::printf("%-22s measurement failed\n", row.label);
            procbench::check("  the measurement ran", 0, 1);
            continue;
        }
        std::printf("%-22s %7.2f (%6.2f)   ffmpeg %-12s %7.2f (%6.2f)   fps ratio %.2f\n", row.label, mine.msPerFrame(),
                    mine.cpuMsPerFrame(), qPrintable(row.ffmpegGraph.section(QLatin1Char('='), 0, 0)), theirs.msPerFrame(),
                    theirs.cpuMsPerFrame(), mine.fps() / theirs.fps());
        const QByteArray reference = procbench::ffmpegOutput(
            {"-f", "rawvideo", "-pix_fmt", "gbrap", "-s", "1920x1080", "-i", raw, "-threads", threads, "-vf",
             row.ffmpegGraph + QStringLiteral(",format=bgra"), "-frames:v", "1", "-f", "rawvideo", "-"});
        const bool quad = QLatin1String(row.effect) == QLatin1String("PerspectiveTransform");
        procbench::check(quad ? "  the frame inside the quad against ffmpeg's, mean difference in levels"
                              : "  the frame against ffmpeg's, mean difference in levels",
                         quad ? rawbench::differenceInsideQuad(procbench::contents(written), reference, kQuad)
                              : procbench::meanBgraDifference(procbench::contents(written), reference),
                         row.threshold, true);
    }
    return procbench::exitStatus();
}
