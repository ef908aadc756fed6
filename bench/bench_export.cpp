// The export beside ffmpeg: a generated 10 s 25 fps H.264 + AAC source (1080p, and 2160p)
// exported by the window's VideoExporter and by ffmpeg writing the same file with our
// writer's encoder settings (libx264 at its defaults at the engine's preset "medium",
// profile high, yuv420p; AAC at 192 kbit/s), each in its own process pinned to the same
// cores, once on those cores and once on all. ffmpeg gets our threads: as many decoding and
// filtering threads as cores (-threads, -filter_threads, -filter_complex_threads), and the
// encoder chooses its own, as ours does.
// - the chain CIColorControls (contrast 1.1, saturation 1.2), CIToneCurve (0/0, 0.25/0.2,
//   0.5/0.5, 0.75/0.8, 1/1) and CIGaussianBlur σ 4 over 2 … 6 s, beside
//     -vf "eq=contrast=1.1:saturation=1.2,curves=all='…',gblur=sigma=4:enable='between(t,2,6)'"
//   and beside ffmpeg's plain transcode (wanted: chain ÷ transcode ≥ 0.85 at 1080p, ≥ 0.80
//   at 2160p; the encoder takes most of each frame, so this puts the chain at about 1.1×
//   ffmpeg's graph or more);
// - an empty chain beside the plain transcode (wanted: ≥ 0.95×);
// - a second video laid over the movie at half its size, in the middle ("Animated
//   Composition", no shadow) and a title ("Text", DejaVu Sans, white, centred, no shadow)
//   beside
//     -filter_complex "[1]scale=iw/2:ih/2[s];[0][s]overlay=W/4:H/4,drawtext=…"
//   (wanted: ≥ 1×);
// - the peak memory of a 60 s export against the 10 s one (wanted: ≤ 1.1×), and eleven
//   exports of a 2 s movie in one process: the resident memory the last ten leave beyond
//   what the first left (wanted: ≤ 16 MB) and their peak against one export's (≤ 1.1×).
// The wanted ratios on the pinned cores are checks, and so are each row's outputs; a failed
// check fails the bench: ours against ffmpeg's by SSIM (≥ 0.95), and the colours ours
// states by ffprobe (Rec. 709 in all three tags, video range), once with the source's colour
// properties and once for a source that states none, as the window hands such a movie over.
// The exports of a row run --runs times (3 unless told), in turns, every other round in
// the reverse order, and each one's fastest run counts. An encoder touches a few hundred
// megabytes of fresh memory as it starts; this machine hands freed memory back to its host
// after a few seconds, and touching it again costs the first export after a pause up to a few
// seconds of processor time, where one started right after another gets the memory that one
// freed. With one run each in a fixed order that fell on the chain, always first. The same
// export alone, run after run, spent from 0.2 to 5.8 s in the kernel clearing those pages
// (7.8 against 12.6 s of wall time at 1080p), and ffmpeg's plain transcode from 0.2 to 4.5 s
// (6.5 against 10.6 s); with two runs both of a row's were now and then slow, so it takes three.
// Turns and fastest runs did not settle it at 2160p, where the empty chain and the plain
// transcode differ by less than the pause costs: the bench now touches more memory than an
// export holds right before each one (procbench::touchFreshMemory), outside the timing.
//
//   bench_export [--cpus 6,7] [--all 0-7] [--sizes 1080,2160] [--seconds 10] [--runs 3] [--memory 1]

#include "ExportBench.h"
#include "PanelStandIns.h"
#include "ProcessBench.h"

#include "effects/FilterClassRegistry.h"
#include "effects/layers/AnimationFilter.h"
#include "effects/text/TextFilter.h"
#include "export/ExportWindow.h"
#include "export/VideoExporter.h"
#include "model/EffectChain.h"
#include "model/FilterEntry.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "platform/image/BitmapContext.h"
#include "platform/image/BuiltinFilters.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/RenderContext.h"
#include "platform/image/Filter.h"
#include "platform/image/Vector.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/FreedMemoryTrimmer.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"

#include <QApplication>
#include <QDir>
#include <QImage>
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
const QString kTitle = QStringLiteral("Ombrel Titles");
const QString kFontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
// The title's size at 1080p; it grows with the frame.
constexpr double kTitleSize = 144;

// What the export of a row holds.
enum class Row { Empty, Chain, LayerAndTitle };

long peakKilobytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A window around a composition of one movie, as the composition build lays a main clip,
// with the chain's one drawing layer for the effects that draw.
class BenchWindow : public exportbench::Window
{
public:
    QList<DrawingContextFilter *> drawing;
    std::shared_ptr<BitmapContext> layer;
    void createCGLayerWithSize(const Size &size) override
    {
        if (!layer || layer->width() != int(size.width) || layer->height() != int(size.height))
            layer = BitmapContext::create(size.width, size.height);
        for (DrawingContextFilter *effect : std::as_const(drawing))
            effect->setCgLayer(layer);
    }
};

// The panels' parts the layer and the title read: the well holding the second video, the
// position pads at the centre and the title's text field.
using BenchWell = panelstandins::Well;
using BenchPad = panelstandins::Pad;

class BenchField : public QObject, public FilterTextFieldControl
{
public:
    QString identifier() const override { return {}; }
    QString stringValue() const override { return kTitle; }
    void setStringValue(const QString &) override {}
    QString stringForObjectValue(const QVariant &) const override { return {}; }
    void setNeedsDisplay() override {}
};

// `untagged`: the window of a movie that states no colours (no colour properties, a
// context working in generic RGB).
bool compose(const QString &path, ExportSource &e, bool untagged)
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
    if (!untagged)
        e.colorProperties = ExportSettings::colourTags(1)->toMap();
    e.estimatedDataRate = videoTracks.front()->estimatedDataRate();
    e.mainAudioTrackSampleRate = 48000;
    e.videoTimeScale = 600;
    e.currentPreviewSize = size;
    e.assetURL = QUrl::fromLocalFile(path);
    // The window's context, as its preview made it: working in the source's own space.
    e.coreImageContext = untagged ? std::make_shared<RenderContext>() : exportbench::rec709Context();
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

// The child: exports `source` to `destination` with the row's effects and prints its
// figures and peak memory. With `repeats` above 1 it exports that many times in a row, as a
// user does from one window, and prints the resident memory each export after the first left
// beyond what the first one left, once the memory it freed was handed back.
int exportChild(const QString &source, const QString &destination, Row row, const QString &second, bool untagged,
                int repeats = 1)
{
    registerBuiltinFilters();
    FilterClassRegistry::registerEffectTraits();
    AnimationFilter::registerFilter();
    BenchWindow window;
    if (!compose(source, window.source, untagged))
        return 1;
    const double seconds = window.source.currentComposition->duration().seconds();
    EffectChain chain;
    BenchWell well;
    // The well shows a picture once it holds a medium.
    well.poster = QImage(16, 9, QImage::Format_ARGB32_Premultiplied);
    BenchPad pad;
    BenchField field;
    if (row == Row::Chain) {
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
    } else if (row == Row::LayerAndTitle) {
        // The layer as its panel leaves it after a drop of the second video: size 0.5 at the
        // centre, "Source Over", no shadow; the title likewise, at the frame's scale.
        std::unique_ptr<Filter> made = Filter::filterWithName(QStringLiteral("AnimationFilter"));
        auto *layer = dynamic_cast<AnimationFilter *>(made.get());
        well.asset = Asset::assetWithURL(QUrl::fromLocalFile(second));
        if (!layer || !well.asset)
            return 1;
        layer->createMenu();
        layer->createStartMenu();
        layer->createLiveMenu();
        layer->createEndMenu();
        layer->setMousePositionView(&pad);
        layer->setImageView(&well);
        layer->setVideoTimeScale(600);
        layer->setAnimationStart(MediaTime::zero());
        layer->setAnimationEnd(MediaTime::makeWithSeconds(seconds, 600));
        layer->setStartPoint(QPointF(0.5, 0.5));
        layer->setValue(QStringLiteral("inputSelectedFilter"), 8);
        layer->setValue(QStringLiteral("inputSize"), 0.5);
        layer->setValue(QStringLiteral("inputShadowBlur"), 0.0);
        if (!layer->videoReader().setPlayerAsset(well.asset))
            return 1;
        layer->setCurrentTimeRange(TimeRange::make(MediaTime::zero(), well.asset->duration()));

        auto title = TextFilter::filterWithName({});
        title->createFontMenu();
        title->createStartMenu();
        title->createLiveMenu();
        title->createEndMenu();
        const qsizetype face = title->fontMenu().indexOf(QStringLiteral("DejaVu Sans"));
        if (face < 0) {
            std::fprintf(stderr, "DejaVu Sans is not installed\n");
            return 1;
        }
        title->setTextField(&field);
        title->setMousePositionView(&pad);
        title->setTimeScale(600);
        title->setPreviewScaling(1.0);
        title->setAnimationStart(MediaTime::zero());
        title->setAnimationEnd(MediaTime::makeWithSeconds(seconds, 600));
        title->setStartPoint(QPointF(0.5, 0.5));
        title->setValue(QStringLiteral("inputSelectedFont"), double(face));
        title->setValue(QStringLiteral("inputSelectedFilter"), 8);
        title->setValue(QStringLiteral("inputShadowBlur"), 0.0);
        title->setValue(QStringLiteral("inputSize"), kTitleSize * window.source.renderSize.height / 1080);
        window.drawing = {layer, title.get()};
        window.createCGLayerWithSize(window.source.renderSize);
        chain.appendEntry(entry(std::move(made), 0, seconds));
        chain.appendEntry(entry(std::move(title), 0, seconds));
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
    const auto exportOnce = [&] {
        ended = completed = false;
        const uint64_t trims = FreedMemoryTrimmer::trimsFinished();
        exporter.saveVideoToURL({QUrl::fromLocalFile(destination)});
        // The export's end reaches this thread as an event, which wakes the loop at once; the
        // timer only bounds a check. Woken every millisecond, this thread took the cores from
        // the encoder's threads a thousand times a second and counted about 1 s of their
        // caches' refilling into the export's processor time at 2160p.
        procbench::spinUntil([&] { return ended || exporter.completionSheetIsOpen(); }, 3600000, 100);
        if (exporter.completionSheetIsOpen()) {
            exporter.videoSavedOkFrom(nullptr);
            completed = true;
        }
        // The memory the export freed is handed back as it ends.
        procbench::spinUntil([&] { return FreedMemoryTrimmer::trimsFinished() > trims; }, 10000, 10);
        return completed;
    };
    if (!exportOnce())
        return 1;
    const double elapsed = std::chrono::duration<double>(procbench::Clock::now() - start).count();
    const double cpu = procbench::ownCpuSeconds() - cpuStart;
    const double firstLeft = procbench::residentMiB();
    for (int i = 1; i < repeats; ++i)
        if (!exportOnce())
            return 1;
    if (repeats > 1)
        std::printf("kept=%.1f\n", procbench::residentMiB() - firstLeft);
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

const char *rowName(Row row)
{
    return row == Row::Chain ? "chain" : row == Row::LayerAndTitle ? "layer" : "empty";
}

Child measureOurs(const QString &cpus, const QString &source, const QString &out, Row row,
                  const QString &second = {}, bool untagged = false, int repeats = 1, QString *printed = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("taskset"), {"-c", cpus, QCoreApplication::applicationFilePath(), "--child", source, "--out",
                                        out, "--row", rowName(row), "--second", second, "--untagged",
                                        untagged ? "1" : "0", "--repeats", QString::number(repeats)});
    p.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (printed)
        *printed = output;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "ours failed: %s\n", p.readAllStandardError().constData());
    return {{procbench::valueOf(output, QStringLiteral("frames")), procbench::valueOf(output, QStringLiteral("seconds")),
             procbench::valueOf(output, QStringLiteral("cpu"))},
            procbench::valueOf(output, QStringLiteral("maxrss")) / 1024.0};
}

// drawtext's title as ours draws it: the same face, size and text, white, where ours puts
// it. drawtext centres the line's box from the face's ascent to its descent and its advance,
// ours the line as the text layout sets it: at 1080p and size 144 ours lies 30 pixels higher
// and 11 to the right (measured on one frame), and the offsets grow with the frame.
QString drawtext(const QString &textFile, int height)
{
    const double k = height / 1080.0;
    return QStringLiteral("drawtext=fontfile=%1:textfile=%2:fontsize=%3:fontcolor=white:x=(w-text_w)/2+%4:"
                          "y=(h-text_h)/2-%5")
        .arg(kFontFile, textFile)
        .arg(kTitleSize * k)
        .arg(11 * k)
        .arg(30 * k);
}

// ffmpeg writing `out` from `source`: plainly, through the chain's graph, or with `second`
// laid over and the title drawn. As many decoding and filtering threads as `cpus` has cores.
procbench::Measure measureTheirs(const QString &cpus, const QString &source, const QString &out, Row row,
                                 const QString &second = {}, const QString &title = {})
{
    const QString threads = QString::number(procbench::countCpus(cpus));
    QStringList args{"-benchmark", "-y", "-threads", threads, "-i", source};
    if (row == Row::LayerAndTitle)
        args << "-threads" << threads << "-i" << second << "-filter_complex_threads" << threads << "-filter_complex"
             << QStringLiteral("[1:v]scale=iw/2:ih/2[s];[0:v][s]overlay=W/4:H/4,%1[v]").arg(title) << "-map"
             << "[v]" << "-map" << "0:a";
    else if (row == Row::Chain)
        args << "-filter_threads" << threads << "-vf" << kGraph;
    args << QStringList{"-c:v", "libx264", "-preset", "medium", "-profile:v", "high", "-pix_fmt", "yuv420p",
                        "-c:a", "aac", "-b:a", "192k", out};
    return procbench::measureFfmpeg(cpus, args);
}

// ffprobe's codec, profile, pixel format, colour tags and range of the video stream.
QString tags(const QString &path)
{
    const QJsonObject all = QJsonDocument::fromJson(run(QStringLiteral("ffprobe"),
                                                        {"-v", "error", "-select_streams", "v:0", "-show_streams",
                                                         "-of", "json", path})
                                                        .toUtf8())
                                .object();
    const QJsonObject v = all.value(QLatin1String("streams")).toArray().at(0).toObject();
    auto s = [&](const char *k) { return v.value(QLatin1String(k)).toVariant().toString(); };
    return QStringLiteral("%1 %2 %3 %4/%5/%6 %7").arg(s("codec_name"), s("profile"), s("pix_fmt"), s("color_primaries"),
                                                       s("color_transfer"), s("color_space"), s("color_range"));
}

double ssim(const QString &a, const QString &b)
{
    const QString out = run(QStringLiteral("ffmpeg"), {"-v", "info", "-i", a, "-i", b, "-lavfi", "ssim", "-f", "null", "-"});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

QString makeSource(const QString &path, int height, double seconds, const QString &pattern = QStringLiteral("testsrc2"))
{
    const int width = height * 16 / 9;
    const QString out = run(QStringLiteral("ffmpeg"),
                            {"-v", "error", "-y", "-f", "lavfi", "-i",
                             QStringLiteral("%1=s=%2x%3:r=25:d=%4").arg(pattern).arg(width).arg(height).arg(seconds), "-f",
                             "lavfi", "-i", QStringLiteral("anoisesrc=d=%1:c=pink:r=48000:a=0.3").arg(seconds), "-ac",
                             "2", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-colorspace",
                             "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-c:a", "aac", "-b:a", "192k",
                             "-shortest", path});
    return QFile::exists(path) ? path : (std::fprintf(stderr, "cannot make the source: %s\n", qPrintable(out)), QString());
}

void print(const char *name, const procbench::Measure &m, double peakMiB = 0)
{
    std::printf("    %-22s %6.1f fps (%4.0f frames in %6.2f s, cpu %7.2f s)", name, m.fps(), m.frames, m.seconds,
                m.cpuSeconds);
    if (peakMiB > 0)
        std::printf(", peak %5.0f MB", peakMiB);
    std::printf("\n");
}

// Prints a check and counts it when it fails.
void check(int *failures, bool ok, const QString &what)
{
    std::printf("    %s %s\n", ok ? "ok:    " : "FAILED:", qPrintable(what));
    if (!ok)
        ++*failures;
}

} // namespace benchexport

int main(int argc, char **argv)
{
    const QStringList args = procbench::arguments(argc, argv);
    if (args.contains(QStringLiteral("--child"))) {
        // The allocator set up as the program sets it up.
        FreedMemoryTrimmer::handLargeFreesBack();
        QApplication app(argc, argv);
        const QString row = procbench::option(args, QStringLiteral("--row"), QStringLiteral("empty"));
        using benchexport::Row;
        return benchexport::exportChild(procbench::option(args, QStringLiteral("--child"), {}),
                                        procbench::option(args, QStringLiteral("--out"), {}),
                                        row == "chain" ? Row::Chain : row == "layer" ? Row::LayerAndTitle : Row::Empty,
                                        procbench::option(args, QStringLiteral("--second"), {}),
                                        procbench::option(args, QStringLiteral("--untagged"), QStringLiteral("0")) == "1",
                                        procbench::option(args, QStringLiteral("--repeats"), QStringLiteral("1")).toInt());
    }
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    using namespace benchexport;
    const QString pinned = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("6,7"));
    const QString all = procbench::option(args, QStringLiteral("--all"),
                                           QStringLiteral("0-%1").arg(QThread::idealThreadCount() - 1));
    const QStringList sizes = procbench::option(args, QStringLiteral("--sizes"), QStringLiteral("1080,2160")).split(',');
    const double seconds = procbench::option(args, QStringLiteral("--seconds"), QStringLiteral("10")).toDouble();
    const int runs = std::max(1, procbench::option(args, QStringLiteral("--runs"), QStringLiteral("3")).toInt());
    QTemporaryDir dir;

    const QString titleFile = dir.filePath(QStringLiteral("title.txt"));
    {
        QFile f(titleFile);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(kTitle.toUtf8());
    }
    int failures = 0;
    for (const QString &size : sizes) {
        const int height = size.toInt();
        const QString source = makeSource(dir.filePath(QStringLiteral("src%1.mp4").arg(height)), height, seconds);
        const QString second =
            makeSource(dir.filePath(QStringLiteral("second%1.mp4").arg(height)), height, seconds, QStringLiteral("testsrc"));
        if (source.isEmpty() || second.isEmpty())
            return 1;
        const QString title = drawtext(titleFile, height);
        const double wantedChain = height >= 2160 ? 0.80 : 0.85;
        // The pass on all cores is left out when they are the pinned ones.
        const QStringList passes = all == pinned ? QStringList{pinned} : QStringList{pinned, all};
        for (const QString &cpus : passes) {
            std::printf("export of %g s %dp25 on cpus %s (%d), fastest of %d runs each, load %s\n", seconds, height,
                        qPrintable(cpus), procbench::countCpus(cpus), runs, qPrintable(procbench::loadAverage()));
            auto file = [&](const char *name) { return dir.filePath(QStringLiteral("%1-%2.mov").arg(QLatin1String(name)).arg(height)); };
            Child chain, empty, layer;
            procbench::Measure graph, plain, overlay;
            double largestPeak = 0;
            auto keepFastest = [&largestPeak](procbench::Measure *best, double *bestPeak, const procbench::Measure &m,
                                              double peak) {
                if (!m.ok())
                    return false;
                largestPeak = std::max(largestPeak, peak);
                if (!best->ok() || m.seconds < best->seconds) {
                    *best = m;
                    *bestPeak = peak;
                }
                return true;
            };
            auto ours = [&](Child *best, const char *name, Row row) {
                const Child c = measureOurs(cpus, source, file(name), row, second);
                return keepFastest(&best->measure, &best->peakMiB, c.measure, c.peakMiB);
            };
            auto theirs = [&](procbench::Measure *best, const char *name, Row row) {
                const procbench::Measure m = measureTheirs(cpus, source, file(name), row, second, title);
                return keepFastest(best, &best->peakMiB, m, m.peakMiB);
            };
            const std::function<bool()> exports[] = {
                [&] { return ours(&chain, "ours-chain", Row::Chain); },
                [&] { return ours(&empty, "ours-empty", Row::Empty); },
                [&] { return ours(&layer, "ours-layer", Row::LayerAndTitle); },
                [&] { return theirs(&overlay, "ffmpeg-layer", Row::LayerAndTitle); },
                [&] { return theirs(&graph, "ffmpeg-graph", Row::Chain); },
                [&] { return theirs(&plain, "ffmpeg-plain", Row::Empty); },
            };
            const int count = int(std::size(exports));
            for (int run = 0; run < runs; ++run)
                for (int i = 0; i < count; ++i) {
                    // A quarter more than the most any export has held so far (the first,
                    // half a gigabyte at least).
                    procbench::touchFreshMemory(std::max(512.0, 1.25 * largestPeak));
                    if (!exports[run % 2 == 0 ? i : count - 1 - i]())
                        return 1;
                }
            print("ours, chain", chain.measure, chain.peakMiB);
            print("ours, empty chain", empty.measure, empty.peakMiB);
            print("ours, layer and title", layer.measure, layer.peakMiB);
            print("ffmpeg, filter graph", graph, graph.peakMiB);
            print("ffmpeg, plain transcode", plain, plain.peakMiB);
            print("ffmpeg, overlay+drawtext", overlay, overlay.peakMiB);
            std::printf("    chain / plain transcode:   %5.2f (wanted >= %.2f)\n", chain.measure.fps() / plain.fps(), wantedChain);
            std::printf("    chain / ffmpeg graph:      %5.2f\n", chain.measure.fps() / graph.fps());
            std::printf("    ffmpeg graph / transcode:  %5.2f\n", graph.fps() / plain.fps());
            std::printf("    empty / plain transcode:   %5.2f (wanted >= 0.95)\n", empty.measure.fps() / plain.fps());
            std::printf("    layer and title / ffmpeg:  %5.2f (wanted >= 1.00)\n", layer.measure.fps() / overlay.fps());
            std::printf("    processor time a frame: chain %.1f ms, empty %.1f ms, graph %.1f ms, plain %.1f ms\n",
                        chain.measure.cpuMsPerFrame(), empty.measure.cpuMsPerFrame(), graph.cpuMsPerFrame(),
                        plain.cpuMsPerFrame());
            if (cpus != pinned)
                continue;
            // The speeds on the pinned cores, where both sides have the same two: on all of
            // them the encoder's own threads make the figures the machine's more than ours.
            const auto ratio = [](const char *what, double value, double wanted) {
                return QStringLiteral("%1: %2 (wanted >= %3)").arg(QLatin1String(what)).arg(value, 0, 'f', 2).arg(wanted, 0, 'f', 2);
            };
            const double chainRatio = chain.measure.fps() / plain.fps(), emptyRatio = empty.measure.fps() / plain.fps(),
                         layerRatio = layer.measure.fps() / overlay.fps();
            check(&failures, chainRatio >= wantedChain, ratio("chain / plain transcode", chainRatio, wantedChain));
            check(&failures, emptyRatio >= 0.95, ratio("empty / plain transcode", emptyRatio, 0.95));
            check(&failures, layerRatio >= 1.0, ratio("layer and title / ffmpeg", layerRatio, 1.0));
            // The outputs against ffmpeg's, and the colours ours states (the source's, and a
            // source's that states none).
            const QString rec709 = QStringLiteral("bt709/bt709/bt709 tv");
            const QString untaggedFile = file("ours-untagged");
            if (!measureOurs(cpus, source, untaggedFile, Row::Empty, {}, true).measure.ok())
                return 1;
            for (const QString &name : {QStringLiteral("ours-chain"), QStringLiteral("ours-untagged")}) {
                const QString t = tags(dir.filePath(QStringLiteral("%1-%2.mov").arg(name).arg(height)));
                check(&failures, t.endsWith(rec709), QStringLiteral("tags of %1: %2").arg(name, t));
            }
            const struct
            {
                const char *ours, *theirs;
            } pairs[] = {{"ours-chain", "ffmpeg-graph"}, {"ours-empty", "ffmpeg-plain"}, {"ours-layer", "ffmpeg-layer"}};
            for (const auto &pair : pairs) {
                const double v = ssim(file(pair.ours), file(pair.theirs));
                check(&failures, v >= 0.95, QStringLiteral("SSIM %1 / %2: %3 (wanted >= 0.95)")
                                                .arg(QLatin1String(pair.ours), QLatin1String(pair.theirs))
                                                .arg(v, 0, 'f', 4));
            }
        }
    }

    // Memory does not grow with the length: a 60 s export against the 10 s one (--memory 0
    // leaves it out, for runs that time the rows alone).
    if (procbench::option(args, QStringLiteral("--memory"), QStringLiteral("1")) != QLatin1String("0")) {
        const QString shortSource = makeSource(dir.filePath(QStringLiteral("mem10.mp4")), 1080, 10);
        const QString longSource = makeSource(dir.filePath(QStringLiteral("mem60.mp4")), 1080, 60);
        const Child shortRun = measureOurs(all, shortSource, dir.filePath(QStringLiteral("mem10.mov")), Row::Chain);
        const Child longRun = measureOurs(all, longSource, dir.filePath(QStringLiteral("mem60.mov")), Row::Chain);
        std::printf("peak memory of the export with the chain at 1080p: 10 s %.0f MB, 60 s %.0f MB: %.2fx (wanted <= 1.10)\n",
                    shortRun.peakMiB, longRun.peakMiB, longRun.peakMiB / shortRun.peakMiB);
        // An export gives back what it took: ten more of a short movie from the same window
        // leave the process as large as the first left it, and none goes higher than it.
        const QString tenSource = makeSource(dir.filePath(QStringLiteral("mem2.mp4")), 1080, 2);
        QString printed;
        const Child first = measureOurs(all, tenSource, dir.filePath(QStringLiteral("mem2.mov")), Row::Chain);
        const Child eleven = measureOurs(all, tenSource, dir.filePath(QStringLiteral("mem2.mov")), Row::Chain, {}, false,
                                         11, &printed);
        const double kept = procbench::valueOf(printed, QStringLiteral("kept"));
        std::printf("    eleven exports of 2 s at 1080p in one process: peak %.0f MB (one alone: %.0f MB)\n",
                    eleven.peakMiB, first.peakMiB);
        check(&failures, kept <= 16, QStringLiteral("memory kept by the last ten: %1 MB (wanted <= 16)").arg(kept, 0, 'f', 1));
        check(&failures, eleven.peakMiB <= 1.1 * first.peakMiB,
              QStringLiteral("peak of eleven / peak of one: %1 (wanted <= 1.10)").arg(eleven.peakMiB / first.peakMiB, 0, 'f', 2));
    }
    if (failures > 0)
        std::printf("%d checks FAILED\n", failures);
    return failures > 0 ? 1 : 0;
}
