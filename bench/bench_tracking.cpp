// Object tracking beside decoding: a generated 10 s 1080p30 H.264 clip of a textured 200 × 200
// square moving over a still field of blotches, decoded by the media engine to 'BGRA' (the
// player's pictures), and each frame's tracking step (the picture's conversion, the
// tracker, the confidence, the request chained from the frame before) timed at both levels
// against, in the same run and on the same cores:
//   ffmpeg -threads 2 -i clip.mp4 -vf <to BGRA> -f null -   (its decode time a frame to the
//       player's BGRA pictures, the conversion ours is handed counted on its side; fastest of three)
//   the bare OpenCV tracker alone, on the same frames already reduced to its 8-bit picture
// Targets a frame: fast ≤ 1× and accurate ≤ 4× ffmpeg's decode, so that decoding and
// tracking keep a 30 fps recording in real time; each ≤ 1.1× its bare tracker (the
// conversion and the bookkeeping add at most a tenth). For reference it also times what the
// bare tracker would add to read these frames itself: OpenCV's own reduction of the whole
// frame (cv::resize with INTER_AREA, then BGRA to BGR).
//
// What is timed is checked: the tracked centre against the square's own path (within 0.03),
// every confidence above the window's usual tolerance (0.1), and the bare tracker, given
// whole pictures, finding the very boxes ours finds from the windows it converts.
//
// The two sides of the tracking figures run interleaved frame by frame, taking turns at going
// first, so a machine busy with other work slows both alike and neither always finds the
// other's warm caches; the load average is printed with the figures. Each side is timed in
// wall time and in the process's processor time (ffmpeg's from its own -benchmark).
//
//   bench_tracking [--cpus 0,1] [--seconds 10]
// Internal: bench_tracking --child FILE LEVEL THREADS

#include "ProcessBench.h"

#include "platform/image/PixelBuffer.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/SampleBuffer.h"
#include "platform/vision/DetectedObjectObservation.h"
#include "platform/vision/ImageRequestHandler.h"
#include "platform/vision/ObjectTracker.h"
#include "platform/vision/SequenceRequestHandler.h"
#include "platform/vision/TrackObjectRequest.h"
#include "platform/vision/TrackingFrame.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace procbench;

namespace benchtracking {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kSide = 200;
// Frames decoded ahead of the tracking they feed, so that the decoder's threads are idle
// while tracking is timed.
constexpr int kBatch = 24;

// The square's top-left corner at time t, as ffmpeg's overlay places it (whole pixels).
cv::Point2d corner(double t)
{
    return {std::round(200 + 120 * t), std::round(300 + 200 * std::sin(0.6 * t))};
}
Rect truth(double t)
{
    const cv::Point2d c = corner(t);
    return Rect(c.x / kWidth, 1 - (c.y + kSide) / kHeight, double(kSide) / kWidth, double(kSide) / kHeight);
}

// A picture of soft colour blotches: noise blurred by `blur` pixels.
QImage blotches(int width, int height, double blur, unsigned seed)
{
    cv::Mat noise(height, width, CV_8UC3);
    cv::RNG(seed).fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(noise, noise, {0, 0}, blur);
    cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::copy_n(noise.ptr<uchar>(y), width * 3, image.scanLine(y));
    return image;
}

bool makeClip(const QTemporaryDir &dir, const QString &seconds, const QString &clip)
{
    const QString background = dir.filePath(QStringLiteral("background.png"));
    const QString square = dir.filePath(QStringLiteral("square.png"));
    if (!blotches(kWidth, kHeight, 3, 1).save(background) || !blotches(kSide, kSide, 2, 2).save(square))
        return false;
    QProcess make;
    make.start(QStringLiteral("ffmpeg"),
               {"-v", "error", "-y", "-loop", "1", "-framerate", "30", "-i", background, "-loop", "1", "-framerate",
                "30", "-i", square, "-filter_complex",
                "[0][1]overlay=x='round(200+120*t)':y='round(300+200*sin(0.6*t))':eval=frame,format=yuv420p", "-t",
                seconds, "-c:v", "libx264", "-preset", "fast", clip});
    make.waitForFinished(-1);
    if (make.exitCode() != 0)
        std::fprintf(stderr, "cannot make the clip: %s\n", make.readAllStandardError().constData());
    return make.exitCode() == 0;
}

// ---- the child: one level, ours and the bare tracker interleaved -------------------------

// Wall and processor time (this process's, all threads: the decoder's are idle meanwhile)
// from its making to addTo().
struct Span
{
    Clock::time_point wall = Clock::now();
    double cpu = ownCpuSeconds();
    void addTo(double &wallSeconds, double &cpuSeconds) const
    {
        cpuSeconds += ownCpuSeconds() - cpu;
        wallSeconds += std::chrono::duration<double>(Clock::now() - wall).count();
    }
};

struct Figures
{
    int frames = 0;
    double ours = 0; // seconds
    double bare = 0;
    double oursCpu = 0;
    double bareCpu = 0;
    double reduction = 0; // OpenCV's own, for reference
    double worstCentre = 0;
    double lowestConfidence = 1;
    int lost = 0;
    int differing = 0; // frames where the bare tracker's box is not ours
};

int runChild(const QString &file, RequestTrackingLevel level, int threads)
{
    cv::setNumThreads(threads);
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(file));
    if (!asset || asset->tracksWithMediaType(MediaTypeVideo).empty())
        return 1;
    const AssetReaderTrackOutputRef output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        asset->tracksWithMediaType(MediaTypeVideo).front(),
        {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(kCVPixelFormatType_32BGRA)}});
    const AssetReaderRef reader = AssetReader::assetReaderWithAsset(asset);
    if (!reader || !reader->canAddOutput(output))
        return 1;
    reader->addOutput(output);
    if (!reader->startReading())
        return 1;

    Figures f;
    TrackObjectRequestRef request;
    DetectedObjectObservationRef last;
    SequenceRequestHandler sequence;
    cv::Ptr<cv::Tracker> bare;
    std::shared_ptr<ObjectTracker> mapping; // maps the bare tracker's boxes as ours
    int reduction = 1;
    cv::Mat whole, reducedByOpenCV, bgrByOpenCV;
    bool ended = false;
    while (!ended) {
        std::vector<SampleBufferRef> batch;
        while (int(batch.size()) < kBatch) {
            SampleBufferRef s = output->copyNextSampleBuffer();
            if (!s) {
                ended = true;
                break;
            }
            if (s->imageBuffer())
                batch.push_back(s);
        }
        for (const SampleBufferRef &s : batch) {
            const PixelBufferRef frame = s->imageBuffer();
            const double t = s->presentationTimeStamp().seconds();
            if (!request) {
                // The still frame the user boxed the square on, and the bare tracker's start
                // on the same picture with the very box ours gives its tracker.
                request = TrackObjectRequest::requestWithDetectedObjectObservation(
                    DetectedObjectObservation::observationWithBoundingBox(truth(t)));
                request->setTrackingLevel(level);
                if (!ImageRequestHandler(frame).performRequests({request}) || request->results().isEmpty())
                    return 1;
                last = request->results().first();
                mapping = ObjectTracker::start(*frame, truth(t), level);
                if (!mapping)
                    return 1;
                reduction = mapping->reduction();
                TrackingFrame::convert(*frame, reduction, whole);
                bare = ObjectTracker::startTracker(level, whole, mapping->trackerBox());
                continue;
            }
            TrackingFrame::convert(*frame, reduction, whole);

            // The side that runs second finds the tracker's code and tables warm, so the
            // two take turns at going first.
            TrackObjectRequestRef next;
            bool performed = false;
            auto runOurs = [&] {
                const Span span;
                next = TrackObjectRequest::requestWithDetectedObjectObservation(
                    DetectedObjectObservation::observationWithBoundingBox(last->boundingBox()));
                next->setTrackingLevel(level);
                next->setInputObservation(last);
                performed = sequence.performRequests({next}, frame);
                span.addTo(f.ours, f.oursCpu);
            };
            cv::Rect bareBox;
            bool bareFound = false;
            auto runBare = [&] {
                const Span span;
                bareFound = bare->update(whole, bareBox);
                span.addTo(f.bare, f.bareCpu);
            };
            if (f.frames % 2 == 0) {
                runOurs();
                runBare();
            } else {
                runBare();
                runOurs();
            }
            const Span span;
            const cv::Mat bgra(frame->height(), frame->width(), CV_8UC4, frame->baseAddress(), frame->bytesPerRow());
            cv::resize(bgra, reducedByOpenCV, whole.size(), 0, 0, cv::INTER_AREA);
            cv::cvtColor(reducedByOpenCV, bgrByOpenCV, cv::COLOR_BGRA2BGR);
            double unusedCpu = 0;
            span.addTo(f.reduction, unusedCpu);
            ++f.frames;

            if (!performed || next->results().isEmpty() || next->results().first()->confidence() <= 0.1) {
                ++f.lost;
                continue;
            }
            last = next->results().first();
            const Rect box = last->boundingBox();
            const Rect expected = truth(t);
            f.worstCentre = std::max(f.worstCentre, std::hypot(box.midX() - expected.midX(), box.midY() - expected.midY()));
            f.lowestConfidence = std::min(f.lowestConfidence, last->confidence());
            // The bare tracker's box in the drawn space, as ours reports its tracker's.
            const Rect theirs = bareFound ? mapping->normalised(bareBox) : Rect();
            if (!bareFound || std::abs(box.x - theirs.x) > 1e-9 || std::abs(box.y - theirs.y) > 1e-9
                || std::abs(box.width - theirs.width) > 1e-9 || std::abs(box.height - theirs.height) > 1e-9)
                ++f.differing;
        }
    }
    if (reader->status() != AssetReader::Status::Completed)
        return 1;
    std::printf("frames=%d ours=%.6f bare=%.6f oursCpu=%.6f bareCpu=%.6f opencv=%.6f centre=%.5f confidence=%.4f "
                "lost=%d differing=%d reduction=%d\n",
                f.frames, f.ours, f.bare, f.oursCpu, f.bareCpu, f.reduction, f.worstCentre, f.lowestConfidence, f.lost,
                f.differing, reduction);
    return 0;
}

} // namespace benchtracking

int main(int argc, char **argv)
{
    using namespace benchtracking;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--child")) && args.size() >= 5) {
        const qsizetype i = args.indexOf(QStringLiteral("--child"));
        return runChild(args.value(i + 1),
                        args.value(i + 2) == QLatin1String("fast") ? RequestTrackingLevel::Fast
                                                                   : RequestTrackingLevel::Accurate,
                        args.value(i + 3).toInt());
    }

    const QString cpus = option(args, QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString seconds = option(args, QStringLiteral("--seconds"), QStringLiteral("10"));
    const QString threads = QString::number(countCpus(cpus));
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    if (!makeClip(dir, seconds, clip))
        return 1;

    std::printf("tracking a 200 x 200 square in %s s of 1080p30 H.264 on cpus %s (load average %s)\n",
                qPrintable(seconds), qPrintable(cpus), qPrintable(loadAverage()));
    Measure decode;
    for (int run = 0; run < 3; ++run) {
        const Measure m = measureFfmpeg(cpus, {"-benchmark", "-threads", threads, "-i", clip, "-filter_threads", threads, "-vf",
                                               "scale=in_color_matrix=bt709:in_range=tv:out_range=pc,format=bgra", "-f",
                                               "null", "-"});
        if (!m.ok())
            return 1;
        if (!decode.ok() || m.seconds < decode.seconds)
            decode = m;
    }
    std::printf("  ffmpeg decode: %6.2f ms a frame, processor %.2f ms (%0.f frames)\n", decode.msPerFrame(),
                decode.cpuMsPerFrame(), decode.frames);

    for (const char *level : {"fast", "accurate"}) {
        QProcess child;
        child.start(QStringLiteral("taskset"), {"-c", cpus, QCoreApplication::applicationFilePath(), "--child", clip,
                                                QString::fromLatin1(level), threads});
        child.waitForFinished(-1);
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const double frames = valueOf(out, QStringLiteral("frames"));
        if (child.exitCode() != 0 || frames <= 0) {
            std::fprintf(stderr, "%s: the child failed: %s\n", level, child.readAllStandardError().constData());
            return 1;
        }
        const double ours = 1000 * valueOf(out, QStringLiteral("ours")) / frames;
        const double bareMs = 1000 * valueOf(out, QStringLiteral("bare")) / frames;
        const bool fast = QLatin1String(level) == QLatin1String("fast");
        const double limit = fast ? 1.0 : 4.0;
        const double opencvMs = 1000 * valueOf(out, QStringLiteral("opencv")) / frames;
        std::printf("  %-8s: ours %6.2f ms, bare tracker %6.2f ms a frame (frames reduced by %.0f)\n", level, ours,
                    bareMs, valueOf(out, QStringLiteral("reduction")));
        std::printf("            ours / ffmpeg decode %.2f (wanted <= %.1f), ours / bare %.3f (wanted <= 1.1)\n",
                    ours / decode.msPerFrame(), limit, ours / bareMs);
        const double oursCpu = 1000 * valueOf(out, QStringLiteral("oursCpu")) / frames;
        const double bareCpu = 1000 * valueOf(out, QStringLiteral("bareCpu")) / frames;
        std::printf("            processor time: ours %.2f ms, bare %.2f ms a frame; ours / ffmpeg decode %.2f, "
                    "ours / bare %.3f\n",
                    oursCpu, bareCpu, oursCpu / decode.cpuMsPerFrame(), oursCpu / bareCpu);
        std::printf("            reference: OpenCV's own reduction %.2f ms a frame; ours / (it + bare) %.3f\n", opencvMs,
                    ours / (opencvMs + bareMs));
        const double centre = valueOf(out, QStringLiteral("centre"));
        const double lost = valueOf(out, QStringLiteral("lost"));
        const double differing = valueOf(out, QStringLiteral("differing"));
        std::printf("            worst centre %.4f, lowest confidence %.3f, lost %.0f, boxes unlike the bare tracker's %.0f\n",
                    centre, valueOf(out, QStringLiteral("confidence")), lost, differing);
        // The tracker follows the square to within a few of its reduced picture's pixels
        // (0.03 of the frame); the window's tolerance loses no frame; the same tracker given
        // whole pictures finds the very boxes.
        const auto label = [&](const char *what) { return QStringLiteral("%1 %2").arg(QLatin1String(level), QLatin1String(what)).toUtf8(); };
        procbench::check(label("worst centre off the square's path, share of the frame").constData(), centre, 0.03, true);
        procbench::check(label("frames lost").constData(), lost, 0, true);
        procbench::check(label("boxes unlike the bare tracker's").constData(), differing, 0, true);
    }
    return procbench::exitStatus();
}
