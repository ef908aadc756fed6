// The media library's import of videos beside ffmpeg: N generated 1080p25 H.264 movies of 5
// to 30 s (a sync sample every 250 frames, as cameras and encoders commonly write), each
// pictured by its frame at 10 s (or its last frame when shorter) and written as an LZW TIFF:
//   ours:   LibraryBrowserController::setupMediaURLs with all of them, in a child process
//   ffmpeg: ffmpeg -threads T -ss 10 -i f.mp4 -frames:v 1 -pix_fmt rgb24 -compression_algo lzw f.tiff
//           (-sseof -0.1 for those under 10 s), run one after another on the same files
//           (rgb24: left to itself ffmpeg writes the frame's YCbCr, a picture of other work)
// both pinned to the same cores, each decoder with one thread per core (T), as ours has.
// Prints both totals and their ratio (ours / ffmpeg's, at most 1.2 wanted), and checks that
// every picture was written at 1920 × 1080 and that the 10-second frames of both sides show
// the same picture (a mean difference of at most a level), else it fails.
//
//   bench_library_import [--cpus LIST] [--count 20] [--keep]   (default cores 0,1)

#include "ProcessBench.h"

#include "store/LibraryBrowserController.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace benchlibrary {

class BenchLibrary : public LibraryBrowserController
{
public:
    explicit BenchLibrary(const QString &folder) : m_folder(folder) {}
    QString getAppSupportMediaLibraryPath() const override { return m_folder; }

private:
    QString m_folder;
};

double durationOf(int i)
{
    return 5.0 + double((i * 7) % 26); // 5 … 30 s, spread over the set
}

// The child: imports every movie of `folder` into `library` and prints the time taken.
int importChild(const QString &folder, const QString &library, int count)
{
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i)
        urls << QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("f%1.mp4").arg(i)));
    BenchLibrary store(library);
    const double cpuStart = procbench::ownCpuSeconds();
    const auto start = procbench::Clock::now();
    const bool made = store.setupMediaURLs(urls);
    const double seconds = std::chrono::duration<double>(procbench::Clock::now() - start).count();
    if (!made || store.mediaObjects().size() != count)
        return 1;
    procbench::printMeasure({double(count), seconds, procbench::ownCpuSeconds() - cpuStart});
    return 0;
}

// Mean absolute difference of the colour channels of two pictures of one size; NaN otherwise.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return std::nan("");
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                   + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

} // namespace benchlibrary

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = procbench::option(args, QStringLiteral("--count"), QStringLiteral("20")).toInt();
    if (args.contains(QStringLiteral("--child")))
        return benchlibrary::importChild(procbench::option(args, QStringLiteral("--child"), {}),
                                         procbench::option(args, QStringLiteral("--library"), {}), count);

    const QString cpus = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("0,1"));
    std::printf("library import of %d 1080p25 H.264 movies on cpus %s (%d cores), load %s\n", count, qPrintable(cpus),
                procbench::countCpus(cpus), qPrintable(procbench::loadAverage()));
    QTemporaryDir dir;
    // --keep leaves the movies and both sides' pictures in place, to look at.
    dir.setAutoRemove(!args.contains(QStringLiteral("--keep")));
    if (!dir.autoRemove())
        std::printf("files in %s\n", qPrintable(dir.path()));
    const QString movies = dir.filePath(QStringLiteral("movies"));
    const QString library = dir.filePath(QStringLiteral("Media Library"));
    const QString theirs = dir.filePath(QStringLiteral("ffmpeg"));
    QDir().mkpath(movies);
    QDir().mkpath(library);
    QDir().mkpath(theirs);
    for (int i = 0; i < count; ++i) {
        const QString out = QDir(movies).filePath(QStringLiteral("f%1.mp4").arg(i));
        const QString made = procbench::run(
            QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("testsrc2=s=1920x1080:r=25:d=%1").arg(benchlibrary::durationOf(i)), "-c:v", "libx264",
             "-preset", "ultrafast", "-g", "250", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries",
             "bt709", "-color_trc", "bt709", out});
        if (!QFile::exists(out)) {
            std::fprintf(stderr, "cannot make the movies: %s\n", qPrintable(made));
            return 1;
        }
    }

    QString oursOutput;
    const procbench::Measure mine = procbench::measureChild(
        cpus, {QStringLiteral("--child"), movies, QStringLiteral("--library"), library, QStringLiteral("--count"),
               QString::number(count)},
        &oursOutput);

    const auto start = procbench::Clock::now();
    for (int i = 0; i < count; ++i) {
        const QString in = QDir(movies).filePath(QStringLiteral("f%1.mp4").arg(i));
        QStringList ffmpegArgs{"-v", "error", "-y", "-threads", QString::number(procbench::countCpus(cpus))};
        ffmpegArgs << (benchlibrary::durationOf(i) < 10 ? QStringList{"-sseof", "-0.1"} : QStringList{"-ss", "10"});
        ffmpegArgs << "-i" << in << "-frames:v" << "1" << "-pix_fmt" << "rgb24" << "-compression_algo" << "lzw"
                   << QDir(theirs).filePath(QStringLiteral("f%1.tiff").arg(i));
        procbench::run(QStringLiteral("taskset"), QStringList{"-c", cpus, "ffmpeg"} + ffmpegArgs);
    }
    const double ffmpegSeconds = std::chrono::duration<double>(procbench::Clock::now() - start).count();

    // The output: one picture per movie on both sides, of the frame's size; at 10 s the
    // same frame.
    int checked = 0;
    double worst = 0;
    for (int i = 0; i < count; ++i) {
        const QImage ours(QDir(library).filePath(i == 0 ? QStringLiteral("mLibrary_0.tiff")
                                                        : QStringLiteral("mLibrary_%1.tiff").arg(i)));
        const QImage ffmpeg(QDir(theirs).filePath(QStringLiteral("f%1.tiff").arg(i)));
        if (ours.size() != QSize(1920, 1080) || ffmpeg.size() != QSize(1920, 1080)) {
            std::fprintf(stderr, "movie %d: pictures of %dx%d (ours) and %dx%d (ffmpeg)\n", i, ours.width(),
                         ours.height(), ffmpeg.width(), ffmpeg.height());
            return 1;
        }
        if (benchlibrary::durationOf(i) >= 10) {
            const double difference = benchlibrary::meanDifference(ours, ffmpeg);
            worst = std::isnan(difference) ? 255 : std::max(worst, difference);
            ++checked;
        }
    }
    std::printf("  ours:   %6.2f s (cpu %6.2f s), %5.0f ms a movie\n", mine.seconds, mine.cpuSeconds,
                1000 * mine.seconds / count);
    std::printf("  ffmpeg: %6.2f s, %5.0f ms a movie (one process each)\n", ffmpegSeconds, 1000 * ffmpegSeconds / count);
    std::printf("  10-second frames alike: %d, largest mean difference %.2f of 255\n", checked, worst);
    std::printf("  ratio (ours / ffmpeg time): %.2f (wanted <= 1.20)\n", mine.seconds / ffmpegSeconds);
    std::printf("load at the end %s\n", qPrintable(procbench::loadAverage()));
    if (!mine.ok()) {
        std::fprintf(stderr, "ours failed\n%s\n", qPrintable(oursOutput));
        return 1;
    }
    // The same decoded frame, converted to RGB with the same Rec. 709 matrix by both sides and
    // written losslessly: equal (measured 0); a level allows for a change of rounding, where
    // a neighbouring frame of the moving pattern is several levels away.
    procbench::check("10-second frames against ffmpeg's, largest mean difference in levels", worst, 1.0, true);
    return procbench::exitStatus();
}
