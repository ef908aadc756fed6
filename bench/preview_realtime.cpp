// The whole preview path in real time, as a user's window plays it: the document window
// (offscreen) opens a generated movie the way the Open command does, the play button starts
// it, and the window's own frame timer pulls each frame from the player's video output into
// the preview step (with the chain's effects) and onto the display surface. Sound goes to a
// wall-clock output, which takes the rendered audio at real-time pace and clocks the player
// as a device would.
//
// Cases, each 30 s and each in a process of its own pinned with taskset to the same cores:
//   a  1080p30 H.264 + AAC, empty chain
//   b  the same with Color Controls (saturation 1.3), a look of a look pack and a tone curve
//      with three of its points moved
//   c  2160p60 H.264 + AAC at the preview cap (1920 x 1080), empty chain; beside it ffmpeg
//      -threads N decodes the same file on the same cores and the bench prints the ratio of
//      the frames shown to the frames ffmpeg decodes in 30 s of real time (all, when faster)
//   d  1080p25 HEVC Main10 HLG + AAC, empty chain
//   e  two clips of (a) back to back through the compositor (the window's clip list with a
//      second clip and a 1 s dissolve between them, so that every frame is drawn by the
//      program's compositor), empty chain
//   f  case b on a busy machine: beside it, on the same cores, one thread per core spins
//      half the time (5 ms on, 5 ms off), so that the player gets about half of each core
//      and cannot keep up; it must drop frames evenly and keep sound and picture together
//
// Per case: frames shown (distinct source frames the preview step handed to the display
// surface while playing, and the frame the paused window showed when play began) against
// frames due, timer ticks that found no new frame, the A/V
// offset at every tick once the tick has done its work (the tick's player time, clocked by
// the audio, minus the time of the frame then on the surface: within one frame when each
// shows in its own slot), processor use, resident
// memory at 5 s and at the end, and the machine's load average at the start and the end.
// The longest run of frames due and not shown, and the A/V offset of the frames shown: at
// the tick that put each on the surface, the player time minus the frame's own (within one
// frame when each shows in its own slot, whatever frames were dropped before it).
// Targets: every frame shown in a, b, d, e; c at least ffmpeg's frames; A/V offset mean
// <= 20 ms and max <= one frame (a to e); memory at the end within 5 % of memory at 5 s; f:
// the frames shown at most one frame from the sound, and no run of missed frames longer
// than 3. Each case prints every target with its figures, "ok" or "MISSED" (a frame short
// is a miss: the counts are compared, not a rounded ratio), and the end the number missed.
//
// Usage: preview_realtime [--cpus LIST] [--cases abcdef] [--source FILE]
// --source plays FILE in place of each case's own movie (one of the same frame rate: a
// smaller or larger picture of the same clip, to see how the case scales).
// A case that misses frames names the first ten; with PREVIEW_REALTIME_TRACE set it also
// lists the ticks around them (wall time, player time, whether the output had a new frame,
// whether the surface was ready for it, the frame shown, the tick's A/V offset and how long
// the surface took to paint the frame), and each tick whose A/V offset exceeds a frame with
// the two ticks before it.
// The sources are made once with ffmpeg in /tmp/ombrel-bench-preview and kept.

#include "ProcessBench.h"

#include "app/AppDelegate.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "composition/CompositionRebuild.h"
#include "playback/PreviewDisplay.h"
#include "composition/ClipList.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "controls/PlayPauseButton.h"
#include "playback/PlaybackEngine.h"
#include "playback/PreviewSource.h"
#include "playback/PreviewSurface.h"

#include "model/FilterEntry.h"
#include "platform/image/Filter.h"
#include "platform/image/Vector.h"
#include "platform/media/Asset.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/WallClockAudioOutput.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "chain/ChainEditor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace previewrealtime {

using procbench::Measure;
using procbench::loadAverage;
using procbench::residentMiB;

// Looks every 10 ms while it waits: the window's own timers wake it far more often.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    return procbench::spinUntil(done, timeoutMs, 10);
}

constexpr double kSeconds = 30.0;
// How the child's error output begins the lines about the frames it did not show: the first
// of them, and the ticks around them when traced.
constexpr const char *kMissingFrames = "frames not shown:";
constexpr const char *kTickTrace = "tick at ";

struct Source
{
    char name;
    const char *file;
    double fps;
    QString picture;       // the lavfi source of the picture
    QStringList encoder;   // ffmpeg's options for the picture's encoder
};

QList<Source> sources()
{
    const QString seconds = QString::number(kSeconds);
    return {
        {'a', "1080p30-h264.mp4", 30, "testsrc2=size=1920x1080:rate=30:duration=" + seconds,
         {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-b:v", "8M"}},
        {'c', "2160p60-h264.mp4", 60, "testsrc2=size=3840x2160:rate=60:duration=" + seconds,
         {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-b:v", "40M"}},
        {'d', "1080p25-hevc-main10-hlg.mp4", 25, "testsrc2=size=1920x1080:rate=25:duration=" + seconds,
         {"-c:v", "libx265", "-preset", "veryfast", "-pix_fmt", "yuv420p10le", "-profile:v", "main10", "-tag:v", "hvc1", "-x265-params",
          "log-level=error:colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc", "-color_primaries",
          "bt2020", "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc", "-b:v", "8M"}},
    };
}

// The movie given with --source, played in place of every case's own.
QString &sourceOverride()
{
    static QString path;
    return path;
}

QString sourcePath(const Source &s)
{
    if (!sourceOverride().isEmpty())
        return sourceOverride();
    return QDir(QStringLiteral("/tmp/ombrel-bench-preview")).filePath(QString::fromLatin1(s.file));
}

bool makeSource(const Source &s)
{
    const QString path = sourcePath(s);
    if (QFile::exists(path))
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString part = path + QStringLiteral(".part.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", s.picture,
                             "-f", "lavfi", "-i",
                             "sine=frequency=1000:sample_rate=48000:duration=" + QString::number(kSeconds)}
                     + s.encoder + QStringList{"-c:a", "aac", "-ac", "2", "-b:a", "128k", "-shortest", part});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0 || !QFile::rename(part, path)) {
        std::fprintf(stderr, "cannot make %s: %s\n", s.file, ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

// What the window's frame loop did while playing, seen from between the engine and the
// window: the source's answers at each look and the frames handed to the surface. Both pass
// everything on to the window unchanged.
class Observer : public PreviewSource, public PreviewSurface
{
public:
    Observer(GLVideoController &window, double fps) : m_window(window), m_fps(fps)
    {
        if (tracing()) {
            // Looks every millisecond for the surface to have painted the frame last put there.
            m_paintWatch.setTimerType(Qt::PreciseTimer);
            m_paintWatch.setInterval(1);
            QObject::connect(&m_paintWatch, &QTimer::timeout, [this] {
                if (m_painting < trace.size() && surface().videoLayerIsReadyForMoreMediaData())
                    trace[m_painting].paintedMs = m_wall.nsecsElapsed() * 1e-6;
                if (m_painting >= trace.size() || trace[m_painting].paintedMs >= 0)
                    m_paintWatch.stop();
            });
        }
    }

    bool measuring = false;
    std::set<int64_t> shown;
    int ticks = 0;
    int ticksWithoutFrame = 0;
    double offsetSumMs = 0;
    double offsetMaxMs = 0;
    int offsets = 0;
    // The offset of each frame at the tick that put it on the surface.
    double frameOffsetSumMs = 0;
    double frameOffsetMaxMs = 0;
    int frameOffsets = 0;
    // PREVIEW_REALTIME_TRACE set: each tick while measuring, for the report of missed frames.
    struct TickTrace
    {
        double wallMs;      // since play was pressed
        double itemSeconds; // the player's time the tick looked at
        bool newFrame;      // the output had a frame not shown yet
        bool surfaceReady;  // the surface had painted the frame before
        int64_t shown = -1; // the frame the tick put on the surface
        double offsetMs = -1;  // the tick's A/V offset
        double paintedMs = -1; // when the surface had painted the frame the tick put there
    };
    std::vector<TickTrace> trace;
    static bool tracing()
    {
        static const bool on = !qEnvironmentVariableIsEmpty("PREVIEW_REALTIME_TRACE");
        return on;
    }

    bool playerItemIsReadyToPlay() const override { return source().playerItemIsReadyToPlay(); }
    double playerCurrentTime() const override { return source().playerCurrentTime(); }
    bool isPlaying() const override { return source().isPlaying(); }
    bool outputHasNewPixelBufferForItemTime(const MediaTime &time) override
    {
        countOffset(); // a tick whose new frame never reached the surface
        const bool answer = source().outputHasNewPixelBufferForItemTime(time);
        if (measuring && source().isPlaying()) {
            if (tracing()) {
                trace.push_back({m_wall.nsecsElapsed() * 1e-6, time.seconds(), answer,
                                 surface().videoLayerIsReadyForMoreMediaData()});
                m_tickTraced = true;
            }
            ++ticks;
            ticksWithoutFrame += answer ? 0 : 1;
            m_tickTime = time;
            // Without a new frame the surface keeps what it shows; with one, the offset is
            // taken once the tick has put it there.
            if (!answer)
                countOffset();
        }
        return answer;
    }
    // The frame the paused window already shows when play starts is shown in its own slot.
    void startMeasuring(const MediaTime &onSurface)
    {
        m_wall.start();
        if (onSurface.isValid()) {
            m_onSurface = onSurface;
            shown.insert(std::llround(onSurface.seconds() * m_fps));
        }
        measuring = true;
    }
    PixelBufferRef outputCopyPixelBufferForItemTime(const MediaTime &time) override
    {
        // As the window copies, and the time of the frame the output gave.
        const PlayerItemVideoOutputRef &output = m_window.playback().playerState().output;
        m_copiedFrameTime = MediaTime::invalid();
        return output ? output->copyPixelBufferForItemTime(time, &m_copiedFrameTime) : PixelBufferRef();
    }
    void outputRequestNotificationOfMediaDataChange(double advanceInterval) override
    {
        source().outputRequestNotificationOfMediaDataChange(advanceInterval);
    }

    bool videoLayerIsReadyForMoreMediaData() const override { return surface().videoLayerIsReadyForMoreMediaData(); }
    void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sample) override
    {
        if (m_copiedFrameTime.isValid()) {
            m_onSurface = m_copiedFrameTime;
            if (measuring && source().isPlaying()) {
                shown.insert(std::llround(m_copiedFrameTime.seconds() * m_fps));
                if (m_tickTime.isValid()) {
                    const double offset = std::abs(m_tickTime.seconds() - m_copiedFrameTime.seconds()) * 1000.0;
                    frameOffsetSumMs += offset;
                    frameOffsetMaxMs = std::max(frameOffsetMaxMs, offset);
                    ++frameOffsets;
                }
                if (tracing() && !trace.empty()) {
                    trace.back().shown = std::llround(m_copiedFrameTime.seconds() * m_fps);
                    m_painting = trace.size() - 1;
                    m_paintWatch.start();
                }
            }
        }
        surface().videoLayerEnqueueSampleBuffer(sample);
        countOffset();
    }
    void showWindowForFirstFrame() override { surface().showWindowForFirstFrame(); }

private:
    // The offset of the last tick, once: its player time against the frame on the surface.
    void countOffset()
    {
        if (!m_tickTime.isValid())
            return;
        if (m_onSurface.isValid()) {
            const double offset = std::abs(m_tickTime.seconds() - m_onSurface.seconds()) * 1000.0;
            offsetSumMs += offset;
            offsetMaxMs = std::max(offsetMaxMs, offset);
            ++offsets;
            if (m_tickTraced)
                trace.back().offsetMs = offset;
        }
        m_tickTraced = false;
        m_tickTime = MediaTime::invalid();
    }

    PreviewSource &source() const { return m_window.playback().playerSource(); }
    PreviewSurface &surface() const { return m_window.assembly().display(); }

    GLVideoController &m_window;
    double m_fps;
    MediaTime m_copiedFrameTime = MediaTime::invalid();
    MediaTime m_onSurface = MediaTime::invalid();
    MediaTime m_tickTime = MediaTime::invalid();
    QElapsedTimer m_wall;
    bool m_tickTraced = false; // the last entry of the trace is the tick whose offset is due
    QTimer m_paintWatch;
    size_t m_painting = size_t(-1);
};

// The three effects of case b, added as the add-effect commands add them.
bool addEffects(GLVideoController &c)
{
    const auto last = [&c]() -> Filter * {
        return c.chain().objectValues().allFilters && !c.chain().objectValues().allFilters->isEmpty()
                   ? c.chain().objectValues().allFilters->last()->filterObject.get()
                   : nullptr;
    };
    if (!c.chainEditor().addFilterFrom(QStringLiteral("CIColorControls")) || !last())
        return false;
    last()->setValue(QStringLiteral("inputSaturation"), 1.3);
    if (!c.chainEditor().addFilterFrom(QStringLiteral("CCPKGFilter")) || !last())
        return false;
    last()->setValue(QStringLiteral("inputSelectedFilter"), 5);
    if (!c.chainEditor().addFilterFrom(QStringLiteral("ToneCurveFilter")) || !last())
        return false;
    last()->setValue(QStringLiteral("inputPoint1"), QVariant::fromValue(Vector{0.25, 0.18}));
    last()->setValue(QStringLiteral("inputPoint2"), QVariant::fromValue(Vector{0.5, 0.56}));
    last()->setValue(QStringLiteral("inputPoint3"), QVariant::fromValue(Vector{0.75, 0.84}));
    c.playback().updateStaticPixelBuffer();
    return c.chain().objectValues().allFilters->size() >= 3;
}

// Case e: the window's clip list gets a second clip of the same movie, with a 1 s dissolve
// from the first into it, and the window rebuilds its composition as after a clip edit.
bool addSecondClipWithDissolve(GLVideoController &c, const QString &path)
{
    VideoCompositionController *clips = c.outlets().videoCompositionController;
    if (!clips || clips->videoImages().size() != 1)
        return false;
    const QUrl url = QUrl::fromLocalFile(path);
    if (!clips->updateDataSourceWithArray(ClipSource{nullptr, url, Asset::assetWithURL(url)}))
        return false;
    clips->videoImages().first()->transitionEndDuration = 1.0;
    clips->videoImages().first()->transitionType = 0;
    c.assembly().compositionRebuild().rearrangeCompositionWithNewAssetTracks();
    const MutableVideoCompositionRef composition = c.playback().played().videoComposition;
    return composition && !composition->customVideoCompositorClass().isEmpty();
}

// The child: one case, printed as one "key=value" line.
int runCase(char name, const QString &path, double fps)
{
    AudioOutput::setFactory([] { return std::make_unique<WallClockAudioOutput>(); });
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    QPointer<Document> document = Document::completeOpeningOfDocumentURL(QUrl::fromLocalFile(path));
    GLVideoController *c = document ? document->videoController() : nullptr;
    if (!c)
        return 1;
    if (!spinUntil(
            [&] {
                return c->viewControlsEnabled() && c->playback().playerItemIsReadyToPlay() && c->assembly().display().videoLayer()
                       && c->assembly().display().videoLayer()->currentSampleBuffer();
            },
            120000)) {
        std::fprintf(stderr, "the window did not show %s: %s\n", qPrintable(path), qPrintable(c->playback().setupFailureReason()));
        return 1;
    }
    if ((name == 'b' || name == 'f') && !addEffects(*c)) {
        std::fprintf(stderr, "the effects could not be added\n");
        return 1;
    }
    if (name == 'e') {
        if (!addSecondClipWithDissolve(*c, path)) {
            std::fprintf(stderr, "the second clip and its transition could not be added\n");
            return 1;
        }
        if (!spinUntil([&] { return c->playback().playerItemIsReadyToPlay() && c->playback().duration() > 1.5 * kSeconds; }, 120000)) {
            std::fprintf(stderr, "the composition of two clips did not become ready\n");
            return 1;
        }
    }
    spinUntil([] { return false; }, 500);

    Observer observer(*c, fps);
    c->playback().collaborators().source = &observer;
    c->playback().collaborators().surface = &observer;
    const SampleBufferRef before = c->assembly().display().videoLayer()->currentSampleBuffer();
    observer.startMeasuring(before ? before->presentationTimeStamp() : MediaTime::invalid());

    double rssEarly = 0;
    QTimer early;
    early.setSingleShot(true);
    QObject::connect(&early, &QTimer::timeout, [&] { rssEarly = residentMiB(); });
    const double duration = c->playback().duration();
    const double cpuStart = procbench::ownCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    early.start(5000);
    c->outlets().playPauseButton->click();
    const bool ended = spinUntil(
        [&] {
            return wall.elapsed() > 1000 && c->playback().playerRate() == 0.0 && c->playback().playerCurrentTime() >= duration - 0.1;
        },
        int((duration + 30) * 1000));
    const double wallSeconds = double(wall.nsecsElapsed()) * 1e-9;
    const double cpuSeconds = procbench::ownCpuSeconds() - cpuStart;
    const double rssEnd = residentMiB();
    observer.measuring = false;
    c->playback().collaborators().source = &c->playback().playerSource();
    c->playback().collaborators().surface = &c->assembly().display();

    // The longest run of frames due and never shown.
    int longestRun = 0;
    for (int64_t i = 0, n = std::llround(duration * fps), run = 0; i < n; ++i) {
        run = observer.shown.count(i) ? 0 : run + 1;
        longestRun = std::max(longestRun, int(run));
    }
    {
        // Which frames never reached the surface (the first few), for a run that misses some.
        QStringList missing;
        for (int64_t i = 0, n = std::llround(duration * fps); i < n && missing.size() < 10; ++i)
            if (!observer.shown.count(i))
                missing << QString::number(i);
        if (!missing.isEmpty())
            std::fprintf(stderr, "%s %s\n", kMissingFrames, qPrintable(missing.join(QLatin1Char(' '))));
        const auto printTick = [&](const Observer::TickTrace &t) {
            std::fprintf(stderr,
                         "%s%.1f ms: item %.4f s (frame %.2f) %s, surface %s, shown %lld, offset %.1f ms, painted "
                         "%.1f ms later\n",
                         kTickTrace, t.wallMs, t.itemSeconds, t.itemSeconds * fps, t.newFrame ? "new" : "none",
                         t.surfaceReady ? "ready" : "busy", static_cast<long long>(t.shown), t.offsetMs,
                         t.paintedMs < 0 ? -1.0 : t.paintedMs - t.wallMs);
        };
        // The ticks around the frames missed.
        if (!missing.isEmpty() && Observer::tracing()) {
            for (const Observer::TickTrace &t : observer.trace) {
                const bool near = std::any_of(missing.begin(), missing.end(), [&](const QString &m) {
                    return std::abs(t.itemSeconds * fps - m.toDouble()) < 3.0;
                });
                if (near)
                    printTick(t);
            }
        }
        // Each tick whose offset exceeds a frame, with the two before it.
        if (Observer::tracing()) {
            size_t printedUpTo = 0;
            for (size_t i = 0; i < observer.trace.size(); ++i) {
                if (observer.trace[i].offsetMs <= 1000.0 / fps)
                    continue;
                for (size_t j = std::max(printedUpTo, i >= 2 ? i - 2 : 0); j <= i; ++j)
                    printTick(observer.trace[j]);
                printedUpTo = i + 1;
            }
        }
    }
    std::printf("ended=%d due=%lld shown=%zu ticks=%d empty=%d offsetMean=%.3f offsetMax=%.3f frameOffsetMean=%.3f "
                "frameOffsetMax=%.3f run=%d wall=%.3f cpu=%.3f rssEarly=%.1f rssEnd=%.1f\n",
                ended ? 1 : 0, std::llround(duration * fps), observer.shown.size(), observer.ticks,
                observer.ticksWithoutFrame, observer.offsets ? observer.offsetSumMs / observer.offsets : 0.0,
                observer.offsetMaxMs, observer.frameOffsets ? observer.frameOffsetSumMs / observer.frameOffsets : 0.0,
                observer.frameOffsetMaxMs, longestRun, wallSeconds, cpuSeconds, rssEarly, rssEnd);
    std::fflush(stdout);
    document->closeDocument();
    spinUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return document.isNull();
        },
        10000);
    AudioOutput::setFactory({});
    return ended ? 0 : 2;
}

// The busy loop of case f: `threads` threads, each spinning 5 ms and sleeping 5 ms, until
// the process is killed.
int spin(int threads)
{
    std::vector<std::thread> spinners;
    for (int t = 0; t < std::max(1, threads); ++t)
        spinners.emplace_back([] {
            for (;;) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
                while (std::chrono::steady_clock::now() < until) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    for (std::thread &t : spinners)
        t.join();
    return 0;
}

struct CaseResult
{
    bool ok = false;
    QString line;
    QString missed; // the child's lines about the frames it did not show, if any
};

CaseResult measureCase(const QString &cpus, char name, const Source &source)
{
    QProcess p;
    p.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpus, QCoreApplication::applicationFilePath(),
                                        QStringLiteral("--case"), QString(QLatin1Char(name)), sourcePath(source),
                                        QString::number(source.fps)});
    p.waitForFinished(-1);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    if (p.exitCode() != 0)
        std::fprintf(stderr, "case %c: exit %d: %s\n", name, p.exitCode(), qPrintable(err.right(2000)));
    // The child names the frames it missed on its error output, which is otherwise dropped.
    QStringList missed;
    for (const QString &line : err.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String(kMissingFrames)) || line.startsWith(QLatin1String(kTickTrace)))
            missed << line;
    return {out.contains(QStringLiteral("due=")), out, missed.join(QStringLiteral("\n    "))};
}

double field(const QString &line, const char *key)
{
    return procbench::valueOf(line, QString::fromLatin1(key));
}

int runAll(const QString &cpus, const QString &cases)
{
    const int cpuCount = procbench::countCpus(cpus);
    int missedTargets = 0;
    std::printf("preview_realtime: the document window offscreen, %.0f s per case, pinned to cores %s; load %s\n",
                kSeconds, qPrintable(cpus), qPrintable(loadAverage()));
    if (!sourceOverride().isEmpty())
        std::printf("playing %s in place of each case's movie\n", qPrintable(sourceOverride()));
    for (const QChar caseName : cases) {
        const char name = caseName.toLatin1();
        const QList<Source> all = sources();
        const auto it = std::find_if(all.begin(), all.end(),
                                     [&](const Source &s) {
                                         return s.name == (name == 'b' || name == 'e' || name == 'f' ? 'a' : name);
                                     });
        if (it == all.end() || !makeSource(*it))
            continue;
        // Case f: the busy loop runs on the same cores through the case.
        QProcess spinner;
        if (name == 'f') {
            spinner.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpus, QCoreApplication::applicationFilePath(),
                                                      QStringLiteral("--spin"), QString::number(cpuCount)});
            spinner.waitForStarted();
        }
        const CaseResult r = measureCase(cpus, name, *it);
        if (spinner.state() != QProcess::NotRunning) {
            spinner.kill();
            spinner.waitForFinished();
        }
        if (!r.ok) {
            std::printf("(%c) failed\n", name);
            ++missedTargets;
            continue;
        }
        const double due = field(r.line, "due"), shown = field(r.line, "shown");
        const double wall = field(r.line, "wall"), cpu = field(r.line, "cpu");
        const double early = field(r.line, "rssEarly"), end = field(r.line, "rssEnd");
        std::printf("(%c) %-34s %s shown %.0f / due %.0f, ticks without a frame %.0f of %.0f, A/V offset mean %.1f ms "
                    "max %.1f ms (a frame: %.1f ms), of the frames shown mean %.1f ms max %.1f ms, longest run of "
                    "missed frames %.0f, cpu %.1f s in %.1f s (%.0f %% of %d cores), rss %.0f MiB at 5 s, "
                    "%.0f MiB at the end (%+.1f %%)\n",
                    name,
                    name == 'e'   ? "2 x 1080p30-h264.mp4, 1 s dissolve"
                    : name == 'f' ? "1080p30-h264.mp4, 3 effects, busy loop"
                                  : it->file,
                    field(r.line, "ended") > 0 ? "ended" : "DID NOT END", shown, due,
                    field(r.line, "empty"), field(r.line, "ticks"), field(r.line, "offsetMean"),
                    field(r.line, "offsetMax"), 1000.0 / it->fps, field(r.line, "frameOffsetMean"),
                    field(r.line, "frameOffsetMax"), field(r.line, "run"), cpu, wall,
                    wall > 0 ? 100.0 * cpu / wall / cpuCount : 0.0, cpuCount, early, end,
                    early > 0 ? 100.0 * (end - early) / early : 0.0);
        if (!r.missed.isEmpty())
            std::printf("    %s\n", qPrintable(r.missed));
        // Each of the case's targets, with its figures and verdict.
        QStringList verdicts;
        auto target = [&](bool met, const QString &what) {
            verdicts << what + (met ? QStringLiteral(" ok") : QStringLiteral(" MISSED"));
            missedTargets += met ? 0 : 1;
        };
        const double frameMs = 1000.0 / it->fps;
        target(field(r.line, "ended") > 0, QStringLiteral("played to the end"));
        if (name == 'c') {
            const QString threads = QString::number(cpuCount);
            const Measure ffmpeg = procbench::measureFfmpeg(
                cpus, {"-hide_banner", "-nostdin", "-benchmark", "-threads", threads, "-i", sourcePath(*it), "-an",
                       "-f", "null", "-"});
            if (ffmpeg.ok()) {
                // The frames ffmpeg decodes in the case's real time, all of them when it is faster.
                const double realTime = std::min(due, std::floor(ffmpeg.fps() * kSeconds));
                std::printf("    ffmpeg -threads %s decodes %.1f fps: %.0f frames in %.0f s of real time\n",
                            qPrintable(threads), ffmpeg.fps(), realTime, kSeconds);
                target(shown >= realTime, QStringLiteral("frames shown %1 >= ffmpeg's %2").arg(shown).arg(realTime));
            } else {
                target(false, QStringLiteral("ffmpeg's decode (it failed)"));
            }
        } else if (name != 'f') {
            target(shown >= due, QStringLiteral("every frame shown: %1 of %2").arg(shown).arg(due));
        }
        if (name == 'f') {
            target(field(r.line, "frameOffsetMax") <= frameMs,
                   QStringLiteral("frames shown within a frame of the sound: max %1 ms <= %2")
                       .arg(field(r.line, "frameOffsetMax"), 0, 'f', 1)
                       .arg(frameMs, 0, 'f', 1));
            target(field(r.line, "run") <= 3,
                   QStringLiteral("longest run of missed frames %1 <= 3").arg(field(r.line, "run")));
        } else {
            target(field(r.line, "offsetMean") <= 20,
                   QStringLiteral("A/V offset mean %1 ms <= 20").arg(field(r.line, "offsetMean"), 0, 'f', 1));
            target(field(r.line, "offsetMax") <= frameMs, QStringLiteral("max %1 ms <= %2")
                                                               .arg(field(r.line, "offsetMax"), 0, 'f', 1)
                                                               .arg(frameMs, 0, 'f', 1));
        }
        const double growth = early > 0 ? 100.0 * (end - early) / early : 0.0;
        target(growth <= 5, QString::asprintf("memory at the end %+.1f %% <= 5 %%", growth));
        std::printf("    targets: %s\n", qPrintable(verdicts.join(QStringLiteral("; "))));
        std::fflush(stdout);
    }
    std::printf("targets missed: %d\n", missedTargets);
    std::printf("load at the end %s\n", qPrintable(loadAverage()));
    return 0;
}

} // namespace previewrealtime

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--case"))
        return previewrealtime::runCase(args[2].at(0).toLatin1(), args[3], args[4].toDouble());
    if (args.size() == 3 && args[1] == QLatin1String("--spin"))
        return previewrealtime::spin(args[2].toInt());
    previewrealtime::sourceOverride() = procbench::option(args, QStringLiteral("--source"), QString());
    return previewrealtime::runAll(procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("0,1")),
                                   procbench::option(args, QStringLiteral("--cases"), QStringLiteral("abcdef")));
}
