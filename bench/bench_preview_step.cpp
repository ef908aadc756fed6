// The preview's per-frame cost against the ffmpeg command line, side by side in one run:
//
//   pull + step, no active effect          vs  ffmpeg -threads N -i src -vf format=bgra -f null -
//   pull + step, a fade to black over the  vs  the same with ",fade=t=out:st=0:d=10"
//   whole clip
//
// on a 10 s 1080p25 H.264 clip and a 2160p25 clip made here with ffmpeg; for the 2160p clip
// the preview works at its capped size 1920 x 1080 and ffmpeg scales first
// ("scale=1920:1080,format=bgra"). "Pull" is the decode into the preview's working format
// and size (an asset reader standing in for the player's video output, which does the same
// work on its own thread); "step" is GLVideoController::copyAndDisplayPixelBuffer, with a
// surface that takes every frame. The fade of (b) is the chain's own: Color Controls at
// brightness −1 (black) faded in over the whole clip, which the chain's mixer blends with the
// frame by the fade's weight, as ffmpeg's fade blends the frame with black; so (b) measures
// the chain's fixed costs (the frame's image, the effect, the mixer, the crop, compositing over
// black and the render into the drawing buffer) beside the same fade.
//
// Both sides run under taskset on the same cores (default 0,1), ffmpeg with as many threads
// as cores. Targets: (a) ≤ 1.2 × and (b) ≤ 2 × ffmpeg's time per frame.
//
// Usage: bench_preview_step [--cpus LIST]

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/GLVideoController.h"
#include "playback/PlaybackEngine.h"
#include "playback/PreviewSurface.h"
#include "effects/FilterClassRegistry.h"

#include "platform/image/Filter.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/PixelBufferAttributes.h"

#include "ProcessBench.h"
#include "playback/PlayerSetup.h"

using namespace procbench;

namespace {

// The frame whose picture both sides check: 5 s in, halfway through the fade.
constexpr double kCheckedSeconds = 5.0;

// Mean of the colour samples of a BGRA picture's rows, 0–255.
double meanLevel(const uint8_t *base, size_t bytesPerRow, int width, int height)
{
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 4; ++x)
            if (x % 4 != 3)
                sum += base[size_t(y) * bytesPerRow + size_t(x)];
    return sum / (3.0 * width * height);
}

// A display surface that is always ready, counts what it would show and keeps the mean
// level of the picture shown at kCheckedSeconds.
class CountingSurface : public PreviewSurface
{
public:
    bool videoLayerIsReadyForMoreMediaData() const override { return true; }
    void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sample) override
    {
        ++shown;
        const PixelBufferRef picture = sample ? sample->imageBuffer() : nullptr;
        if (level < 0 && picture && picture->pixelFormatType() == kCVPixelFormatType_32BGRA
            && sample->presentationTimeStamp().seconds() >= kCheckedSeconds - 1e-6) {
            picture->lockBaseAddress();
            level = meanLevel(static_cast<const uint8_t *>(picture->baseAddress()), picture->bytesPerRow(),
                              picture->width(), picture->height());
            picture->unlockBaseAddress();
        }
    }
    void showWindowForFirstFrame() override {}
    int shown = 0;
    double level = -1;
};

// ---- our side (child process) ----------------------------------------------------------

int runOurs(const QString &file, bool fade)
{
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(file));
    if (!asset || asset->tracksWithMediaType(MediaTypeVideo).empty())
        return 1;
    const AssetTrackRef track = asset->tracksWithMediaType(MediaTypeVideo).front();
    const Size natural = track->naturalSize();
    const Size preview = PlayerSetup::resizeVideoToSize(Size{1920, 1080}, natural);
    const int width = int(preview.width);
    const int height = int(preview.height);

    GLVideoController controller;
    CountingSurface surface;
    controller.playback().collaborators().surface = &surface;
    controller.registerFilterClasses();
    {
        PlayedMedium medium = controller.playback().medium();
        medium.fps = 25;
        controller.playback().adoptMedium(std::move(medium));
    }
    {
        PlayedMedium medium = controller.playback().medium();
        medium.videoTimeScale = track->naturalTimeScale();
        controller.playback().adoptMedium(std::move(medium));
    }
    controller.playback().previewPipeline().pixelBufferPool = PixelBufferPool::create(kCVPixelFormatType_32BGRA, width, height);
    controller.playback().setupDrawingPixelBufferWithAsset(asset);
    controller.playback().coreImageContextForDrawingPixelBufferWithCVPixelBuffer(controller.playback().drawingPixelBuffer());
    controller.chain().setEntries({}, ChainChange::EntriesChange::Added);
    if (fade) {
        auto entry = std::make_shared<FilterEntry>();
        entry->filterObject = std::shared_ptr<Filter>(Filter::filterWithName(QStringLiteral("CIColorControls")));
        entry->filterObject->setValue(QStringLiteral("inputBrightness"), -1.0);
        entry->filterTime = {MediaTime::zero(), MediaTime::makeWithSeconds(10, 600)};
        entry->filterTransition = {100, 0};
        controller.chain().appendEntry(entry);
    }

    const AssetReaderTrackOutputRef output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        track, {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(kCVPixelFormatType_32BGRA)},
                {QString::fromLatin1(kCVPixelBufferWidthKey), width},
                {QString::fromLatin1(kCVPixelBufferHeightKey), height}});
    const AssetReaderRef reader = AssetReader::assetReaderWithAsset(asset);
    if (!reader || !output || !reader->canAddOutput(output))
        return 1;
    reader->addOutput(output);

    const double cpu0 = ownCpuSeconds();
    const auto start = Clock::now();
    if (!reader->startReading())
        return 1;
    Measure m;
    while (SampleBufferRef sample = output->copyNextSampleBuffer()) {
        if (!sample->imageBuffer())
            continue;
        controller.playback().copyAndDisplayPixelBuffer(sample->imageBuffer(), sample->presentationTimeStamp(), true, false);
        ++m.frames;
    }
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.cpuSeconds = ownCpuSeconds() - cpu0;
    if (reader->status() != AssetReader::Status::Completed || surface.shown != int(m.frames)) {
        std::fprintf(stderr, "reading failed: %s\n", qPrintable(reader->error()));
        return 1;
    }
    printMeasure(m);
    std::printf("level=%.2f\n", surface.level);
    return 0;
}

// ---- the parent: runs both sides and compares ------------------------------------------

// Ours, and the mean level of the picture it showed at kCheckedSeconds.
Measure measureOurs(const QString &cpus, const QString &file, bool fade, double *level)
{
    QString output;
    const Measure m = measureChild(cpus, {fade ? QStringLiteral("--fade") : QStringLiteral("--plain"), file}, &output);
    *level = valueOf(output, QStringLiteral("level"));
    return m;
}

// The mean level of ffmpeg's picture at kCheckedSeconds through `filters`; -1 when it fails.
double ffmpegLevel(const QString &file, const QString &filters)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                       QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"), file,
                                       QStringLiteral("-an"), QStringLiteral("-vf"),
                                       filters + QStringLiteral(",trim=start=%1").arg(kCheckedSeconds),
                                       QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                                       QStringLiteral("rawvideo"), QStringLiteral("-")});
    p.waitForFinished(-1);
    const QByteArray bytes = p.readAllStandardOutput();
    if (p.exitCode() != 0 || bytes.size() != 1920 * 1080 * 4)
        return -1;
    return meanLevel(reinterpret_cast<const uint8_t *>(bytes.constData()), 1920 * 4, 1920, 1080);
}

// ffmpeg's own figures (-benchmark): from after the input is probed to the end.
Measure measureFfmpegStep(const QString &cpus, const QString &file, const QString &filters)
{
    return measureFfmpeg(cpus, {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-benchmark"),
                                QStringLiteral("-threads"), QString::number(countCpus(cpus)), QStringLiteral("-i"), file,
                                QStringLiteral("-an"), QStringLiteral("-vf"), filters, QStringLiteral("-f"),
                                QStringLiteral("null"), QStringLiteral("-")});
}

// One pair's line, with the mean level of both sides' picture at kCheckedSeconds: (a) the same
// picture within a level, (b) both about halfway to black (the chain's mixer blends in its
// working colour space, ffmpeg's fade the coded levels, so they differ by a few levels, at
// most `levels`).
bool report(const char *name, const Measure &ours, double ourLevel, const Measure &theirs, double theirLevel,
            double target, double levels)
{
    if (!ours.ok() || !theirs.ok()) {
        std::printf("%-30s failed (ours %.0f frames, ffmpeg %.0f frames)\n", name, ours.frames, theirs.frames);
        return false;
    }
    const double ratio = ours.msPerFrame() / theirs.msPerFrame();
    std::printf("%-30s %4.0f frames  ours %6.2f ms/frame  ffmpeg %6.2f ms/frame  ratio %5.2f (target <= %.1f) %s"
                "   cpu ms/frame ours %6.2f ffmpeg %6.2f   level at %.0f s ours %.1f ffmpeg %.1f\n",
                name, ours.frames, ours.msPerFrame(), theirs.msPerFrame(), ratio, target, ratio <= target ? "ok" : "HIGH",
                1000.0 * ours.cpuSeconds / ours.frames, 1000.0 * theirs.cpuSeconds / theirs.frames, kCheckedSeconds,
                ourLevel, theirLevel);
    std::fflush(stdout);
    check("  mean level against ffmpeg's, difference", std::abs(ourLevel - theirLevel), levels, true);
    return ratio <= target;
}

bool makeClip(const QString &path, const QString &size, int seconds)
{
    QProcess gen;
    gen.start(QStringLiteral("ffmpeg"),
              {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
               QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(seconds), QStringLiteral("-c:v"),
               QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("fast"), QStringLiteral("-pix_fmt"),
               QStringLiteral("yuv420p"), QStringLiteral("-color_primaries"), QStringLiteral("bt709"),
               QStringLiteral("-color_trc"), QStringLiteral("bt709"), QStringLiteral("-colorspace"),
               QStringLiteral("bt709"), path});
    if (!gen.waitForFinished(-1) || gen.exitCode() != 0) {
        std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(path), gen.readAllStandardError().constData());
        return false;
    }
    return true;
}

int runAll(const QString &cpus)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString hd = dir.filePath(QStringLiteral("src1080.mp4"));
    const QString uhd = dir.filePath(QStringLiteral("src2160.mp4"));
    if (!makeClip(hd, QStringLiteral("1920x1080"), 10) || !makeClip(uhd, QStringLiteral("3840x2160"), 10))
        return 1;
    std::printf("cores %s (taskset), ffmpeg -threads %d; times per frame, pull + preview step\n", qPrintable(cpus),
                countCpus(cpus));
    std::fflush(stdout);

    const QString fade = QStringLiteral(",fade=t=out:st=0:d=10");
    bool ok = true;
    const struct
    {
        const char *name;
        const QString &file;
        bool fade;
        QString filters;
        double target;
        double levels;
    } pairs[] = {{"1080p (a) no active effect", hd, false, QStringLiteral("format=bgra"), 1.2, 1.0},
                 {"1080p (b) fade to black", hd, true, QStringLiteral("format=bgra") + fade, 2.0, 8.0},
                 {"2160p (a) no active effect", uhd, false, QStringLiteral("scale=1920:1080,format=bgra"), 1.2, 1.0},
                 {"2160p (b) fade to black", uhd, true, QStringLiteral("scale=1920:1080,format=bgra") + fade, 2.0, 8.0}};
    for (const auto &pair : pairs) {
        double ourLevel = -1;
        const Measure ours = measureOurs(cpus, pair.file, pair.fade, &ourLevel);
        const Measure theirs = measureFfmpegStep(cpus, pair.file, pair.filters);
        ok &= report(pair.name, ours, ourLevel, theirs, ffmpegLevel(pair.file, pair.filters), pair.target, pair.levels);
    }
    std::printf("%s\n", ok ? "all within target" : "some above target");
    return exitStatus();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && (args[1] == QLatin1String("--plain") || args[1] == QLatin1String("--fade")))
        return runOurs(args[2], args[1] == QLatin1String("--fade"));
    QString cpus = QStringLiteral("0,1");
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cpus"))
            cpus = args[i + 1];
    }
    return runAll(cpus);
}
