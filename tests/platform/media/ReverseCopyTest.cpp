/*
 * The test drives one `ReverseCopy` object through a chain of callbacks. `run` sets up the writer
 * and its two inputs, then blocks on a future while the work goes on elsewhere: `videoStep`
 * refills itself from `readBatch` until the cursor has reached the start, then hands over to
 * `reverseAudio`, whose own callback ends in `finish`, which releases `run`. The video and audio
 * phases use the same two deques, so the audio may begin only once the last picture has been
 * appended. The test body then compares the finished file with what the source is known to
 * contain.
 */
#include "support/MediaFixtures.h"
#include "ReaderFixtures.h"

#include "platform/media/AVSettings.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderAudioMixOutput.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/SampleCursor.h"

#include "platform/foundation/Dispatch.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>

// A whole movie written backwards with the media layer's primitives, the way a clip is
// reversed: the video read in batches backwards from a sample cursor, each batch by a
// reader over a time range of a composition; the batches written in reverse with new
// times; then the audio read whole, each buffer reversed, and written last buffer first.
// The file is checked from outside with ffprobe and ffmpeg.
namespace {

// The picture check reads the frame number from ten bits, so this may not go above 1024.
constexpr int kFrames = 1000;
// Samples stepped back per batch; a batch holds one more, as both ends of the step are read.
constexpr int kStepBack = 300;

// Writes the reversed copy of `source` at `destination`, batch by batch.
class ReverseCopy
{
public:
    // One entry per batch in reading order, so the first is the end of the movie.
    std::vector<int> batchSizes;
    // The first thing that went wrong; empty as long as nothing has.
    QString failure;

    // Answers true when the whole chain ended in time and nothing was recorded in `failure`. How
    // the writer itself ended is not looked at here, so the caller checks its status as well.
    bool run(const AssetRef &source, const QString &destination)
    {
        const auto videoTracks = source->tracksWithMediaType(MediaTypeVideo);
        const auto audioTracks = source->tracksWithMediaType(MediaTypeAudio);
        if (videoTracks.empty() || audioTracks.empty())
            return fail("the source has no video or no audio");
        const AssetTrackRef video = videoTracks.front();
        m_audioTrack = audioTracks.front();
        if (!video->canProvideSampleCursors())
            return fail("no sample cursors");
        // A time past every sample puts the cursor on the last one shown, where the first batch
        // ends.
        m_cursor = video->makeSampleCursorWithPresentationTimeStamp(MediaTime::positiveInfinity());
        // Every picture's new time is its distance from this one, so the last picture lands on 0.
        m_lastTime = m_cursor->presentationTimeStamp();
        // The range is carried into the reader's pixel format, so that decoding does not have to
        // rescale the luma.
        m_fullRange = false;
        for (const FormatDescriptionRef &description : video->formatDescriptions())
            if (description && description->extension(QString::fromLatin1(kFormatDescriptionExtension_FullRangeVideo)).toBool())
                m_fullRange = true;

        const Size size = video->naturalSize();
        m_width = int(std::abs(size.width));
        m_height = int(std::abs(size.height));
        QString error;
        m_writer = AssetWriter::assetWriterWithURL(QUrl::fromLocalFile(destination), FileTypeQuickTimeMovie, &error);
        if (!m_writer)
            return fail(error);
        m_videoInput = AssetWriterInput::assetWriterInputWithMediaType(
            MediaTypeVideo, {{VideoCodecKey, VideoCodecH264},
                             {VideoWidthKey, m_width},
                             {VideoHeightKey, m_height},
                             {VideoCompressionPropertiesKey,
                              QVariantMap{{VideoAverageBitRateKey, qlonglong(video->estimatedDataRate())}}}});
        m_audioInput = AssetWriterInput::assetWriterInputWithMediaType(
            MediaTypeAudio, {{FormatIDKey, kAudioFormatMPEG4AAC},
                             {NumberOfChannelsKey, 2},
                             {ChannelLayoutKey, audioChannelLayoutData(kAudioChannelLayoutTag_Stereo)},
                             {SampleRateKey, 48000.0},
                             {EncoderBitRateKey, 192000}});
        m_videoInput->setExpectsMediaDataInRealTime(true);
        m_audioInput->setExpectsMediaDataInRealTime(true);
        if (!m_writer->addInput(m_videoInput) || !m_writer->addInput(m_audioInput))
            return fail(m_writer->error());
        if (!m_writer->startWriting())
            return fail(m_writer->error());
        const SampleCursorRef first = video->makeSampleCursorAtFirstSampleInDecodeOrder();
        // The session opens at the source's earliest presentation time, found by asking for a time
        // before every sample.
        m_writer->startSessionAtSourceTime(
            video->makeSampleCursorWithPresentationTimeStamp(MediaTime::negativeInfinity())->presentationTimeStamp());

        // Cursor times serve as times in this composition too, which relies on the track's own
        // range starting at zero, where it is inserted.
        m_readingComposition = MutableComposition::composition();
        auto track = m_readingComposition->addMutableTrackWithMediaType(MediaTypeVideo);
        if (!track->insertTimeRange(video->timeRange(), video, MediaTime::zero(), &error))
            return fail(error);

        auto videoQueue = DispatchQueue::create(QStringLiteral("reverse video queue"));
        // A promise cannot be copied, so the callbacks share it by pointer and pass it along until
        // the writer's completion handler fulfils it.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        m_videoInput->requestMediaDataWhenReadyOnQueue(videoQueue, [this, done]() { videoStep(done); });
        // Only waiting happens on this thread from here on; a chain that breaks off without
        // fulfilling the promise shows up as this timeout.
        if (finished.wait_for(std::chrono::minutes(5)) != std::future_status::ready)
            return fail("the copy never finished");
        return failure.isEmpty();
    }

    AssetWriterRef writer() const { return m_writer; }

private:
    // Keeps the first message, since later ones tend to follow from it. Returns false so that
    // callers can leave with it; the append loops ignore the result and carry on to the end, so
    // that the promise is still fulfilled.
    bool fail(const QString &message)
    {
        if (failure.isEmpty())
            failure = message;
        return false;
    }

    // Reads the batch that ends with the cursor's sample, latest sample first.
    bool readBatch()
    {
        // A reader goes through its range once, forwards, so each batch gets a new one.
        const AssetReaderRef reader = AssetReader::assetReaderWithAsset(m_readingComposition);
        // Both are taken before the cursor moves: they mark the end of the batch.
        const MediaTime old = m_cursor->presentationTimeStamp();
        const MediaTime oldDuration = m_cursor->currentSampleDuration();
        // Near the start the cursor goes back as far as it can. With 1000 frames the batches are
        // 999 to 699, 698 to 398, 397 to 97, then 96 to 0, which is only 97 frames.
        m_cursor->stepInPresentationOrderByCount(-kStepBack);
        const MediaTime start = m_cursor->presentationTimeStamp();
        // Through the old position's sample: up to its end.
        reader->setTimeRange(TimeRange::make(start, old - start + oldDuration));
        const auto output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
            m_readingComposition->tracksWithMediaType(MediaTypeVideo).front(),
            {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey),
              qulonglong(m_fullRange ? kCVPixelFormatType_420YpCbCr8BiPlanarFullRange
                                     : kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange)},
             {QString::fromLatin1(kCVPixelBufferWidthKey), m_width},
             {QString::fromLatin1(kCVPixelBufferHeightKey), m_height}});
        if (!output || !reader->canAddOutput(output)) {
            // Without this `videoStep` would ask for the same batch again and again; with it the
            // copy runs to its end and `run` reports the failure.
            m_samplesFinished = true;
            return fail("the batch output cannot be added");
        }
        // The pictures are only given new times, never written into, so the reader need not hand
        // out copies of its own.
        output->setAlwaysCopiesSampleData(false);
        reader->addOutput(output);
        if (!reader->startReading()) {
            m_samplesFinished = true;
            return fail(reader->error());
        }
        std::deque<SampleBufferRef> batch;
        std::deque<MediaTime> times;
        while (reader->status() == AssetReader::Status::Reading) {
            const SampleBufferRef sample = output->copyNextSampleBuffer();
            if (!sample)
                break;
            // Read forwards but pushed to the front, so the latest picture comes first; both
            // deques are filled alike and stay matched entry by entry.
            batch.push_front(sample);
            // Mirrored about the last picture: at 30 fps frame 999 gets 0 s, frame 699 gets 10 s
            // and frame 0 gets 33.3 s.
            times.push_front(m_lastTime - sample->outputPresentationTimeStamp());
        }
        // What was read before a failure is still written, but the recorded message makes `run`
        // answer false.
        if (reader->status() == AssetReader::Status::Failed)
            fail(reader->error());
        reader->cancelReading();
        batchSizes.push_back(int(batch.size()));
        m_samples = std::move(batch);
        m_times = std::move(times);
        // One step further, or the next batch would repeat this one's earliest picture. A step of
        // 0 means that picture was the movie's first.
        if (m_cursor->stepInPresentationOrderByCount(-1) == 0)
            m_samplesFinished = true;
        return true;
    }

    // Runs on the video queue whenever the input wants data. Its progress is kept in the members,
    // so a call that stops at a full input is continued by the next one. The very first call finds
    // no samples and just reads a batch.
    void videoStep(const std::shared_ptr<std::promise<void>> &done)
    {
        bool complete = false;
        while (m_videoInput->readyForMoreMediaData()) {
            if (!m_samples.empty()) {
                // Only the presentation time is given; duration and decode time are left invalid.
                const SampleBufferRef copy = m_samples.front()->createCopyWithNewTiming(
                    {MediaTime::invalid(), m_times.front(), MediaTime::invalid()});
                if (!copy || !m_videoInput->appendSampleBuffer(copy))
                    fail("a picture was refused: " + m_writer->error());
                // Dropped even when refused, so that the loop moves on.
                m_samples.pop_front();
                m_times.pop_front();
            }
            // Refilled only once the deque is empty, so no more than one batch of decoded pictures
            // is held here.
            if (m_samples.empty() && !m_samplesFinished)
                readBatch();
            // Both conditions are needed: the last batch sets `m_samplesFinished` while its own
            // pictures are still waiting to be appended.
            complete = m_samplesFinished && m_samples.empty();
            if (complete)
                break;
        }
        // The input is full, not finished; a later call goes on from here.
        if (!complete)
            return;
        m_videoInput->markAsFinished();
        reverseAudio(done);
    }

    // Decodes the whole sound into memory on the video queue, then leaves the appending to a
    // callback on a queue of its own.
    void reverseAudio(const std::shared_ptr<std::promise<void>> &done)
    {
        auto composition = MutableComposition::composition();
        auto track = composition->addMutableTrackWithMediaType(MediaTypeAudio);
        track->insertTimeRange(m_audioTrack->timeRange(), m_audioTrack, MediaTime::zero());
        const AssetReaderRef reader = AssetReader::assetReaderWithAsset(composition);
        const auto output = AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
            composition->tracksWithMediaType(MediaTypeAudio).empty()
                ? std::vector<AssetTrackRef>{}
                : std::vector<AssetTrackRef>{composition->tracksWithMediaType(MediaTypeAudio).front()},
            {{FormatIDKey, kAudioFormatLinearPCM},
             {LinearPCMBitDepthKey, 32},
             {LinearPCMIsFloatKey, true},
             {LinearPCMIsNonInterleaved, true},
             {LinearPCMIsBigEndianKey, false},
             {NumberOfChannelsKey, 2},
             {ChannelLayoutKey, audioChannelLayoutData(kAudioChannelLayoutTag_Stereo)},
             {SampleRateKey, 48000.0}});
        if (!output || !reader->canAddOutput(output)) {
            fail("the audio output cannot be added");
            // The promise must be fulfilled on this path too, or `run` would wait out its five
            // minutes.
            finish(done);
            return;
        }
        auto mix = MutableAudioMix::audioMix();
        mix->setInputParameters({MutableAudioMixInputParameters::audioMixInputParametersWithTrack(
            composition->tracksWithMediaType(MediaTypeAudio).front())});
        output->setAudioMix(mix);
        output->setAudioTimePitchAlgorithm(AudioTimePitchAlgorithmSpectral);
        reader->addOutput(output);
        m_samples.clear();
        m_times.clear();
        if (reader->startReading()) {
            while (reader->status() == AssetReader::Status::Reading) {
                const SampleBufferRef sample = output->copyNextSampleBuffer();
                if (!sample)
                    break;
                // Each channel reversed on its own.
                std::vector<std::vector<float>> channels = sample->audioChannels();
                // This works because the samples are asked for non-interleaved; reversing
                // interleaved ones would swap left and right.
                for (std::vector<float> &channel : channels)
                    std::reverse(channel.begin(), channel.end());
                m_samples.push_back(SampleBuffer::createForAudio(std::move(channels), sample->sampleRate(),
                                                                 sample->presentationTimeStamp()));
                // Kept in forward order, unlike the pictures' times: the buffers are taken from
                // the back instead.
                m_times.push_back(sample->presentationTimeStamp());
            }
        }
        if (reader->status() == AssetReader::Status::Failed)
            fail(reader->error());
        reader->cancelReading();
        // A member, because this method returns before the callback is done; the video queue can
        // be a local of `run`, which waits.
        m_audioQueue = DispatchQueue::create(QStringLiteral("reverse audio queue"));
        m_audioInput->requestMediaDataWhenReadyOnQueue(m_audioQueue, [this, done]() {
            while (m_audioInput->readyForMoreMediaData()) {
                // Also the way out when no sound was read at all: the first call ends the input.
                if (m_samples.empty()) {
                    m_audioInput->markAsFinished();
                    finish(done);
                    return;
                }
                // The last buffer takes the first time. With buffers at 0, 0.1 and 0.2 s, the last
                // only 0.03 s long, that short one goes to 0 and the first, full one to 0.2, so
                // the copy ends at 0.3 s instead of 0.23.
                const SampleBufferRef copy = m_samples.back()->createCopyWithNewTiming(
                    {MediaTime::invalid(), m_times.front(), MediaTime::invalid()});
                if (!copy || !m_audioInput->appendSampleBuffer(copy))
                    fail("a sound buffer was refused: " + m_writer->error());
                // Opposite ends: the samples run backwards while the times run forwards.
                m_samples.pop_back();
                m_times.pop_front();
            }
        });
    }

    // Must be reached exactly once per copy, as a promise accepts only one value.
    void finish(const std::shared_ptr<std::promise<void>> &done)
    {
        m_writer->finishWritingWithCompletionHandler([done]() { done->set_value(); });
    }

    AssetTrackRef m_audioTrack;
    // Between batches it stands on the latest sample not yet read.
    SampleCursorRef m_cursor;
    MediaTime m_lastTime;
    bool m_fullRange = false;
    int m_width = 0, m_height = 0;
    MutableCompositionRef m_readingComposition;
    AssetWriterRef m_writer;
    AssetWriterInputRef m_videoInput, m_audioInput;
    DispatchQueueRef m_audioQueue;
    // The next to append is at the front for pictures and at the back for sound.
    std::deque<SampleBufferRef> m_samples;
    // New times still to be given out; the next one is at the front in both phases.
    std::deque<MediaTime> m_times;
    // No batch is left to read, or one could not be set up; samples may still be waiting.
    bool m_samplesFinished = false;
};

// The first stream of that type, or an empty object when there is none or ffprobe gave nothing,
// which then fails the comparisons.
QJsonObject probeStream(const QString &path, const char *type)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                                        QStringLiteral("json"), QStringLiteral("-show_streams"), path});
    p.waitForFinished(60000);
    for (const QJsonValue &s : QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("streams").toArray())
        if (s.toObject().value("codec_type").toString() == QLatin1String(type))
            return s.toObject();
    return {};
}

// For fields ffprobe prints as strings; a field that is missing or a real JSON number gives 0,
// which is why the channel count is read with `toInt`.
double number(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString().toDouble();
}

// Empty when the file cannot be opened, which the size checks then catch.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Checks the copy in four steps: how it was read, what the container says, which source frame each
// picture shows, and where the tone lies.
TEST(ReverseCopy, BatchesReadBackwardsAndWrittenInReverseMakeTheReversedMovie)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffprobe is not installed";
    const QString sourcePath = ReaderFixtures::indexedFrames();
    ASSERT_FALSE(sourcePath.isEmpty());
    const AssetRef source = Asset::assetWithURL(QUrl::fromLocalFile(sourcePath));
    ASSERT_TRUE(source);
    QTemporaryDir dir;
    const QString destination = dir.filePath(QStringLiteral("indexed_reverse.mov"));

    ReverseCopy copy;
    ASSERT_TRUE(copy.run(source, destination)) << copy.failure.toStdString();
    ASSERT_EQ(copy.writer()->status(), AssetWriter::Status::Completed) << copy.writer()->error().toStdString();
    // Three batches of the step back and its starting sample, then what is left.
    EXPECT_EQ(copy.batchSizes, (std::vector<int>{301, 301, 301, 97}));

    const QJsonObject video = probeStream(destination, "video");
    const QJsonObject audio = probeStream(destination, "audio");
    EXPECT_EQ(video.value("codec_name").toString(), QStringLiteral("h264"));
    EXPECT_EQ(number(video, "nb_frames"), kFrames);
    EXPECT_NEAR(number(video, "duration"), kFrames / 30.0, 0.002);
    EXPECT_EQ(audio.value("codec_name").toString(), QStringLiteral("aac"));
    EXPECT_EQ(audio.value("channels").toInt(), 2);
    EXPECT_EQ(number(audio, "sample_rate"), 48000);
    // The buffers keep their lengths when reversed, so the short last one goes first and
    // the audio may end up to one read buffer (~0.1 s) longer than the source's.
    EXPECT_NEAR(number(audio, "duration"), kFrames / 30.0, 0.1);

    // Frame i of the copy shows the source's frame 999 − i.
    const QString luma = dir.filePath(QStringLiteral("luma.raw"));
    ASSERT_TRUE(MediaFixtures::runFfmpeg({"-i", destination, "-an", "-f", "rawvideo", "-pix_fmt", "gray", luma}));
    const QByteArray pictures = readAll(luma);
    // One byte per pixel at 160 by 120, so a missing or extra frame shows here before the loop
    // reads by offset.
    ASSERT_EQ(pictures.size(), qsizetype(kFrames) * 160 * 120);
    int wrong = 0;
    for (int i = 0; i < kFrames; ++i) {
        const auto *picture = reinterpret_cast<const unsigned char *>(pictures.constData()) + qsizetype(i) * 160 * 120;
        // Full-range grey from ffmpeg: black 0, white 255.
        int index = 0;
        // Ten blocks 16 pixels wide carry the number, lowest bit leftmost, each read at its centre
        // on row 60. The copy's first picture must give 999, so every block is bright but those of
        // bits 3 and 4.
        for (int bit = 0; bit < 10; ++bit)
            if (picture[60 * 160 + bit * 16 + 8] > 128)
                index |= 1 << bit;
        // Each mismatch is counted, but only the first five are printed.
        if (index != kFrames - 1 - i && ++wrong <= 5)
            ADD_FAILURE() << "frame " << i << " shows " << index;
    }
    EXPECT_EQ(wrong, 0);

    // The tone of the source's first second ends the copy; before it, silence.
    const QString sound = dir.filePath(QStringLiteral("sound.raw"));
    ASSERT_TRUE(MediaFixtures::runFfmpeg({"-i", destination, "-vn", "-ac", "1", "-f", "f32le", sound}));
    const QByteArray samples = readAll(sound);
    const auto *pcm = reinterpret_cast<const float *>(samples.constData());
    const qsizetype count = samples.size() / qsizetype(sizeof(float));
    // Keeps both windows below well inside the sound.
    ASSERT_GT(count, 48000 * 30);
    // Loudest sample in a range, cut to what exists; 0 for an empty one.
    auto peak = [&](qsizetype from, qsizetype to) {
        float p = 0;
        for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, count); ++i)
            p = std::max(p, std::abs(pcm[i]));
        return p;
    };
    // 48000 samples are one second and 4800 a tenth. The silence is checked up to 1.1 s before the
    // end and the tone from 0.9 s to 0.1 s before it, leaving room for the shift of up to one
    // buffer.
    EXPECT_LT(peak(0, count - 48000 - 4800), 0.01f);
    EXPECT_GT(peak(count - 48000 + 4800, count - 4800), 0.3f);
}
