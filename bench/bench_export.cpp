// The export beside ffmpeg: a generated 10 s 25 fps H.264 + AAC source (1080p, and 2160p)
// exported by the window's VideoExporter and by ffmpeg writing the same file with our
// writer's encoder settings (libx264 at its defaults at the engine's preset "medium",
// profile high, yuv420p; AAC at 192 kbit/s), each in its own process pinned to the same
// cores, once on two cores and once on all:
// - the chain CIColorControls (contrast 1.1, saturation 1.2), CIToneCurve (0/0, 0.25/0.2,
//   0.5/0.5, 0.75/0.8, 1/1) and CIGaussianBlur σ 4 over 2 … 6 s, beside
//     -vf "eq=contrast=1.1:saturation=1.2,curves=all='…',gblur=sigma=4:enable='between(t,2,6)'"
//   and beside ffmpeg's plain transcode (wanted: ≥ 3× ffmpeg's graph, ≥ 0.70× the transcode);
// - an empty chain beside the plain transcode (wanted: ≥ 0.95×);
// - the peak memory of a 60 s export against the 10 s one (wanted: ≤ 1.1×);
// - the outputs' tags by ffprobe and their SSIM against ffmpeg's.
// The four exports of a row run --runs times (2 unless told), in turns, every other round in
// the reverse order, and each one's fastest run counts. An encoder touches a few hundred
// megabytes of fresh memory as it starts; this machine hands freed memory back to its host
// after a few seconds, and touching it again costs the first export after a pause up to a few
// seconds of processor time, where one started right after another gets the memory that one
// freed. With one run each in a fixed order that fell on the chain, always first.
//
//   bench_export [--cpus 6,7] [--all 0-7] [--sizes 1080,2160] [--seconds 10] [--runs 2]

#include "ExportBench.h"
#include "ProcessBench.h"

#include "export/ExportWindow.h"
#include "export/VideoExporter.h"
#include "model/EffectChain.h"
#include "model/FilterEntry.h"
#include "platform/image/BuiltinFilters.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/RenderContext.h"
#include "platform/image/Filter.h"
#include "platform/image/Vector.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace benchexport {

const QString kGraph = QStringLiteral("eq=contrast=1.1:saturation=1.2,curves=all='0/0 0.25/0.2 0.5/0.5 0.75/0.8 "
                                      "1/1',gblur=sigma=4:enable='between(t,2,6)'");

long peakKilobytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A window around a composition of one movie, as the composition build lays a main clip.
using BenchWindow = exportbench::Window;

bool compose(const QString &path, ExportSource &e)
{
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
    if (!asset)
        return false;
    const auto videoTracks = asset->tracksWithMediaType(MediaTypeVideo);
    const auto audioTracks = asset->tracksWithMediaType(MediaTypeAudio);
    if (videoTracks.empty() || audioTracks.empty())
        return false;
    auto composition = MutableComposition::composition();
    const auto video = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    const auto audio = composition->addMutableTrackWithMediaType(MediaTypeAudio);
    const TimeRange whole = videoTracks.front()->timeRange();
    video->insertTimeRange(whole, videoTracks.front(), MediaTime::zero());
    audio->insertTimeRange(TimeRange::make(MediaTime::zero(), whole.duration), audioTracks.front(), MediaTime::zero());
    const Size size = videoTracks.front()->naturalSize();
    const auto videoComposition = exportbench::videoCompositionOf(*composition, video->trackID(), size, 25);
    auto mix = MutableAudioMix::audioMix();
    auto parameters = MutableAudioMixInputParameters::audioMixInputParameters();
    parameters->setTrackID(audio->trackID());
    mix->setInputParameters({parameters});

    e.playerAsset = composition;
    e.currentComposition = composition;
    e.currentVideoComposition = videoComposition;
    e.currentAudioMix = mix;
    e.audioTrackParameters = {parameters};
    e.renderSize = size;
    e.colorProperties = ExportSettings::colourTags(1)->toMap();
    e.estimatedDataRate = videoTracks.front()->estimatedDataRate();
    e.mainAudioTrackSampleRate = 48000;
    e.videoTimeScale = 600;
    e.currentPreviewSize = size;
    e.assetURL = QUrl::fromLocalFile(path);
    // The window's context, as its preview made it: working in the source's own space.
    e.coreImageContext = exportbench::rec709Context();
    return true;
}

FilterEntryRef entry(std::unique_ptr<Filter> effect, double start, double end)
{
    auto e = std::make_shared<FilterEntry>();
    e->filterObject = std::shared_ptr<Filter>(std::move(effect));
    e->filterState = true;
    e->filterTime = {MediaTime::makeWithSeconds(start, 600), MediaTime::makeWithSeconds(end, 600)};
    return e;
}

// The child: exports `source` to `destination` with or without the chain and prints its
// figures and peak memory.
int exportChild(const QString &source, const QString &destination, bool withChain)
{
    registerBuiltinFilters();
    BenchWindow window;
    if (!compose(source, window.source))
        return 1;
    const double seconds = window.source.currentComposition->duration().seconds();
    EffectChain chain;
    if (withChain) {
        std::unique_ptr<Filter> controls = Filter::filterWithName(QStringLiteral("CIColorControls"));
        std::unique_ptr<Filter> curve = Filter::filterWithName(QStringLiteral("CIToneCurve"));
        std::unique_ptr<Filter> blur = Filter::filterWithName(QStringLiteral("CIGaussianBlur"));
        if (!controls || !curve || !blur)
            return 1;
        controls->setValue(QStringLiteral("inputContrast"), 1.1);
        controls->setValue(QStringLiteral("inputSaturation"), 1.2);
        const double points[5][2] = {{0, 0}, {0.25, 0.2}, {0.5, 0.5}, {0.75, 0.8}, {1, 1}};
        for (int i = 0; i < 5; ++i)
            curve->setValue(QStringLiteral("inputPoint%1").arg(i), QVariant::fromValue(Vector{points[i][0], points[i][1]}));
        blur->setValue(QStringLiteral("inputRadius"), 4.0);
        chain.appendEntry(entry(std::move(controls), 0, seconds));
        chain.appendEntry(entry(std::move(curve), 0, seconds));
        chain.appendEntry(entry(std::move(blur), 2, 6));
    }
    VideoExporter exporter(chain, window, window, window.playback);
    exporter.settings().savingQualityType = 1;
    exporter.settings().savingCodecType = ExportSettings::H264;
    exporter.settings().savingAudioQualityType = 2;
    bool ended = false, completed = false;
    QObject::connect(&exporter, &VideoExporter::exportEnded, [&](bool ok) {
        ended = true;
        completed = ok;
    });
    const double cpuStart = procbench::ownCpuSeconds();
    const auto start = procbench::Clock::now();
    exporter.saveVideoToURL({QUrl::fromLocalFile(destination)});
    procbench::spinUntil([&] { return ended || exporter.completionSheetIsOpen(); }, 3600000);
    const double elapsed = std::chrono::duration<double>(procbench::Clock::now() - start).count();
    const double cpu = procbench::ownCpuSeconds() - cpuStart;
    if (exporter.completionSheetIsOpen()) {
        exporter.videoSavedOkFrom(nullptr);
        completed = true;
    }
    if (!completed)
        return 1;
    const auto written = Asset::assetWithURL(QUrl::fromLocalFile(destination));
    const auto track = written ? written->tracksWithMediaType(MediaTypeVideo) : std::vector<std::shared_ptr<AssetTrack>>{};
    const double frames = track.empty() ? 0 : std::round(track.front()->timeRange().duration.seconds() * 25);
    procbench::printMeasure({frames, elapsed, cpu});
    std::printf("maxrss=%ld\n", peakKilobytes());
    return 0;
}

using procbench::run;

struct Child
{
    procbench::Measure measure;
    double peakMiB = 0;
};

Child measureOurs(const QString &cpus, const QString &source, const QString &out, bool chain)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("taskset"), {"-c", cpus, QCoreApplication::applicationFilePath(), "--child", source, "--out",
                                        out, "--chain", chain ? "1" : "0"});
    p.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (p.exitCode() != 0)
        std::fprintf(stderr, "ours failed: %s\n", p.readAllStandardError().constData());
    return {{procbench::valueOf(output, QStringLiteral("frames")), procbench::valueOf(output, QStringLiteral("seconds")),
             procbench::valueOf(output, QStringLiteral("cpu"))},
            procbench::valueOf(output, QStringLiteral("maxrss")) / 1024.0};
}

procbench::Measure measureTheirs(const QString &cpus, const QString &source, const QString &out, bool graph)
{
    QStringList args{"-benchmark", "-y", "-i", source};
    if (graph)
        args << "-vf" << kGraph;
    args << QStringList{"-c:v", "libx264", "-preset", "medium", "-profile:v", "high", "-pix_fmt", "yuv420p",
                        "-c:a", "aac", "-b:a", "192k", out};
    return procbench::measureFfmpeg(cpus, args);
}

// ffprobe's codec, profile, pixel format and colour tags of the video stream.
QString tags(const QString &path)
{
    const QJsonObject all = QJsonDocument::fromJson(run(QStringLiteral("ffprobe"),
                                                        {"-v", "error", "-select_streams", "v:0", "-show_streams",
                                                         "-of", "json", path})
                                                        .toUtf8())
                                .object();
    const QJsonObject v = all.value(QLatin1String("streams")).toArray().at(0).toObject();
    auto s = [&](const char *k) { return v.value(QLatin1String(k)).toVariant().toString(); };
    return QStringLiteral("%1 %2 %3 %4/%5/%6").arg(s("codec_name"), s("profile"), s("pix_fmt"), s("color_primaries"),
                                                    s("color_transfer"), s("color_space"));
}

double ssim(const QString &a, const QString &b)
{
    const QString out = run(QStringLiteral("ffmpeg"), {"-v", "info", "-i", a, "-i", b, "-lavfi", "ssim", "-f", "null", "-"});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

QString makeSource(const QString &path, int height, double seconds)
{
    const int width = height * 16 / 9;
    const QString out = run(QStringLiteral("ffmpeg"),
                            {"-v", "error", "-y", "-f", "lavfi", "-i",
                             QStringLiteral("testsrc2=s=%1x%2:r=25:d=%3").arg(width).arg(height).arg(seconds), "-f",
                             "lavfi", "-i", QStringLiteral("anoisesrc=d=%1:c=pink:r=48000:a=0.3").arg(seconds), "-ac",
                             "2", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-colorspace",
                             "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-c:a", "aac", "-b:a", "192k",
                             "-shortest", path});
    return QFile::exists(path) ? path : (std::fprintf(stderr, "cannot make the source: %s\n", qPrintable(out)), QString());
}

void row(const char *name, const procbench::Measure &m, double peakMiB = 0)
{
    std::printf("    %-22s %6.1f fps (%4.0f frames in %6.2f s, cpu %7.2f s)", name, m.fps(), m.frames, m.seconds,
                m.cpuSeconds);
    if (peakMiB > 0)
        std::printf(", peak %5.0f MB", peakMiB);
    std::printf("\n");
}

} // namespace benchexport

int main(int argc, char **argv)
{
    const QStringList args = procbench::arguments(argc, argv);
    if (args.contains(QStringLiteral("--child"))) {
        QApplication app(argc, argv);
        return benchexport::exportChild(procbench::option(args, QStringLiteral("--child"), {}),
                                        procbench::option(args, QStringLiteral("--out"), {}),
                                        procbench::option(args, QStringLiteral("--chain"), QStringLiteral("0")) == "1");
    }
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    using namespace benchexport;
    const QString pinned = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("6,7"));
    const QString all = procbench::option(args, QStringLiteral("--all"),
                                           QStringLiteral("0-%1").arg(QThread::idealThreadCount() - 1));
    const QStringList sizes = procbench::option(args, QStringLiteral("--sizes"), QStringLiteral("1080,2160")).split(',');
    const double seconds = procbench::option(args, QStringLiteral("--seconds"), QStringLiteral("10")).toDouble();
    const int runs = std::max(1, procbench::option(args, QStringLiteral("--runs"), QStringLiteral("2")).toInt());
    QTemporaryDir dir;

    for (const QString &size : sizes) {
        const int height = size.toInt();
        const QString source = makeSource(dir.filePath(QStringLiteral("src%1.mp4").arg(height)), height, seconds);
        if (source.isEmpty())
            return 1;
        for (const QString &cpus : {pinned, all}) {
            std::printf("export of %g s %dp25 on cpus %s (%d), fastest of %d runs each, load %s\n", seconds, height,
                        qPrintable(cpus), procbench::countCpus(cpus), runs, qPrintable(procbench::loadAverage()));
            auto file = [&](const char *name) { return dir.filePath(QStringLiteral("%1-%2.mov").arg(QLatin1String(name)).arg(height)); };
            Child chain, empty;
            procbench::Measure graph, plain;
            auto keepFastest = [](procbench::Measure *best, double *bestPeak, const procbench::Measure &m, double peak) {
                if (!m.ok())
                    return false;
                if (!best->ok() || m.seconds < best->seconds) {
                    *best = m;
                    *bestPeak = peak;
                }
                return true;
            };
            const std::function<bool()> exports[] = {
                [&] {
                    const Child c = measureOurs(cpus, source, file("ours-chain"), true);
                    return keepFastest(&chain.measure, &chain.peakMiB, c.measure, c.peakMiB);
                },
                [&] {
                    const Child c = measureOurs(cpus, source, file("ours-empty"), false);
                    return keepFastest(&empty.measure, &empty.peakMiB, c.measure, c.peakMiB);
                },
                [&] {
                    const procbench::Measure m = measureTheirs(cpus, source, file("ffmpeg-graph"), true);
                    return keepFastest(&graph, &graph.peakMiB, m, m.peakMiB);
                },
                [&] {
                    const procbench::Measure m = measureTheirs(cpus, source, file("ffmpeg-plain"), false);
                    return keepFastest(&plain, &plain.peakMiB, m, m.peakMiB);
                },
            };
            for (int run = 0; run < runs; ++run)
                for (int i = 0; i < 4; ++i)
                    if (!exports[run % 2 == 0 ? i : 3 - i]())
                        return 1;
            row("ours, chain", chain.measure, chain.peakMiB);
            row("ours, empty chain", empty.measure, empty.peakMiB);
            row("ffmpeg, filter graph", graph, graph.peakMiB);
            row("ffmpeg, plain transcode", plain, plain.peakMiB);
            std::printf("    chain / ffmpeg graph:      %5.2f (wanted >= 3)\n", chain.measure.fps() / graph.fps());
            std::printf("    chain / plain transcode:   %5.2f (wanted >= 0.70, aim 0.75)\n", chain.measure.fps() / plain.fps());
            std::printf("    ffmpeg graph / transcode:  %5.2f\n", graph.fps() / plain.fps());
            std::printf("    empty / plain transcode:   %5.2f (wanted >= 0.95)\n", empty.measure.fps() / plain.fps());
            if (cpus == all) {
                std::printf("    tags: ours %s | ffmpeg %s\n", qPrintable(tags(file("ours-chain"))),
                            qPrintable(tags(file("ffmpeg-graph"))));
                std::printf("    SSIM ours/ffmpeg: chain %.4f, empty %.4f\n", ssim(file("ours-chain"), file("ffmpeg-graph")),
                            ssim(file("ours-empty"), file("ffmpeg-plain")));
            }
        }
    }

    // Memory does not grow with the length: a 60 s export against the 10 s one.
    const QString shortSource = makeSource(dir.filePath(QStringLiteral("mem10.mp4")), 1080, 10);
    const QString longSource = makeSource(dir.filePath(QStringLiteral("mem60.mp4")), 1080, 60);
    const Child shortRun = measureOurs(all, shortSource, dir.filePath(QStringLiteral("mem10.mov")), true);
    const Child longRun = measureOurs(all, longSource, dir.filePath(QStringLiteral("mem60.mov")), true);
    std::printf("peak memory of the export with the chain at 1080p: 10 s %.0f MB, 60 s %.0f MB: %.2fx (wanted <= 1.10)\n",
                shortRun.peakMiB, longRun.peakMiB, longRun.peakMiB / shortRun.peakMiB);
    return 0;
}
