// The media engine's decode and transcode speed against the ffmpeg command line, side by
// side on one generated 1080p30 H.264 file with audio.
//
// Pairs, each side doing the same work for the same pixels:
//   decode '420v'   AssetReaderTrackOutput  vs  ffmpeg -i f -an -f null -
//     Neither side converts: ffmpeg keeps the decoder's own planar frames, and the reader
//     lends them as '420v' pictures whose interleaved chroma plane is made only when a
//     reader asks for it (the check's one frame here).
//   decode '420v', chroma interleaved (for reference)  AssetReaderTrackOutput, plane 1 of
//     every picture asked for  vs  ffmpeg -i f -an -pix_fmt nv12 -f null -
//     Both sides interleave the chroma of every frame.
//   decode 'BGRA'   AssetReaderTrackOutput  vs  ffmpeg -i f -an -pix_fmt bgra -f null -
//     and, for reference, against the same with -filter_threads 1, which converts each
//     frame on one thread (see the targets below).
//   H.264           reader → writer (libx264 medium, 8 Mbit/s)  vs  the same encode in ffmpeg
//   ProRes 422 HQ   reader → writer (prores_ks hq, yuv422p10le)  vs  the same
//   HEVC Main10     reader → writer (libx265 medium main10, 8 Mbit/s)  vs  the same
// The slow encoders get shorter stretches of the file so that the run stays short. Both
// sides of a transcode do the same work: the reader hands the writer the decoded pictures
// as 4:2:0 with interleaved chroma ('420v', as an export does), so ffmpeg's pictures pass
// the same format (-vf format=nv12) on their way to the encoder; and both decoders get one
// thread per core (-threads N, as the engine's reader has) while both encoders pick their own
// (-threads 0, the libraries' choice, as the engine's writer leaves it; x265 keeps its own pool
// either way).
//
// Usage: bench_media [--cpus LIST] [--ffmpeg-threads N]
//   --cpus LIST          cores both sides are pinned to with taskset (default 0,1)
//   --ffmpeg-threads N   ffmpeg's -threads for decoder and encoder (default: the number of
//                        cores in LIST)
// Internal: bench_media --decode FORMAT FILE DUMP / --transcode CODEC SECONDS FILE OUT
//
// What each side delivers is checked against the other's: the decodes' frame 100 byte for
// byte (mean difference at most 0.5 of a level for '420v', which only interleaves, and 1 for
// BGRA; the source is tagged BT.709, so that both convert with the same matrix), the
// transcodes' outputs by SSIM against each other (at least 0.95). Where the engine's writer
// converts the pictures for the encoder it rounds accurately (swscale's accurate_rnd), and
// so does ffmpeg's conversion here (-sws_flags bicubic+accurate_rnd).
//
// Both sides are timed from after the input file is probed (ffmpeg's -benchmark figure) to
// the last frame read or the output file finished; the decodes, a few seconds each, are the
// fastest of five runs a side, the transcodes the fastest of three, the two sides in turns
// and each round started by the other side than the last. Every measurement runs in its own
// process under taskset, so both sides' threads share exactly the same cores.
// Why the transcodes run more than once: an encoder touches a few hundred megabytes of fresh
// memory as it starts (x264 about 400 MB of huge pages at 1080p), and on a virtual machine
// that hands freed memory back to its host after a few seconds, touching it again costs the
// process that comes first after a pause up to a few seconds of processor time (10–15 ms a
// frame of a 6 s run), while a process started right after another one gets the memory that
// one freed. One run a side in a fixed order charged that to whichever side went first. The engine picks its
// codec threads from the cores it may run on. Besides frames per second the processor time per frame (all threads) is given: on a
// machine busy with other work it is the steadier comparison.
// The machine's load average is printed at the start and the end.
// Targets: '420v' at 0.99, 'BGRA' at 0.97, the transcodes within 0.95. Why '420v' is set at
// 0.99: both sides decode with the same libavcodec and hand its planes on as they are, and
// take the same processor time a frame (6.6 ms each on quiet cores), yet the fastest of five
// runs a side still differs by about a hundredth from one run of the bench to the next: 1.00
// and 0.994 on quiet cores, 1.00 twice with the other cores busy. Why 'BGRA' is set below
// 1.00: both sides do the same work, with the same swscale routine (under callgrind, 300
// frames on two cores: the conversion 2.45 G instructions on each side, the whole decode
// 16.57 G for ours and 16.61 G for ffmpeg), no copy is added on ours, and both share each
// frame's conversion between two threads (ffmpeg's scale filter hands its filter threads to
// swscale, the reader gives a large frame's conversion two); but on the two cores of a
// machine busy with other work the ratio came out at 0.96, 1.00 and 0.99 in three runs, and
// at 0.98 on quiet cores while the reader still converted on its own thread, so a ratio of
// 1.00 has not been shown to hold. The reference row with ffmpeg's conversion on one thread
// (-filter_threads 1) shows what the second thread is worth.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "platform/media/AVSettings.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/PixelBufferAttributes.h"

#include "ProcessBench.h"

using namespace procbench;

namespace {

constexpr int kBitRate = 8'000'000;
// The decoded frame both sides write out for the check.
constexpr int kCheckedFrame = 100;
constexpr int kDecodeRuns = 5;
constexpr int kTranscodeRuns = 3;

AssetReaderTrackOutputRef videoOutput(const AssetRef &asset, OSType format)
{
    if (!asset || asset->tracksWithMediaType(MediaTypeVideo).empty())
        return nullptr;
    return AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        asset->tracksWithMediaType(MediaTypeVideo).front(),
        {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(format)}});
}

// ---- our side (child processes) ------------------------------------------------------

// A picture's planes row after row, without the rows' padding: as ffmpeg writes raw video.
QByteArray packedBytes(const PixelBuffer &picture)
{
    QByteArray bytes;
    const size_t planes = std::max<size_t>(1, picture.planeCount());
    for (size_t plane = 0; plane < planes; ++plane) {
        const auto *base = static_cast<const char *>(picture.isPlanar() ? picture.baseAddressOfPlane(plane)
                                                                        : picture.baseAddress());
        const size_t stride = picture.isPlanar() ? picture.bytesPerRowOfPlane(plane) : picture.bytesPerRow();
        const int rows = picture.isPlanar() ? picture.heightOfPlane(plane) : picture.height();
        // 8-bit samples: two bytes a pixel in an interleaved chroma plane, four in BGRA.
        const int rowBytes = picture.isPlanar() ? picture.widthOfPlane(plane) * (plane == 0 ? 1 : 2) : picture.width() * 4;
        for (int y = 0; y < rows; ++y)
            bytes.append(base + size_t(y) * stride, rowBytes);
    }
    return bytes;
}

int runDecode(const QString &format, const QString &file, const QString &dump)
{
    const OSType code = format == QLatin1String("BGRA") ? kCVPixelFormatType_32BGRA
                                                        : kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
    // "420v-interleaved": every picture's interleaved chroma plane asked for, as ffmpeg's
    // conversion to NV12 makes one for every frame.
    const bool interleave = format == QLatin1String("420v-interleaved");
    // Timed from after the file is probed, as ffmpeg's own figure is.
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(file));
    const AssetReaderTrackOutputRef output = videoOutput(asset, code);
    const double cpu0 = ownCpuSeconds();
    const auto start = Clock::now();
    const AssetReaderRef reader = output ? AssetReader::assetReaderWithAsset(asset) : nullptr;
    if (!reader || !reader->canAddOutput(output))
        return 1;
    reader->addOutput(output);
    if (!reader->startReading())
        return 1;
    Measure m;
    PixelBufferRef checked;
    while (SampleBufferRef s = output->copyNextSampleBuffer()) {
        if (!s->imageBuffer())
            continue;
        if (interleave && !s->imageBuffer()->baseAddressOfPlane(1))
            return 1;
        if (m.frames++ == kCheckedFrame)
            checked = s->imageBuffer();
    }
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.cpuSeconds = ownCpuSeconds() - cpu0;
    QFile out(dump);
    if (!checked || !out.open(QIODevice::WriteOnly) || out.write(packedBytes(*checked)) <= 0)
        return 1;
    if (reader->status() != AssetReader::Status::Completed) {
        std::fprintf(stderr, "reading failed: %s\n", qPrintable(reader->error()));
        return 1;
    }
    printMeasure(m);
    return 0;
}

QVariantMap writerSettings(const QString &codec)
{
    QVariantMap s{{VideoCodecKey, codec}, {VideoWidthKey, 1920}, {VideoHeightKey, 1080}};
    if (codec == VideoCodecH264)
        s.insert(VideoCompressionPropertiesKey, QVariantMap{{VideoAverageBitRateKey, kBitRate}});
    else if (codec == VideoCodecHEVC)
        s.insert(VideoCompressionPropertiesKey, QVariantMap{{VideoAverageBitRateKey, kBitRate},
                                                            {VideoProfileLevelKey, ProfileLevel_HEVC_Main10_AutoLevel}});
    return s;
}

int runTranscode(const QString &codec, double seconds, const QString &file, const QString &out)
{
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(file));
    const AssetReaderTrackOutputRef output = videoOutput(asset, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
    const double cpu0 = ownCpuSeconds();
    const auto start = Clock::now();
    const AssetReaderRef reader = output ? AssetReader::assetReaderWithAsset(asset) : nullptr;
    if (!reader || !reader->canAddOutput(output))
        return 1;
    reader->setTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(seconds, 600)));
    reader->addOutput(output);

    QString error;
    const AssetWriterRef writer = AssetWriter::assetWriterWithURL(
        QUrl::fromLocalFile(out), codec == VideoCodecTypeProRes422HQ ? FileTypeQuickTimeMovie : FileTypeMPEG4, &error);
    const AssetWriterInputRef input = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeVideo, writerSettings(codec));
    if (!writer || !input || !writer->addInput(input) || !writer->startWriting() || !reader->startReading()) {
        std::fprintf(stderr, "cannot start: %s %s\n", qPrintable(error), writer ? qPrintable(writer->error()) : "");
        return 1;
    }
    writer->startSessionAtSourceTime(MediaTime::zero());
    Measure m;
    while (SampleBufferRef s = output->copyNextSampleBuffer()) {
        while (!input->readyForMoreMediaData())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!input->appendSampleBuffer(s)) {
            std::fprintf(stderr, "append failed: %s\n", qPrintable(writer->error()));
            return 1;
        }
        ++m.frames;
    }
    input->markAsFinished();
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    writer->finishWritingWithCompletionHandler([done]() { done->set_value(); });
    finished.wait();
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.cpuSeconds = ownCpuSeconds() - cpu0;
    if (reader->status() != AssetReader::Status::Completed || writer->status() != AssetWriter::Status::Completed) {
        std::fprintf(stderr, "transcode failed: %s %s\n", qPrintable(reader->error()), qPrintable(writer->error()));
        return 1;
    }
    printMeasure(m);
    return 0;
}

// ---- the parent: runs both sides and compares ----------------------------------------

// ffmpeg's own time and processor time (-benchmark): from after the input is probed, with
// decoder and encoder set-up, to the end of the output.
// `encoderThreads` empty: the decoder's.
Measure runFfmpeg(const QString &cpus, const QString &threads, const QStringList &inputArgs, const QString &file,
                  const QStringList &outputArgs, const QString &encoderThreads = {})
{
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                     QStringLiteral("-benchmark"), QStringLiteral("-threads"), threads};
    args << inputArgs << QStringLiteral("-i") << file << QStringLiteral("-an") << QStringLiteral("-threads")
         << (encoderThreads.isEmpty() ? threads : encoderThreads) << outputArgs;
    return measureFfmpeg(cpus, args);
}

bool anyFailed = false;
int missedTargets = 0;

constexpr double kDecode420vTarget = 0.99;
constexpr double kDecodeBgraTarget = 0.97;
constexpr double kTranscodeTarget = 0.95;

// One pair's line, with its verdict against `target`; without one (0) the line is for
// reference and has none.
void report(const char *name, const Measure &ours, const Measure &theirs, double target = 0)
{
    if (!ours.ok() || !theirs.ok()) {
        std::printf("%-30s  failed (ours %.0f frames, ffmpeg %.0f frames)\n", name, ours.frames, theirs.frames);
        anyFailed = anyFailed || target > 0;
        return;
    }
    const double ratio = ours.fps() / theirs.fps();
    const bool met = ratio >= target - 0.005;
    missedTargets += target > 0 && !met ? 1 : 0;
    const QString verdict = target > 0 ? QStringLiteral("(target %1) %2").arg(target, 0, 'f', 2).arg(met ? "ok" : "MISSED")
                                       : QStringLiteral("(for reference)");
    std::printf("%-30s %5.0f frames  ours %7.1f fps  ffmpeg %7.1f fps  ratio %5.2f %-20s cpu ms/frame ours %6.1f "
                "ffmpeg %6.1f\n",
                name, ours.frames, ours.fps(), theirs.fps(), ratio, qPrintable(verdict), ours.cpuMsPerFrame(),
                theirs.cpuMsPerFrame());
    std::fflush(stdout);
}

int runAll(QString cpus, QString threads)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString source = dir.filePath(QStringLiteral("source.mp4"));
    // A typical camera-like H.264 file: High profile, 12 Mbit/s, B-frames, AAC audio.
    QProcess gen;
    gen.start(QStringLiteral("ffmpeg"),
              {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
               QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=10"), QStringLiteral("-f"), QStringLiteral("lavfi"),
               QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=10"),
               QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("fast"),
               QStringLiteral("-profile:v"), QStringLiteral("high"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
               QStringLiteral("-b:v"), QStringLiteral("12M"), QStringLiteral("-colorspace"), QStringLiteral("bt709"),
               QStringLiteral("-color_primaries"), QStringLiteral("bt709"), QStringLiteral("-color_trc"), QStringLiteral("bt709"),
               QStringLiteral("-c:a"), QStringLiteral("aac"), source});
    if (!gen.waitForFinished(-1) || gen.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the source with ffmpeg: %s\n", gen.readAllStandardError().constData());
        return 1;
    }
    std::printf("cores %s (taskset), ffmpeg -threads %s, engine: codec threads chosen from those cores; load %s\n",
                qPrintable(cpus), qPrintable(threads), qPrintable(loadAverage()));
    std::fflush(stdout);

    const QString null = QStringLiteral("-");
    // A decode takes a few seconds: each side runs kDecodeRuns times, in turns, and its
    // fastest run counts, the one least disturbed by other work on the machine.
    // The ffmpeg outputs of one format run in the same turns.
    auto keepFastest = [](Measure *best, const Measure &m) {
        if (m.ok() && (!best->ok() || m.seconds < best->seconds))
            *best = m;
    };
    auto bestDecode = [&](const QString &format, const std::vector<QStringList> &ffmpegOutputs) {
        Measure ours;
        std::vector<Measure> theirs(ffmpegOutputs.size());
        for (int run = 0; run < kDecodeRuns; ++run) {
            keepFastest(&ours, measureChild(cpus, {QStringLiteral("--decode"), format, source,
                                                   dir.filePath(QStringLiteral("ours-%1.raw").arg(format))}));
            for (size_t i = 0; i < ffmpegOutputs.size(); ++i)
                keepFastest(&theirs[i], runFfmpeg(cpus, threads, {}, source, ffmpegOutputs[i]));
        }
        return std::make_pair(ours, theirs);
    };
    const QStringList toNull{QStringLiteral("-f"), QStringLiteral("null"), null};
    const auto decode420v = bestDecode(QStringLiteral("420v"), {toNull});
    report("decode 420v (ffmpeg planar)", decode420v.first, decode420v.second[0], kDecode420vTarget);
    const auto interleaved = bestDecode(QStringLiteral("420v-interleaved"),
                                        {QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("nv12")} + toNull});
    report("  chroma interleaved (nv12)", interleaved.first, interleaved.second[0]);
    const QStringList toBgra = QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("bgra")} + toNull;
    const auto decodeBGRA =
        bestDecode(QStringLiteral("BGRA"), {toBgra, QStringList{QStringLiteral("-filter_threads"), QStringLiteral("1")} + toBgra});
    report("decode BGRA", decodeBGRA.first, decodeBGRA.second[0], kDecodeBgraTarget);
    report("  ffmpeg converting on 1 thread", decodeBGRA.first, decodeBGRA.second[1]);
    // Frame kCheckedFrame of each side's decode, byte for byte.
    auto checkDecode = [&](const QString &format, const char *ffmpegFormat, double most) {
        const QString theirs = dir.filePath(QStringLiteral("ffmpeg-%1.raw").arg(format));
        run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", source, "-an", "-vf",
                                       QStringLiteral("select=eq(n\\,%1)").arg(kCheckedFrame), "-frames:v", "1",
                                       "-pix_fmt", ffmpegFormat, "-f", "rawvideo", theirs});
        const QByteArray ourBytes = contents(dir.filePath(QStringLiteral("ours-%1.raw").arg(format)));
        const QByteArray theirBytes = contents(theirs);
        check(qPrintable(QStringLiteral("decode %1: frame %2 against ffmpeg's, mean difference in levels").arg(format).arg(kCheckedFrame)),
              format == QLatin1String("BGRA") ? meanBgraDifference(ourBytes, theirBytes) : meanByteDifference(ourBytes, theirBytes),
              most, true);
    };
    checkDecode(QStringLiteral("420v"), "nv12", 0.5);
    checkDecode(QStringLiteral("BGRA"), "bgra", 1.0);

    struct Encode
    {
        const char *name;
        QString codec;
        double seconds;
        QStringList ffmpegArgs;
        const char *suffix;
    };
    const QString rate = QString::number(kBitRate);
    // The reader's format on the way to the encoder, as the engine's transcode has it, and
    // the writer's accurate rounding where the encoder's format is made from it.
    const QStringList asOurs{QStringLiteral("-vf"), QStringLiteral("format=nv12"), QStringLiteral("-sws_flags"),
                             QStringLiteral("bicubic+accurate_rnd")};
    const std::vector<Encode> encodes{
        {"transcode H.264", VideoCodecH264, 6,
         asOurs + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("medium"),
          QStringLiteral("-profile:v"), QStringLiteral("high"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
          QStringLiteral("-b:v"), rate},
         ".mp4"},
        {"transcode ProRes HQ", VideoCodecTypeProRes422HQ, 4,
         asOurs + QStringList{QStringLiteral("-c:v"), QStringLiteral("prores_ks"), QStringLiteral("-profile:v"), QStringLiteral("hq"),
          QStringLiteral("-pix_fmt"), QStringLiteral("yuv422p10le")},
         ".mov"},
        {"transcode HEVC Main10", VideoCodecHEVC, 3,
         asOurs + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"), QStringLiteral("medium"),
          QStringLiteral("-profile:v"), QStringLiteral("main10"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p10le"),
          QStringLiteral("-b:v"), rate, QStringLiteral("-x265-params"), QStringLiteral("log-level=error"),
          QStringLiteral("-tag:v"), QStringLiteral("hvc1")},
         ".mp4"},
    };
    for (const Encode &e : encodes) {
        const QString seconds = QString::number(e.seconds);
        Measure ours, theirs;
        for (int run = 0; run < kTranscodeRuns; ++run) {
            auto runOurs = [&] {
                keepFastest(&ours, measureChild(cpus, {QStringLiteral("--transcode"), e.codec, seconds, source,
                                                       dir.filePath(QStringLiteral("ours") + QLatin1String(e.suffix))}));
            };
            // The encoder picks its own threads on both sides (-threads 0 is the library's
            // choice, as the engine's writer leaves it).
            auto runTheirs = [&] {
                keepFastest(&theirs,
                            runFfmpeg(cpus, threads, {QStringLiteral("-t"), seconds}, source,
                                      e.ffmpegArgs + QStringList{dir.filePath(QStringLiteral("ffmpeg") + QLatin1String(e.suffix))},
                                      QStringLiteral("0")));
            };
            if (run % 2 == 0) {
                runOurs();
                runTheirs();
            } else {
                runTheirs();
                runOurs();
            }
        }
        report(e.name, ours, theirs, kTranscodeTarget);
        check(qPrintable(QStringLiteral("%1: SSIM of ours against ffmpeg's").arg(QLatin1String(e.name))),
              ssim(dir.filePath(QStringLiteral("ours") + QLatin1String(e.suffix)),
                   dir.filePath(QStringLiteral("ffmpeg") + QLatin1String(e.suffix))),
              0.95);
    }
    std::printf("targets missed: %d%s\n", missedTargets, anyFailed ? ", and a pair failed" : "");
    std::printf("load at the end %s\n", qPrintable(loadAverage()));
    return anyFailed ? 1 : exitStatus();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--decode"))
        return runDecode(args[2], args[3], args[4]);
    if (args.size() == 6 && args[1] == QLatin1String("--transcode"))
        return runTranscode(args[2], args[3].toDouble(), args[4], args[5]);
    QString cpus = QStringLiteral("0,1");
    QString threads;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cpus"))
            cpus = args[i + 1];
        else if (args[i] == QLatin1String("--ffmpeg-threads"))
            threads = args[i + 1];
    }
    if (threads.isEmpty())
        threads = QString::number(countCpus(cpus));
    return runAll(cpus, threads);
}
