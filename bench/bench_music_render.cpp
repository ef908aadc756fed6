// The music rendered for an export beside ffmpeg: a generated 3-minute 44.1 kHz stereo song,
// rendered by a music effect at speed 2 with pitch +300 cents and bass boost +6 dB (reverb
// and band pass neutral) through its tap to AAC 320 kbit/s M4A, against
//   ffmpeg -threads 1 -filter_threads 1 -i song.wav -af "lowshelf=f=80:g=6,rubberband=pitch=1.189"
//          -c:a aac -b:a 320k out.m4a
// each in its own process pinned to the same cores, the stretcher's engine and options set to
// ours on both sides (ffmpeg's filter ORs its option fields into the stretcher's flags) and
// the encoder's band as our writer opens it at 320 kbit/s stereo (-cutoff 20000; ffmpeg's
// own choice would encode a narrower band, about 260 kbit/s of it); one effect's render runs
// on one queue, so ffmpeg's decoder, filters and encoder get one thread each too.
// Then two effects rendered together, each on its own queue, beside one.
//
// Prints the wall times, the ratio ours / ffmpeg (at most 1.2 wanted), the ratio of two
// effects to one (about 1 wanted on two cores), and the machine's load before and after.
// The two renders are checked against each other on a second from the middle of their left
// channels: the song's 440 Hz tone moved up 300 cents, ours within 3 dB of ffmpeg's there and
// at least 20 dB above what is left at 440 Hz; and its 110 Hz tone, moved as well and raised
// by the shelf, within 3 dB of ffmpeg's.
//
//   bench_music_render [--cpus LIST] [--seconds 180]   (default cores 0,1)

#include "ProcessBench.h"

#include "effects/audio/MusicFilter.h"
#include "platform/audio/NewTimePitchUnit.h"
#include "platform/foundation/AppFolders.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace benchmusicrender {

// The child: renders `song` through `count` music effects at once and prints the wall time;
// the first effect's render is copied to `keep`.
int renderChild(const QString &song, int count, double seconds, const QString &keep)
{
    const MutableCompositionRef composition = MutableComposition::composition();
    composition->addMutableTrackWithMediaType(MediaTypeVideo)
        ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(seconds + 10, 600)));
    const MutableAudioMixRef mix = MutableAudioMix::audioMix();
    std::vector<std::unique_ptr<MusicFilter>> effects;
    for (int i = 0; i < count; ++i) {
        auto effect = std::make_unique<MusicFilter>();
        effect->setDefaults();
        effect->setCurrentComposition(composition);
        effect->setCurrentAudioMix(mix);
        effect->setAnimationStart(MediaTime::zero());
        effect->setAnimationEnd(MediaTime::makeWithSeconds(seconds, 600));
        effect->setMainAudioTrackSampleRate(44100);
        effect->setupPlayerAssetWithAsset(Asset::assetWithURL(QUrl::fromLocalFile(song)));
        effect->resetAppliedValues();
        effect->setValue(QStringLiteral("inputSpeed"), 2.0);
        effect->setValue(QStringLiteral("inputPitch"), 300.0);
        effect->setValue(QStringLiteral("inputLowShelfGain"), 6.0);
        effect->addTrackToCompositionAndMixAudio();
        effect->copyFilterParameters();
        effects.push_back(std::move(effect));
    }
    const DispatchGroupRef group = DispatchGroup::create();
    const double cpuStart = procbench::ownCpuSeconds();
    const auto start = procbench::Clock::now();
    for (const auto &effect : effects) {
        if (!effect->createAudioAssetWithAudioFiltersAndSignalGroup(group))
            return 1;
    }
    if (!procbench::spinUntil([&] { return group->count() == 0; }, 600000, 5))
        return 1;
    const double wall = std::chrono::duration<double>(procbench::Clock::now() - start).count();
    for (const auto &effect : effects) {
        if (effect->temporaryAssetURL().isEmpty())
            return 1;
        // The file must hold the whole song.
        const AssetRef rendered = Asset::assetWithURL(effect->temporaryAssetURL());
        if (!rendered || rendered->duration().seconds() < seconds - 1)
            return 1;
        if (effect == effects.front() && !keep.isEmpty())
            QFile::copy(effect->temporaryAssetURL().toLocalFile(), keep);
        effect->restoreFilterParameters();
    }
    procbench::printMeasure({seconds * count, wall, procbench::ownCpuSeconds() - cpuStart});
    return 0;
}

procbench::Measure child(const QString &cpus, const QString &song, int count, const QString &seconds,
                         const QString &keep = {})
{
    QProcess ours;
    ours.start(QStringLiteral("taskset"), {"-c", cpus, QCoreApplication::applicationFilePath(), "--child", song,
                                           "--count", QString::number(count), "--seconds", seconds, "--keep", keep});
    ours.waitForFinished(-1);
    const QString out = QString::fromLocal8Bit(ours.readAllStandardOutput());
    return {procbench::valueOf(out, QStringLiteral("frames")), procbench::valueOf(out, QStringLiteral("seconds")),
            procbench::valueOf(out, QStringLiteral("cpu"))};
}

// The level in dB of `hz` in a second of `path`'s left channel from `at` seconds on
// (Goertzel, Hann window).
double toneLevel(const QString &path, double at, double hz)
{
    constexpr double kRate = 44100;
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-ss", QString::number(at), "-t", "1", "-i", path, "-af",
                                       "pan=mono|c0=c0", "-ar", "44100", "-f", "f32le", "-"});
    p.waitForFinished(-1);
    const QByteArray bytes = p.readAllStandardOutput();
    const size_t n = size_t(bytes.size()) / sizeof(float);
    if (n < size_t(kRate) - 1)
        return -300;
    std::vector<float> samples(n);
    std::memcpy(samples.data(), bytes.constData(), n * sizeof(float));
    return procbench::toneLevel(samples.data(), n, kRate, hz);
}

} // namespace benchmusicrender

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString seconds = procbench::option(args, QStringLiteral("--seconds"), QStringLiteral("180"));
    if (args.contains(QStringLiteral("--child"))) {
        // The rendered files go to a folder of the run's own.
        QStandardPaths::setTestModeEnabled(true);
        return benchmusicrender::renderChild(procbench::option(args, QStringLiteral("--child"), {}),
                                             procbench::option(args, QStringLiteral("--count"), "1").toInt(),
                                             seconds.toDouble(), procbench::option(args, QStringLiteral("--keep"), {}));
    }
    const QString cpus = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("0,1"));
    std::printf("load before: %s\n", qPrintable(procbench::loadAverage()));
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.wav"));
    // A song-like signal: a chord with a beat, stereo.
    QProcess make;
    make.start(QStringLiteral("ffmpeg"),
               {"-v", "error", "-y", "-f", "lavfi", "-i",
                QStringLiteral("aevalsrc=0.3*sin(2*PI*110*t)*(1+sin(2*PI*2*t))/2+0.2*sin(2*PI*440*t)+0.1*sin(2*PI*660*t)"
                               "|0.3*sin(2*PI*110*t)+0.2*sin(2*PI*554*t):s=44100:d=%1")
                    .arg(seconds),
                "-c:a", "pcm_s16le", song});
    make.waitForFinished(-1);
    if (make.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the song: %s\n", make.readAllStandardError().constData());
        return 1;
    }

    const QString ourRender = dir.filePath(QStringLiteral("ours.m4a"));
    const procbench::Measure one = benchmusicrender::child(cpus, song, 1, seconds, ourRender);
    const procbench::Measure two = benchmusicrender::child(cpus, song, 2, seconds);

    const QString graph = QStringLiteral("lowshelf=f=80:g=6,rubberband=pitch=1.189:channels=%1")
                              .arg(NewTimePitchUnit::stretcherOptions());
    QProcess theirs;
    theirs.start(QStringLiteral("taskset"), {"-c", cpus, "ffmpeg", "-benchmark", "-y", "-threads", "1", "-i", song,
                                             "-filter_threads", "1", "-af", graph, "-threads", "1", "-c:a", "aac",
                                             "-b:a", "320k", "-cutoff", "20000", dir.filePath(QStringLiteral("out.m4a"))});
    theirs.waitForFinished(-1);
    const QString theirOutput = QString::fromLocal8Bit(theirs.readAllStandardError());
    const double ffmpegWall = procbench::valueOf(theirOutput, QStringLiteral("rtime"));
    const double ffmpegCpu =
        procbench::valueOf(theirOutput, QStringLiteral("utime")) + procbench::valueOf(theirOutput, QStringLiteral("stime"));
    if (!one.ok() || !two.ok() || !(ffmpegWall > 0)) {
        std::fprintf(stderr, "a side failed\nffmpeg: %s\n", qPrintable(theirOutput.right(2000)));
        return 1;
    }
    std::printf("music render of %s s 44.1 kHz stereo (speed 2, pitch +300, bass +6 dB) to AAC 320k on cpus %s\n",
                qPrintable(seconds), qPrintable(cpus));
    std::printf("  ours, one effect:  %6.2f s (cpu %6.2f s)\n", one.seconds, one.cpuSeconds);
    std::printf("  ours, two at once: %6.2f s (cpu %6.2f s)\n", two.seconds, two.cpuSeconds);
    std::printf("  ffmpeg:            %6.2f s (cpu %6.2f s)\n", ffmpegWall, ffmpegCpu);
    std::printf("  ratio ours / ffmpeg wall: %.2f (wanted <= 1.20)\n", one.seconds / ffmpegWall);
    std::printf("  ratio two / one wall:     %.2f (wanted about 1 on two cores)\n", two.seconds / one.seconds);
    const QString theirRender = dir.filePath(QStringLiteral("out.m4a"));
    const double middle = seconds.toDouble() / 2, up = std::exp2(300.0 / 1200);
    using benchmusicrender::toneLevel;
    const double ours440 = toneLevel(ourRender, middle, 440 * up);
    procbench::check("  the 440 Hz tone at +300 cents against ffmpeg's, difference in dB",
                     std::abs(ours440 - toneLevel(theirRender, middle, 440 * up)), 3, true);
    procbench::check("  the 440 Hz tone at +300 cents above what is left at 440 Hz, dB",
                     ours440 - toneLevel(ourRender, middle, 440), 20);
    procbench::check("  the shelved 110 Hz tone at +300 cents against ffmpeg's, difference in dB",
                     std::abs(toneLevel(ourRender, middle, 110 * up) - toneLevel(theirRender, middle, 110 * up)), 3, true);
    std::printf("load after: %s\n", qPrintable(procbench::loadAverage()));
    return procbench::exitStatus();
}
