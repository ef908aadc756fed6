// A slider of an effect panel edited over a paused 1080p frame with three effects, as the
// user drags it: each step timed from the slider's edit to the frame shown on the display
// surface (the event loop run until the preview showed it), and a burst of edits made in
// one turn of the event loop, whose frames are counted.
//
//   100 steps of the first effect's saturation slider, each in a turn of its own: ms per
//       step (median, mean and the slowest), one frame shown per step
//   100 edits of the same slider in one turn: the frames shown (target: 1) and the time
//       from the first edit to the last frame shown
//
// The window is the window's controller without a document (no undo steps), its preview
// set up for a 1920 x 1080 BGRA frame of a gradient, the chain Color Controls, Hue Adjust
// and Gamma Adjust added as the menus add them, each with its panel. The bench checks that
// every step showed a frame and that the last value reached the effect.
//
// Usage: bench_parameter_edit [--cpus LIST]   (runs itself under taskset on LIST, 0,1 by
// default, so that the figures of two builds compare)

#include <QApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <vector>

#include "app/GLVideoController.h"
#include "panels/PanelControls.h"
#include "playback/PlaybackEngine.h"
#include "playback/PreviewSource.h"
#include "playback/PreviewSurface.h"

#include "platform/image/Filter.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "chain/ChainEditor.h"
#include "app/WindowAssembly.h"
#include "panels/PanelRecordList.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kSteps = 100;

// A paused player with its item ready: the preview re-renders the held frame.
class PausedSource : public PreviewSource
{
public:
    bool playerItemIsReadyToPlay() const override { return true; }
    double playerCurrentTime() const override { return 1.0; }
    bool isPlaying() const override { return false; }
    bool outputHasNewPixelBufferForItemTime(const MediaTime &) override { return false; }
    PixelBufferRef outputCopyPixelBufferForItemTime(const MediaTime &) override { return {}; }
    void outputRequestNotificationOfMediaDataChange(double) override {}
};

// Always ready; keeps when it was last given a frame, and how many.
class TimingSurface : public PreviewSurface
{
public:
    bool videoLayerIsReadyForMoreMediaData() const override { return true; }
    void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &) override
    {
        ++shown;
        lastShown = Clock::now();
    }
    void showWindowForFirstFrame() override {}
    int shown = 0;
    Clock::time_point lastShown;
};

PixelBufferRef gradientFrame()
{
    PixelBufferRef frame = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA);
    auto *base = static_cast<uint8_t *>(frame->baseAddress());
    for (int y = 0; y < kHeight; ++y) {
        uint8_t *row = base + size_t(y) * frame->bytesPerRow();
        for (int x = 0; x < kWidth; ++x) {
            row[4 * x + 0] = uint8_t(x * 255 / kWidth);
            row[4 * x + 1] = uint8_t(y * 255 / kHeight);
            row[4 * x + 2] = uint8_t((x + y) & 255);
            row[4 * x + 3] = 255;
        }
    }
    return frame;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

int runBench()
{
    GLVideoController controller;
    PausedSource source;
    TimingSurface surface;
    controller.registerFilterClasses();
    PlaybackEngine &engine = controller.playback();
    engine.collaborators().source = &source;
    engine.collaborators().surface = &surface;
    {
        PlayedMedium medium = engine.medium();
        medium.videoTimeScale = 600;
        engine.adoptMedium(std::move(medium));
    }
    engine.previewPipeline().coreImageContext = std::make_shared<RenderContext>();
    engine.previewPipeline().pixelBufferPool = PixelBufferPool::create(kCVPixelFormatType_32BGRA, kWidth, kHeight);
    engine.previewPipeline().drawingPixelBuffer = engine.previewPipeline().pixelBufferPool->createPixelBuffer();

    QWidget *panel = controller.chainEditor().addFilterFrom(QStringLiteral("CIColorControls"));
    if (!panel || !controller.chainEditor().addFilterFrom(QStringLiteral("HueFilter"))
        || !controller.chainEditor().addFilterFrom(QStringLiteral("GammaAdjustFilter"))) {
        std::fprintf(stderr, "the effects could not be added\n");
        return 1;
    }
    PanelSlider *slider = nullptr;
    Filter *effect = nullptr;
    for (const auto &[control, record] : controller.assembly().panelRecords().panelRecordForView(panel)->objects) {
        if (record->objectKey == QLatin1String("inputSaturation")) {
            slider = qobject_cast<PanelSlider *>(control.data());
            effect = record->objectFilter.data();
        }
    }
    if (!slider || !effect) {
        std::fprintf(stderr, "no saturation slider\n");
        return 1;
    }
    // The held frame, shown once through the chain.
    engine.copyAndDisplayPixelBuffer(gradientFrame(), MediaTime::makeWithSeconds(1, 600), true, true);
    QCoreApplication::processEvents();

    // One step per turn, as a drag makes them.
    std::vector<double> steps;
    for (int k = 0; k < kSteps; ++k) {
        const int before = surface.shown;
        const auto start = Clock::now();
        slider->setValue(2000 + 40 * k);
        while (surface.shown == before)
            QCoreApplication::processEvents();
        steps.push_back(ms(surface.lastShown - start));
        QCoreApplication::processEvents();
        if (surface.shown != before + 1) {
            std::fprintf(stderr, "step %d showed %d frames\n", k, surface.shown - before);
            return 1;
        }
    }
    const double expected = slider->floatValue();
    if (float(effect->numberForKey(QStringLiteral("inputSaturation"))) != float(expected)) {
        std::fprintf(stderr, "the effect did not take the slider's value\n");
        return 1;
    }
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    const double mean = std::accumulate(steps.begin(), steps.end(), 0.0) / double(steps.size());
    std::printf("%d slider steps, edit to frame shown: median %.2f ms  mean %.2f ms  slowest %.2f ms\n", kSteps,
                sorted[sorted.size() / 2], mean, sorted.back());

    // A burst in one turn.
    const int before = surface.shown;
    const auto start = Clock::now();
    for (int k = 0; k < kSteps; ++k)
        slider->setValue(8000 - 40 * k);
    for (int spin = 0; spin < 20; ++spin)
        QCoreApplication::processEvents();
    const int frames = surface.shown - before;
    std::printf("%d edits in one turn: %d frame(s) shown, %.2f ms to the last  (target: 1 frame) %s\n", kSteps,
                frames, frames > 0 ? ms(surface.lastShown - start) : 0.0, frames == 1 ? "ok" : "MORE");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--child")))
        return runBench();
    QString cpus = QStringLiteral("0,1");
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cpus"))
            cpus = args[i + 1];
    }
    std::printf("cores %s (taskset); paused 1920 x 1080 frame, three effects\n", qPrintable(cpus));
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpus, args[0], QStringLiteral("--child")});
    if (!child.waitForFinished(-1))
        return 1;
    return child.exitCode();
}
