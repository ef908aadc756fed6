// Opening projects of many real clips, as a user opens one: a window opens a project of N
// further clips of 3 s of 720p30 H.264 with AAC sound, for N = 100, 1,000 and 10,000 (and a
// project of 100,000 clips whose files are gone), each in a process of its own pinned to the
// cores given. Each reports, from the document's opening:
//   loaded       every clip in the window's list and the project's opening complete (the
//                composition built once, on all of them);
//   first frame  the preview showing a frame of that composition;
//   playing      after a press of play, the player 0.5 s on;
// the longest the window's event loop went without answering from the window's making to the
// end (a timer of 10 ms: the longest gap between its ticks, what a click would wait at most),
// the part of it the main thread stood ready while its cores ran other work, and the longest
// gap less that part (the program's own wait), and the process's peak resident memory.
// Targets (release build, two cores), each line saying which it missed: 300 clips open and
// play in at most 5 s, 10,000 in at most 60 s; peak memory at most 300 MB + 100 KB per clip;
// 100,000 offline clips loaded in at most 2 s (their file within 32 MB, the size that target
// covers); the longest wait of the event loop at most 100 ms at every size, less the time the
// main thread stood ready without a core: where other programs share the pinned cores the
// scheduler's delay is theirs (up to 55 ms at a time was measured with 16 to 23 runnable tasks
// on eight cores). Both figures are printed: on a quiet machine they differ by little. The exit status
// is 1 when a target is missed or a case fails.
//
// The media: four distinct files made with ffmpeg, and each clip a hard link of its own to
// one of them. Every clip's file is opened, probed and (when shown) decoded on its own, as
// distinct files are (the program shares nothing between two paths), while the disk holds
// only four files of about 300 KB; ten thousand copies would take 3 GB for nothing more. The
// files stay in the page cache, as a user's recently copied media do: a cold disk is not
// measured.
//
// Usage: bench_project_open [--cpus LIST] [--sizes 100,1000,10000] [--offline 100000]
//                           (--sizes "" or --offline 0 leaves those cases out)
//                           [--folder DIR]   (the media and projects kept in DIR)
//        bench_project_open --write N DIR    (a project of N clips in DIR, to try by hand)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "ProcessBench.h"
#include "app/AppDelegate.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "playback/PreviewDisplay.h"
#include "composition/VideoCompositionController.h"
#include "model/WindowActivity.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "playback/PlaybackEngine.h"
#include "render/GLVideoCompositor.h"
#include "support/ProjectFixtures.h"

namespace benchprojectopen {

constexpr double kClipSeconds = 3.0;

// The four media, made once in `folder`: 3 s of 1280 x 720 at 30 fps, H.264 with one sync
// sample at its start (as cameras' short clips often are), AAC stereo at 48 kHz.
QStringList media(const QString &folder)
{
    const QStringList patterns{"testsrc2", "smptehdbars", "rgbtestsrc", "testsrc"};
    QStringList files;
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("source%1.mp4").arg(i));
        if (!QFile::exists(path)) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          QStringLiteral("%1=size=1280x720:rate=30:duration=%2").arg(patterns.at(i)).arg(kClipSeconds),
                          "-f", "lavfi", "-i", QStringLiteral("sine=f=%1:duration=%2:sample_rate=48000").arg(300 + 100 * i).arg(kClipSeconds),
                          "-c:v", "libx264", "-preset", "veryfast", "-crf", "30", "-pix_fmt", "yuv420p", "-c:a", "aac",
                          "-shortest", path});
            if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0)
                return {};
        }
        files << path;
    }
    return files;
}

// A project of `clips` further clips in `folder` (project.ombrelfx, its main medium the first
// source, the clips' files in folder/clips); its path, or empty.
QString writeProject(const QString &folder, int clips)
{
    const QStringList sources = media(folder);
    if (sources.isEmpty())
        return {};
    const QString project = QDir(folder).filePath(QStringLiteral("project%1.ombrelfx").arg(clips));
    const QStringList files = ProjectFixtures::clipFiles(sources, QDir(folder).filePath(QStringLiteral("clips")), clips);
    if (files.size() != clips || !ProjectFixtures::writeClipsProject(project, sources.first(), kClipSeconds, files, kClipSeconds))
        return {};
    return project;
}

QString writeOfflineProject(const QString &folder, int clips)
{
    const QStringList sources = media(folder);
    const QString project = QDir(folder).filePath(QStringLiteral("offline%1.ombrelfx").arg(clips));
    if (sources.isEmpty()
        || !ProjectFixtures::writeOfflineClipsProject(project, sources.first(), kClipSeconds,
                                                      QDir(folder).filePath(QStringLiteral("gone")), clips, kClipSeconds))
        return {};
    return project;
}

// The child: opens the project as the program does and reports its figures.
int openChild(const QString &path, int clips, bool play)
{
    AppIdentity::configureApplication();
    GLVideoCompositor::registerCompositorClasses();
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    QElapsedTimer clock;
    clock.start();
    // The event loop's longest wait while the project opens.
    procbench::LongestWait wait;
    Document *document = Document::completeOpeningOfDocumentURL(QUrl::fromLocalFile(path));
    if (!document)
        return 2;
    // From here the window is up and the project opening: the making of the window itself
    // is not counted as a wait.
    wait.restart();
    GLVideoController *c = document->videoController();
    const auto listed = [&] {
        const VideoCompositionController *list = c->outlets().videoCompositionController;
        return list ? list->videoImages().size() : 0;
    };
    const int timeoutMs = 600000;
    if (!procbench::spinUntil([&] { return listed() == clips + 1 && !c->assembly().activity().projectIsOpening(); }, timeoutMs, 10))
        return 3;
    const double loaded = double(clock.nsecsElapsed()) * 1e-9;
    SampleBufferDisplayLayer *layer = c->assembly().display().videoLayer();
    const SampleBufferRef before = layer ? layer->currentSampleBuffer() : nullptr;
    if (!layer || !procbench::spinUntil([&] { return layer->currentSampleBuffer() && layer->currentSampleBuffer() != before; }, timeoutMs, 10))
        return 4;
    const double firstFrame = double(clock.nsecsElapsed()) * 1e-9;
    double playing = 0;
    if (play) {
        const double from = c->playback().playerCurrentTime();
        c->playback().playPauseToggle();
        if (!procbench::spinUntil([&] { return c->playback().playerCurrentTime() >= from + 0.5; }, timeoutMs, 10))
            return 5;
        playing = double(clock.nsecsElapsed()) * 1e-9;
        c->playback().playPauseToggle();
    }
    std::printf("loaded %.3f s, first frame %.3f s, playing %.3f s, longest wait %lld ms, ready %lld ms, own %lld ms, "
                "peak %.0f MiB\n",
                loaded, firstFrame, playing, static_cast<long long>(wait.milliseconds()),
                static_cast<long long>(wait.readyMilliseconds()), static_cast<long long>(wait.ownMilliseconds()),
                procbench::peakResidentMiB());
    std::fflush(stdout);
    // The window is not closed: the process ends here, as the figures are in.
    std::_Exit(0);
}

struct Figures
{
    bool ok = false;
    double loaded = 0, firstFrame = 0, playing = 0, longestWaitMs = 0, readyMs = 0, ownWaitMs = 0, peakMiB = 0;
};

Figures runChild(const char *self, const QString &project, int clips, bool play)
{
    Figures f;
    QTemporaryDir home;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    QStringList args{QStringLiteral("--open"), project, QStringLiteral("--clips"), QString::number(clips)};
    if (!play)
        args << QStringLiteral("--no-play");
    child.start(QString::fromLocal8Bit(self), args);
    if (!child.waitForFinished(900000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::printf("    %d clips: the child failed (exit %d)\n", clips, child.exitCode());
        return f;
    }
    const QString report = QString::fromLocal8Bit(child.readAllStandardOutput());
    static const QRegularExpression figures(QStringLiteral(
        "loaded ([0-9.]+) s, first frame ([0-9.]+) s, playing ([0-9.]+) s, longest wait ([0-9]+) ms, ready ([0-9]+) ms, "
        "own ([0-9]+) ms, peak ([0-9.]+) MiB"));
    const QRegularExpressionMatch m = figures.match(report);
    if (!m.hasMatch())
        return f;
    f.ok = true;
    f.loaded = m.captured(1).toDouble();
    f.firstFrame = m.captured(2).toDouble();
    f.playing = m.captured(3).toDouble();
    f.longestWaitMs = m.captured(4).toDouble();
    f.readyMs = m.captured(5).toDouble();
    f.ownWaitMs = m.captured(6).toDouble();
    f.peakMiB = m.captured(7).toDouble();
    return f;
}

} // namespace benchprojectopen

int main(int argc, char **argv)
{
    using namespace benchprojectopen;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString open = procbench::rawOption(argc, argv, "--open", "");
    if (!open.isEmpty()) {
        QApplication app(argc, argv);
        const QStringList args = procbench::arguments(argc, argv);
        return openChild(open, procbench::option(args, QStringLiteral("--clips"), QStringLiteral("0")).toInt(),
                         !args.contains(QStringLiteral("--no-play")));
    }
    const QString write = procbench::rawOption(argc, argv, "--write", "");
    if (!write.isEmpty()) {
        QCoreApplication app(argc, argv);
        const QStringList args = procbench::arguments(argc, argv);
        const int index = int(args.indexOf(QStringLiteral("--write")));
        const QString folder = args.value(index + 2);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return 1;
        const QString project = writeProject(folder, write.toInt());
        std::printf("%s\n", qPrintable(project.isEmpty() ? QStringLiteral("nothing written") : project));
        return project.isEmpty() ? 1 : 0;
    }
    const QString cpus = procbench::rawOption(argc, argv, "--cpus", "0,1");
    if (!procbench::pinProcess(cpus))
        return 1;
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = procbench::rawOption(argc, argv, "--folder", qPrintable(temporary.path()));
    QList<int> sizes;
    for (const QString &n : procbench::rawOption(argc, argv, "--sizes", "100,1000,10000").split(QLatin1Char(','), Qt::SkipEmptyParts))
        sizes << n.toInt();
    const int offline = procbench::rawOption(argc, argv, "--offline", "100000").toInt();

    std::printf("Opening projects of many clips, pinned to cores %s; load before: %s\n", qPrintable(cpus),
                qPrintable(procbench::loadAverage()));
    int missed = 0;
    // The targets a case missed, named; "targets met" when it missed none.
    const auto verdict = [&missed](std::initializer_list<std::pair<bool, const char *>> targets) {
        QStringList names;
        for (const auto &[met, name] : targets) {
            if (!met)
                names << QString::fromLatin1(name);
        }
        missed += int(names.size());
        return names.isEmpty() ? QStringLiteral("targets met") : QStringLiteral("MISSED: ") + names.join(QStringLiteral(", "));
    };
    constexpr double kLongestWaitMs = 100;
    for (const int n : sizes) {
        const QString project = writeProject(folder, n);
        if (project.isEmpty()) {
            std::printf("    %d clips: the project could not be written\n", n);
            return 1;
        }
        const Figures f = runChild(argv[0], project, n, true);
        if (!f.ok)
            return 1;
        const double budgetMiB = 300.0 + 100.0 * n / 1024.0;
        std::printf("    %6d clips: loaded %.2f s, first frame %.2f s, playing %.2f s; longest wait %.0f ms (%.0f of it "
                    "ready without a core), the program's own %.0f ms (target %.0f); peak %.0f MiB (budget %.0f), "
                    "%.1f KiB per clip; %s\n",
                    n, f.loaded, f.firstFrame, f.playing, f.longestWaitMs, f.readyMs, f.ownWaitMs, kLongestWaitMs,
                    f.peakMiB, budgetMiB, f.peakMiB * 1024.0 / n,
                    qPrintable(verdict({{f.ownWaitMs <= kLongestWaitMs, "longest wait"},
                                        {f.peakMiB <= budgetMiB, "peak memory"},
                                        {n > 300 || f.playing <= 5.0, "playing in 5 s"},
                                        {n > 10000 || f.playing <= 60.0, "playing in 60 s"}})));
    }
    if (offline > 0) {
        const QString project = writeOfflineProject(folder, offline);
        const Figures f = project.isEmpty() ? Figures() : runChild(argv[0], project, offline, false);
        if (!f.ok)
            return 1;
        const double fileMiB = double(QFileInfo(project).size()) / (1024.0 * 1024.0);
        // The target holds for files of at most 32 MB.
        std::printf("    %6d offline clips (a file of %.1f MiB, at most 32): loaded %.2f s (target 2), first frame "
                    "%.2f s; longest wait %.0f ms (%.0f of it ready without a core), the program's own %.0f ms "
                    "(target %.0f); peak %.0f MiB; %s\n",
                    offline, fileMiB, f.loaded, f.firstFrame, f.longestWaitMs, f.readyMs, f.ownWaitMs, kLongestWaitMs,
                    f.peakMiB,
                    qPrintable(verdict({{fileMiB <= 32.0, "file size"},
                                        {f.loaded <= 2.0, "loaded in 2 s"},
                                        {f.ownWaitMs <= kLongestWaitMs, "longest wait"}})));
    }
    std::printf("load after: %s; %s\n", qPrintable(procbench::loadAverage()),
                missed == 0 ? "every target met" : qPrintable(QStringLiteral("%1 target(s) missed").arg(missed)));
    return missed == 0 ? 0 : 1;
}
