// Real-time playback as the preview sees it, with an empty effect chain: Player →
// PlayerItemVideoOutput pulled by a main-thread timer scheduled as the window's is (a
// FrameClock: re-armed at each tick for a few milliseconds into the next frame slot from the player's
// clock) → a SampleBufferDisplayLayer
// shown on the offscreen platform (flush, then enqueue marked for immediate display, as the
// preview step does; a layer that is not ready yet refuses the frame).
//
// Two runs on one generated file (1080p30 H.264 + 48 kHz stereo AAC):
//   file          the file itself
//   composition   two clips of it back to back, through a pass-through custom compositor
//
// Per run: frames shown against frames due, dropped frames (and of those, the ones the timer
// itself stepped over: no tick fell inside the frame's 1/30 s, as happens when a tick comes
// later than half a slot; the rest the player did not have ready when a tick looked), ticks at which the frame due was not there yet, the longest gap between
// ticks, frames the layer refused, the
// audio/video offset (the player's audio-clocked time minus the time of the frame on
// screen, at every tick: 0 … 33 ms is the frame due), processor time, and the resident
// memory a few seconds in, at the end and at its peak.
//
// Usage: bench_player [--cpus LIST] [--seconds N]
//   --cpus LIST   cores the whole process is pinned to (default 0,1)
//   --seconds N   length of the generated file (default 30)
// Sound goes to a wall-clock output (the default without a device), which consumes the
// rendered audio at real-time pace: the audio render and its clock run exactly as with a
// device.

#include "ProcessBench.h"

#include "playback/FrameClock.h"

#include "platform/mediaview/SampleBufferDisplayLayer.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "platform/media/AsynchronousVideoCompositionRequest.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/VideoCompositing.h"
#include "platform/media/VideoFormatDescription.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

namespace {

constexpr double kFps = 30.0;

class PassThroughCompositor : public VideoCompositing
{
public:
    QVariantMap sourcePixelBufferAttributes() const override
    {
        return {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), QVariantList{qulonglong(kCVPixelFormatType_32BGRA)}}};
    }
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override { return sourcePixelBufferAttributes(); }
    void renderContextChanged(const VideoCompositionRenderContextRef &) override {}
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        for (int32_t id : request->sourceTrackIDs()) {
            if (const PixelBufferRef frame = request->sourceFrameByTrackID(id)) {
                request->finishWithComposedVideoFrame(frame);
                return;
            }
        }
        request->finishWithError(QStringLiteral("no source frame"));
    }
};

bool pinTo(const QString &list)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int cpu = part.toInt(&ok);
        if (!ok || cpu < 0 || cpu >= CPU_SETSIZE)
            return false;
        CPU_SET(cpu, &set);
    }
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double peakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

struct Result
{
    bool ok = false;
    int due = 0;
    int shown = 0;
    int refused = 0;
    int lateTicks = 0;   // ticks at which the frame due was not there yet
    int steppedOver = 0; // frames not shown that no tick fell inside
    double maxGapMs = 0;
    double offsetMeanMs = 0;
    double offsetMaxMs = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double rssEarlyMiB = 0;
    double rssEndMiB = 0;
};

Result play(const PlayerItemRef &item, SampleBufferDisplayLayer &layer, double seconds)
{
    Result result;
    Player player;
    const PlayerItemVideoOutputRef output = PlayerItemVideoOutput::outputWithPixelBufferAttributes(
        {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(kCVPixelFormatType_32BGRA)}});
    item->addOutput(output);
    player.replaceCurrentItemWithPlayerItem(item);

    QEventLoop loop;
    {
        // Its own loop and time-out, so that neither ends the play below.
        QEventLoop ready;
        QTimer::singleShot(30000, &ready, &QEventLoop::quit);
        QObject::connect(&player, &Player::currentItemStatusChanged, &ready, [&](int status) {
            if (status != PlayerItem::StatusUnknown)
                ready.quit();
        });
        if (item->status() == PlayerItem::StatusUnknown)
            ready.exec();
    }
    if (item->status() != PlayerItem::StatusReadyToPlay) {
        std::fprintf(stderr, "item not ready: %s\n", qPrintable(item->error()));
        return result;
    }
    {
        // As in the window, play starts from a shown first frame: opening a movie pulls and
        // shows it before anyone can press play (and the process's first decode, which sets
        // up the decoder's threads and buffers, is not counted as playback).
        QEventLoop first;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &first, [&] {
            if (output->hasNewPixelBufferForItemTime(MediaTime::zero()))
                first.quit();
        });
        poll.start(5);
        QTimer::singleShot(30000, &first, &QEventLoop::quit);
        first.exec();
    }

    std::set<int> shown;
    double offsetSum = 0;
    int offsetCount = 0;
    MediaTime onScreen = MediaTime::invalid();
    bool ended = false;
    bool reachedEnd = false;
    NotificationCenter::defaultCenter().addObserver(&loop, PlayerItemDidPlayToEndTimeNotification, item.get(),
                                                    [&](const Notification &) { ended = true; });

    QElapsedTimer sinceTick;
    int shownIndex = -1;
    std::vector<double> tickTimes; // item seconds of each tick while playing
    QTimer frameTimer;
    FrameClock frameClock(1.0 / kFps);
    frameTimer.setTimerType(Qt::PreciseTimer);
    frameTimer.setSingleShot(true);
    QObject::connect(&frameTimer, &QTimer::timeout, [&] {
        const FrameClock::Tick tick = frameClock.tick(player.currentTime().seconds(), player.rate());
        if (!tick.pull) {
            frameTimer.start(std::chrono::milliseconds(std::llround(tick.wait * 1000.0)));
            return;
        }
        if (sinceTick.isValid() && player.rate() != 0.0)
            result.maxGapMs = std::max(result.maxGapMs, double(sinceTick.nsecsElapsed()) * 1e-6);
        sinceTick.start();
        const MediaTime now = player.currentTime();
        if (player.rate() != 0.0)
            tickTimes.push_back(now.seconds());
        if (output->hasNewPixelBufferForItemTime(now)) {
            MediaTime frameTime;
            const PixelBufferRef frame = output->copyPixelBufferForItemTime(now, &frameTime);
            if (frame && layer.isReadyForMoreMediaData()) {
                const SampleBufferRef sample = SampleBuffer::createForImageBuffer(
                    frame, VideoFormatDescription::createForImageBuffer(frame),
                    {MediaTime::invalid(), frameTime, MediaTime::invalid()});
                sample->setAttachment(QString::fromLatin1(kSampleAttachmentKey_DisplayImmediately), true);
                layer.flush();
                layer.enqueueSampleBuffer(sample);
                onScreen = frameTime;
                shownIndex = int(std::lround(frameTime.seconds() * kFps));
                shown.insert(shownIndex);
            } else if (frame) {
                ++result.refused;
            }
        }
        if (player.rate() != 0.0 && shownIndex < int(std::floor(now.seconds() * kFps + 1e-6))) {
            ++result.lateTicks;
            if (qEnvironmentVariableIsSet("BENCH_PLAYER_TRACE"))
                std::fprintf(stderr, "late at %.3f s: showing %d\n", now.seconds(), shownIndex);
        }
        if (onScreen.isValid() && player.rate() != 0.0) {
            const double offset = std::abs(now.seconds() - onScreen.seconds()) * 1000.0;
            offsetSum += offset;
            ++offsetCount;
            result.offsetMaxMs = std::max(result.offsetMaxMs, offset);
        }
        reachedEnd = player.rate() == 0.0 && now.seconds() >= item->duration().seconds() - 1e-6;
        if (ended || reachedEnd) {
            loop.quit();
            return;
        }
        // Timed from the end of the pull, as the window times its next tick.
        const double rate = player.rate();
        const double wait = rate != 0.0 ? frameClock.waitAfterPull(player.currentTime().seconds(), rate) : tick.wait;
        frameTimer.start(std::chrono::milliseconds(std::llround(wait * 1000.0)));
    });

    QTimer early;
    early.setSingleShot(true);
    QObject::connect(&early, &QTimer::timeout, [&] { result.rssEarlyMiB = procbench::residentMiB(); });

    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    frameTimer.start();
    early.start(5000);
    player.play();
    QTimer::singleShot(int((seconds + 15) * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    frameTimer.stop();
    result.wallSeconds = double(wall.nsecsElapsed()) * 1e-9;
    result.cpuSeconds = cpuSeconds() - cpu0;
    result.rssEndMiB = procbench::residentMiB();
    NotificationCenter::defaultCenter().removeObserver(&loop);

    result.due = int(std::lround(item->duration().seconds() * kFps));
    result.shown = int(shown.size());
    std::sort(tickTimes.begin(), tickTimes.end());
    for (int k = 0; k < result.due; ++k) {
        if (shown.count(k))
            continue;
        const auto tick = std::lower_bound(tickTimes.begin(), tickTimes.end(), k / kFps - 1e-6);
        if (tick == tickTimes.end() || *tick >= (k + 1) / kFps - 1e-6) {
            ++result.steppedOver;
            if (qEnvironmentVariableIsSet("BENCH_PLAYER_TRACE"))
                std::fprintf(stderr, "no tick in frame %d's slot: the ticks around it at %.4f and %.4f s\n", k,
                             tick == tickTimes.begin() ? -1.0 : *(tick - 1), tick == tickTimes.end() ? -1.0 : *tick);
        }
    }
    result.offsetMeanMs = offsetCount ? offsetSum / offsetCount : 0;
    result.ok = ended || reachedEnd;
    player.replaceCurrentItemWithPlayerItem(nullptr);
    return result;
}

void report(const char *name, const Result &r, int cpus)
{
    std::printf("%-12s %s  shown %d / due %d  dropped %d (stepped over by the timer %d; late ticks %d; longest "
                "tick gap %.1f ms)  "
                "refused %d  A/V offset mean %.1f ms max %.1f ms  "
                "wall %.1f s  cpu %.1f s (%.0f %% of %d cores)  rss %.0f → %.0f MiB\n",
                name, r.ok ? "ended" : "DID NOT END", r.shown, r.due, std::max(0, r.due - r.shown), r.steppedOver,
                r.lateTicks, r.maxGapMs, r.refused,
                r.offsetMeanMs, r.offsetMaxMs, r.wallSeconds, r.cpuSeconds,
                r.wallSeconds > 0 ? 100.0 * r.cpuSeconds / r.wallSeconds / cpus : 0.0, cpus, r.rssEarlyMiB,
                r.rssEndMiB);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QString cpus = QStringLiteral("0,1");
    double seconds = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString key = QString::fromLocal8Bit(argv[i]);
        if (key == QLatin1String("--cpus"))
            cpus = QString::fromLocal8Bit(argv[i + 1]);
        else if (key == QLatin1String("--seconds"))
            seconds = std::max(2.0, QString::fromLocal8Bit(argv[i + 1]).toDouble());
    }
    // Before any thread exists, so every one of them (codec, render pool, audio) inherits it.
    if (!pinTo(cpus)) {
        std::fprintf(stderr, "cannot pin to cores %s\n", qPrintable(cpus));
        return 1;
    }
    const int cpuCount = int(cpus.split(QLatin1Char(','), Qt::SkipEmptyParts).size());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("probe.mp4"));
    const QString length = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=s=1920x1080:r=30:d=" + length, "-f", "lavfi", "-i",
                  "sine=frequency=1000:sample_rate=48000:duration=" + length, "-c:v", "libx264", "-preset", "veryfast",
                  "-pix_fmt", "yuv420p", "-b:v", "8M", "-c:a", "aac", "-ac", "2", "-b:a", "128k", "-shortest", file});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return 1;
    }

    SampleBufferDisplayLayer layer;
    layer.resize(960, 540);
    layer.show();

    std::printf("bench_player: %.0f s of 1080p30 H.264 + AAC, pinned to cores %s\n", seconds, qPrintable(cpus));
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(file));
    report("file", play(PlayerItem::playerItemWithAsset(asset), layer, seconds), cpuCount);

    VideoCompositing::registerCompositorClass(QStringLiteral("BenchPassThroughCompositor"),
                                              [] { return std::make_shared<PassThroughCompositor>(); });
    const MutableCompositionRef composition = MutableComposition::composition();
    const MediaTime half = MediaTime::makeWithSeconds(seconds / 2, 600);
    composition->insertTimeRange(TimeRange::make(MediaTime::zero(), half), asset, MediaTime::zero());
    composition->insertTimeRange(TimeRange::make(half, half), asset, half);
    const AssetRef immutable = composition->copy();
    const MutableVideoCompositionRef video = MutableVideoComposition::videoCompositionWithPropertiesOfAsset(immutable);
    video->setFrameDuration(MediaTime::make(1, 30));
    video->setCustomVideoCompositorClass(QStringLiteral("BenchPassThroughCompositor"));
    const PlayerItemRef item = PlayerItem::playerItemWithAsset(immutable);
    item->setVideoComposition(video->copy());
    report("composition", play(item, layer, seconds), cpuCount);

    std::printf("peak resident memory %.0f MiB\n", peakMiB());
    return 0;
}
