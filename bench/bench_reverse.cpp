// Clip reversal beside ffmpeg: a generated 20 s 720p30 H.264 + AAC clip (one sync sample
// every 250 frames) reversed by ReversedMovieWriter and by
//   ffmpeg -threads N -i src.mp4 -vf reverse -af areverse -c:v libx264 -b:v <the same rate>
//          -threads 0 -c:a aac -b:a 192k out.mov
// with the same x264 preset ("medium"), each in its own process pinned to the same cores:
// both decoders get one thread per core (N), as ours has, and both encoders pick their own
// (0, the library's choice, as our writer leaves it). Prints frames per second of both, their
// ratio (ours / ffmpeg's, at least 0.8 wanted) and the peak resident memory of both: ours is
// bounded by one batch of decoded frames, ffmpeg's holds the whole clip. The two reversed
// movies are checked against each other: SSIM at least 0.95 (a frame out of order, or the
// clip played forwards, falls far below).
//
//   bench_reverse [--cpus LIST] [--seconds 20]   (cores both sides are pinned to, default 0,1)

#include "ProcessBench.h"

#include "composition/ReversedMovieWriter.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace benchreverse {

long peakKilobytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The child: reverses `source` into `destination` and prints its figures and peak memory.
int reverseChild(const QString &source, const QString &destination)
{
    const std::shared_ptr<Asset> asset = Asset::assetWithURL(QUrl::fromLocalFile(source));
    if (!asset || asset->tracksWithMediaType(MediaTypeVideo).empty())
        return 1;
    int outcome = -1;
    ReversedMovieWriterObserver observer;
    observer.finished = [&](int o) {
        outcome = o;
        QCoreApplication::quit();
    };
    const double cpuStart = procbench::ownCpuSeconds();
    const auto start = procbench::Clock::now();
    const auto writer = ReversedMovieWriter::make({asset, 48000, QStringLiteral("bench")}, QUrl::fromLocalFile(destination),
                                                  FileTypeQuickTimeMovie, observer);
    writer->start();
    QCoreApplication::exec();
    const double seconds = std::chrono::duration<double>(procbench::Clock::now() - start).count();
    if (outcome != int(ReversedMovieWriter::Outcome::Completed))
        return 1;
    procbench::printMeasure({double(writer->videoFramesWritten()), seconds, procbench::ownCpuSeconds() - cpuStart});
    std::printf("maxrss=%ld\n", peakKilobytes());
    return 0;
}

} // namespace benchreverse

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--child")))
        return benchreverse::reverseChild(procbench::option(args, QStringLiteral("--child"), {}),
                                          procbench::option(args, QStringLiteral("--out"), {}));

    const QString cpus = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString seconds = procbench::option(args, QStringLiteral("--seconds"), QStringLiteral("20"));
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src.mp4"));
    QProcess make;
    make.start(QStringLiteral("ffmpeg"),
               {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=s=1280x720:r=30:d=%1").arg(seconds),
                "-f", "lavfi", "-i", QStringLiteral("sine=f=440:d=%1:sample_rate=48000").arg(seconds), "-ac", "2",
                "-c:v", "libx264", "-preset", "medium", "-g", "250", "-pix_fmt", "yuv420p", "-b:v", "4M", "-c:a",
                "aac", "-b:a", "192k", source});
    make.waitForFinished(-1);
    if (make.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the source: %s\n", make.readAllStandardError().constData());
        return 1;
    }
    const std::shared_ptr<Asset> asset = Asset::assetWithURL(QUrl::fromLocalFile(source));
    const qint64 rate = qint64(asset->tracksWithMediaType(MediaTypeVideo).front()->estimatedDataRate());

    // Ours, in a child process of its own on the same cores.
    QProcess ours;
    ours.start(QStringLiteral("taskset"), {"-c", cpus, QCoreApplication::applicationFilePath(), "--child", source,
                                           "--out", dir.filePath(QStringLiteral("ours.mov"))});
    ours.waitForFinished(-1);
    const QString oursOutput = QString::fromLocal8Bit(ours.readAllStandardOutput());
    const procbench::Measure mine{procbench::valueOf(oursOutput, QStringLiteral("frames")),
                                  procbench::valueOf(oursOutput, QStringLiteral("seconds")),
                                  procbench::valueOf(oursOutput, QStringLiteral("cpu"))};
    const double mineRss = procbench::valueOf(oursOutput, QStringLiteral("maxrss"));

    const QStringList ffmpegArgs{"-benchmark", "-y", "-threads", QString::number(procbench::countCpus(cpus)), "-i",
                                 source, "-vf", "reverse", "-af", "areverse", "-c:v", "libx264", "-preset", "medium",
                                 "-b:v", QString::number(rate), "-threads", "0", "-c:a", "aac", "-b:a", "192k",
                                 dir.filePath(QStringLiteral("ffmpeg.mov"))};
    QProcess theirs;
    theirs.start(QStringLiteral("taskset"), QStringList{"-c", cpus, "ffmpeg"} + ffmpegArgs);
    theirs.waitForFinished(-1);
    const QString theirOutput = QString::fromLocal8Bit(theirs.readAllStandardError());
    const procbench::Measure ffmpeg{procbench::valueOf(theirOutput, QStringLiteral("frame")),
                                    procbench::valueOf(theirOutput, QStringLiteral("rtime")),
                                    procbench::valueOf(theirOutput, QStringLiteral("utime"))
                                        + procbench::valueOf(theirOutput, QStringLiteral("stime"))};
    const double ffmpegRss = procbench::valueOf(theirOutput, QStringLiteral("maxrss"));
    if (!mine.ok() || !ffmpeg.ok()) {
        std::fprintf(stderr, "a side failed\nours: %s\nffmpeg: %s\n", qPrintable(oursOutput),
                     qPrintable(theirOutput.right(2000)));
        return 1;
    }
    std::printf("reverse %s s 720p30 at %lld bit/s on cpus %s\n", qPrintable(seconds), static_cast<long long>(rate),
                qPrintable(cpus));
    std::printf("  ours:   %5.1f fps (%4.0f frames in %6.2f s, cpu %6.2f s), peak %6.0f MB\n", mine.fps(), mine.frames,
                mine.seconds, mine.cpuSeconds, mineRss / 1024.0);
    std::printf("  ffmpeg: %5.1f fps (%4.0f frames in %6.2f s, cpu %6.2f s), peak %6.0f MB\n", ffmpeg.fps(),
                ffmpeg.frames, ffmpeg.seconds, ffmpeg.cpuSeconds, ffmpegRss / 1024.0);
    std::printf("  ratio (ours / ffmpeg fps): %.2f (wanted >= 0.80)\n", mine.fps() / ffmpeg.fps());
    procbench::check("SSIM of our reversed movie against ffmpeg's",
                     procbench::ssim(dir.filePath(QStringLiteral("ours.mov")), dir.filePath(QStringLiteral("ffmpeg.mov"))),
                     0.95);
    return procbench::exitStatus();
}
