// The timeline's first thumbnail pass beside ffmpeg: 20 generated 10 s 1080p30 H.264 clips
// (one sync sample every 250 frames) get their 60 thumbnails each (at most 320 wide) from
// the clip thumbnails, all clips at once as a window's first pass asks them, and the table
// is gathered; ffmpeg decodes each clip once with the same sampling, size and conversion,
//   nice -n 19 ffmpeg -threads T -i clip.mp4 -vf "select=<every 5th frame>,scale=320:-2:<our
//     converter's flags>,format=bgra" -fps_mode passthrough -f null -
// all clips at once too. Both sides are pinned to the same cores, and both run at the lowest
// priority of ordinary work, as the thumbnails are made in the background; each clip's
// decoder gets one thread per core on both sides. The figure is the wall time of the whole
// pass, and the ratio ours / ffmpeg's (at most 1.5 wanted). The first clip's 60 thumbnails
// are checked against ffmpeg's pictures of the same frames: the worst mean difference of a
// thumbnail at most 0.5 of a level of 8 bits (the next frame differs by about 3).
//
//   bench_thumbnails [--cpus LIST] [--clips 20] [--seconds 10] [--threads T]
//   (cores both sides are pinned to, default 0-3; ffmpeg's decoder threads per clip, default
//   the number of those cores, as ours has)

#include "ProcessBench.h"
#include "ThumbnailBench.h"

#include "composition/ClipThumbnails.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/Asset.h"
#include "timeline/TimelineThumbnails.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace benchthumbnails {

// User and system time of the processes this one started that have ended.
double childrenCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

QString clipPath(const QString &dir, int i)
{
    return QDir(dir).filePath(QStringLiteral("clip%1.mp4").arg(i));
}

// The child: the first pass over the clips in `dir`; prints the thumbnails made as frames,
// and writes the first clip's as BGRA to `dump`.
int passChild(const QString &dir, int clips, const QString &dump)
{
    QList<VideoImageRef> list;
    for (int i = 0; i < clips; ++i) {
        auto clip = std::make_shared<VideoImage>();
        clip->asset = Asset::assetWithURL(QUrl::fromLocalFile(clipPath(dir, i)));
        if (!clip->asset)
            return 1;
        const MediaTime d = clip->asset->duration();
        clip->duration = d.seconds();
        clip->startTime = 0;
        clip->endTime = d.seconds();
        clip->currentStart = 0;
        clip->currentDuration = d.seconds();
        clip->scaleFactor = 1;
        list << clip;
    }
    const double cpuStart = procbench::ownCpuSeconds();
    const auto start = procbench::Clock::now();
    {
        ClipThumbnails thumbnails;
        const DispatchGroupRef group = DispatchGroup::create();
        for (const VideoImageRef &clip : list) {
            group->enter();
            thumbnails.previewThumbnails(clip, group);
        }
        // The thumbnails join their clips on the main thread, as in the window: its event
        // loop runs while the pass is waited for.
        procbench::spinUntil([&] { return group->count() == 0; }, 600000, 10);
        // A view makes the pictures it shows: the pass here shows them all.
        QList<ClipFrames> lists;
        for (const VideoImageRef &clip : list)
            lists << clip->videoFrames;
        if (!thumbnailbench::makeAll(thumbnails, lists, 600000))
            return 1;
    }
    TimelineThumbnails::Table table;
    TimelineThumbnails::gatherStripThumbnails(list, table);
    const double seconds = std::chrono::duration<double>(procbench::Clock::now() - start).count();

    // The work checked: every clip has its 60 pictures, none black, none wider than 320.
    int made = 0;
    for (const VideoImageRef &clip : list) {
        if (!clip->videoFrames || clip->videoFrames->size() != 60)
            return 1;
        for (const QImage &picture : clip->videoFrames->toList()) {
            if (picture.isNull() || picture.width() > 320 || picture.pixelColor(picture.width() / 2, picture.height() / 2).value() == 0)
                return 1;
            ++made;
        }
    }
    if (table.imagesArray.size() != made)
        return 1;
    if (!procbench::writeBgra(dump, list.front()->videoFrames->toList()))
        return 1;
    procbench::printMeasure({double(made), seconds, procbench::ownCpuSeconds() - cpuStart});
    return 0;
}

} // namespace benchthumbnails

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int clips = procbench::option(args, QStringLiteral("--clips"), QStringLiteral("20")).toInt();
    if (args.contains(QStringLiteral("--child")))
        return benchthumbnails::passChild(procbench::option(args, QStringLiteral("--child"), {}), clips,
                                          procbench::option(args, QStringLiteral("--dump"), {}));

    const QString cpus = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("0-3"));
    const QString seconds = procbench::option(args, QStringLiteral("--seconds"), QStringLiteral("10"));
    const QString threads =
        procbench::option(args, QStringLiteral("--threads"), QString::number(procbench::countCpus(cpus)));
    QTemporaryDir dir;
    // One clip made, the others its copies: every clip is decoded on its own either way.
    const QString first = benchthumbnails::clipPath(dir.path(), 0);
    const QString made = procbench::run(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=s=1920x1080:r=30:d=%1").arg(seconds), "-c:v",
         "libx264", "-preset", "veryfast", "-g", "250", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries",
         "bt709", "-color_trc", "bt709", first});
    if (!QFile::exists(first)) {
        std::fprintf(stderr, "cannot make the clips: %s\n", qPrintable(made));
        return 1;
    }
    for (int i = 1; i < clips; ++i)
        QFile::copy(first, benchthumbnails::clipPath(dir.path(), i));

    const QString ourPictures = dir.filePath(QStringLiteral("ours.bgra"));
    const procbench::Measure mine = procbench::measureChild(
        cpus, {"--child", dir.path(), "--clips", QString::number(clips), "--dump", ourPictures});

    // ffmpeg: every clip at once, as the pass has them, on the same cores.
    // 60 thumbnails over the clip's 30 frames a second: one every seconds / 2 frames.
    const QString filters = procbench::thumbnailFilters(std::max(1, int(std::lround(seconds.toDouble() / 2))));
    QList<QProcess *> runs;
    const double ffmpegCpuStart = benchthumbnails::childrenCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < clips; ++i) {
        auto *p = new QProcess(&app);
        p->start(QStringLiteral("taskset"),
                 {"-c", cpus, "nice", "-n", "19", "ffmpeg", "-v", "error", "-threads", threads, "-i",
                  benchthumbnails::clipPath(dir.path(), i), "-vf", filters, "-fps_mode", "passthrough", "-f", "null", "-"});
        runs << p;
    }
    bool ffmpegOk = true;
    for (QProcess *p : runs)
        ffmpegOk = p->waitForFinished(-1) && p->exitCode() == 0 && ffmpegOk;
    const double ffmpegSeconds = double(clock.nsecsElapsed()) * 1e-9;
    const double ffmpegCpu = benchthumbnails::childrenCpuSeconds() - ffmpegCpuStart;
    if (!mine.ok() || !ffmpegOk) {
        std::fprintf(stderr, "a side failed\n");
        return 1;
    }
    // ffmpeg's pictures of the first clip at the same times, for the check.
    const QString theirPictures = dir.filePath(QStringLiteral("ffmpeg.bgra"));
    procbench::run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", first, "-vf", filters, "-fps_mode", "passthrough",
                                              "-frames:v", "60", "-f", "rawvideo", theirPictures});
    std::printf("first thumbnail pass: %d clips of %s s 1080p30 H.264 (GOP 250), 60 thumbnails each, cpus %s, load %s\n",
                clips, qPrintable(seconds), qPrintable(cpus), qPrintable(procbench::loadAverage()));
    std::printf("  ours:   %6.2f s wall (%4.0f thumbnails, cpu %6.2f s)\n", mine.seconds, mine.frames, mine.cpuSeconds);
    std::printf("  ffmpeg: %6.2f s wall (cpu %6.2f s; every 5th frame to 320 wide, -threads %s per clip, all clips at once)\n",
                ffmpegSeconds, ffmpegCpu, qPrintable(threads));
    const double ratio = mine.seconds / ffmpegSeconds;
    std::printf("  ratio (ours / ffmpeg wall time): %.2f (wanted <= 1.50): %s\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
    procbench::check("the first clip's thumbnails against ffmpeg's, worst mean difference in levels",
                     procbench::worstBgraDifference(procbench::contents(ourPictures), procbench::contents(theirPictures),
                                                    320 * 180 * 4),
                     0.5, true);
    return procbench::exitStatus();
}
