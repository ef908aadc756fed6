#include "support/MediaFixtures.h"
#include "ReaderFixtures.h"

#include "platform/media/AssetImageGenerator.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/TrackFrameSource.h"

#include "platform/foundation/ThreadPriority.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

AssetImageGeneratorRef generatorFor(const QString &path)
{
    return path.isEmpty() ? nullptr : AssetImageGenerator::assetImageGeneratorWithAsset(Asset::assetWithURL(QUrl::fromLocalFile(path)));
}

struct Answer
{
    MediaTime requested;
    MediaTime actual;
    AssetImageGenerator::Result result;
    QSize size;
    QImage image;
};

// Runs an asynchronous generation and waits for its `count` answers.
std::vector<Answer> generate(AssetImageGenerator &generator, const std::vector<MediaTime> &times,
                             bool cancelAfterFirst = false)
{
    std::mutex lock;
    std::condition_variable done;
    std::vector<Answer> answers;
    generator.generateCGImagesAsynchronouslyForTimes(
        times, [&](const MediaTime &requested, const QImage &image, const MediaTime &actual,
                   AssetImageGenerator::Result result, const QString &) {
            if (cancelAfterFirst)
                generator.cancelAllCGImageGeneration();
            std::lock_guard guard(lock);
            answers.push_back({requested, actual, result, image.size(), image});
            done.notify_all();
        });
    std::unique_lock guard(lock);
    done.wait(guard, [&] { return answers.size() == times.size(); });
    return answers;
}

} // namespace

TEST(AssetImageGeneratorTest, PicturesFitInsideTheMaximumSizeWithoutEnlarging)
{
    const struct {
        const char *what;
        QString path;
        bool appliesTransform;
        Size maximum;
        QSize expected;
    } cases[] = {
        {"1080p in 320x240", MediaFixtures::h264Aac1080p30(), true, {320, 240}, {320, 180}},
        {"portrait turned upright", MediaFixtures::portrait(), true, {60, 60}, {45, 60}},
        {"portrait as stored", MediaFixtures::portrait(), false, {60, 60}, {60, 45}},
        {"never enlarged", MediaFixtures::portrait(), true, {1000, 1000}, {120, 160}},
        {"no maximum", ReaderFixtures::tinyMovie(), false, {0, 0}, {64, 48}},
        {"non-square pixels at the shape they are shown", MediaFixtures::anamorphic(), false, {0, 0}, {213, 120}},
        {"non-square pixels fitted", MediaFixtures::anamorphic(), true, {100, 100}, {100, 56}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const AssetImageGeneratorRef generator = generatorFor(c.path);
        ASSERT_TRUE(generator);
        generator->setAppliesPreferredTrackTransform(c.appliesTransform);
        generator->setMaximumSize(c.maximum);
        MediaTime actual;
        QString error;
        const QImage image = generator->copyCGImageAtTime(MediaTime::make(1, 10), &actual, &error);
        ASSERT_FALSE(image.isNull()) << error.toStdString();
        EXPECT_EQ(image.size(), c.expected);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_NEAR(actual.seconds(), 0.1, 0.034);
    }
}

// A reduced picture is converted from the decoded frame straight to its size, as a reduced
// preview's frames are: the same picture, where one converted at full size and then reduced
// cost a large movie's whole picture twice over (a strip's thumbnails of a 4K clip beside its
// playing preview) and came out a level or so off in its colours.
TEST(AssetImageGeneratorTest, AReducedPictureIsWhatAReducedRenderShows)
{
    const QString path = MediaFixtures::h264Aac1080p30();
    const AssetImageGeneratorRef generator = generatorFor(path);
    ASSERT_TRUE(generator);
    generator->setMaximumSize(Size{320, 240});
    MediaTime actual;
    QString error;
    const QImage thumbnail = generator->copyCGImageAtTime(MediaTime::make(1, 4), &actual, &error);
    ASSERT_FALSE(thumbnail.isNull()) << error.toStdString();
    ASSERT_EQ(thumbnail.size(), QSize(320, 180));

    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
    const std::vector<AssetTrackRef> tracks = asset->tracksWithMediaType(MediaTypeVideo);
    ASSERT_FALSE(tracks.empty());
    TrackFrameSource reduced(tracks.front(), kCVPixelFormatType_32BGRA, {}, {}, {}, 320.0 / 1920.0);
    const PixelBufferRef frame = reduced.frameAtTime(MediaTime::make(1, 4));
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width(), 320);
    ASSERT_EQ(frame->height(), 180);
    double difference = 0;
    for (int y = 0; y < 180; ++y) {
        const uchar *ours = thumbnail.constScanLine(y);
        const auto *render = static_cast<const uchar *>(frame->baseAddress()) + size_t(y) * frame->bytesPerRow();
        for (int x = 0; x < 320 * 4; ++x)
            difference += std::abs(int(ours[x]) - int(render[x]));
    }
    EXPECT_LT(difference / (320.0 * 180.0 * 4.0), 0.05);
}

TEST(AssetImageGeneratorTest, AsynchronousAnswersComeOnePerTimeInOrder)
{
    const AssetImageGeneratorRef generator = generatorFor(ReaderFixtures::tinyMovie());
    ASSERT_TRUE(generator);
    const std::vector<MediaTime> times{MediaTime::make(4, 10), MediaTime::make(0, 1), MediaTime::make(10, 1),
                                       MediaTime::positiveInfinity()};
    const std::vector<Answer> answers = generate(*generator, times);
    ASSERT_EQ(answers.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(answers[i].requested, times[i]);
        EXPECT_EQ(answers[i].result, AssetImageGenerator::Result::Succeeded);
        EXPECT_EQ(answers[i].size, QSize(64, 48));
    }
    EXPECT_NEAR(answers[0].actual.seconds(), 12.0 / 30.0, 1e-3);
    EXPECT_NEAR(answers[1].actual.seconds(), 0.0, 1e-3);
    // At or after the end: the last frame.
    EXPECT_NEAR(answers[2].actual.seconds(), 14.0 / 30.0, 1e-3);
    EXPECT_NEAR(answers[3].actual.seconds(), 14.0 / 30.0, 1e-3);
}

// A strip's pictures of a 4K clip decode the whole clip: they are made below the priority
// of the caller (and of a playing preview), so that they take only what playback leaves.
TEST(AssetImageGeneratorTest, BatchesAreMadeBelowTheCallersPriority)
{
    const AssetImageGeneratorRef generator = generatorFor(ReaderFixtures::tinyMovie());
    ASSERT_TRUE(generator);
    const auto niceOfThisThread = [] {
        errno = 0;
        return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    };
    std::promise<int> workerNice;
    generator->generateCGImagesAsynchronouslyForTimes(
        {MediaTime::zero()}, [&](const MediaTime &, const QImage &, const MediaTime &, AssetImageGenerator::Result,
                                 const QString &) { workerNice.set_value(niceOfThisThread()); });
    EXPECT_GT(workerNice.get_future().get(), niceOfThisThread());
}

// While a playing preview needs the processors (a claim of foreground work is held), the
// pictures of a batch wait, a decoded packet at a time; they come once it lets go, and a
// cancel ends the wait.
TEST(AssetImageGeneratorTest, BatchesWaitWhileAPlayingPreviewNeedsTheProcessors)
{
    // The generator is made after what its handler writes to, so that it is gone (its
    // workers joined) before they are, however the test ends.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<AssetImageGenerator::Result> results;
    const AssetImageGeneratorRef generator = generatorFor(ReaderFixtures::tinyMovie());
    ASSERT_TRUE(generator);
    const auto answered = [&](size_t n, int ms) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return results.size() >= n; });
    };
    const auto handler = [&](const MediaTime &, const QImage &, const MediaTime &, AssetImageGenerator::Result result,
                             const QString &) {
        std::lock_guard guard(lock);
        results.push_back(result);
        changed.notify_all();
    };

    ForegroundWork::Claim claim = ForegroundWork::claim();
    generator->generateCGImagesAsynchronouslyForTimes({MediaTime::make(1, 10)}, handler);
    EXPECT_FALSE(answered(1, 300)) << "made while playback needed the processors";
    claim.reset();
    ASSERT_TRUE(answered(1, 5000));
    EXPECT_EQ(results[0], AssetImageGenerator::Result::Succeeded);

    claim = ForegroundWork::claim();
    generator->generateCGImagesAsynchronouslyForTimes({MediaTime::make(2, 10)}, handler);
    EXPECT_FALSE(answered(2, 200));
    generator->cancelAllCGImageGeneration();
    ASSERT_TRUE(answered(2, 5000)) << "the cancel did not end the wait";
    EXPECT_EQ(results[1], AssetImageGenerator::Result::Cancelled);
}

TEST(AssetImageGeneratorTest, AudioOnlyFailsAndCancelledRequestsSaySo)
{
    const AssetImageGeneratorRef audioOnly = generatorFor(ReaderFixtures::tone(1));
    ASSERT_TRUE(audioOnly);
    QString error;
    EXPECT_TRUE(audioOnly->copyCGImageAtTime(MediaTime::zero(), nullptr, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(generate(*audioOnly, {MediaTime::zero()}).front().result, AssetImageGenerator::Result::Failed);

    const AssetImageGeneratorRef generator = generatorFor(ReaderFixtures::tinyMovie());
    ASSERT_TRUE(generator);
    const std::vector<Answer> answers =
        generate(*generator, {MediaTime::zero(), MediaTime::make(1, 10), MediaTime::make(2, 10)}, true);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].result, AssetImageGenerator::Result::Succeeded);
    EXPECT_EQ(answers[1].result, AssetImageGenerator::Result::Cancelled);
    EXPECT_EQ(answers[2].result, AssetImageGenerator::Result::Cancelled);
    EXPECT_EQ(answers[2].requested, MediaTime::make(2, 10));
}

TEST(AssetImageGeneratorTest, ABatchGivesTheSamePicturesAsSinglePictures)
{
    // A batch decodes forward through one source: forward steps inside a group of pictures,
    // a jump ahead, a step back, the end, and damage must all give what a lone request gives.
    const struct {
        const char *what;
        QString path;
        std::vector<MediaTime> times;
    } cases[] = {
        {"B-pictures, one sync sample", MediaFixtures::indexedFramesWithBFrames(),
         {MediaTime::make(5, 30), MediaTime::make(6, 30), MediaTime::make(20, 30), MediaTime::make(59, 30),
          MediaTime::make(2, 30), MediaTime::make(40, 30), MediaTime::make(10, 1)}},
        {"a sync sample every 30 frames", ReaderFixtures::indexedFrames(),
         {MediaTime::make(1, 1), MediaTime::make(31, 30), MediaTime::make(10, 1), MediaTime::make(3, 1),
          MediaTime::make(33, 1)}},
        {"damaged", ReaderFixtures::damaged(),
         {MediaTime::make(1, 10), MediaTime::make(5, 10), MediaTime::make(9, 10), MediaTime::make(2, 10)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const AssetImageGeneratorRef batch = generatorFor(c.path);
        const AssetImageGeneratorRef single = generatorFor(c.path);
        ASSERT_TRUE(batch && single);
        const std::vector<Answer> answers = generate(*batch, c.times);
        ASSERT_EQ(answers.size(), c.times.size());
        for (size_t i = 0; i < c.times.size(); ++i) {
            SCOPED_TRACE(i);
            MediaTime actual;
            QString error;
            const QImage alone = single->copyCGImageAtTime(c.times[i], &actual, &error);
            EXPECT_EQ(answers[i].image.isNull(), alone.isNull());
            EXPECT_TRUE(answers[i].image == alone);
            if (!alone.isNull()) {
                EXPECT_EQ(answers[i].actual, actual);
            }
        }
    }
}
