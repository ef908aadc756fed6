/*
 * Drives the asset writer end to end: synthetic pictures and tones go in through its inputs, and
 * the tests examine the finished movie, the status and error, or what is left in the folder. A
 * normal run creates a writer, adds inputs, starts writing, starts a session, appends samples in
 * rising time order, then waits in finish() and checks the status separately. Finished movies are
 * read back mostly by ffprobe or ffmpeg as child processes, in batches where a test has several
 * files, and tests that need a missing tool are skipped. The remaining tests cover pacing between
 * inputs, refused settings, failed starts, cancelling and blocking waits.
 */
#include <gtest/gtest.h>

#include "platform/media/AVSettings.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/FFmpegSupport.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoFormatDescription.h"

#include "platform/foundation/Dispatch.h"
#include "platform/image/ColorConverter.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBufferIO.h"
#include "support/DecodedFrames.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>

namespace {

// findExecutable searches the PATH and gives an empty string when it finds nothing, so an empty
// result means the tool is absent.
bool haveTool(const char *name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in;
// inside a helper it would leave only the helper and the test body would carry on. The semicolon
// at the place of use ends the statement.
#define REQUIRE_FFPROBE()                                                                                             \
    if (!haveTool("ffprobe"))                                                                                         \
    GTEST_SKIP() << "ffprobe is not installed"

// One file as ffprobe describes it. A stream kind the file lacks stays an empty object, which is
// how a test can tell that there is no video track.
struct Probe
{
    QJsonObject format;
    QJsonObject video;
    QJsonObject audio;
};

// Unreadable JSON yields an empty root object, and from it a Probe with three empty parts, so a
// failed probe shows up in the expectations and not here.
Probe parseProbe(const QByteArray &json)
{
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    Probe result;
    result.format = root.value(QStringLiteral("format")).toObject();
    for (const QJsonValue &s : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject o = s.toObject();
        // Streams are told apart by codec_type and not by position, so track order in the file
        // does not matter. With two streams of one kind the later one would win.
        if (o.value(QStringLiteral("codec_type")).toString() == QStringLiteral("video"))
            result.video = o;
        else if (o.value(QStringLiteral("codec_type")).toString() == QStringLiteral("audio"))
            result.audio = o;
    }
    return result;
}

// Probes every file with one shell: starting processes from a sanitised test binary is
// slow, so the files are probed in one go.
std::vector<Probe> probeAll(const QStringList &paths)
{
    // "for f" without a list walks the positional parameters, and the quotes keep a path with
    // spaces in one piece. The echo runs after each ffprobe, whether or not it succeeded, and
    // marks where one file's JSON ends.
    const QString script = QStringLiteral(
        "for f; do ffprobe -v error -print_format json -show_format -show_streams \"$f\"; echo '@'; done");
    QProcess p;
    // With sh -c the first argument after the script becomes $0, so the second "sh" fills that
    // place; without it the first path would be taken as $0 and not be probed.
    p.start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + paths);
    p.waitForFinished(120000);
    std::vector<Probe> result;
    // The newline that echo puts after the last '@' leaves one blank piece at the end of the
    // split, which must not count as a file.
    for (const QByteArray &o : p.readAllStandardOutput().split('@'))
        if (!o.trimmed().isEmpty())
            result.push_back(parseProbe(o));
    // Callers pair results with paths by index. Padding with empty Probes keeps such indexing in
    // range when ffprobe gave too little output or the wait timed out, and the empty entries then
    // fail the checks.
    result.resize(size_t(paths.size()));
    return result;
}

// The first picture of each file as 8-bit RGB rows (empty when it could not be decoded),
// all decoded by one ffmpeg run.
std::vector<QByteArray> decodeFirstFrames(const QStringList &paths)
{
    // Without -y ffmpeg would stop to ask, or refuse, when an output file already exists.
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    for (const QString &path : paths)
        args << QStringLiteral("-i") << path;
    // ffmpeg applies output options to the next output file named, so each file needs its own full
    // group. The inputs were listed in the same order, so "1:v" is the video of paths[1] and its
    // picture lands in paths[1] + ".rgb".
    for (int i = 0; i < paths.size(); ++i)
        args << QStringLiteral("-map") << QStringLiteral("%1:v").arg(i) << QStringLiteral("-frames:v")
             << QStringLiteral("1") << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt")
             << QStringLiteral("rgb24") << paths[i] + QStringLiteral(".rgb");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    p.waitForFinished(120000);
    std::vector<QByteArray> result;
    for (const QString &path : paths) {
        QFile f(path + QStringLiteral(".rgb"));
        // A missing output still adds an entry, an empty one, so that pictures[i] keeps belonging
        // to paths[i].
        result.push_back(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return result;
}

Probe probe(const QString &path)
{
    // front() has an element to return because probeAll sizes its result to the number of paths,
    // here one, even when the probe fails.
    return probeAll({path}).front();
}

QString str(const QJsonObject &o, const char *key)
{
    return o.value(QString::fromLatin1(key)).toString();
}

// ffprobe writes some numbers as JSON strings (nb_frames is "10") and others as plain numbers
// (width is 64), so both forms are read. A missing key becomes NaN, which compares equal to
// nothing and is near nothing, so the check on it fails instead of passing as zero.
double num(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QString::fromLatin1(key));
    return v.isString() ? v.toString().toDouble() : v.toDouble(std::nan(""));
}

// A flat-coloured picture with a small gradient, so encoders see some content.
PixelBufferRef makeFrame(int width, int height, OSType format, int index, const float rgb[3] = nullptr,
                         const char *primaries = kCVImageBufferColorPrimaries_ITU_R_709_2,
                         const char *transfer = kCVImageBufferTransferFunction_ITU_R_709_2)
{
    // With rgb given the whole picture is that one colour. Without it red rises from left to
    // right, green from top to bottom, and blue steps with the frame index, repeating after ten
    // frames.
    PixelBufferRef buffer = PixelBuffer::create(width, height, format);
    if (!buffer)
        return {};
    // Four floats for each pixel whatever the target format is; writeRows turns them into the
    // buffer's own layout.
    std::vector<float> rows(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float *p = &rows[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = rgb ? rgb[0] : float(x) / float(width);
            p[1] = rgb ? rgb[1] : float(y) / float(height);
            p[2] = rgb ? rgb[2] : float(index % 10) / 10.0f;
            p[3] = 1.0f;
        }
    // An odd height is cut to the even number below it, so of 49 rows 48 are written. The stride
    // is counted in floats, not bytes.
    PixelBufferIO::writeRows(*buffer, 0, height - (height % 2), rows.data(), size_t(width) * 4);
    // The tags state what the values mean, and the writer's colour conversion depends on them.
    // They do not alter the pixels: a Display P3 frame holds the same numbers as a Rec. 709 one
    // and differs in its tags alone.
    buffer->setAttachment(QString::fromLatin1(kCVImageBufferColorPrimariesKey), QString::fromLatin1(primaries),
                          AttachmentMode::ShouldPropagate);
    buffer->setAttachment(QString::fromLatin1(kCVImageBufferTransferFunctionKey), QString::fromLatin1(transfer),
                          AttachmentMode::ShouldPropagate);
    buffer->setAttachment(QString::fromLatin1(kCVImageBufferYCbCrMatrixKey),
                          QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_709_2), AttachmentMode::ShouldPropagate);
    return buffer;
}

// The phase comes from the absolute sample number, so consecutive buffers join into one unbroken
// 440 Hz tone. Each channel carries the same signal, and a count of 0 gives channels without
// samples.
SampleBufferRef makeAudio(int channels, double rate, int64_t firstSample, int count)
{
    std::vector<std::vector<float>> data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(count)));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < count; ++i)
            data[size_t(c)][size_t(i)] = 0.25f * float(std::sin(2.0 * M_PI * 440.0 * double(firstSample + i) / rate));
    // The rate serves as the time scale, so the start time is exactly firstSample ticks: sample
    // 4800 at 48000 is 0.1 s. This holds for whole-numbered rates only, because the cast drops a
    // fraction.
    return SampleBuffer::createForAudio(std::move(data), rate, MediaTime::make(firstSample, int32_t(rate)));
}

QVariantMap colourProperties(const char *primaries, const char *transfer, const char *matrix)
{
    return {{VideoColorPrimariesKey, QString::fromLatin1(primaries)},
            {VideoTransferFunctionKey, QString::fromLatin1(transfer)},
            {VideoYCbCrMatrixKey, QString::fromLatin1(matrix)}};
}

// Compression and colour are left out entirely when empty, so the input sees no such key rather
// than a key with an empty map.
QVariantMap videoSettings(const QString &codec, int width, int height, const QVariantMap &compression = {},
                          const QVariantMap &colour = {})
{
    QVariantMap s{{VideoCodecKey, codec}, {VideoWidthKey, width}, {VideoHeightKey, height}};
    if (!compression.isEmpty())
        s.insert(VideoCompressionPropertiesKey, compression);
    if (!colour.isEmpty())
        s.insert(VideoColorPropertiesKey, colour);
    return s;
}

// The layout is fixed to stereo and has to agree with the channel count; the callers here all keep
// the default of 2. This describes the encoded track, not the source, which may have another rate
// or channel count.
QVariantMap audioSettings(int bitRate, double rate = 48000, int channels = 2)
{
    return {{FormatIDKey, kAudioFormatMPEG4AAC},
            {NumberOfChannelsKey, channels},
            {SampleRateKey, rate},
            {ChannelLayoutKey, audioChannelLayoutData(kAudioChannelLayoutTag_Stereo)},
            {EncoderBitRateKey, bitRate}};
}

// Waits for the completion handler; false when it never came.
bool finish(const AssetWriterRef &writer)
{
    // The handler shares ownership of the promise. Were it a plain local, a handler that came
    // after the timeout would set a promise that no longer exists. The handler must run only once,
    // as a second set_value would throw.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> future = done->get_future();
    writer->finishWritingWithCompletionHandler([done]() { done->set_value(); });
    // True says only that the handler ran. Failed and cancelled writers call it too, so callers
    // look at status() for the outcome.
    return future.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

// Hidden entries are listed as well, so a temporary file would be noticed even if its name began
// with a dot.
QStringList folderEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A writer with a `codec` video input at 64 x 48, an AAC input at `audioBitRate` and a
// pixel-buffer adaptor, writing, its session started at 0. `writer` is null when any step
// failed (the failure is reported).
struct Started
{
    // The one field that tells whether the start succeeded: the inputs may already be set when a
    // later step failed.
    AssetWriterRef writer;
    AssetWriterInputRef video;
    AssetWriterInputRef audio;
    AssetWriterInputPixelBufferAdaptorRef adaptor;
};

Started startWriter(const QString &file, const FileType &type, int audioBitRate = 128000,
                    const QString &codec = VideoCodecH264)
{
    Started s;
    // Kept in a local until each step has succeeded, because callers take a non-null s.writer to
    // mean ready for appends.
    AssetWriterRef writer = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(file), type);
    if (!writer) {
        ADD_FAILURE() << "no writer for " << file.toStdString();
        return s;
    }
    s.video = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeVideo, videoSettings(codec, 64, 48));
    s.audio = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeAudio, audioSettings(audioBitRate));
    // The steps stop at the first that fails, so the error reported below belongs to that step.
    if (!writer->addInput(s.video) || !writer->addInput(s.audio) || !writer->startWriting()) {
        ADD_FAILURE() << "cannot start writing: " << writer->error().toStdString();
        return s;
    }
    // Samples are refused until a session has started, and its start time becomes time zero of the
    // file.
    writer->startSessionAtSourceTime(MediaTime::zero());
    s.adaptor = AssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(s.video, {});
    s.writer = writer;
    return s;
}

class AssetWriterTest : public ::testing::Test
{
protected:
    // googletest builds a new fixture for each test, so each starts with an empty folder of its
    // own that is removed with the fixture. The tests that compare complete folder listings rely
    // on this.
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

// --- the writer matrix --------------------------------------------------------------------

struct CodecCase
{
    // The fields up to colour go into the writer; those after it are the texts ffprobe is expected
    // to print for the result.
    const char *name;
    QString codec;
    QVariantMap compression;
    QVariantMap colour;
    const char *codecName;
    const char *profile;
    const char *pixelFormat;
    const char *primaries;
    const char *transfer;
    const char *matrix;
};

struct ContainerCase
{
    // The brand is compared in full and is four characters long, so shorter ones carry their
    // trailing spaces, as in "qt  ".
    FileType type;
    const char *extension;
    const char *brand;
};

TEST_F(AssetWriterTest, WritesEveryContainerCodecAndAudioRate)
{
    REQUIRE_FFPROBE();
    const QStringList available = AssetWriter::availableVideoCodecs();
    // Besides three codecs the rows cover two HEVC profiles and three sets of colour tags. The
    // expected columns use ffprobe's names: HLG reads back as arib-std-b67, and P3 D65 as
    // smpte432.
    const std::vector<CodecCase> codecs = {
        {"h264", VideoCodecH264, {{VideoAverageBitRateKey, 400000.0f}},
         colourProperties(kCVImageBufferColorPrimaries_ITU_R_709_2, kCVImageBufferTransferFunction_ITU_R_709_2,
                          kCVImageBufferYCbCrMatrix_ITU_R_709_2),
         "h264", "High", "yuv420p", "bt709", "bt709", "bt709"},
        {"hevc", VideoCodecHEVC, {{VideoQualityKey, 0.75f}, {VideoProfileLevelKey, ProfileLevel_HEVC_Main_AutoLevel}},
         colourProperties(kCVImageBufferColorPrimaries_ITU_R_709_2, kCVImageBufferTransferFunction_ITU_R_709_2,
                          kCVImageBufferYCbCrMatrix_ITU_R_709_2),
         "hevc", "Main", "yuv420p", "bt709", "bt709", "bt709"},
        {"main10", VideoCodecHEVC, {{VideoQualityKey, 0.5f}, {VideoProfileLevelKey, ProfileLevel_HEVC_Main10_AutoLevel}},
         colourProperties(kCVImageBufferColorPrimaries_ITU_R_2020, kCVImageBufferTransferFunction_ITU_R_2100_HLG,
                          kCVImageBufferYCbCrMatrix_ITU_R_2020),
         "hevc", "Main 10", "yuv420p10le", "bt2020", "arib-std-b67", "bt2020nc"},
        {"prores", VideoCodecTypeProRes422HQ, {},
         colourProperties(kCVImageBufferColorPrimaries_P3_D65, kCVImageBufferTransferFunction_ITU_R_709_2,
                          kCVImageBufferYCbCrMatrix_ITU_R_709_2),
         "prores", "HQ", "yuv422p10le", "smpte432", "bt709", "bt709"},
    };
    const std::vector<ContainerCase> containers = {
        {FileTypeQuickTimeMovie, "mov", "qt  "}, {FileTypeMPEG4, "mp4", "isom"}, {FileTypeM4V, "m4v", "M4V "}};
    const int audioRates[] = {128000, 192000, 320000};
    const int frames = 10;
    const int samplesPerFrame = 1600; // 48 kHz at 30 fps

    // Keeps pointers into the two tables above, which are constant and outlive the list, so the
    // checks can run after all the files are written.
    struct Written
    {
        QString file;
        const ContainerCase *container;
        const CodecCase *codec;
        int audioRate;
    };
    std::vector<Written> written;
    int n = 0;
    for (const ContainerCase &container : containers) {
        for (const CodecCase &c : codecs) {
            // The rates rotate instead of forming a third loop. With four codecs n moves on by 4
            // per container, which is 1 modulo 3, so H.264 gets rates 0, 1 and 2 in the three
            // containers. Each codec therefore meets each rate in 12 files, not 36.
            const int audioRate = audioRates[n++ % 3];
            SCOPED_TRACE(std::string(container.extension) + " " + c.name + " " + std::to_string(audioRate));
            ASSERT_TRUE(available.contains(c.codec));
            const QString file = path(QStringLiteral("matrix-%1.%2").arg(QString::fromLatin1(c.name),
                                                                      QString::fromLatin1(container.extension)));
            QString error;
            AssetWriterRef writer = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(file), container.type, &error);
            ASSERT_TRUE(writer) << error.toStdString();
            auto video = AssetWriterInput::assetWriterInputWithMediaType(
                MediaTypeVideo, videoSettings(c.codec, 64, 48, c.compression, c.colour));
            auto audio = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeAudio, audioSettings(audioRate));
            // Made before startWriting here so that the pool can be seen to appear; startWriter()
            // makes its adaptor afterwards, and both orders have to work.
            auto adaptor = AssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
                video, {{QString::fromLatin1("PixelFormatType"), kCVPixelFormatType_32BGRA}});
            ASSERT_TRUE(writer->canAddInput(video)) << writer->error().toStdString();
            ASSERT_TRUE(writer->addInput(video)) << writer->error().toStdString();
            ASSERT_TRUE(writer->addInput(audio)) << writer->error().toStdString();
            EXPECT_FALSE(adaptor->pixelBufferPool()) << "no pool before writing starts";
            ASSERT_TRUE(writer->startWriting()) << writer->error().toStdString();
            writer->startSessionAtSourceTime(MediaTime::zero());
            // The pool is asked for only to show that it exists by now; the frames below are
            // allocated separately.
            auto pool = adaptor->pixelBufferPool();
            ASSERT_TRUE(pool);
            // One picture and its 1600 samples go in together, so the inputs stay level and there
            // is no need to ask whether they are ready.
            for (int i = 0; i < frames; ++i) {
                PixelBufferRef frame = makeFrame(64, 48, kCVPixelFormatType_32BGRA, i);
                ASSERT_TRUE(adaptor->appendPixelBuffer(frame, MediaTime::make(i, 30)));
                ASSERT_TRUE(audio->appendSampleBuffer(makeAudio(2, 48000, int64_t(i) * samplesPerFrame, samplesPerFrame)));
            }
            ASSERT_TRUE(finish(writer));
            ASSERT_EQ(writer->status(), AssetWriter::Status::Completed) << writer->error().toStdString();
            // Completing has to leave nothing under a temporary name. The folder also holds the
            // movies of earlier rounds, so the listing is filtered instead of compared whole.
            EXPECT_EQ(folderEntries(dir.path()).filter(QStringLiteral(".part")), QStringList());
            written.push_back({file, &container, &c, audioRate});
        }
    }

    QStringList files;
    for (const Written &w : written)
        files << w.file;
    const std::vector<Probe> probes = probeAll(files);
    for (size_t i = 0; i < written.size(); ++i) {
        {
            const Probe &p = probes[i];
            const CodecCase &c = *written[i].codec;
            const int audioRate = written[i].audioRate;
            SCOPED_TRACE(written[i].file.toStdString());
            EXPECT_EQ(str(p.format.value("tags").toObject(), "major_brand"), QString::fromLatin1(written[i].container->brand));
            EXPECT_EQ(str(p.video, "codec_name"), QString::fromLatin1(c.codecName));
            EXPECT_EQ(str(p.video, "profile"), QString::fromLatin1(c.profile));
            EXPECT_EQ(str(p.video, "pix_fmt"), QString::fromLatin1(c.pixelFormat));
            EXPECT_EQ(p.video.value("width").toInt(), 64);
            EXPECT_EQ(p.video.value("height").toInt(), 48);
            EXPECT_EQ(str(p.video, "color_primaries"), QString::fromLatin1(c.primaries));
            EXPECT_EQ(str(p.video, "color_transfer"), QString::fromLatin1(c.transfer));
            EXPECT_EQ(str(p.video, "color_space"), QString::fromLatin1(c.matrix));
            EXPECT_EQ(num(p.video, "nb_frames"), frames);
            // Ten frames at 30 fps last 0.333 s, which includes the display time of the last
            // frame.
            EXPECT_NEAR(num(p.video, "duration"), frames / 30.0, 0.002);
            if (c.codec == VideoCodecHEVC) {
                // HEVC can be tagged hvc1 or hev1 in these containers, and only the first is
                // accepted here.
                EXPECT_EQ(str(p.video, "codec_tag_string"), QStringLiteral("hvc1"));
            }
            if (c.codec == VideoCodecTypeProRes422HQ) {
                EXPECT_EQ(str(p.video, "codec_tag_string"), QStringLiteral("apch"));
            }
            EXPECT_EQ(str(p.audio, "codec_name"), QStringLiteral("aac"));
            EXPECT_EQ(p.audio.value("channels").toInt(), 2);
            EXPECT_EQ(num(p.audio, "sample_rate"), 48000);
            // An AAC packet holds 1024 samples, about 0.021 s at 48 kHz, so a length rounded to
            // whole packets stays within the tolerance.
            EXPECT_NEAR(num(p.audio, "duration"), frames / 30.0, 0.03);
            // A third of a second is too short for the encoder to settle on its average, hence the
            // wide margin. For 128000 it accepts 83200 to 172800, which still tells it from a
            // track made at 192000.
            EXPECT_NEAR(num(p.audio, "bit_rate"), audioRate, audioRate * 0.35);
        }
    }
}

// --- audio-only files, conversions, sizes -------------------------------------------------

TEST_F(AssetWriterTest, WritesM4AFromMonoAudioAtAnotherRate)
{
    REQUIRE_FFPROBE();
    const QString file = path(QStringLiteral("song.m4a"));
    AssetWriterRef writer = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(file), FileTypeM4A);
    ASSERT_TRUE(writer);
    // The track is to be 44.1 kHz stereo while the buffers are 22.05 kHz mono, so both the rate
    // and the channel count must be converted.
    auto audio = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeAudio, audioSettings(320000, 44100));
    auto video = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeVideo, videoSettings(VideoCodecH264, 64, 48));
    // Asked before any input is added, so the refusal comes from the file type and not from
    // another input being there already.
    EXPECT_FALSE(writer->canAddInput(video)) << "an M4A file holds audio only";
    ASSERT_TRUE(writer->addInput(audio));
    ASSERT_TRUE(writer->startWriting()) << writer->error().toStdString();
    writer->startSessionAtSourceTime(MediaTime::zero());
    // One second of mono 22.05 kHz audio in tenths.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(audio->appendSampleBuffer(makeAudio(1, 22050, int64_t(i) * 2205, 2205)));
    audio->markAsFinished();
    // This buffer starts at sample 22050, exactly where the last one ended. Its time would be
    // acceptable, so the refusal comes from markAsFinished.
    EXPECT_FALSE(audio->appendSampleBuffer(makeAudio(1, 22050, 22050, 2205))) << "finished inputs take nothing";
    ASSERT_TRUE(finish(writer));
    ASSERT_EQ(writer->status(), AssetWriter::Status::Completed) << writer->error().toStdString();

    const Probe p = probe(file);
    EXPECT_EQ(str(p.format.value("tags").toObject(), "major_brand"), QStringLiteral("M4A "));
    EXPECT_TRUE(p.video.isEmpty());
    EXPECT_EQ(str(p.audio, "codec_name"), QStringLiteral("aac"));
    EXPECT_EQ(p.audio.value("channels").toInt(), 2);
    EXPECT_EQ(num(p.audio, "sample_rate"), 44100);
    // Shows that the rate was converted and not just relabelled: the 22050 source samples played
    // at 44100 would last 0.5 s.
    EXPECT_NEAR(num(p.audio, "duration"), 1.0, 0.03);
}

struct SourceCase
{
    // One kind of source buffer. The encoded size is 64 x 48 for all the cases, so a row with
    // another size is scaled on its way and one with that size is not.
    const char *name;
    OSType format;
    int width;
    int height;
    const char *primaries = kCVImageBufferColorPrimaries_ITU_R_709_2;
    const char *transfer = kCVImageBufferTransferFunction_ITU_R_709_2;
    // Its chroma as a plane of Cb and one of Cr, as a decoder lends a frame.
    bool chromaApart = false;
};

// Odd settings sides are rounded down to even; buffers of every engine format and of any
// size reach the encoder converted with the right matrix and range.
TEST_F(AssetWriterTest, ConvertsEveryBufferFormatIntoAnEvenSize)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    // The 8-bit 4:2:0 formats appear both scaled and unscaled and in video and full range, since a
    // wrong range or matrix in any of these combinations would shift the colour measured below.
    const SourceCase sources[] = {
        {"BGRA", kCVPixelFormatType_32BGRA, 65, 49},
        {"420v", kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 66, 50},
        {"420f", kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 66, 50},
        {"420f unscaled", kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 64, 48},
        {"420v unscaled", kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 64, 48},
        {"420v decoded, unscaled", kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 64, 48,
         kCVImageBufferColorPrimaries_ITU_R_709_2, kCVImageBufferTransferFunction_ITU_R_709_2, true},
        {"420f decoded", kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 66, 50, kCVImageBufferColorPrimaries_ITU_R_709_2,
         kCVImageBufferTransferFunction_ITU_R_709_2, true},
        {"x420 unscaled", kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, 64, 48},
        {"x420", kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, 66, 50},
        {"RGhA", kCVPixelFormatType_64RGBAHalf, 130, 98},
        {"RGfA", kCVPixelFormatType_128RGBAFloat, 33, 25},
        {"Display P3", kCVPixelFormatType_32BGRA, 64, 48, kCVImageBufferColorPrimaries_P3_D65,
         kCVImageBufferTransferFunction_sRGB},
    };
    const float colour[3] = {0.8f, 0.3f, 0.1f};
    // What a Display P3 picture of that colour is in the track's Rec. 709 space.
    float converted[4] = {colour[0], colour[1], colour[2], 1.0f};
    // Works out the expected values with the engine's own converter, in place, on a single pixel;
    // the alpha of 1 makes premultiplied and plain colour the same.
    ColorConverter(ColorSpace::withTags(QString::fromLatin1(kCVImageBufferColorPrimaries_P3_D65),
                                        QString::fromLatin1(kCVImageBufferTransferFunction_sRGB)),
                   ColorSpace::named(ColorSpace::Name::ITUR_709))
        .convertPremultiplied(converted, 1);
    // Finds the largest shift of a channel in 8-bit steps. The comparison below allows 6, so
    // requiring more than 12 ensures that a picture which skipped the conversion would fail in at
    // least one channel.
    float change = 0;
    for (int c = 0; c < 3; ++c)
        change = std::max(change, std::abs(converted[c] - colour[c]) * 255.0f);
    ASSERT_GT(change, 12.0f) << "the conversion must show beyond the tolerance below";
    QStringList files;
    for (const SourceCase &s : sources) {
        SCOPED_TRACE(s.name);
        const QString file = path(QStringLiteral("odd-%1.mov").arg(QString::fromLatin1(s.name)));
        AssetWriterRef writer = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(file), FileTypeQuickTimeMovie);
        // Asks for 65 x 49, and the input must report 64 x 48 at once, before it belongs to a
        // writer.
        auto video = AssetWriterInput::assetWriterInputWithMediaType(
            MediaTypeVideo,
            videoSettings(VideoCodecH264, 65, 49, {{VideoQualityKey, 1.0}},
                          colourProperties(kCVImageBufferColorPrimaries_ITU_R_709_2,
                                           kCVImageBufferTransferFunction_ITU_R_709_2,
                                           kCVImageBufferYCbCrMatrix_ITU_R_709_2)));
        EXPECT_EQ(video->encodedWidth(), 64);
        EXPECT_EQ(video->encodedHeight(), 48);
        ASSERT_TRUE(writer->addInput(video)) << writer->error().toStdString();
        ASSERT_TRUE(writer->startWriting()) << writer->error().toStdString();
        writer->startSessionAtSourceTime(MediaTime::zero());
        for (int i = 0; i < 3; ++i) {
            PixelBufferRef frame = makeFrame(s.width, s.height, s.format, i, colour, s.primaries, s.transfer);
            // Rearranged only after the picture has been filled in. A format that could not be
            // created stays null and is caught by the assertion below.
            if (frame && s.chromaApart)
                frame = decodedframes::chromaApart(frame);
            ASSERT_TRUE(frame);
            // The middle time places the frame at i/30 s. The sample is built by hand here rather
            // than by an adaptor, so the format description must be taken from this very frame,
            // after any rearranging.
            SampleBufferRef sample = SampleBuffer::createForImageBuffer(
                frame, VideoFormatDescription::createForImageBuffer(frame),
                {MediaTime::make(1, 30), MediaTime::make(i, 30), MediaTime::invalid()});
            ASSERT_TRUE(sample);
            ASSERT_TRUE(video->appendSampleBuffer(sample));
        }
        ASSERT_TRUE(finish(writer));
        ASSERT_EQ(writer->status(), AssetWriter::Status::Completed) << writer->error().toStdString();
        files << file;
    }
    const std::vector<QByteArray> pictures = decodeFirstFrames(files);
    // files[i] belongs to sources[i] because a failed assertion above ends the test; no source can
    // be passed over while the loop goes on.
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(sources[i].name);
        // 64 x 48 pixels; the middle one decoded by the tagged matrix.
        const QByteArray &rgb = pictures[size_t(i)];
        // An exact 9216 bytes shows both that the file could be decoded and that its size is 64 x
        // 48. It also has to hold before the pointer below is used.
        ASSERT_EQ(rgb.size(), 64 * 48 * 3);
        // Row 24, column 32 at three bytes a pixel is byte (24 * 64 + 32) * 3 = 4704. The centre
        // lies away from the borders, where scaling or an unwritten last row could disturb the
        // flat colour.
        const auto *px = reinterpret_cast<const uint8_t *>(rgb.constData()) + (24 * 64 + 32) * 3;
        // This compares pointers, not text, so a new Display P3 row has to name this same constant
        // to get the converted expectation.
        const float *expected = sources[i].primaries == kCVImageBufferColorPrimaries_P3_D65 ? converted : colour;
        // Converting from the wider P3 gamut can leave values outside 0 to 1, which 8-bit output
        // cannot hold, so the expectation is clamped first.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(px[c], std::clamp(expected[c], 0.0f, 1.0f) * 255.0f, 6.0) << "channel " << c;
    }
}

// An average bit rate is a budget, not leave to ruin the picture: a flat dark picture given
// the few kilobits a second that its very compressible source had (as a reversal asks for
// the source's own rate) still comes out dark from its first frame, in each codec that
// takes a bit rate.
TEST_F(AssetWriterTest, ALowAverageBitRateKeepsThePictureFromTheFirstFrame)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    // 0.08 is about 20 of 255, so with the tolerance of 8 used below a channel may lie between
    // roughly 12 and 28.
    const float dark[3] = {0.08f, 0.08f, 0.08f};
    // 8000 bits a second over ten frames at 25 fps comes to 3200 bits, or 400 bytes, for the whole
    // 640 x 360 clip. Held to strictly, that leaves very little for the first picture.
    const struct {
        const char *name;
        QString codec;
        QVariantMap compression;
    } cases[] = {
        {"H.264", VideoCodecH264, {{VideoAverageBitRateKey, 8000}}},
        {"HEVC", VideoCodecHEVC, {{VideoAverageBitRateKey, 8000}}},
    };
    QStringList files;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("low-rate-%1.mov").arg(files.size()));
        AssetWriterRef writer = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(file), FileTypeQuickTimeMovie);
        auto video = AssetWriterInput::assetWriterInputWithMediaType(
            MediaTypeVideo, videoSettings(c.codec, 640, 360, c.compression));
        ASSERT_TRUE(writer->addInput(video)) << writer->error().toStdString();
        ASSERT_TRUE(writer->startWriting()) << writer->error().toStdString();
        writer->startSessionAtSourceTime(MediaTime::zero());
        auto adaptor =
            AssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(video, {});
        // One frame is appended ten times at rising times, so nothing changes between pictures and
        // the first one carries nearly all the content.
        const PixelBufferRef frame = makeFrame(640, 360, kCVPixelFormatType_32BGRA, 0, dark);
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(adaptor->appendPixelBuffer(frame, MediaTime::make(i, 25)));
        ASSERT_TRUE(finish(writer));
        ASSERT_EQ(writer->status(), AssetWriter::Status::Completed) << writer->error().toStdString();
        files << file;
    }
    const std::vector<QByteArray> pictures = decodeFirstFrames(files);
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QByteArray &rgb = pictures[size_t(i)];
        ASSERT_EQ(rgb.size(), 640 * 360 * 3);
        // The centre pixel, row 180 and column 320. Only the first frame is decoded, because later
        // ones could have recovered from a poor start.
        const auto *px = reinterpret_cast<const uint8_t *>(rgb.constData()) + (180 * 640 + 320) * 3;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(px[c], dark[c] * 255.0f, 8.0) << "channel " << c;
    }
}

// Frames at the rate the encoder is told of keep their exact times, whole rates and the
// 1000/1001 ones alike (whose slots do not fall on a 1/90000 s tick).
TEST_F(AssetWriterTest, FramesAtTheGivenRateKeepTheirExactTimes)
{
    REQUIRE_FFPROBE();
    constexpr int kFrames = 25;
    // One frame lasts frameTicks / timeScale seconds. At 24000/1001 fps that is 1001/24000 s, or
    // 3753.75 ticks of 1/90000 s, which cannot be stored exactly on such a clock. The 50 fps row
    // uses 12/600, so the time scale given with a frame need not be the frame rate.
    const struct {
        double rate;
        int64_t frameTicks;
        int32_t timeScale;
    } cases[] = {{25, 1, 25}, {24000.0 / 1001, 1001, 24000}, {60000.0 / 1001, 1001, 60000}, {50, 12, 600}};
    QStringList files;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        const QString file = path(QStringLiteral("rate-%1.mp4").arg(files.size()));
        AssetWriterRef writer = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(file), FileTypeMPEG4);
        auto video = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeVideo, videoSettings(VideoCodecH264, 64, 48));
        // Told to the input before it is added and writing starts. The other tests leave it out,
        // so it is a hint and not a requirement.
        video->setExpectedSourceFrameRate(c.rate);
        ASSERT_TRUE(writer->addInput(video)) << writer->error().toStdString();
        ASSERT_TRUE(writer->startWriting()) << writer->error().toStdString();
        writer->startSessionAtSourceTime(MediaTime::zero());
        auto adaptor =
            AssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(video, {});
        for (int i = 0; i < kFrames; ++i)
            ASSERT_TRUE(adaptor->appendPixelBuffer(makeFrame(64, 48, kCVPixelFormatType_32BGRA, i),
                                                   MediaTime::make(i * c.frameTicks, c.timeScale)))
                << i;
        ASSERT_TRUE(finish(writer));
        ASSERT_EQ(writer->status(), AssetWriter::Status::Completed) << writer->error().toStdString();
        files << file;
    }
    const std::vector<Probe> probes = probeAll(files);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].rate);
        const Probe &p = probes[i];
        EXPECT_EQ(num(p.video, "nb_frames"), kFrames);
        // The tolerance is just under one tick of a 1/90000 s clock, which is about 1.1e-5 s.
        EXPECT_NEAR(num(p.video, "duration"), kFrames / cases[i].rate, 1e-5);
        // ffprobe prints this rate as a fraction such as 24000/1001, so the parts on either side
        // of the slash are divided. A missing value gives 0/0, which is NaN and fails the check.
        const QString rate = str(p.video, "r_frame_rate");
        EXPECT_NEAR(rate.section('/', 0, 0).toDouble() / rate.section('/', 1, 1).toDouble(), cases[i].rate, 1e-9);
    }
}

// --- timing -------------------------------------------------------------------------------

TEST_F(AssetWriterTest, SessionStartShiftsTheFileToZeroAndTimesMustRise)
{
    REQUIRE_FFPROBE();
    const QString file = path(QStringLiteral("range.mp4"));
    AssetWriterRef writer = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(file), FileTypeMPEG4);
    auto video = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeVideo, videoSettings(VideoCodecH264, 64, 48));
    auto audio = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeAudio, audioSettings(128000));
    ASSERT_TRUE(writer->addInput(video));
    ASSERT_TRUE(writer->addInput(audio));
    EXPECT_FALSE(video->appendSampleBuffer(makeAudio(2, 48000, 0, 10))) << "before writing";
    ASSERT_TRUE(writer->startWriting());
    // Gives no duration, only a presentation time, so the writer has to settle how long each frame
    // is shown, the last one included.
    auto frameAt = [&](const MediaTime &t) {
        PixelBufferRef f = makeFrame(64, 48, kCVPixelFormatType_32BGRA, 0);
        return SampleBuffer::createForImageBuffer(f, VideoFormatDescription::createForImageBuffer(f),
                                                  {MediaTime::invalid(), t, MediaTime::invalid()});
    };
    EXPECT_FALSE(video->appendSampleBuffer(frameAt(MediaTime::make(300, 30)))) << "no session yet";
    // 6000/600 is the same 10 s as frame 300/30. The differing time scales make the writer compare
    // times by value and not by tick count.
    writer->startSessionAtSourceTime(MediaTime::make(6000, 600)); // 10 s

    // 297/30 is 9.9 s, before the session. The append succeeds although nothing is stored, so a
    // feeding loop does not take it for an error; the count of exactly 10 frames below shows that
    // it was dropped.
    EXPECT_TRUE(video->appendSampleBuffer(frameAt(MediaTime::make(297, 30)))) << "earlier frames are dropped";
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(video->appendSampleBuffer(frameAt(MediaTime::make(300 + i, 30))));
    // The last accepted time is 309/30. Both an equal and an earlier time are refused, and the
    // Completed status at the end shows that refused samples do not fail the writer.
    EXPECT_FALSE(video->appendSampleBuffer(frameAt(MediaTime::make(309, 30)))) << "same time again";
    EXPECT_FALSE(video->appendSampleBuffer(frameAt(MediaTime::make(305, 30)))) << "going back";
    EXPECT_FALSE(video->appendSampleBuffer(frameAt(MediaTime::invalid())));
    EXPECT_FALSE(video->appendSampleBuffer(makeAudio(2, 48000, 480000, 10))) << "audio into video";
    EXPECT_FALSE(audio->appendSampleBuffer(frameAt(MediaTime::make(400, 30)))) << "video into audio";

    // Audio straddling the session start keeps only its part after it.
    ASSERT_TRUE(audio->appendSampleBuffer(makeAudio(2, 48000, 480000 - 4800, 9600)));
    // Continues exactly at 484800 and ends at 496000, which makes 16000 samples after the session
    // start.
    ASSERT_TRUE(audio->appendSampleBuffer(makeAudio(2, 48000, 480000 + 4800, 11200)));
    // Starts at 480000, inside audio already written, so it is refused like a picture that goes
    // back.
    EXPECT_FALSE(audio->appendSampleBuffer(makeAudio(2, 48000, 480000, 100)));
    ASSERT_TRUE(finish(writer));
    ASSERT_EQ(writer->status(), AssetWriter::Status::Completed) << writer->error().toStdString();

    const Probe p = probe(file);
    EXPECT_NEAR(num(p.format, "start_time"), 0.0, 0.001);
    EXPECT_NEAR(num(p.video, "start_time"), 0.0, 0.001);
    EXPECT_EQ(num(p.video, "nb_frames"), 10);
    EXPECT_NEAR(num(p.video, "duration"), 10 / 30.0, 0.002);
    // 16000 samples last 0.333 s. Had the part before the session been kept, the 20800 samples
    // would last 0.433 s, well outside the tolerance.
    EXPECT_NEAR(num(p.audio, "duration"), 16000 / 48000.0, 0.03);
}

TEST_F(AssetWriterTest, TransformIsStoredAsTheDisplayMatrix)
{
    const QString file = path(QStringLiteral("portrait.mov"));
    AssetWriterRef writer = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(file), FileTypeQuickTimeMovie);
    auto video = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeVideo, videoSettings(VideoCodecH264, 64, 48));
    // Maps x to 48 - y and y to x: a quarter turn that shows the 64 x 48 picture as 48 x 64. The
    // offset of 48 brings the turned picture back to coordinates from zero up.
    video->setTransform(AffineTransform{0, 1, -1, 0, 48, 0});
    ASSERT_TRUE(writer->addInput(video));
    ASSERT_TRUE(writer->startWriting());
    writer->startSessionAtSourceTime(MediaTime::zero());
    auto adaptor =
        AssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(video, {});
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(adaptor->appendPixelBuffer(makeFrame(64, 48, kCVPixelFormatType_32BGRA, i), MediaTime::make(i, 30)));
    ASSERT_TRUE(finish(writer));
    ASSERT_EQ(writer->status(), AssetWriter::Status::Completed);

    QString error;
    // The file is read with the FFmpeg libraries in-process, so this test needs no installed tool
    // and has no skip.
    ffmpeg::FormatContextPtr input = ffmpeg::openInput(file, &error);
    ASSERT_TRUE(input) << error.toStdString();
    ASSERT_EQ(avformat_find_stream_info(input.get(), nullptr) >= 0, true);
    size_t size = 0;
    // The pointer refers to data owned by the stream, so it is used only while input is open.
    // Stream 0 is the sole track of this file.
    const uint8_t *data = av_stream_get_side_data(input->streams[0], AV_PKT_DATA_DISPLAYMATRIX, &size);
    ASSERT_TRUE(data);
    ASSERT_GE(size, 9 * sizeof(int32_t));
    int32_t m[9];
    std::memcpy(m, data, sizeof m);
    // The matrix is stored as rows {a, b, u}, {c, d, v}, {tx, ty, w}. The first two columns are
    // 16.16 fixed point, so 1 becomes 65536 and 48 becomes 48 << 16; the last column is 2.30, so
    // its 1 is 1 << 30.
    const int32_t expected[9] = {0, 1 << 16, 0, -(1 << 16), 0, 0, 48 << 16, 0, 1 << 30};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], expected[i]) << "element " << i;
}

// --- feeding and interleaving -------------------------------------------------------------

// Both inputs fed from their own queues: neither runs more than about a second ahead of
// the other, and both reach their end.
TEST_F(AssetWriterTest, PumpsKeepInputsWithinASecondOfEachOther)
{
    REQUIRE_FFPROBE();
    const QString file = path(QStringLiteral("pumped.mov"));
    const Started started = startWriter(file, FileTypeQuickTimeMovie);
    ASSERT_TRUE(started.writer);
    const AssetWriterRef writer = started.writer;
    const AssetWriterInputRef video = started.video, audio = started.audio;

    // Guards videoEnd, audioEnd and worstLead, which both queues use. videoFrames and audioSamples
    // are each used by one queue's block only, so that block may read its own counter without the
    // lock.
    std::mutex lock;
    double videoEnd = 0, audioEnd = 0, worstLead = 0;
    int videoFrames = 0;
    int64_t audioSamples = 0;
    // Entered once for each pump before either is registered, so the wait below cannot return
    // until both have reached their end.
    auto group = DispatchGroup::create();
    group->enter();
    group->enter();
    auto videoQueue = DispatchQueue::create(QStringLiteral("test video queue"));
    auto audioQueue = DispatchQueue::create(QStringLiteral("test audio queue"));
    // The blocks hold the inputs weakly: an input that keeps a block which in turn owned the input
    // would keep itself alive.
    std::weak_ptr<AssetWriterInput> weakVideo = video, weakAudio = audio;
    // 3 s of video, frames at 30 fps.
    video->requestMediaDataWhenReadyOnQueue(videoQueue, [&, weakVideo, group]() {
        auto in = weakVideo.lock();
        // Leaves as soon as the input is full and relies on the block being called again when
        // there is room. If that call did not come, the group would not empty and the wait below
        // would time out.
        while (in && in->readyForMoreMediaData()) {
            // 90 frames are 3 s. The input is marked finished before leaving the group, because
            // the test goes on to finish the writer once both pumps have left.
            if (videoFrames == 90) {
                in->markAsFinished();
                group->leave();
                return;
            }
            {
                // Takes the lead just before appending, in a scope of its own, so that the lock is
                // free during the append and the other pump is not held up by it.
                std::lock_guard g(lock);
                worstLead = std::max(worstLead, videoFrames / 30.0 - audioEnd);
            }
            in->appendSampleBuffer([&] {
                PixelBufferRef f = makeFrame(64, 48, kCVPixelFormatType_32BGRA, videoFrames);
                return SampleBuffer::createForImageBuffer(
                    f, VideoFormatDescription::createForImageBuffer(f),
                    {MediaTime::make(1, 30), MediaTime::make(videoFrames, 30), MediaTime::invalid()});
            }());
            std::lock_guard g(lock);
            ++videoFrames;
            videoEnd = videoFrames / 30.0;
        }
    });
    // 3 s of audio in 0.1 s buffers.
    audio->requestMediaDataWhenReadyOnQueue(audioQueue, [&, weakAudio, group]() {
        auto in = weakAudio.lock();
        while (in && in->readyForMoreMediaData()) {
            // 144000 samples are 3 s at 48 kHz, reached after exactly 30 buffers of 4800, so the
            // test for equality cannot step over the end.
            if (audioSamples == 144000) {
                in->markAsFinished();
                group->leave();
                return;
            }
            {
                std::lock_guard g(lock);
                worstLead = std::max(worstLead, audioSamples / 48000.0 - videoEnd);
            }
            in->appendSampleBuffer(makeAudio(2, 48000, audioSamples, 4800));
            std::lock_guard g(lock);
            audioSamples += 4800;
            audioEnd = audioSamples / 48000.0;
        }
    });
    ASSERT_TRUE(group->wait(60000)) << "the pumps stalled";
    // Can be read without the lock, as both pumps are done. The limit leaves some room beyond one
    // second, because a whole 0.1 s buffer is added at a time and the two ends are updated by
    // separate threads.
    EXPECT_LE(worstLead, 1.2);
    ASSERT_TRUE(finish(writer));
    ASSERT_EQ(writer->status(), AssetWriter::Status::Completed) << writer->error().toStdString();
    const Probe p = probe(file);
    EXPECT_EQ(num(p.video, "nb_frames"), 90);
    EXPECT_NEAR(num(p.audio, "duration"), 3.0, 0.03);
}

// An input nobody feeds yet (no data, no feeding block) holds nobody back: one track can be
// written whole before the other starts (as a reversal writes its sound after all its
// pictures), and an input marked finished before any data (an export without sound) lets
// the movie complete with its pictures.
TEST_F(AssetWriterTest, OneTrackWrittenWholeWhileTheOtherWaitsOrIsDone)
{
    REQUIRE_FFPROBE();
    // In the first case 75 frames at 30 fps are 2.5 s, matched afterwards by 25 buffers of 0.1 s.
    // That is well over the one second lead allowed when both inputs are being fed.
    const struct {
        const char *name;
        FileType type;
        int audioBitRate;
        int frames;
        bool audioFinishedFirst;
        int audioBuffers; // 0.1 s each, after the pictures
    } cases[] = {
        {"sound after pictures", FileTypeQuickTimeMovie, 128000, 75, false, 25},
        {"no sound", FileTypeM4V, 192000, 5, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("sequential-%1.%2").arg(c.frames).arg(c.type == FileTypeM4V ? "m4v" : "mov"));
        const Started s = startWriter(file, c.type, c.audioBitRate);
        ASSERT_TRUE(s.writer);
        // Marked finished without a single sample, so the writer must not go on waiting for sound.
        if (c.audioFinishedFirst)
            s.audio->markAsFinished();
        for (int i = 0; i < c.frames; ++i) {
            // Asked before each frame, so the test fails at the exact frame where the silent audio
            // input begins to hold the video back.
            ASSERT_TRUE(s.video->readyForMoreMediaData()) << "frame " << i;
            ASSERT_TRUE(s.adaptor->appendPixelBuffer(makeFrame(64, 48, kCVPixelFormatType_32BGRA, i), MediaTime::make(i, 30)));
        }
        // The end of the video also frees the audio, which then writes its whole length without a
        // partner to keep pace with.
        s.video->markAsFinished();
        EXPECT_FALSE(s.video->readyForMoreMediaData());
        for (int i = 0; i < c.audioBuffers; ++i) {
            ASSERT_TRUE(s.audio->readyForMoreMediaData());
            ASSERT_TRUE(s.audio->appendSampleBuffer(makeAudio(2, 48000, int64_t(i) * 4800, 4800)));
        }
        ASSERT_TRUE(finish(s.writer));
        ASSERT_EQ(s.writer->status(), AssetWriter::Status::Completed) << s.writer->error().toStdString();
        const Probe p = probe(file);
        EXPECT_EQ(num(p.video, "nb_frames"), c.frames);
        // Without sound there is no length to compare, and a missing value would read as NaN and
        // fail.
        if (c.audioBuffers > 0) {
            EXPECT_NEAR(num(p.audio, "duration"), c.audioBuffers * 0.1, 0.03);
        }
    }
}

// Odd buffers are converted or refused one by one; none of them harms the file.
TEST_F(AssetWriterTest, OddBuffersNeverHarmTheFile)
{
    const Started started = startWriter(path(QStringLiteral("odd-buffers.mov")), FileTypeQuickTimeMovie, 128000,
                                        VideoCodecHEVC);
    ASSERT_TRUE(started.writer);
    const AssetWriterRef writer = started.writer;
    const AssetWriterInputRef audio = started.audio;
    const AssetWriterInputPixelBufferAdaptorRef adaptor = started.adaptor;

    EXPECT_FALSE(adaptor->appendPixelBuffer(nullptr, MediaTime::make(0, 30)));
    // Created directly and not through makeFrame, so it carries no colour tags. Its 17 x 3 size
    // also has to be scaled up in both directions.
    PixelBufferRef untagged = PixelBuffer::create(17, 3, kCVPixelFormatType_128RGBAFloat);
    EXPECT_TRUE(adaptor->appendPixelBuffer(untagged, MediaTime::make(1, 30)));
    EXPECT_TRUE(adaptor->appendPixelBuffer(makeFrame(130, 2, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 0),
                                           MediaTime::make(2, 30)));
    // Scaled or refused, as the scaler allows.
    adaptor->appendPixelBuffer(PixelBuffer::create(1, 1, kCVPixelFormatType_32BGRA), MediaTime::make(3, 30));
    // 7/60 s falls between 3/30 and 4/30, so times go on rising whether or not the single-pixel
    // frame was taken. The result is left unchecked, since either answer is allowed.
    adaptor->appendPixelBuffer(makeFrame(4096, 2, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 0),
                               MediaTime::make(7, 60));
    // An ordinary frame has to be accepted after the odd ones, which shows that the input still
    // works.
    EXPECT_TRUE(adaptor->appendPixelBuffer(makeFrame(64, 48, kCVPixelFormatType_32BGRA, 0), MediaTime::make(4, 30)));

    // An empty buffer is accepted and adds nothing; the next one may start right after it.
    EXPECT_TRUE(audio->appendSampleBuffer(makeAudio(1, 8000, 0, 0)));
    EXPECT_TRUE(audio->appendSampleBuffer(makeAudio(1, 8000, 1, 800)));
    // Starts at 19200/96000 = 0.2 s, while the audio before it ended at about 0.1 s, so it changes
    // the rate and the channel count and leaves a gap. It may be refused, and the stereo buffer at
    // 1 s must still be taken.
    audio->appendSampleBuffer(makeAudio(12, 96000, 19200, 9600));
    EXPECT_TRUE(audio->appendSampleBuffer(makeAudio(2, 44100, 44100, 4410)));
    ASSERT_TRUE(finish(writer));
    EXPECT_EQ(writer->status(), AssetWriter::Status::Completed) << writer->error().toStdString();
}

// --- refusals, failures, cancelling -------------------------------------------------------

struct RefusedCase
{
    // Each row is meant to have one thing wrong with it, and the name appears in the trace when
    // the refusal does not come.
    const char *name;
    FileType type;
    MediaType mediaType;
    QVariantMap settings;
};

TEST_F(AssetWriterTest, RefusesInputsItCannotWrite)
{
    // The one pixel case follows from rounding sides down to even: 1 becomes 0, which leaves no
    // picture.
    const RefusedCase cases[] = {
        {"unknown codec", FileTypeQuickTimeMovie, MediaTypeVideo, videoSettings(QStringLiteral("bogus"), 64, 48)},
        {"no codec", FileTypeQuickTimeMovie, MediaTypeVideo, {{VideoWidthKey, 64}, {VideoHeightKey, 48}}},
        {"zero width", FileTypeMPEG4, MediaTypeVideo, videoSettings(VideoCodecH264, 0, 48)},
        {"one pixel", FileTypeMPEG4, MediaTypeVideo, videoSettings(VideoCodecH264, 1, 1)},
        {"huge", FileTypeMPEG4, MediaTypeVideo, videoSettings(VideoCodecH264, 100000, 48)},
        {"unknown profile", FileTypeMPEG4, MediaTypeVideo,
         videoSettings(VideoCodecHEVC, 64, 48, {{VideoProfileLevelKey, QStringLiteral("HEVC_Main42")}})},
        {"video in m4a", FileTypeM4A, MediaTypeVideo, videoSettings(VideoCodecH264, 64, 48)},
        {"mp3 audio", FileTypeM4A, MediaTypeAudio, {{FormatIDKey, kAudioFormatMPEGLayer3}}},
        {"no channels", FileTypeM4A, MediaTypeAudio, {{FormatIDKey, kAudioFormatMPEG4AAC}, {NumberOfChannelsKey, 0}}},
        {"odd rate", FileTypeM4A, MediaTypeAudio, {{FormatIDKey, kAudioFormatMPEG4AAC}, {SampleRateKey, 12345}}},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The same name serves all the file types, so the extension plays no part in the refusals.
        // No case gets as far as writing, and the name can be used again.
        AssetWriterRef writer = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(path("refused.mov")), c.type);
        auto input = AssetWriterInput::assetWriterInputWithMediaType(c.mediaType, c.settings);
        // Bad settings do not stop the input from being created; it is the writer that judges
        // them, when asked to add the input.
        ASSERT_TRUE(input);
        EXPECT_FALSE(writer->canAddInput(input));
        EXPECT_FALSE(writer->addInput(input));
        EXPECT_FALSE(writer->error().isEmpty());
        EXPECT_FALSE(writer->startWriting()) << "a writer without inputs fails";
        EXPECT_EQ(writer->status(), AssetWriter::Status::Failed);
    }
    // These are refused at creation with a null result: an unsupported media type, an unknown file
    // type, a folder as destination, and a URL that is not a local file.
    EXPECT_FALSE(AssetWriterInput::assetWriterInputWithMediaType(MediaTypeText, {}));
    EXPECT_FALSE(AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(path("x.mov")), QStringLiteral("public.avi")));
    EXPECT_FALSE(AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(dir.path()), FileTypeQuickTimeMovie));
    EXPECT_FALSE(AssetWriter::assetWriterWithURL(QUrl(QStringLiteral("https://example.org/a.mov")), FileTypeQuickTimeMovie));

    // One input per media type, each input in one writer.
    AssetWriterRef writer = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(path("twice.mov")), FileTypeQuickTimeMovie);
    auto first = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeVideo, videoSettings(VideoCodecH264, 64, 48));
    auto second = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeVideo, videoSettings(VideoCodecH264, 64, 48));
    ASSERT_TRUE(writer->addInput(first));
    EXPECT_FALSE(writer->addInput(second));
    // Has no input of its own, so the refusal can only come from first already belonging to the
    // other writer.
    AssetWriterRef other = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(path("other.mov")), FileTypeQuickTimeMovie);
    EXPECT_FALSE(other->canAddInput(first));
}

TEST_F(AssetWriterTest, UnwritableFolderFailsAndLetsLoopsEnd)
{
    // A plain file standing where a folder is needed makes the path impossible for any user,
    // whereas a folder closed by permissions would still let root write.
    QFile blocker(path(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString destinations[] = {path(QStringLiteral("not-a-folder/out.mov")),
                                    path(QStringLiteral("missing/folder/out.mov"))};
    for (const QString &file : destinations) {
        SCOPED_TRACE(file.toStdString());
        AssetWriterRef writer = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(file), FileTypeQuickTimeMovie);
        // Creation succeeds for both destinations. The folder is only found unusable when
        // startWriting tries to use it.
        ASSERT_TRUE(writer);
        auto video = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeVideo, videoSettings(VideoCodecH264, 64, 48));
        ASSERT_TRUE(writer->addInput(video));
        EXPECT_FALSE(writer->startWriting());
        EXPECT_EQ(writer->status(), AssetWriter::Status::Failed);
        EXPECT_FALSE(writer->error().isEmpty());
        // The error has to be a single line of text.
        EXPECT_FALSE(writer->error().contains(QLatin1Char('\n')));
        // A feeding loop that waits for readiness is released and its appends fail.
        EXPECT_TRUE(video->readyForMoreMediaData());
        EXPECT_FALSE(video->appendSampleBuffer(makeAudio(2, 48000, 0, 10)));
        ASSERT_TRUE(finish(writer));
        EXPECT_EQ(writer->status(), AssetWriter::Status::Failed);
    }
}

TEST_F(AssetWriterTest, CancelKeepsAnExistingFileAndLeavesNoPartialFile)
{
    const QString file = path(QStringLiteral("keep.mov"));
    {
        // The inner scope closes the file, so its text is on disk before a writer opens the same
        // path.
        QFile existing(file);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("previous export");
    }
    auto start = [&]() {
        const Started s = startWriter(file, FileTypeQuickTimeMovie);
        // Five frames, each with its 1600 samples. The writer is tested in the condition because
        // startWriter may already have reported a failure and left it null.
        for (int i = 0; s.writer && i < 5; ++i) {
            EXPECT_TRUE(s.adaptor->appendPixelBuffer(makeFrame(64, 48, kCVPixelFormatType_32BGRA, i), MediaTime::make(i, 30)));
            EXPECT_TRUE(s.audio->appendSampleBuffer(makeAudio(2, 48000, int64_t(i) * 1600, 1600)));
        }
        // Only the writer and the video input survive this return, so the caller decides how long
        // the writer lives.
        return std::make_pair(s.writer, s.video);
    };
    auto readBack = [&]() {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    auto [cancelled, input] = start();
    ASSERT_TRUE(cancelled);
    // Two entries are the old file and the one being written, so the old file stays untouched
    // until the new one is complete.
    EXPECT_EQ(folderEntries(dir.path()).size(), 2) << "the new file is written beside the old one";
    cancelled->cancelWriting();
    EXPECT_EQ(cancelled->status(), AssetWriter::Status::Cancelled);
    EXPECT_FALSE(input->readyForMoreMediaData());
    EXPECT_EQ(readBack(), QByteArray("previous export"));
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("keep.mov")});
    // Finishing after a cancel must still call the handler and must not turn the status into
    // anything else.
    ASSERT_TRUE(finish(cancelled));
    EXPECT_EQ(cancelled->status(), AssetWriter::Status::Cancelled);

    // An abandoned writer cleans up the same way.
    start();
    // The pair returned by start() was discarded at the end of that statement, which let go of the
    // writer without cancelling or finishing it; the clean-up has happened by the time this line
    // runs.
    EXPECT_EQ(readBack(), QByteArray("previous export"));
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("keep.mov")});

    // A completed one replaces the old file.
    auto [completed, unused] = start();
    ASSERT_TRUE(finish(completed));
    EXPECT_EQ(completed->status(), AssetWriter::Status::Completed) << completed->error().toStdString();
    EXPECT_NE(readBack(), QByteArray("previous export"));
    // A single entry shows that the new file took over the old name instead of standing beside it.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("keep.mov")});
}

// A loop that waits for its input sleeps until the input can take more: another input's
// append wakes it ready; a stop, a cancelled writer or a finished input end the wait.
TEST_F(AssetWriterTest, WaitingForReadinessWakesOnEveryChange)
{
    const Started s = startWriter(path(QStringLiteral("wait.mov")), FileTypeQuickTimeMovie);
    ASSERT_TRUE(s.writer);
    ASSERT_TRUE(s.audio->appendSampleBuffer(makeAudio(2, 48000, 0, 4800)));
    // 60 frames reach 2 s against 0.1 s of sound. They are appended without asking for readiness,
    // and are accepted even once the input reports that it is full: readiness is advice, not a
    // limit.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(s.adaptor->appendPixelBuffer(makeFrame(64, 48, kCVPixelFormatType_32BGRA, i), MediaTime::make(i, 30)));
    ASSERT_FALSE(s.video->readyForMoreMediaData()) << "two seconds of pictures over 0.1 s of sound";

    // The input and the stop are captured by value, so they live as long as the wait. The future
    // of an async task blocks in its destructor, so each wait has to be ended before the test can
    // leave.
    auto waitAsync = [](const AssetWriterInputRef &input, const DispatchCancellationTokenRef &stop) {
        return std::async(std::launch::async, [input, stop] { return input->waitUntilReadyForMoreMediaData(stop); });
    };
    // Watching for 100 ms shows that the call has not returned straight away. The 10 s below is
    // only an upper bound, so a wait that does not wake fails the test instead of hanging here.
    auto stillWaiting = [](std::future<bool> &f) { return f.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout; };
    auto ended = [](std::future<bool> &f) { return f.wait_for(std::chrono::seconds(10)) == std::future_status::ready; };

    // Sound catching up makes the pictures' input ready.
    std::future<bool> ready = waitAsync(s.video, {});
    EXPECT_TRUE(stillWaiting(ready));
    // Sound now reaches 52800 samples, or 1.1 s, so the pictures at 2 s lead by only 0.9 s and the
    // input becomes ready. The wake comes from an append to the other input.
    ASSERT_TRUE(s.audio->appendSampleBuffer(makeAudio(2, 48000, 4800, 48000)));
    ASSERT_TRUE(ended(ready));
    EXPECT_TRUE(ready.get());

    // A stop ends a wait, and a wait that starts stopped ends at once.
    for (int i = 60; i < 150; ++i)
        ASSERT_TRUE(s.adaptor->appendPixelBuffer(makeFrame(64, 48, kCVPixelFormatType_32BGRA, i), MediaTime::make(i, 30)));
    // The pictures now reach 5 s against 1.1 s of sound, so the input is full again and the next
    // waits really do block.
    const DispatchCancellationTokenRef stop = DispatchCancellationToken::create();
    std::future<bool> stopped = waitAsync(s.video, stop);
    EXPECT_TRUE(stillWaiting(stopped));
    stop->cancel();
    ASSERT_TRUE(ended(stopped));
    // False means that the wait ended without room for more data, which lets a loop tell a stop
    // from readiness.
    EXPECT_FALSE(stopped.get());
    // Called on the test's own thread with a stop that was cancelled earlier: were this not
    // noticed before sleeping, the test would hang here.
    EXPECT_FALSE(s.video->waitUntilReadyForMoreMediaData(stop));

    // So does cancelling the writer; a finished input never waits.
    std::future<bool> cancelled = waitAsync(s.video, {});
    EXPECT_TRUE(stillWaiting(cancelled));
    s.writer->cancelWriting();
    ASSERT_TRUE(ended(cancelled));
    EXPECT_FALSE(cancelled.get());
    // The sound is far behind the pictures and would otherwise be ready, so the false comes from
    // the cancelled writer alone. No stop is passed, which shows that one is optional.
    EXPECT_FALSE(s.audio->waitUntilReadyForMoreMediaData());
}

} // namespace
