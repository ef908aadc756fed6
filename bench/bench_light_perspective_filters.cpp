// Frame times of the light and perspective built-ins at 1920×1080, beside ffmpeg where it
// has the same operation: CIPerspectiveTransform ~ perspective (sense=destination, linear,
// gbrap) with the same quad. Every other filter of the family is timed at its defaults, and
// straighten, which is the identity there, also at 10°.
//
// Both sides run in processes of their own pinned to the same cores (default 0,1), with as
// many threads as cores, over the same frame made here. Ours: each frame a new image of the
// BGRA buffer, the filter's output rendered to BGRA (over its own extent when that is
// finite, else over the frame; the compared row over the frame, as ffmpeg's is). ffmpeg: the
// same frame as a raw gbrap file, looped, to -f null (perspective takes gbrap as it is).
// The compared row's last frame is checked against ffmpeg's inside the quad, where both draw
// the frame (outside it ours is clear and ffmpeg repeats the edge pixels): mean difference
// in 8-bit levels at most 1, both bilinear, ffmpeg's in fixed point (measured 0.39).
//
// Usage: bench_light_perspective_filters [--cpus LIST] [--frames N] [--only ROW]
//   internal: bench_light_perspective_filters --child ROW --frames N [--write PATH]

#include "ProcessBench.h"
#include "RawFrameBench.h"

#include "platform/image/BuiltinFilters.h"
#include "platform/image/Filter.h"
#include "platform/image/RenderContext.h"
#include "platform/image/Vector.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <numbers>
#include <vector>

namespace {

// The compared quad, bottom-up as the filter takes it: most of the frame, leaning back.
constexpr double kQuad[4][2] = {{100, 120}, {1700, 60}, {1800, 1040}, {150, 1000}}; // BL, BR, TR, TL

struct Row {
    const char *label;
    const char *filter;
    QVariantMap values;
    // Rendered over the frame whatever its extent: the row compared with ffmpeg's frame.
    bool overFrame = false;
};

QList<Row> rows()
{
    const auto at = [](int i) { return QVariant::fromValue(Vector{kQuad[i][0], kQuad[i][1]}); };
    QList<Row> list{{"CIPerspectiveTransform quad", "CIPerspectiveTransform",
                     {{"inputBottomLeft", at(0)}, {"inputBottomRight", at(1)}, {"inputTopRight", at(2)}, {"inputTopLeft", at(3)}},
                     true}};
    for (const char *name : {"CIPerspectiveTransform", "CIPerspectiveCorrection", "CIStraightenFilter", "CIStretchCrop",
                             "CISunbeamsGenerator", "CILenticularHaloGenerator", "CIStarShineGenerator", "CISpotLight",
                             "CIDepthOfField"})
        list.append({name, name, {}});
    list.append({"CIStraightenFilter 10deg", "CIStraightenFilter", {{"inputAngle", 10 * std::numbers::pi / 180}}});
    return list;
}

int runChild(const Row &row, int frameCount, const QString &writePath)
{
    registerBuiltinFilters();
    const PixelBufferRef frame = rawbench::makeFrame();
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    const QVariantMap unmanaged{{QStringLiteral("kCIImageColorSpace"), QVariant()}};
    PixelBufferRef out;
    Rect bounds;
    auto renderFrame = [&] {
        auto filter = Filter::filterWithName(QString::fromLatin1(row.filter));
        if (filter->inputKeys().contains(QStringLiteral("inputImage")))
            filter->setValue(QStringLiteral("inputImage"), QVariant::fromValue(Image::imageWithPixelBuffer(frame, unmanaged)));
        for (auto it = row.values.begin(); it != row.values.end(); ++it)
            filter->setValue(it.key(), it.value());
        const Image image = filter->outputImage();
        if (!out) {
            const Rect e = image.extent();
            bounds = row.overFrame || e.isInfinite() || e.isEmpty() ? Rect(0, 0, rawbench::kWidth, rawbench::kHeight)
                                                                    : e.integral();
            out = PixelBuffer::create(int(bounds.width), int(bounds.height), kCVPixelFormatType_32BGRA);
        }
        return context.render(image, *out, bounds, {});
    };
    if (!renderFrame()) // warm-up: scratch arenas, threads
        return 1;
    const double cpuStart = procbench::ownCpuSeconds();
    const auto start = procbench::Clock::now();
    for (int i = 0; i < frameCount; ++i)
        renderFrame();
    const double seconds = std::chrono::duration<double>(procbench::Clock::now() - start).count();
    procbench::printMeasure({double(frameCount), seconds, procbench::ownCpuSeconds() - cpuStart});
    return rawbench::writePackedBgra(*out, writePath) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &key, const QString &fallback) {
        const qsizetype i = args.indexOf(key);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const int frames = std::max(1, option(QStringLiteral("--frames"), QStringLiteral("60")).toInt());
    const QString child = option(QStringLiteral("--child"), QString());
    const QList<Row> table = rows();
    if (!child.isEmpty()) {
        for (const Row &row : table)
            if (child == QLatin1String(row.label))
                return runChild(row, frames, option(QStringLiteral("--write"), QString()));
        return 1;
    }

    const QString cpus = option(QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString only = option(QStringLiteral("--only"), QString());
    const QString threads = QString::number(procbench::countCpus(cpus));
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frame.gbrap"));
    rawbench::writeGbrap(rawbench::makeFrame(), raw);
    auto ours = [&](const Row &row, const QString &writePath = QString()) {
        QStringList childArgs{"--child", QString::fromLatin1(row.label), "--frames", QString::number(frames)};
        if (!writePath.isEmpty())
            childArgs << QStringLiteral("--write") << writePath;
        return procbench::measureChild(cpus, childArgs);
    };

    std::printf("1920x1080, cores %s, %d frames, load %s; ms per frame (processor ms per frame, all threads)\n", qPrintable(cpus), frames,
                qPrintable(procbench::loadAverage()));
    const QString graph = rawbench::perspectiveGraph(kQuad);
    if (only.isEmpty() || only == QLatin1String(table[0].label)) {
        const procbench::Measure theirs = procbench::measureFfmpeg(
            cpus, {"-hide_banner", "-nostdin", "-benchmark", "-f", "rawvideo", "-pix_fmt", "gbrap", "-s", "1920x1080", "-stream_loop",
                   QString::number(frames - 1), "-i", raw, "-threads", threads, "-filter_threads", threads, "-vf", graph, "-f",
                   "null", "-"});
        const QString written = dir.filePath(QStringLiteral("ours.bgra"));
        const procbench::Measure mine = ours(table[0], written);
        if (theirs.ok() && mine.ok()) {
            std::printf("%-28s %7.2f (%6.2f)   ffmpeg perspective %7.2f (%6.2f)   fps ratio %.2f\n", table[0].label,
                        mine.msPerFrame(), mine.cpuMsPerFrame(), theirs.msPerFrame(), theirs.cpuMsPerFrame(),
                        mine.fps() / theirs.fps());
            const QByteArray reference = procbench::ffmpegOutput(
                {"-f", "rawvideo", "-pix_fmt", "gbrap", "-s", "1920x1080", "-i", raw, "-threads", threads, "-vf",
                 graph + QStringLiteral(",format=bgra"), "-frames:v", "1", "-f", "rawvideo", "-"});
            procbench::check("  the frame inside the quad against ffmpeg's, mean difference in levels",
                             rawbench::differenceInsideQuad(procbench::contents(written), reference, kQuad), 1.0, true);
        } else {
            std::printf("%-28s measurement failed\n", table[0].label);
            procbench::check("  the measurement ran", 0, 1);
        }
    }
    for (const Row &row : table.mid(1)) {
        if (!only.isEmpty() && only != QLatin1String(row.label))
            continue;
        const procbench::Measure m = ours(row);
        if (m.ok())
            std::printf("%-28s %7.2f (%6.2f)\n", row.label, m.msPerFrame(), m.cpuMsPerFrame());
        else
            std::printf("%-28s measurement failed\n", row.label);
    }
    return procbench::exitStatus();
}
