// Clip thumbnails: how many, at which times, a black picture for a time that fails, the
// reversed list, and the group left exactly once.

#include <gtest/gtest.h>

#include <thread>

#include "CompositionFixtures.h"
#include "support/TestEnvironment.h"
#include "composition/ClipThumbnails.h"
#include "composition/VideoCompositionController.h"
#include "platform/image/NamedImageTable.h"
#include "platform/media/Asset.h"

namespace {

using CompositionFixtures::Sound;

// Answers on a thread of its own, in the order asked, with a picture whose red value is the
// time's index; the time at `failing` fails.
class FakeFrameGenerator : public ClipFrameGenerator
{
public:
    explicit FakeFrameGenerator(int failing) : m_failing(failing) {}
    ~FakeFrameGenerator() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<MediaTime> requested;
    int calls = 0;

    void finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    void generate(const std::vector<MediaTime> &times, AssetImageGenerator::CompletionHandler handler) override
    {
        ++calls;
        requested = times;
        m_thread = std::thread([times, handler, failing = m_failing] {
            for (size_t i = 0; i < times.size(); ++i) {
                QImage image(8, 6, QImage::Format_ARGB32);
                image.fill(QColor(int(i), 0, 0));
                const MediaTime actual = times[i] + MediaTime::make(1, 600);
                if (int(i) == failing)
                    handler(times[i], QImage(), MediaTime::invalid(), AssetImageGenerator::Result::Failed, "no");
                else
                    handler(times[i], image, actual, AssetImageGenerator::Result::Succeeded, QString());
            }
        });
    }

private:
    int m_failing;
    std::thread m_thread;
};

VideoImageRef clipOf(const QString &path)
{
    auto clip = std::make_shared<VideoImage>();
    clip->asset = CompositionFixtures::assetOf(path);
    return clip;
}

} // namespace

TEST(ClipThumbnails, CountFollowsTheFrameRate)
{
    const struct
    {
        double rate;
        int count;
    } cases[] = {{29.97, 60}, {25, 50}, {12, 24}, {0, 60}, {120, 60}};
    for (const auto &c : cases)
        EXPECT_EQ(ClipThumbnails::thumbnailCount(c.rate), c.count) << c.rate;
}

TEST(ClipThumbnails, EveryTimeGetsAPictureAndTheGroupIsLeftOnce)
{
    const QString path = CompositionFixtures::movie(QStringLiteral("ten25.mp4"), 10, Sound::None, 25);
    ASSERT_FALSE(path.isEmpty());
    ClipThumbnails thumbnails;
    std::shared_ptr<FakeFrameGenerator> generator = std::make_shared<FakeFrameGenerator>(3);
    thumbnails.setGeneratorMaker([&](const std::shared_ptr<Asset> &) { return generator; });
    const VideoImageRef clip = clipOf(path);

    // The test holds one entry of its own: a second leave would take it.
    const DispatchGroupRef group = DispatchGroup::create();
    group->enter();
    group->enter();
    thumbnails.previewThumbnails(clip, group);
    ASSERT_TRUE(testenv::waitUntil([&] { return group->count() == 1; }, 10000));
    testenv::spin(50);
    EXPECT_EQ(group->count(), 1);

    // 10 s at 25 fps: 50 times, 0.2 s apart, in the track's time scale.
    ASSERT_EQ(generator->requested.size(), 50u);
    for (size_t j = 0; j < 50; ++j)
        EXPECT_EQ(generator->requested[j], MediaTime::makeWithSeconds(double(j) * 0.2, 600)) << j;
    ASSERT_EQ(clip->videoFrames->size(), 50);
    ASSERT_EQ(clip->videoTimes->size(), 50);
    EXPECT_EQ(clip->videoTimes->at(2), generator->requested[2] + MediaTime::make(1, 600));
    const QImage failed = clip->videoFrames->at(3);
    EXPECT_EQ(failed.size(), QSize(320, 240));
    EXPECT_EQ(qRed(failed.pixel(10, 10)), 0);
    EXPECT_EQ(clip->videoTimes->at(3), generator->requested[3]);
    EXPECT_EQ(qRed(clip->videoFrames->at(4).pixel(0, 0)), 4);
    ASSERT_EQ(clip->reversedVideoFrames->size(), 50);
    EXPECT_EQ(qRed(clip->reversedVideoFrames->first().pixel(0, 0)), 49);
    EXPECT_EQ(qRed(clip->reversedVideoFrames->last().pixel(0, 0)), 0);

    // A clip that has its lists (a copy shares its source's) gets none made.
    const VideoImageRef copy = clipOf(path);
    copy->videoFrames = clip->videoFrames;
    copy->videoTimes = clip->videoTimes;
    group->enter();
    thumbnails.previewThumbnails(copy, group);
    EXPECT_EQ(group->count(), 1);
    EXPECT_EQ(generator->calls, 1);
    group->leave();
}

TEST(ClipThumbnails, PicturesJoinTheClipOnTheMainThreadOnly)
{
    // The window reads a clip's lists on the main thread while the generator works: nothing
    // may be written into them from the generator's thread.
    const QString path = CompositionFixtures::movie(QStringLiteral("ten25.mp4"), 10, Sound::None, 25);
    ASSERT_FALSE(path.isEmpty());
    ClipThumbnails thumbnails;
    std::shared_ptr<FakeFrameGenerator> generator = std::make_shared<FakeFrameGenerator>(-1);
    thumbnails.setGeneratorMaker([&](const std::shared_ptr<Asset> &) { return generator; });
    const VideoImageRef clip = clipOf(path);
    const DispatchGroupRef group = DispatchGroup::create();
    group->enter();
    thumbnails.previewThumbnails(clip, group);
    generator->finish();
    EXPECT_TRUE(clip->videoFrames->isEmpty());
    EXPECT_TRUE(clip->videoTimes->isEmpty());
    EXPECT_FALSE(clip->reversedVideoFrames);
    EXPECT_EQ(group->count(), 1);
    ASSERT_TRUE(testenv::waitUntil([&] { return group->count() == 0; }, 10000));
    EXPECT_EQ(clip->videoFrames->size(), 50);
    EXPECT_EQ(clip->videoTimes->size(), 50);
    ASSERT_TRUE(clip->reversedVideoFrames);
    EXPECT_EQ(clip->reversedVideoFrames->size(), 50);
}

TEST(ClipThumbnails, TheWindowRefreshMakesThemFromTheMediumAndClearsTheWorkingFlag)
{
    const QString path = CompositionFixtures::movie(QStringLiteral("three.mp4"), 1, Sound::None, 3);
    ASSERT_FALSE(path.isEmpty());
    NamedImageTable names;
    VideoCompositionController clips(names);
    clips.awakeFromNib();
    clips.updateDataSourceWithArray(ClipSource{nullptr, QUrl::fromLocalFile(path), CompositionFixtures::assetOf(path)});
    clips.updateDataSourceWithArray(ClipSource{nullptr, QUrl::fromLocalFile(path), CompositionFixtures::assetOf(path)});
    int completions = 0;
    clips.updateThumbnailsOfAllClips([&] { ++completions; });
    EXPECT_TRUE(clips.videoCompositionIsWorking());
    ASSERT_TRUE(testenv::waitUntil([&] { return completions == 1; }, 20000));
    EXPECT_FALSE(clips.videoCompositionIsWorking());
    for (const VideoImageRef &clip : clips.videoImages()) {
        ASSERT_TRUE(clip->videoFrames);
        EXPECT_EQ(clip->videoFrames->size(), 6);
        for (const QImage &image : *clip->videoFrames)
            EXPECT_TRUE(image.width() <= 320 && image.height() <= 240 && !image.isNull());
    }
}
