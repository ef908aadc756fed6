// Precise seeking as the window does it, against the ffmpeg command line. On a generated
// 60 s 1080p25 H.264 file with one key frame every 250 frames, the controller (with its
// real player, video output and preview step, an empty chain) seeks with maximum precision
// to five fixed times; each seek is timed from the call until the frame at the target has
// been shown (the processing step has run and the preview holds a new frame). ffmpeg does
// `-ss T -i src.mp4 -frames:v 1 -f null -` at the same times; its figure is its own
// -benchmark real time (from after the input is opened). Both sides pinned to the same
// cores with taskset, ffmpeg with as many threads as cores.
//
// Usage: bench_seek [--cpus LIST]   (default 0,1)

#include "ProcessBench.h"

#include "app/GLVideoController.h"
#include "playback/PlaybackEngine.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

using procbench::Measure;
using procbench::spinUntil;

const QList<double> kTargets{9.96, 15.0, 29.92, 42.4, 55.0};

// The child: opens the file and times the five seeks.
int runSeeks(const QString &path)
{
    GLVideoController controller;
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
    const char *failed = nullptr;
    if (!controller.setupVideoPlayerWithURL(QUrl::fromLocalFile(path), semaphore))
        failed = "set-up refused";
    else if (!spinUntil([&] { return semaphore->wait(0); }, 60000) || !controller.playback().playerRef())
        failed = "no player";
    else if (!spinUntil([&] { return controller.playerItemIsReadyToPlay(); }, 60000))
        failed = "item not ready";
    else if (!spinUntil(
                 [&] {
                     // The first frame as the window's timer would pull it.
                     if (!controller.playback().originalPixelBuffer())
                         controller.updateDynamicPixelBuffer();
                     return bool(controller.playback().originalPixelBuffer());
                 },
                 60000))
        failed = "no first frame";
    if (failed) {
        std::fprintf(stderr, "the controller could not open %s: %s (%s)\n", qPrintable(path), failed,
                     qPrintable(controller.setupFailureReason()));
        return 1;
    }
    Measure m;
    const double cpuBefore = procbench::ownCpuSeconds();
    for (double t : kTargets) {
        const PixelBufferRef before = controller.playback().originalPixelBuffer();
        const auto start = procbench::Clock::now();
        if (!controller.setCurrentTimeWithMaximumPrecision(t))
            return 1;
        if (!spinUntil([&] { return !controller.playback().isSeeking() && controller.playback().originalPixelBuffer() != before; }, 60000))
            return 1;
        const double s = std::chrono::duration<double>(procbench::Clock::now() - start).count();
        std::fprintf(stderr, "seek %5.2f s: %7.1f ms (landed at %.3f)\n", t, 1000.0 * s, controller.currentTime());
        m.seconds += s;
        m.frames += 1;
    }
    m.cpuSeconds = procbench::ownCpuSeconds() - cpuBefore;
    procbench::printMeasure(m);
    return 0;
}

int runAll(const QString &cpus)
{
    const QString source = QStringLiteral("/tmp/ombrel-bench-seek-1080p25-gop250.mp4");
    if (!QFile::exists(source)) {
        QProcess gen;
        gen.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                   QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=60"), QStringLiteral("-c:v"),
                   QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                   QStringLiteral("-g"), QStringLiteral("250"), QStringLiteral("-keyint_min"), QStringLiteral("250"),
                   QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-pix_fmt"),
                   QStringLiteral("yuv420p"), source + QStringLiteral(".part.mp4")});
        if (!gen.waitForFinished(-1) || gen.exitCode() != 0
            || !QFile::rename(source + QStringLiteral(".part.mp4"), source)) {
            std::fprintf(stderr, "cannot make the source with ffmpeg: %s\n", gen.readAllStandardError().constData());
            return 1;
        }
    }
    const QString threads = QString::number(procbench::countCpus(cpus));
    std::printf("cores %s (taskset), ffmpeg -threads %s\n", qPrintable(cpus), qPrintable(threads));
    const Measure ours = procbench::measureChild(cpus, {QStringLiteral("--seeks"), source});
    Measure theirs;
    for (double t : kTargets) {
        const Measure one = procbench::measureFfmpeg(
            cpus, {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-benchmark"),
                   QStringLiteral("-threads"), threads, QStringLiteral("-ss"), QString::number(t), QStringLiteral("-i"),
                   source, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("null"),
                   QStringLiteral("-")});
        if (!one.ok())
            return 1;
        std::printf("ffmpeg -ss %5.2f: %7.1f ms\n", t, 1000.0 * one.seconds);
        theirs.seconds += one.seconds;
        theirs.cpuSeconds += one.cpuSeconds;
        theirs.frames += 1;
    }
    if (!ours.ok()) {
        std::printf("ours failed\n");
        return 1;
    }
    std::printf("five precise seeks: ours %.1f ms per seek (cpu %.1f ms), ffmpeg %.1f ms per seek (cpu %.1f ms); "
                "time ratio %.2f (target <= 1.5)\n",
                ours.msPerFrame(), ours.cpuMsPerFrame(), theirs.msPerFrame(), theirs.cpuMsPerFrame(),
                ours.seconds / theirs.seconds);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--seeks"))
        return runSeeks(args[2]);
    QString cpus = QStringLiteral("0,1");
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cpus"))
            cpus = args[i + 1];
    }
    return runAll(cpus);
}
