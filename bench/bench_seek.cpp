// Precise seeking as the window does it, against the ffmpeg command line. On a generated
// 60 s 1080p25 H.264 file with one key frame every 250 frames, the controller (with its
// real player, video output and preview step, an empty chain) seeks with maximum precision
// to five fixed times; each seek is timed from the call until the frame at the target has
// been shown (the processing step has run and the preview holds a new frame). ffmpeg does
// `-ss T -i src.mp4 -vf <to BGRA> -frames:v 1 -f null -` at the same times (the conversion
// to BGRA that ours does to show the frame counted on both sides); its figure is its own
// -benchmark real time (from after the input is opened). Both sides pinned to the same
// cores with taskset, ffmpeg with as many threads as cores. Each seek is checked: the picture
// ours shows is compared with ffmpeg's picture at the target and with the frames either side
// of it, and must be nearest the one at the target and within a level of it (the targets are
// frame times, where both show the frame that starts there); the bench fails otherwise.
//
// Usage: bench_seek [--cpus LIST]   (default 0,1)

#include "ProcessBench.h"

#include "app/GLVideoController.h"
#include "playback/PlaybackEngine.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "playback/MediumOpening.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using procbench::Measure;
using procbench::spinUntil;

const QList<double> kTargets{9.96, 15.0, 29.92, 42.4, 55.0};

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kFrameSeconds = 1.0 / 25.0;

// The file a seek's picture is kept in, as rows of BGRA.
QString picturePath(const QString &folder, int seek)
{
    return QStringLiteral("%1/seek-%2.bgra").arg(folder).arg(seek);
}

// The child: opens the file and times the five seeks, keeping each picture shown in `folder`.
int runSeeks(const QString &path, const QString &folder)
{
    GLVideoController controller;
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
    const char *failed = nullptr;
    if (!controller.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(path), semaphore))
        failed = "set-up refused";
    else if (!spinUntil([&] { return semaphore->wait(0); }, 60000) || !controller.playback().playerState().player)
        failed = "no player";
    else if (!spinUntil([&] { return controller.playback().playerItemIsReadyToPlay(); }, 60000))
        failed = "item not ready";
    else if (!spinUntil(
                 [&] {
                     // The first frame as the window's timer would pull it.
                     if (!controller.playback().originalPixelBuffer())
                         controller.playback().updateDynamicPixelBuffer();
                     return bool(controller.playback().originalPixelBuffer());
                 },
                 60000))
        failed = "no first frame";
    if (failed) {
        std::fprintf(stderr, "the controller could not open %s: %s (%s)\n", qPrintable(path), failed,
                     qPrintable(controller.playback().setupFailureReason()));
        return 1;
    }
    Measure m;
    const double cpuBefore = procbench::ownCpuSeconds();
    for (double t : kTargets) {
        const PixelBufferRef before = controller.playback().originalPixelBuffer();
        const auto start = procbench::Clock::now();
        if (!controller.playback().setCurrentTimeWithMaximumPrecision(t))
            return 1;
        if (!spinUntil([&] { return !controller.playback().playerState().isSeeking && controller.playback().originalPixelBuffer() != before; }, 60000))
            return 1;
        const double s = std::chrono::duration<double>(procbench::Clock::now() - start).count();
        m.seconds += s;
        m.frames += 1;
        std::printf("seek%d=%.6f\n", int(m.frames), s);
        const PixelBufferRef picture = controller.playback().originalPixelBuffer();
        QFile file(picturePath(folder, int(m.frames)));
        if (picture && picture->pixelFormatType() == kCVPixelFormatType_32BGRA && picture->width() == kWidth
            && picture->height() == kHeight && file.open(QIODevice::WriteOnly)) {
            picture->lockBaseAddress();
            for (int y = 0; y < kHeight; ++y)
                file.write(static_cast<const char *>(picture->baseAddress()) + size_t(y) * picture->bytesPerRow(),
                           kWidth * 4);
            picture->unlockBaseAddress();
        }
    }
    m.cpuSeconds = procbench::ownCpuSeconds() - cpuBefore;
    procbench::printMeasure(m);
    return 0;
}

// ffmpeg's picture at `t` (the first frame at or after it), as rows of BGRA; empty when it fails.
// HD without colour tags is Rec. 709 video range, as ours reads it: ffmpeg's conversion to
// the BGRA ours shows, in the timed runs as in the pictures compared.
const QString kToBgra = QStringLiteral("scale=in_color_matrix=bt709:in_range=tv:out_range=pc,format=bgra");

// The largest mean difference, in levels, of our picture from ffmpeg's at the same frame:
// decoded alike and converted with the same matrix and rounding they are equal (measured 0),
// where the frames either side of the target are 3.5 levels or more away.
constexpr double kSameFrameLevels = 1.0;

QByteArray ffmpegPicture(const QString &source, double t)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                       QStringLiteral("error"), QStringLiteral("-ss"), QString::number(t, 'f', 3),
                                       QStringLiteral("-i"), source, QStringLiteral("-frames:v"), QStringLiteral("1"),
                                       QStringLiteral("-vf"), kToBgra, QStringLiteral("-f"),
                                       QStringLiteral("rawvideo"), QStringLiteral("-")});
    p.waitForFinished(-1);
    const QByteArray bytes = p.readAllStandardOutput();
    return p.exitCode() == 0 && bytes.size() == kWidth * kHeight * 4 ? bytes : QByteArray();
}

// Mean absolute difference of the colour samples of two BGRA pictures, in levels.
double difference(const QByteArray &a, const QByteArray &b)
{
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (i % 4 != 3)
            sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return sum / (0.75 * double(a.size()));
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
    QTemporaryDir pictures;
    const QString threads = QString::number(procbench::countCpus(cpus));
    std::printf("cores %s (taskset), ffmpeg -threads %s\n", qPrintable(cpus), qPrintable(threads));
    QString childOutput;
    const Measure ours = procbench::measureChild(cpus, {QStringLiteral("--seeks"), source, pictures.path()}, &childOutput);
    Measure theirs;
    bool allLanded = ours.ok();
    for (int i = 0; i < kTargets.size(); ++i) {
        const double t = kTargets[i];
        const Measure one = procbench::measureFfmpeg(
            cpus, {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-benchmark"),
                   QStringLiteral("-threads"), threads, QStringLiteral("-ss"), QString::number(t), QStringLiteral("-i"),
                   source, QStringLiteral("-filter_threads"), threads, QStringLiteral("-vf"), kToBgra,
                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("null"),
                   QStringLiteral("-")});
        if (!one.ok())
            return 1;
        theirs.seconds += one.seconds;
        theirs.cpuSeconds += one.cpuSeconds;
        theirs.frames += 1;
        // Where ours landed: its picture against ffmpeg's at the target and a frame either side.
        QFile file(picturePath(pictures.path(), i + 1));
        const QByteArray mine = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QByteArray at = ffmpegPicture(source, t), before = ffmpegPicture(source, t - kFrameSeconds),
                         after = ffmpegPicture(source, t + kFrameSeconds);
        QString landed = QStringLiteral("not compared (no BGRA 1920x1080 picture)");
        if (mine.size() == kWidth * kHeight * 4 && !at.isEmpty() && !before.isEmpty() && !after.isEmpty()) {
            const double here = difference(mine, at), earlier = difference(mine, before), later = difference(mine, after);
            const bool same = here < earlier && here < later;
            allLanded = allLanded && same;
            landed = QStringLiteral("%1: %2 levels from ffmpeg's frame, %3 and %4 from the frames either side")
                         .arg(same ? QStringLiteral("same frame") : QStringLiteral("ANOTHER FRAME"))
                         .arg(here, 0, 'f', 2)
                         .arg(earlier, 0, 'f', 1)
                         .arg(later, 0, 'f', 1);
        } else {
            allLanded = false;
        }
        std::printf("seek %5.2f s: ours %7.1f ms, ffmpeg %7.1f ms; %s\n", t,
                    1000.0 * procbench::valueOf(childOutput, QStringLiteral("seek%1").arg(i + 1)), 1000.0 * one.seconds,
                    qPrintable(landed));
        procbench::check("  on ffmpeg's frame: mean difference in levels", mine.size() == at.size() ? difference(mine, at) : 255,
                         kSameFrameLevels, true);
    }
    if (!ours.ok()) {
        std::printf("ours failed\n");
        return 1;
    }
    procbench::check("seeks nearer ffmpeg's frame at the target than the frames either side", allLanded ? 1 : 0, 1);
    std::printf("five precise seeks: ours %.1f ms per seek (cpu %.1f ms), ffmpeg %.1f ms per seek (cpu %.1f ms); "
                "time ratio %.2f (target <= 1.5); %s\n",
                ours.msPerFrame(), ours.cpuMsPerFrame(), theirs.msPerFrame(), theirs.cpuMsPerFrame(),
                ours.seconds / theirs.seconds, allLanded ? "every seek on ffmpeg's frame" : "a seek landed elsewhere");
    return procbench::exitStatus();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--seeks"))
        return runSeeks(args[2], args[3]);
    QString cpus = QStringLiteral("0,1");
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cpus"))
            cpus = args[i + 1];
    }
    return runAll(cpus);
}
