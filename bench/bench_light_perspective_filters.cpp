// Frame times of the light and perspective built-ins at 1920×1080, beside ffmpeg where it
// has the same operation: CIPerspectiveTransform ~ perspective (sense=destination, linear,
// gbrap) with the same quad. Every other filter of the family is timed at its defaults, and
// straighten, which is the identity there, also at 10°.
//
// Both sides run in processes of their own pinned to the same cores (default 0,1), with as
// many threads as cores, over the same frame made here. Ours: each frame a new image of the
// BGRA buffer, the filter's output rendered to BGRA (over its own extent when that is
// finite, else over the frame). ffmpeg: the same frame as a raw gbrap file, looped, to -f
// null.
//
// Usage: bench_light_perspective_filters [--cpus LIST] [--frames N] [--only ROW]
//   internal: bench_light_perspective_filters --child ROW --frames N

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
};

QList<Row> rows()
{
    const auto at = [](int i) { return QVariant::fromValue(Vector{kQuad[i][0], kQuad[i][1]}); };
    QList<Row> list{{"CIPerspectiveTransform quad", "CIPerspectiveTransform",
                     {{"inputBottomLeft", at(0)}, {"inputBottomRight", at(1)}, {"inputTopRight", at(2)}, {"inputTopLeft", at(3)}}}};
    for (const char *name : {"CIPerspectiveTransform", "CIPerspectiveCorrection", "CIStraightenFilter", "CIStretchCrop",
                             "CISunbeamsGenerator", "CILenticularHaloGenerator", "CIStarShineGenerator", "CISpotLight",
                             "CIDepthOfField"})
        list.append({name, name, {}});
    list.append({"CIStraightenFilter 10deg", "CIStraightenFilter", {{"inputAngle", 10 * std::numbers::pi / 180}}});
    return list;
}

int runChild(const Row &row, int frameCount)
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
            bounds = e.isInfinite() || e.isEmpty() ? Rect(0, 0, rawbench::kWidth, rawbench::kHeight) : e.integral();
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
    return 0;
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
                return runChild(row, frames);
        return 1;
    }

    const QString cpus = option(QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString only = option(QStringLiteral("--only"), QString());
    const QString threads = QString::number(procbench::countCpus(cpus));
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frame.gbrap"));
    rawbench::writeGbrap(rawbench::makeFrame(), raw);
    auto ours = [&](const Row &row) {
        return procbench::measureChild(cpus, {"--child", QString::fromLatin1(row.label), "--frames", QString::number(frames)});
    };

    std::printf("1920x1080, cores %s, %d frames; ms per frame (processor ms per frame, all threads)\n", qPrintable(cpus), frames);
    // ffmpeg's corners are top-down: top-left, top-right, bottom-left, bottom-right.
    const int order[4] = {3, 2, 0, 1};
    QStringList corners;
    for (int k = 0; k < 4; ++k)
        corners << QStringLiteral("x%1=%2:y%1=%3").arg(k).arg(kQuad[order[k]][0]).arg(rawbench::kHeight - kQuad[order[k]][1]);
    const QString graph = QStringLiteral("perspective=%1:sense=destination").arg(corners.join(QLatin1Char(':')));
    if (only.isEmpty() || only == QLatin1String(table[0].label)) {
        const procbench::Measure theirs = procbench::measureFfmpeg(
            cpus, {"-hide_banner", "-nostdin", "-benchmark", "-f", "rawvideo", "-pix_fmt", "gbrap", "-s", "1920x1080", "-stream_loop",
                   QString::number(frames - 1), "-i", raw, "-threads", threads, "-filter_threads", threads, "-vf", graph, "-f",
                   "null", "-"});
        const procbench::Measure mine = ours(table[0]);
        if (theirs.ok() && mine.ok())
            std::printf("%-28s %7.2f (%6.2f)   ffmpeg perspective %7.2f (%6.2f)   fps ratio %.2f\n", table[0].label,
                        mine.msPerFrame(), mine.cpuMsPerFrame(), theirs.msPerFrame(), theirs.cpuMsPerFrame(),
                        mine.fps() / theirs.fps());
        else
            std::printf("%-28s measurement failed\n", table[0].label);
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
    return 0;
}
