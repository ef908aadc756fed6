// The layer effect beside ffmpeg, each side in its own process pinned to the same cores:
// - an "Animated Composition" carrying a generated 1080p30 H.264 video at size 0.5 over a
//   generated 1080p30 main clip, 300 frames through the export's own loops (reader, frame
//   step on the main thread, the effect's second reader) into the buffers an H.264 export's
//   writer hands out (8-bit 4:2:0 Y'CbCr, as its encoder takes them), not encoded, beside
//     ffmpeg -i main.mp4 -i second.mp4 -filter_complex "[1]scale=960:540[s];[0][s]overlay=480:270" -f null -
//   whose overlay gives its frames in 4:2:0 as its encoder would take them (wanted: ≥ 1× its
//   frames per second); the layer without its default shadow, as the overlay has none, and
//   with it for information; one exported frame against ffmpeg's same frame, both in NV12
//   (PSNR at least 40 dB: the main frame's codes pass through both unchanged, and the two
//   scale the layer each their own way, 51.7 dB apart; without the layer, 12.7 dB);
// - a "Chroma Key (Video)" carrying a generated 1080p30 green-screen clip (a picture moving
//   over pure green) over the same main clip, 300 frames the same way, beside
//     ffmpeg -i main.mp4 -i green.mp4 -filter_complex "[1]chromakey=0x00FF00:0.15:0.05[k];[0][k]overlay" -f null -
//   (wanted: >= 1× its frames per second), with the share of a frame's time that the key's
//   colour cube takes to fill at "Accuracy" 32 and 64; one keyed frame against ffmpeg's
//   (PSNR at least 30 dB, in NV12: the two keys soften the picture's edge differently, 34.8 dB
//   apart);
// - the thumbnails of a generated 60 s 1080p30 clip, the time from taking the video to the
//   last of its 60 thumbnails, beside
//     nice -n 19 ffmpeg -i clip.mp4 -vf "select=<every 30th frame>,scale=320:-2:<our
//       converter's flags>,format=bgra" -fps_mode passthrough -f null -
//   (wanted: at most its time), both at the lowest priority of ordinary work, as the
//   thumbnails are made in the background; each thumbnail against ffmpeg's picture of the
//   same frame (worst mean difference at most 0.5 of a level of 8 bits).
// Every ffmpeg decoder and its filter graph get one thread per core, as ours have.
//
// Each side's fastest of --repeats runs in turns counts.
//
//   bench_layer_effect [--cpus 6,7] [--all 0-7] [--repeats 3]

#include "ExportBench.h"
#include "PanelStandIns.h"
#include "ProcessBench.h"

#include "effects/FilterClassRegistry.h"
#include "effects/keying/ChromaKeyVideoFilter.h"
#include "effects/keying/KeyCube.h"
#include "effects/layers/AnimationFilter.h"
#include "export/ExportWindow.h"
#include "export/VideoExporter.h"
#include "model/EffectChain.h"
#include "model/FilterEntry.h"
#include "model/capabilities/LayerMediaWell.h"
#include "platform/image/BitmapContext.h"
#include "platform/image/BuiltinFilters.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "model/capabilities/PositionPad.h"

#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace benchlayereffect {

constexpr int kFrames = 300;
constexpr int kCheckedFrame = 150;
const QString kOverlay = QStringLiteral("[1]scale=960:540[s];[0][s]overlay=480:270");
const QString kKeyOverlay = QStringLiteral("[1]chromakey=0x00FF00:0.15:0.05[k];[0][k]overlay");

using BenchWell = panelstandins::Well;
using BenchPad = panelstandins::Pad;

// A window around a composition of one movie, as the composition build lays a main clip,
// with the chain's one drawing layer.
class BenchWindow : public exportbench::Window
{
public:
    LayerEffect *effect = nullptr;
    std::shared_ptr<BitmapContext> layer;
    void createCGLayerWithSize(const Size &size) override
    {
        if (!layer || layer->width() != int(size.width) || layer->height() != int(size.height))
            layer = BitmapContext::create(size.width, size.height);
        if (effect)
            effect->setCgLayer(layer);
    }
};

bool compose(const QString &path, ExportSource &e)
{
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
    const auto videoTracks = asset ? asset->tracksWithMediaType(MediaTypeVideo) : std::vector<AssetTrackRef>{};
    if (videoTracks.empty())
        return false;
    auto composition = MutableComposition::composition();
    const auto video = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    video->insertTimeRange(videoTracks.front()->timeRange(), videoTracks.front(), MediaTime::zero());
    const Size size = videoTracks.front()->naturalSize();
    const auto videoComposition = exportbench::videoCompositionOf(*composition, video->trackID(), size, 30);
    e.playerAsset = composition;
    e.currentComposition = composition;
    e.currentVideoComposition = videoComposition;
    e.currentAudioMix = MutableAudioMix::audioMix();
    e.renderSize = size;
    e.colorProperties = ExportSettings::colourTags(1)->toMap();
    e.estimatedDataRate = videoTracks.front()->estimatedDataRate();
    e.videoTimeScale = 600;
    e.currentPreviewSize = size;
    e.assetURL = QUrl::fromLocalFile(path);
    e.coreImageContext = exportbench::rec709Context();
    return true;
}

// The child: the export of `mainPath` with the layer effect `name` carrying `secondPath`,
// the frames handed to a stand-in for the writer; the frame kCheckedFrame is kept in
// `checkPath` as NV12 rows without padding.
int exportChild(const QString &mainPath, const QString &secondPath, const QString &name, bool shadow,
                const QString &checkPath)
{
    registerBuiltinFilters();
    FilterClassRegistry::registerEffectTraits();
    AnimationFilter::registerFilter();
    ChromaKeyVideoFilter::registerFilter();
    const bool key = name == QLatin1String("ChromaKeyVideoFilter");
    BenchWindow window;
    if (!compose(mainPath, window.source))
        return 1;
    const double seconds = window.source.currentComposition->duration().seconds();

    // The effect as its panel leaves it after a drop of the second video: its menus, the
    // pad at the centre, "Source Over", size 0.5 (the key: the whole frame), over the whole
    // clip.
    std::unique_ptr<Filter> made = Filter::filterWithName(name);
    auto *effect = dynamic_cast<LayerEffect *>(made.get());
    if (!effect)
        return 1;
    window.effect = effect;
    BenchPad pad;
    BenchWell well;
    well.asset = Asset::assetWithURL(QUrl::fromLocalFile(secondPath));
    if (!well.asset)
        return 1;
    well.poster = QImage(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    effect->createMenu();
    effect->createStartMenu();
    effect->createLiveMenu();
    effect->createEndMenu();
    effect->setMousePositionView(&pad);
    effect->setImageView(&well);
    effect->setVideoTimeScale(600);
    effect->setAnimationStart(MediaTime::zero());
    effect->setAnimationEnd(MediaTime::makeWithSeconds(seconds, 600));
    effect->setStartPoint(QPointF(0.5, 0.5));
    effect->setValue(QStringLiteral("inputSelectedFilter"), 8);
    effect->setValue(QStringLiteral("inputSize"), key ? 1.0 : 0.5);
    if (!shadow && !key)
        effect->setValue(QStringLiteral("inputShadowBlur"), 0.0);
    // The video as the well's drop gives it, without the thumbnails (measured on their own).
    if (!effect->videoReader().setPlayerAsset(well.asset))
        return 1;
    effect->setCurrentTimeRange(TimeRange::make(MediaTime::zero(), well.asset->duration()));
    window.createCGLayerWithSize(window.source.renderSize);

    EffectChain chain;
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = std::shared_ptr<Filter>(std::move(made));
    entry->filterState = true;
    entry->filterTime = {MediaTime::zero(), MediaTime::makeWithSeconds(seconds, 600)};
    chain.appendEntry(entry);

    VideoExporter exporter(chain, window, window, window.playback);
    exporter.settings().savingQualityType = 1;
    exporter.settings().savingCodecType = ExportSettings::H264;
    const Size size = window.source.renderSize;
    // The writer's buffers of an H.264 export of 8-bit sources: the chain writes the frames
    // in the encoder's own Y'CbCr, as ffmpeg's overlay gives its encoder 4:2:0 frames.
    const auto pool = PixelBufferPool::create(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, int(size.width),
                                              int(size.height));
    exporter.setPixelBufferSourceForTesting([pool] { return pool->createPixelBuffer(); });
    std::atomic<int> frames{0};
    QByteArray checked;
    exporter.setFrameAppenderForTesting([&](const PixelBufferRef &buffer, const MediaTime &) {
        if (frames++ == kCheckedFrame && buffer && buffer->isPlanar()) {
            buffer->lockBaseAddress();
            for (size_t plane = 0; plane < 2; ++plane) {
                const auto *rows = static_cast<const char *>(buffer->baseAddressOfPlane(plane));
                const qsizetype bytes = qsizetype(buffer->width()); // Y, or Cb and Cr interleaved
                for (int y = 0; y < buffer->heightOfPlane(plane); ++y)
                    checked.append(rows + size_t(y) * buffer->bytesPerRowOfPlane(plane), bytes);
            }
            buffer->unlockBaseAddress();
        }
        return true;
    });
    bool ended = false;
    QObject::connect(&exporter, &VideoExporter::exportEnded, [&](bool) { ended = true; });
    QTemporaryDir dir;
    const double cpuStart = procbench::ownCpuSeconds();
    const auto start = procbench::Clock::now();
    exporter.saveVideoToURL({QUrl::fromLocalFile(dir.filePath(QStringLiteral("unwritten.mp4")))});
    procbench::spinUntil([&] { return ended || exporter.completionSheetIsOpen() || frames >= kFrames; }, 3600000);
    // The last frame has been handed over; the writer's finish is not part of the work.
    const double elapsed = std::chrono::duration<double>(procbench::Clock::now() - start).count();
    const double cpu = procbench::ownCpuSeconds() - cpuStart;
    procbench::spinUntil([&] { return ended || exporter.completionSheetIsOpen(); }, 600000);
    if (exporter.completionSheetIsOpen())
        exporter.videoSavedOkFrom(nullptr);
    QFile check(checkPath);
    if (frames != kFrames || checked.isEmpty() || !check.open(QIODevice::WriteOnly) || check.write(checked) != checked.size())
        return 1;
    procbench::printMeasure({double(frames), elapsed, cpu});
    return 0;
}

// The child: the thumbnails of `clipPath` as the effect makes them when it takes the video,
// written as BGRA to `dump`.
int thumbnailsChild(const QString &clipPath, const QString &dump)
{
    registerBuiltinFilters();
    FilterClassRegistry::registerEffectTraits();
    AnimationFilter::registerFilter();
    std::unique_ptr<Filter> made = Filter::filterWithName(QStringLiteral("AnimationFilter"));
    auto *effect = dynamic_cast<AnimationFilter *>(made.get());
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(clipPath));
    if (!effect || !asset)
        return 1;
    const double cpuStart = procbench::ownCpuSeconds();
    const auto start = procbench::Clock::now();
    effect->setupPlayerAssetWithAsset(asset);
    if (!procbench::spinUntil([&] { return !effect->framesArray().isEmpty(); }, 600000))
        return 1;
    const double elapsed = std::chrono::duration<double>(procbench::Clock::now() - start).count();
    const double cpu = procbench::ownCpuSeconds() - cpuStart;
    // 60 thumbnails of 320 × 180, one a second.
    const QList<QImage> frames = effect->framesArray();
    const QList<MediaTime> times = effect->timesArray();
    for (int i = 0; i < frames.size(); ++i)
        if (frames[i].size() != QSize(320, 180) || std::abs(times[i].seconds() - i) > 0.05) {
            std::fprintf(stderr, "thumbnail %d: %dx%d at %.3f s\n", i, frames[i].width(), frames[i].height(),
                         times[i].seconds());
            return 1;
        }
    if (!procbench::writeBgra(dump, frames))
        return 1;
    procbench::printMeasure({double(frames.size()), elapsed, cpu});
    return 0;
}

using procbench::run;

// ffmpeg's -benchmark run over `inputs`, each decoder and the graph with `threads` threads.
procbench::Measure ffmpegGraph(const QString &cpus, const QStringList &inputs, const QString &graph, int niceness = 0)
{
    const QString threads = QString::number(procbench::countCpus(cpus));
    QStringList args{"-benchmark"};
    for (const QString &input : inputs)
        args << "-threads" << threads << "-i" << input;
    args << "-filter_complex_threads" << threads << "-filter_complex" << graph << "-fps_mode" << "passthrough" << "-f"
         << "null" << "-";
    return procbench::measureFfmpeg(cpus, args, niceness);
}


QString makeClip(const QString &path, const QString &pattern, double seconds)
{
    const QString out = run(QStringLiteral("ffmpeg"),
                            {"-v", "error", "-y", "-f", "lavfi", "-i",
                             QStringLiteral("%1=s=1920x1080:r=30:d=%2").arg(pattern).arg(seconds), "-c:v", "libx264",
                             "-preset", "veryfast", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries",
                             "bt709", "-color_trc", "bt709", path});
    return QFile::exists(path) ? path : (std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(path), qPrintable(out)), QString());
}

// ffmpeg's PSNR of two 1080p frames in NV12.
double psnr(const QString &a, const QString &b)
{
    const QStringList raw{"-f", "rawvideo", "-pix_fmt", "nv12", "-s", "1920x1080", "-i"};
    const QString out =
        run(QStringLiteral("ffmpeg"), QStringList{"-v", "info"} + raw + QStringList{a} + raw
                                          + QStringList{b, "-lavfi", "psnr", "-f", "null", "-"});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("average:([0-9.inf]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

// Whether a speed target is met, as the row that states it says.
const char *met(bool ok)
{
    return ok ? "met" : "NOT met";
}

void row(const char *name, const procbench::Measure &m)
{
    std::printf("    %-30s %7.1f fps (%4.0f frames in %6.2f s, cpu %7.2f s)\n", name, m.fps(), m.frames, m.seconds,
                m.cpuSeconds);
}

} // namespace benchlayereffect

int main(int argc, char **argv)
{
    const QStringList args = procbench::arguments(argc, argv);
    using namespace benchlayereffect;
    if (args.contains(QStringLiteral("--export"))) {
        QApplication app(argc, argv);
        return exportChild(procbench::option(args, QStringLiteral("--export"), {}),
                           procbench::option(args, QStringLiteral("--second"), {}),
                           procbench::option(args, QStringLiteral("--effect"), QStringLiteral("AnimationFilter")),
                           procbench::option(args, QStringLiteral("--shadow"), QStringLiteral("0")) == "1",
                           procbench::option(args, QStringLiteral("--check"), {}));
    }
    if (args.contains(QStringLiteral("--thumbnails"))) {
        QApplication app(argc, argv);
        return thumbnailsChild(procbench::option(args, QStringLiteral("--thumbnails"), {}),
                               procbench::option(args, QStringLiteral("--dump"), {}));
    }
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString pinned = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("6,7"));
    const QString all = procbench::option(args, QStringLiteral("--all"),
                                           QStringLiteral("0-%1").arg(QThread::idealThreadCount() - 1));
    const int repeats = std::max(1, procbench::option(args, QStringLiteral("--repeats"), QStringLiteral("3")).toInt());
    QTemporaryDir dir;
    const QString main = makeClip(dir.filePath(QStringLiteral("main.mp4")), QStringLiteral("testsrc2"), 10);
    const QString second = makeClip(dir.filePath(QStringLiteral("second.mp4")), QStringLiteral("testsrc"), 10);
    const QString clip = makeClip(dir.filePath(QStringLiteral("clip.mp4")), QStringLiteral("testsrc2"), 60);
    const QString green = dir.filePath(QStringLiteral("green.mp4"));
    run(QStringLiteral("ffmpeg"),
        {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x00FF00:s=1920x1080:r=30:d=10", "-f", "lavfi", "-i",
         "testsrc=s=640x480:r=30:d=10", "-filter_complex", "[0][1]overlay=x='t*120':y=300:shortest=1", "-c:v", "libx264",
         "-preset", "veryfast", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
         "-color_trc", "bt709", green});
    if (main.isEmpty() || second.isEmpty() || clip.isEmpty() || !QFile::exists(green))
        return 1;

    // ffmpeg's frame kCheckedFrame of the same overlay and of the same key, in NV12; its
    // thumbnails of the clip.
    const QString theirs = dir.filePath(QStringLiteral("theirs.nv12"));
    run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", main, "-i", second, "-filter_complex",
                                   kOverlay + QStringLiteral(",select=eq(n\\,%1),format=nv12").arg(kCheckedFrame),
                                   "-frames:v", "1", "-f", "rawvideo", theirs});
    const QString theirKey = dir.filePath(QStringLiteral("theirs-keyed.nv12"));
    run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", main, "-i", green, "-filter_complex",
                                   kKeyOverlay + QStringLiteral(",select=eq(n\\,%1),format=nv12").arg(kCheckedFrame),
                                   "-frames:v", "1", "-f", "rawvideo", theirKey});
    const QString theirThumbnails = dir.filePath(QStringLiteral("theirs-thumbnails.bgra"));
    run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", clip, "-vf", procbench::thumbnailFilters(30), "-fps_mode",
                                   "passthrough", "-frames:v", "60", "-f", "rawvideo", theirThumbnails});

    // Each side runs `repeats` times, in turns, and its fastest run counts: on a shared
    // machine a run that other work slowed down says nothing of either side.
    const auto best = [](const procbench::Measure &a, const procbench::Measure &b) {
        return !a.ok() || (b.ok() && b.seconds < a.seconds) ? b : a;
    };
    for (const QString &cpus : {pinned, all}) {
        std::printf("layer effect over %d frames of 1080p30 on cpus %s (%d), best of %d\n", kFrames, qPrintable(cpus),
                    procbench::countCpus(cpus), repeats);
        const QString ours = dir.filePath(QStringLiteral("ours.nv12"));
        procbench::Measure plain, shadowed, overlay;
        for (int i = 0; i < repeats; ++i) {
            plain = best(plain, procbench::measureChild(
                                    cpus, {"--export", main, "--second", second, "--shadow", "0", "--check", ours}));
            overlay = best(overlay, ffmpegGraph(cpus, {main, second}, kOverlay));
            shadowed = best(shadowed, procbench::measureChild(cpus, {"--export", main, "--second", second, "--shadow",
                                                                     "1", "--check", dir.filePath(QStringLiteral("shadow.nv12"))}));
        }
        if (!plain.ok() || !overlay.ok())
            return 1;
        row("ours, layer at 0.5", plain);
        if (shadowed.ok())
            row("ours, with the default shadow", shadowed);
        row("ffmpeg, scale + overlay", overlay);
        std::printf("    ours / ffmpeg:              %5.2f (wanted >= 1): %s\n", plain.fps() / overlay.fps(),
                    met(plain.fps() >= overlay.fps()));
        procbench::check(qPrintable(QStringLiteral("  frame %1 against ffmpeg's, PSNR in dB").arg(kCheckedFrame)),
                         psnr(ours, theirs), 40);

        std::printf("chroma key (video) over %d frames of 1080p30 on cpus %s (%d), best of %d\n", kFrames,
                    qPrintable(cpus), procbench::countCpus(cpus), repeats);
        procbench::Measure keyed, chromakey;
        for (int i = 0; i < repeats; ++i) {
            keyed = best(keyed, procbench::measureChild(cpus, {"--export", main, "--second", green, "--effect",
                                                               "ChromaKeyVideoFilter", "--check",
                                                               dir.filePath(QStringLiteral("keyed.nv12"))}));
            chromakey = best(chromakey, ffmpegGraph(cpus, {main, green}, kKeyOverlay));
        }
        if (!keyed.ok() || !chromakey.ok())
            return 1;
        row("ours, keyed layer", keyed);
        row("ffmpeg, chromakey + overlay", chromakey);
        std::printf("    ours / ffmpeg:              %5.2f (wanted >= 1): %s\n", keyed.fps() / chromakey.fps(),
                    met(keyed.fps() >= chromakey.fps()));
        procbench::check(qPrintable(QStringLiteral("  keyed frame %1 against ffmpeg's, PSNR in dB").arg(kCheckedFrame)),
                         psnr(dir.filePath(QStringLiteral("keyed.nv12")), theirKey), 30);
        for (const int n : {32, 64}) {
            // The key fills its cube afresh for every frame: its share of our frame time.
            QByteArray cube(qsizetype(n) * n * n * 16, Qt::Uninitialized);
            constexpr int fills = 20;
            const auto start = procbench::Clock::now();
            for (int i = 0; i < fills; ++i)
                KeyCube::fillHueRangeCube(cube, n, KeyCube::Key, KeyCube::radians(120), KeyCube::radians(60), 1, 1, 1, 1);
            const double each = std::chrono::duration<double>(procbench::Clock::now() - start).count() / fills;
            std::printf("    cube fill at Accuracy %2d:   %6.2f ms, %4.1f %% of a frame\n", n, each * 1000,
                        100 * each * keyed.fps());
        }

        std::printf("thumbnails of a 60 s 1080p30 clip on cpus %s (%d), best of %d\n", qPrintable(cpus),
                    procbench::countCpus(cpus), repeats);
        procbench::Measure thumbs, fps1;
        const QString ourThumbnails = dir.filePath(QStringLiteral("ours-thumbnails.bgra"));
        for (int i = 0; i < repeats; ++i) {
            thumbs = best(thumbs, procbench::measureChild(cpus, {"--thumbnails", clip, "--dump", ourThumbnails}));
            fps1 = best(fps1, ffmpegGraph(cpus, {clip}, procbench::thumbnailFilters(30), 19));
        }
        if (!thumbs.ok() || !fps1.ok())
            return 1;
        std::printf("    ours:   %4.0f thumbnails in %6.2f s (cpu %6.2f s)\n", thumbs.frames, thumbs.seconds, thumbs.cpuSeconds);
        std::printf("    ffmpeg: %4.0f thumbnails in %6.2f s (cpu %6.2f s)\n", fps1.frames, fps1.seconds, fps1.cpuSeconds);
        std::printf("    ours / ffmpeg time:         %5.2f (wanted <= 1): %s\n", thumbs.seconds / fps1.seconds,
                    met(thumbs.seconds <= fps1.seconds));
        procbench::check("  thumbnails against ffmpeg's, worst mean difference in levels",
                         procbench::worstBgraDifference(procbench::contents(ourThumbnails), procbench::contents(theirThumbnails), 320 * 180 * 4),
                         0.5, true);
    }
    return procbench::exitStatus();
}
