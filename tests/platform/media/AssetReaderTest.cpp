/*
 * Reads fixture movies through a reader with one track output and checks the samples that come
 * out: their number, times, format, colour tags and contents. Most tests go through readTrack,
 * which opens the asset, adds the output, starts the reader and drains it, then hands back the
 * samples with the reader's final status and error. Tests that cancel, refuse settings or measure
 * memory drive the reader themselves, in the same order: add the output, start, then copy samples.
 * The last test encodes its own movies and compares the pictures with raw output from ffmpeg.
 */
#include "support/MediaFixtures.h"
#include "ReaderFixtures.h"
#include "support/AllocatedBytes.h"

#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/PixelBufferAttributes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cmath>
#include <cstring>
#include <thread>

// Named after the file: unity builds compile it together with its neighbours.
namespace assetreadertest {

using testenv::allocatedBytes;

namespace {

// An empty path gives a null asset, which callers test before they use it.
AssetRef openAsset(const QString &path)
{
    return path.isEmpty() ? nullptr : Asset::assetWithURL(QUrl::fromLocalFile(path));
}

// The samples are held by reference, so they can be examined after readTrack has let go of its
// reader and output. No samples with status Unknown means that the read was given up before it
// started.
struct ReadResult
{
    std::vector<SampleBufferRef> samples;
    AssetReader::Status status = AssetReader::Status::Unknown;
    QString error;
};

// Reads one track of `path` through a track output to its end.
ReadResult readTrack(const QString &path, const MediaType &type, const QVariantMap &settings,
                     const TimeRange &range = TimeRange::invalid())
{
    // A missing asset or track, or an output that is refused, returns this untouched; a test sees
    // it as a wrong sample count rather than a crash.
    ReadResult result;
    const AssetRef asset = openAsset(path);
    if (!asset || asset->tracksWithMediaType(type).empty())
        return result;
    AssetReaderRef reader = AssetReader::assetReaderWithAsset(asset);
    // The range has to be set before startReading. The default argument is an invalid range, which
    // leaves the reader to cover the whole track.
    if (range.isValid())
        reader->setTimeRange(range);
    auto output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(asset->tracksWithMediaType(type).front(), settings);
    if (!output || !reader->canAddOutput(output))
        return result;
    reader->addOutput(output);
    // A null sample ends the loop both at the end of the track and on a failure, so only the
    // status taken afterwards tells the two apart.
    if (reader->startReading())
        while (SampleBufferRef s = output->copyNextSampleBuffer())
            result.samples.push_back(s);
    result.status = reader->status();
    result.error = reader->error();
    return result;
}

// The key is a Latin-1 constant and the map wants a QString; the format code is widened to
// qulonglong so that QVariant stores it as a plain unsigned number.
QVariantMap formatSettings(OSType format)
{
    return {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(format)}};
}

} // namespace

TEST(AssetReaderTest, TrackOutputDeliversEveryFrameInTheAskedFormat)
{
    // Packed BGRA is expected to report 0 planes, not 1; the two bi-planar formats report one
    // plane for luma and one for interleaved chroma.
    const struct {
        OSType format;
        size_t planes;
    } cases[] = {
        {kCVPixelFormatType_32BGRA, 0},
        {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 2},
        {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const ReadResult r = readTrack(ReaderFixtures::tinyMovie(), MediaTypeVideo, formatSettings(c.format));
        // The movie has 15 frames at 30 per second, half a second. The count is asserted before
        // the loop, so the times below are checked from 0 to 14/30.
        ASSERT_EQ(r.samples.size(), 15u);
        EXPECT_EQ(r.status, AssetReader::Status::Completed);
        for (size_t i = 0; i < r.samples.size(); ++i) {
            const PixelBufferRef image = r.samples[i]->imageBuffer();
            ASSERT_TRUE(image);
            EXPECT_EQ(image->pixelFormatType(), c.format);
            EXPECT_EQ(image->planeCount(), c.planes);
            EXPECT_EQ(image->width(), 64);
            EXPECT_EQ(image->height(), 48);
            EXPECT_NEAR(r.samples[i]->presentationTimeStamp().seconds(), double(i) / 30.0, 1e-6);
            EXPECT_NEAR(r.samples[i]->duration().seconds(), 1.0 / 30.0, 1e-6);
        }
    }
}

TEST(AssetReaderTest, TrackOutputScalesToTheAskedSize)
{
    // Half of 64x48 in both directions, so the shape of the picture is kept.
    QVariantMap settings = formatSettings(kCVPixelFormatType_32BGRA);
    settings.insert(QString::fromLatin1(kCVPixelBufferWidthKey), 32);
    settings.insert(QString::fromLatin1(kCVPixelBufferHeightKey), 24);
    const ReadResult r = readTrack(ReaderFixtures::tinyMovie(), MediaTypeVideo, settings);
    ASSERT_FALSE(r.samples.empty());
    EXPECT_EQ(r.samples.front()->imageBuffer()->width(), 32);
    EXPECT_EQ(r.samples.front()->imageBuffer()->height(), 24);
}

// Batches read by time range include the frame whose interval overlaps the range start,
// so consecutive batches miss nothing and repeat nothing.
TEST(AssetReaderTest, TimeRangeReturnsEveryFrameOverlappingIt)
{
    // The end of a range is exclusive: 0.1 to 0.2 s takes frames 3, 4 and 5, since frame 6 begins
    // at 0.2. Moved to 0.105 to 0.205 s, the range still overlaps frame 3, shown until 0.133, and
    // now reaches frame 6 as well, which makes four.
    const struct {
        double start, duration;
        int firstFrame, count;
    } cases[] = {
        {0.0, 0.1, 0, 3},           // frames 0, 1, 2
        {0.1, 0.1, 3, 3},           // starts exactly on frame 3
        {0.105, 0.1, 3, 4},         // frame 3 is still on screen at 0.105
        {0.4, 10.0, 12, 3},         // past the end: up to the last frame
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        // At a timescale of 6000 a frame lasts exactly 200 units, and the starts are whole numbers
        // too (0.1 s is 600, 0.105 s is 630), so no rounding can push a boundary into the next
        // frame.
        const TimeRange range = TimeRange::make(MediaTime::makeWithSeconds(c.start, 6000),
                                                MediaTime::makeWithSeconds(c.duration, 6000));
        const ReadResult r = readTrack(ReaderFixtures::tinyMovie(), MediaTypeVideo,
                                       formatSettings(kCVPixelFormatType_32BGRA), range);
        // A fatal check, because front() below needs at least one sample.
        ASSERT_EQ(int(r.samples.size()), c.count);
        EXPECT_NEAR(r.samples.front()->presentationTimeStamp().seconds(), c.firstFrame / 30.0, 1e-6);
        EXPECT_EQ(r.status, AssetReader::Status::Completed);
    }
}

TEST(AssetReaderTest, AudioTrackOutputGivesExactSampleCountsAtTheAskedRate)
{
    // The tone lasts half a second, 24000 frames at 48000 Hz, so at 44100 Hz 22050 must come out,
    // with none lost or added by the resampler. A 0 for rate or channels leaves that key out of
    // the settings.
    const struct {
        int sourceChannels;
        double rate;
        int channels;
        int64_t frames;
    } cases[] = {
        {2, 0, 0, 24000},       // the source's own rate and channels
        {2, 44100, 2, 22050},
        {1, 48000, 2, 24000},   // mono doubled
        {2, 48000, 1, 24000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frames);
        // Float, 32 bits and non-interleaved: the checks below read the samples of a channel as
        // one contiguous run through audioChannelData.
        QVariantMap settings{{FormatIDKey, uint(kAudioFormatLinearPCM)},
                             {LinearPCMIsFloatKey, true},
                             {LinearPCMBitDepthKey, 32},
                             {LinearPCMIsNonInterleaved, true}};
        if (c.rate > 0)
            settings.insert(SampleRateKey, c.rate);
        if (c.channels > 0)
            settings.insert(NumberOfChannelsKey, c.channels);
        const ReadResult r = readTrack(ReaderFixtures::tone(c.sourceChannels), MediaTypeAudio, settings);
        ASSERT_FALSE(r.samples.empty());
        EXPECT_EQ(r.status, AssetReader::Status::Completed);
        int64_t total = 0;
        double peak = 0;
        const int expectedChannels = c.channels > 0 ? c.channels : c.sourceChannels;
        for (const SampleBufferRef &s : r.samples) {
            ASSERT_EQ(s->channelCount(), expectedChannels);
            // The time of a buffer must equal the count of frames delivered before it, in units of
            // the sample rate. This compares exactly, so a gap or an overlap of one sample between
            // buffers fails.
            EXPECT_EQ(s->presentationTimeStamp(), MediaTime::make(total, int32_t(s->sampleRate())));
            for (int ch = 0; ch < s->channelCount(); ++ch)
                for (int64_t i = 0; i < s->numSamples(); ++i)
                    peak = std::max(peak, double(std::abs(s->audioChannelData(ch)[i])));
            total += s->numSamples();
        }
        EXPECT_EQ(total, c.frames);
        // Right counts alone would also be met by silence; the peak shows that sound came through.
        EXPECT_GT(peak, 0.01);
        if (c.sourceChannels == 1 && c.channels == 2) {
            // Mono is doubled, not spread at reduced gain.
            const SampleBufferRef &s = r.samples.front();
            // The samples must be bit-equal in both channels, which rules out a separate gain or
            // dither for either. One buffer is taken as enough.
            for (int64_t i = 0; i < s->numSamples(); ++i)
                ASSERT_EQ(s->audioChannelData(0)[i], s->audioChannelData(1)[i]);
        }
    }
}

TEST(AssetReaderTest, AudioTimeRangeIsCutToTheSample)
{
    // In units of one sample at 48000 Hz, the range runs from sample 1000 up to but not including
    // 5800. Both the first timestamp and the total are checked exactly, so a cut rounded to whole
    // packets would show.
    const TimeRange range = TimeRange::make(MediaTime::make(1000, 48000), MediaTime::make(4800, 48000));
    const ReadResult r = readTrack(ReaderFixtures::tone(1), MediaTypeAudio, {}, range);
    ASSERT_FALSE(r.samples.empty());
    EXPECT_EQ(r.samples.front()->presentationTimeStamp(), MediaTime::make(1000, 48000));
    int64_t total = 0;
    for (const SampleBufferRef &s : r.samples)
        total += s->numSamples();
    EXPECT_EQ(total, 4800);
}

TEST(AssetReaderTest, UnsupportedSettingsAreRefused)
{
    const AssetRef asset = openAsset(ReaderFixtures::tinyMovie());
    ASSERT_TRUE(asset);
    const AssetTrackRef audio = asset->tracksWithMediaType(MediaTypeAudio).front();
    const AssetTrackRef video = asset->tracksWithMediaType(MediaTypeVideo).front();
    // Settings that cannot be met are refused when the output is made, by a null result, so a
    // caller learns of it before reading starts.
    EXPECT_FALSE(AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        audio, {{LinearPCMBitDepthKey, 16}}));
    EXPECT_FALSE(AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        audio, {{LinearPCMIsBigEndianKey, true}}));
    EXPECT_FALSE(AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(video, formatSettings(fourCC("none"))));
    EXPECT_FALSE(AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(nullptr, {}));

    // A track of another asset cannot be read by this reader.
    const AssetRef other = openAsset(ReaderFixtures::marker());
    ASSERT_TRUE(other);
    // The reader belongs to one asset and the track to another. The output itself can be made; it
    // is canAddOutput that turns it down.
    AssetReaderRef reader = AssetReader::assetReaderWithAsset(other);
    EXPECT_FALSE(reader->canAddOutput(AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(video, {})));
    EXPECT_FALSE(reader->startReading()); // no outputs
    // A failed start is recorded in the status and not just in the return value.
    EXPECT_EQ(reader->status(), AssetReader::Status::Failed);
}

// A file damaged part-way reads up to the damage and then ends Failed, never Completed.
TEST(AssetReaderTest, DamagedFileEndsFailedAfterTheFramesBeforeTheDamage)
{
    const ReadResult r = readTrack(ReaderFixtures::damaged(), MediaTypeVideo, formatSettings(kCVPixelFormatType_32BGRA));
    // Both bounds matter: more than 0 shows that frames before the damage are delivered, fewer
    // than 30 that the read did not run on as if nothing were wrong.
    EXPECT_GT(r.samples.size(), 0u);
    EXPECT_LT(r.samples.size(), 30u);
    EXPECT_EQ(r.status, AssetReader::Status::Failed);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(AssetReaderTest, CancelStopsDeliveryAndIsReported)
{
    const AssetRef asset = openAsset(ReaderFixtures::tinyMovie());
    ASSERT_TRUE(asset);
    AssetReaderRef reader = AssetReader::assetReaderWithAsset(asset);
    auto output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(asset->tracksWithMediaType(MediaTypeVideo).front(),
                                                                         formatSettings(kCVPixelFormatType_32BGRA));
    reader->addOutput(output);
    ASSERT_TRUE(reader->startReading());
    // One delivered sample shows that reading was under way, so the null after the cancel is due
    // to the cancel.
    EXPECT_TRUE(output->copyNextSampleBuffer());
    reader->cancelReading();
    EXPECT_FALSE(output->copyNextSampleBuffer());
    EXPECT_EQ(reader->status(), AssetReader::Status::Cancelled);
    // A cancelled reader cannot be started again; reading the track anew takes a new reader.
    EXPECT_FALSE(reader->startReading());
}

// Colour properties convert (HDR to SDR through the image engine's one mapping); allowing
// wide colour keeps the source's tags.
TEST(AssetReaderTest, ColourPropertiesConvertOrKeepTheSourceColour)
{
    const QString hlg = MediaFixtures::hevc10Hlg();
    ASSERT_FALSE(hlg.isEmpty());
    // The same SDR target is asked for in both cases, so the difference in the results comes from
    // the wide colour setting alone.
    const QVariantMap sdr{{VideoColorPrimariesKey, QStringLiteral("ITU_R_709_2")},
                          {VideoTransferFunctionKey, QStringLiteral("ITU_R_709_2")},
                          {VideoYCbCrMatrixKey, QStringLiteral("ITU_R_709_2")}};
    const struct {
        bool allowWide;
        const char *primaries;
        const char *transfer;
    } cases[] = {
        {false, "ITU_R_709_2", "ITU_R_709_2"},
        {true, "ITU_R_2020", "ITU_R_2100_HLG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.allowWide);
        QVariantMap settings = formatSettings(kCVPixelFormatType_32BGRA);
        settings.insert(VideoColorPropertiesKey, sdr);
        settings.insert(VideoAllowWideColorKey, c.allowWide);
        // The first frame is enough.
        const ReadResult r = readTrack(hlg, MediaTypeVideo, settings,
                                       TimeRange::make(MediaTime::zero(), MediaTime::make(1, 100)));
        // The range of 10 ms is expected to touch one frame only, which keeps the test from
        // decoding the rest of the clip.
        ASSERT_EQ(r.samples.size(), 1u);
        EXPECT_EQ(r.status, AssetReader::Status::Completed);
        const PixelBufferRef image = r.samples.front()->imageBuffer();
        // The tags attached to the picture are compared, not its pixels: converted pictures must
        // say ITU_R_709_2, kept ones must still name the source's colour.
        EXPECT_EQ(image->attachment(kCVImageBufferColorPrimariesKey).toString(), QString::fromLatin1(c.primaries));
        EXPECT_EQ(image->attachment(kCVImageBufferTransferFunctionKey).toString(), QString::fromLatin1(c.transfer));
    }
}

// A caller that holds a long run of pictures (a batch read backwards) and then lets them go
// gets the memory back while reading goes on: neither the decoder nor the recycled pictures
// keep them all. The pictures held stay intact meanwhile.
TEST(AssetReaderTest, PicturesLetGoOfAreNotAllKept)
{
    const QString path = ReaderFixtures::indexedFrames();
    ASSERT_FALSE(path.isEmpty());
    const struct {
        OSType format;
        int bytesPerPixel; // of the first plane
        // The bytes of one 160x120 picture without row padding: 28800 for 8-bit 4:2:0, where
        // chroma adds half the luma's size, and 76800 for BGRA.
        double pictureBytes;
    } cases[] = {
        {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 1, 160 * 120 * 1.5},
        {kCVPixelFormatType_32BGRA, 4, 160 * 120 * 4},
    };
    // The warm-up pictures let the decoder make its lasting allocations before the baseline is
    // taken, so these are not counted as held pictures. With the one read after the release, the
    // movie must have at least 5 + 250 + 1 = 256 frames.
    const int held = 250, warmUp = 5;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const AssetRef asset = openAsset(path);
        ASSERT_TRUE(asset);
        AssetReaderRef reader = AssetReader::assetReaderWithAsset(asset);
        auto output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
            asset->tracksWithMediaType(MediaTypeVideo).front(), formatSettings(c.format));
        reader->addOutput(output);
        ASSERT_TRUE(reader->startReading());
        for (int i = 0; i < warmUp; ++i)
            ASSERT_TRUE(output->copyNextSampleBuffer());
        const long long before = allocatedBytes();
        std::vector<SampleBufferRef> samples;
        for (int i = 0; i < held; ++i) {
            samples.push_back(output->copyNextSampleBuffer());
            ASSERT_TRUE(samples.back());
        }
        const long long holding = allocatedBytes();
        for (int i = 0; i < held; ++i) {
            const PixelBufferRef picture = samples[size_t(i)]->imageBuffer();
            // The number drawn in a picture is read back and must match its place in the movie;
            // memory reused while a picture is held would show a later number. A packed picture
            // has no plane 0 address, so its base address and row length are used instead. The
            // first held picture shows 5, as five were read before it.
            ASSERT_EQ(ReaderFixtures::frameIndexShown(static_cast<const unsigned char *>(picture->baseAddressOfPlane(0)
                                                                                          ? picture->baseAddressOfPlane(0)
                                                                                          : picture->baseAddress()),
                                                      long(picture->isPlanar() ? picture->bytesPerRowOfPlane(0)
                                                                               : picture->bytesPerRow()),
                                                      c.bytesPerPixel, picture->height()),
                      warmUp + i);
        }
        // Releasing the samples is not measured alone: another picture is read first, and the
        // reader stays alive, so whatever it and the decoder retain is counted in after.
        samples.clear();
        ASSERT_TRUE(output->copyNextSampleBuffer());
        const long long after = allocatedBytes();
        // This makes the next check meaningful: if allocatedBytes did not see picture memory, a
        // small rest after the release would prove nothing. The factor 0.9 leaves room for other
        // memory freed meanwhile.
        EXPECT_GT(double(holding - before), held * c.pictureBytes * 0.9) << "holding the pictures costs memory";
        // For 8-bit 4:2:0 the limit is 32 * 28800 = 921600 bytes, against about 7.2 million for
        // the 250 pictures held.
        EXPECT_LT(double(after - before), 32 * c.pictureBytes) << "at most a few pictures are kept";
        reader->cancelReading();
    }
}

// Large pictures come out exactly as the ffmpeg command line decodes them, sample for sample:
// sizes that are no multiple of the codec's blocks, odd sizes, 10-bit samples, a stream
// with B-pictures. The caller holds every picture to the end, so the decoder's memory for
// later pictures cannot be any that a held picture still shows. The reference is the
// decoder's planar output as it stands; the pictures hold the same samples with Cb and Cr
// interleaved, 10-bit ones in the top bits of their words.
TEST(AssetReaderTest, LargePicturesMatchTheReferenceDecoderSampleForSample)
{
    // Neither 1282x722 nor 1281x721 is a multiple of 16, so the decoder works on padded pictures;
    // the odd size also makes the chroma planes round up.
    const struct {
        const char *file;
        QStringList encoding;
        OSType format;
        bool tenBits;
        int width, height;
    } cases[] = {
        // x264 takes even sizes only.
        {"large_h264.mp4", {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-pix_fmt", "yuv420p"},
         kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, false, 1282, 722},
        {"large_ffv1.mkv", {"-c:v", "ffv1", "-pix_fmt", "yuv420p"}, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
         false, 1281, 721},
        {"large_ffv1_10.mkv", {"-c:v", "ffv1", "-pix_fmt", "yuv420p10le"},
         kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, true, 1281, 721},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.width << "x" << c.height);
        const QString name = QLatin1String(c.file);
        const QString path = QDir(MediaFixtures::directory()).filePath(name);
        const QString reference = path + QStringLiteral(".raw");
        ASSERT_TRUE(MediaFixtures::runFfmpeg(
            // The pattern source makes even sizes only: scaled.
            QStringList{"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=1282x722:r=30:d=0.3"), "-vf",
                        QStringLiteral("scale=%1:%2").arg(c.width).arg(c.height)}
            + c.encoding + QStringList{path}));
        // With passthrough timing ffmpeg writes the decoded frames without repeating or dropping
        // any, which the comparison by index relies on. The pixel format is that of the encoded
        // stream, so no conversion comes between.
        ASSERT_TRUE(MediaFixtures::runFfmpeg({"-i", path, "-an", "-fps_mode", "passthrough", "-f", "rawvideo",
                                              "-pix_fmt", c.tenBits ? "yuv420p10le" : "yuv420p", reference}));
        QFile file(reference);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray expected = file.readAll();

        const ReadResult read = readTrack(path, MediaTypeVideo, formatSettings(c.format));
        EXPECT_EQ(read.status, AssetReader::Status::Completed) << qPrintable(read.error);
        const size_t w = size_t(c.width), h = size_t(c.height);
        // Chroma sizes round up, so the odd last column and row keep their colour: 1281x721 has
        // chroma planes of 641x361.
        const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
        // The reference stores its planes without row padding. At 1281x721 a frame takes 923601 +
        // 2 * 231401 = 1386403 samples, twice as many bytes when they are 10-bit.
        const size_t bytes = c.tenBits ? 2 : 1, frameBytes = (w * h + 2 * cw * ch) * bytes;
        // Checks the number of pictures and the assumed frame size together, before the offsets
        // below are used to read from expected.
        ASSERT_EQ(read.samples.size() * frameBytes, size_t(expected.size()));
        // A row of the picture as the reference's samples make it: Cb and Cr interleaved
        // when both are given, 10-bit samples moved to the top bits of their words.
        std::vector<char> row;
        // The result points into row, which the next call overwrites, so it must be compared
        // before another row is made. A null second means luma: samples are then not interleaved.
        auto pictureRow = [&](const char *first, const char *second, size_t samples) {
            row.resize(samples * (second ? 2 : 1) * bytes);
            for (size_t x = 0; x < samples; ++x)
                for (size_t k = 0; k < (second ? 2u : 1u); ++k) {
                    const char *in = (k ? second : first) + x * bytes;
                    // For chroma, sample x of Cb goes to place 2x and that of Cr to 2x + 1: with x
                    // = 2 they land at 4 and 5.
                    char *out = row.data() + (x * (second ? 2 : 1) + k) * bytes;
                    if (!c.tenBits) {
                        *out = *in;
                        continue;
                    }
                    // Copied through a word because the byte pointers promise no alignment. The
                    // shift by 6 puts the 10 bits on top and leaves the low six 0, so 512 becomes
                    // 32768 and 1023 becomes 65472.
                    uint16_t word;
                    std::memcpy(&word, in, 2);
                    word = uint16_t(word << 6);
                    std::memcpy(out, &word, 2);
                }
            return row.data();
        };
        for (size_t n = 0; n < read.samples.size(); ++n) {
            const PixelBufferRef picture = read.samples[n]->imageBuffer();
            ASSERT_TRUE(picture);
            ASSERT_EQ(picture->pixelFormatType(), c.format);
            ASSERT_EQ(size_t(picture->width()), w);
            ASSERT_EQ(size_t(picture->height()), h);
            // The planes of a reference frame follow one another as Y, Cb, Cr, and frames are back
            // to back.
            const char *lumaIn = expected.constData() + n * frameBytes;
            const char *cbIn = lumaIn + w * h * bytes, *crIn = cbIn + cw * ch * bytes;
            const auto *luma = static_cast<const char *>(picture->baseAddressOfPlane(0));
            // Rows are compared one at a time because the picture's rows may be longer than w
            // samples; the padding behind them is not part of the comparison.
            for (size_t y = 0; y < h; ++y)
                ASSERT_EQ(std::memcmp(luma + y * picture->bytesPerRowOfPlane(0),
                                      pictureRow(lumaIn + y * w * bytes, nullptr, w), w * bytes),
                          0)
                    << "picture " << n << " luma row " << y;
            const auto *chroma = static_cast<const char *>(picture->baseAddressOfPlane(1));
            // A chroma row holds cw pairs, hence 2 * cw samples, and there are ch rows, not h.
            for (size_t y = 0; y < ch; ++y)
                ASSERT_EQ(std::memcmp(chroma + y * picture->bytesPerRowOfPlane(1),
                                      pictureRow(cbIn + y * cw * bytes, crIn + y * cw * bytes, cw), 2 * cw * bytes),
                          0)
                    << "picture " << n << " chroma row " << y;
        }
    }
}

} // namespace assetreadertest
