// The composition build and the clip thumbnails against the ffmpeg command line, each side
// in its own process pinned to the same cores with taskset.
//
// (a) The whole composition build for 50 and for 500 clips (one short generated clip reused,
//     a 0.5 s transition after every other clip, sound in three formats: the main one,
//     44.1 kHz stereo and 48 kHz mono), against `ffmpeg -threads 1 -i src1080.mp4
//     -frames:v 30 -f null -`: the 500-clip build should cost less than that decode, and
//     its time per clip should stay flat from 50 to 500.
// (b) The 60 thumbnails of a 60 s 1080p30 clip against `nice -n 19 ffmpeg -threads N -i
//     src.mp4 -vf "select=<every 30th frame>,scale=320:-2:<our converter's flags>,format=bgra"
//     -fps_mode passthrough -f null -`, N the cores, as our thumbnail decoder has them, and
//     both at the lowest priority of ordinary work, as the thumbnails are made in the
//     background: at most 1x. Each of our thumbnails is checked against ffmpeg's picture of
//     the same frame (mean difference at most 0.5 of a level of 8 bits).
//
// Usage: bench_composition [--cpus LIST]   (default 0,1)

#include "ProcessBench.h"
#include "ThumbnailBench.h"

#include "composition/ClipThumbnails.h"
#include "composition/CompositionBuild.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MediaFormat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

namespace benchcomposition {

using procbench::Measure;

const QString kSource = QStringLiteral("/tmp/ombrel-bench-composition-1080p30-60s-bt709.mp4");

bool makeWithFfmpeg(const QString &path, const QStringList &args)
{
    if (QFile::exists(path))
        return true;
    QProcess gen;
    gen.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"} + args
                                            + QStringList{path + ".part.mp4"});
    if (!gen.waitForFinished(-1) || gen.exitCode() != 0 || !QFile::rename(path + ".part.mp4", path)) {
        std::fprintf(stderr, "cannot make %s with ffmpeg: %s\n", qPrintable(path), gen.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A 2 s 64x36 clip with sound of `rate` Hz on `channels` channels.
QString shortClip(int rate, int channels)
{
    const QString path = QStringLiteral("/tmp/ombrel-bench-composition-clip-%1-%2.mp4").arg(rate).arg(channels);
    const bool made = makeWithFfmpeg(
        path, {"-f", "lavfi", "-i", "testsrc2=s=64x36:r=30:d=2", "-f", "lavfi", "-i",
               QStringLiteral("sine=f=440:d=2:sample_rate=%1").arg(rate), "-ac", QString::number(channels), "-c:v",
               "libx264", "-preset", "ultrafast", "-c:a", "aac", "-video_track_timescale", "600", "-shortest"});
    return made ? path : QString();
}

VideoImageRef clipOf(const std::shared_ptr<Asset> &asset, int index)
{
    auto clip = std::make_shared<VideoImage>();
    clip->asset = asset;
    clip->duration = asset->duration().seconds();
    clip->startTime = 0.1;
    clip->endTime = clip->duration;
    clip->scaleFactor = index % 3 == 2 ? 2.0 : 1.0;
    clip->timeScale = 600;
    clip->currentDuration = clip->duration;
    clip->transitionEndDuration = index % 2 == 0 ? 0.5 : 0.0;
    return clip;
}

// The child: times builds of `count` clips (one untimed first).
int runBuilds(int count)
{
    std::vector<std::shared_ptr<Asset>> assets;
    for (const auto &[rate, channels] : {std::pair{48000, 2}, std::pair{44100, 2}, std::pair{48000, 1}}) {
        const QString path = shortClip(rate, channels);
        if (path.isEmpty())
            return 1;
        assets.push_back(Asset::assetWithURL(QUrl::fromLocalFile(path)));
        assets.back()->duration(); // loaded before the timing
        assets.back()->tracks();
    }
    CompositionBuildInput input;
    for (int i = 0; i < count; ++i)
        input.clips.append(clipOf(assets[size_t(i) % assets.size()], i));
    const AudioStreamBasicDescription &main =
        assets.front()->tracksWithMediaType(MediaTypeAudio).front()->formatDescriptions().front()->streamBasicDescription();
    input.mainAudioTrackSampleRate = main.mSampleRate;
    input.mainAudioTrackNumChannels = main.mChannelsPerFrame;
    input.mainAudioTrackFormatID = main.mFormatID;
    const int rounds = count >= 500 ? 5 : 40;
    return procbench::timeFrames(rounds, [&](int) { return buildComposition(input).composition != nullptr; });
}

// The child: times the thumbnails of the whole source and writes them as BGRA to `dump`.
int runThumbnails(const QString &dump)
{
    auto clip = std::make_shared<VideoImage>();
    clip->asset = Asset::assetWithURL(QUrl::fromLocalFile(kSource));
    clip->asset->tracks();
    ClipThumbnails thumbnails;
    const double cpuStart = procbench::ownCpuSeconds();
    const auto start = procbench::Clock::now();
    const DispatchGroupRef group = DispatchGroup::create();
    group->enter();
    thumbnails.previewThumbnails(clip, group);
    // The thumbnails join the clip on the main thread, as in the window: its event loop runs
    // while they are waited for.
    procbench::spinUntil([&] { return group->count() == 0; }, 600000, 10);
    // A view makes the pictures it shows: here all of them.
    if (!thumbnailbench::makeAll(thumbnails, {clip->videoFrames}, 600000))
        return 1;
    const double seconds = std::chrono::duration<double>(procbench::Clock::now() - start).count();
    if (!clip->videoFrames || clip->videoFrames->size() != 60)
        return 1;
    if (!procbench::writeBgra(dump, clip->videoFrames->toList()))
        return 1;
    procbench::printMeasure({60, seconds, procbench::ownCpuSeconds() - cpuStart});
    return 0;
}

QStringList ffmpegArgs(const QStringList &middle)
{
    return QStringList{"-hide_banner", "-nostdin", "-benchmark"} + middle + QStringList{"-f", "null", "-"};
}

int runAll(const QString &cpus)
{
    if (!makeWithFfmpeg(kSource, {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60", "-c:v",
                                  "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-colorspace", "bt709",
                                  "-color_primaries", "bt709", "-color_trc", "bt709"}))
        return 1;
    std::printf("cores %s (taskset)\n", qPrintable(cpus));

    const Measure decode = procbench::measureFfmpeg(cpus, ffmpegArgs({"-threads", "1", "-i", kSource, "-frames:v", "30"}));
    const Measure fifty = procbench::measureChild(cpus, {QStringLiteral("--builds"), QStringLiteral("50")});
    const Measure fiveHundred = procbench::measureChild(cpus, {QStringLiteral("--builds"), QStringLiteral("500")});
    if (!decode.ok() || !fifty.ok() || !fiveHundred.ok()) {
        std::printf("a build measurement failed\n");
        return 1;
    }
    const double perClip50 = 1000.0 * fifty.seconds / fifty.frames / 50.0;
    const double perClip500 = 1000.0 * fiveHundred.seconds / fiveHundred.frames / 500.0;
    const double build500 = 1000.0 * fiveHundred.seconds / fiveHundred.frames;
    std::printf("(a) build of 50 clips %.2f ms (%.4f ms per clip), of 500 clips %.1f ms (%.4f ms per clip); "
                "ffmpeg decode of 30 1080p frames on one thread %.1f ms\n",
                1000.0 * fifty.seconds / fifty.frames, perClip50, build500, perClip500, 1000.0 * decode.seconds);
    std::printf("    500-clip build / decode %.2f (target < 1); per clip 500 / 50 %.2f (target about 1)\n",
                build500 / (1000.0 * decode.seconds), perClip500 / perClip50);

    QTemporaryDir dir;
    const QString ourPictures = dir.filePath(QStringLiteral("ours.bgra"));
    const QString theirPictures = dir.filePath(QStringLiteral("ffmpeg.bgra"));
    const Measure ours = procbench::measureChild(cpus, {QStringLiteral("--thumbnails"), ourPictures});
    const QString threads = QString::number(procbench::countCpus(cpus));
    const Measure theirs = procbench::measureFfmpeg(
        cpus, ffmpegArgs({"-threads", threads, "-i", kSource, "-vf", procbench::thumbnailFilters(30), "-fps_mode", "passthrough"}),
        19);
    if (!ours.ok() || !theirs.ok()) {
        std::printf("a thumbnail measurement failed\n");
        return 1;
    }
    std::printf("(b) 60 thumbnails of a 60 s 1080p30 clip: ours %.0f ms (cpu %.0f ms), ffmpeg -threads %s %.0f ms "
                "(cpu %.0f ms); ratio %.2f (target <= 1): %s\n",
                1000.0 * ours.seconds, 1000.0 * ours.cpuSeconds, qPrintable(threads), 1000.0 * theirs.seconds,
                1000.0 * theirs.cpuSeconds, ours.seconds / theirs.seconds, ours.seconds <= theirs.seconds ? "met" : "NOT met");
    procbench::run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", kSource, "-vf", procbench::thumbnailFilters(30),
                                              "-fps_mode", "passthrough", "-frames:v", "60", "-f", "rawvideo", theirPictures});
    procbench::check("    thumbnails against ffmpeg's, worst mean difference in levels",
                     procbench::worstBgraDifference(procbench::contents(ourPictures), procbench::contents(theirPictures),
                                                    320 * 180 * 4),
                     0.5, true);
    return procbench::exitStatus();
}

} // namespace benchcomposition

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--builds"))
        return benchcomposition::runBuilds(args[2].toInt());
    if (args.size() == 3 && args[1] == QLatin1String("--thumbnails"))
        return benchcomposition::runThumbnails(args[2]);
    QString cpus = QStringLiteral("0,1");
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cpus"))
            cpus = args[i + 1];
    }
    return benchcomposition::runAll(cpus);
}
