// Clip thumbnails: how many, at which times, made only when asked for (a black picture for a
// time that fails), shared by the reversed list and by copies, the poster made with them,
// and the picture cache that bounds them.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

#include "CompositionFixtures.h"
#include "support/TestEnvironment.h"
#include "composition/ClipPictureCache.h"
#include "composition/ClipThumbnails.h"
#include "composition/VideoCompositionController.h"
#include "platform/image/NamedImageTable.h"
#include "platform/media/Asset.h"

namespace clipthumbnailstest {

using CompositionFixtures::Sound;

// Answers on a thread of its own, in the order asked, with a picture whose red value is five
// times the time asked for (the index of a thumbnail 0.2 s apart); the time `failing` (in
// fifths of a second) fails. Keeps every time it was asked for.
class FakeFrameGenerator : public ClipFrameGenerator
{
public:
    explicit FakeFrameGenerator(int failing = -1) : m_failing(failing) {}
    ~FakeFrameGenerator() override
    {
        for (std::thread &thread : m_threads)
            thread.join();
    }
    std::vector<MediaTime> requested() const
    {
        const std::lock_guard lock(m_lock);
        return m_requested;
    }

    void generate(const std::vector<MediaTime> &times, AssetImageGenerator::CompletionHandler handler) override
    {
        const std::lock_guard lock(m_lock);
        m_requested.insert(m_requested.end(), times.begin(), times.end());
        m_threads.emplace_back([times, handler, failing = m_failing] {
            for (const MediaTime &t : times) {
                const int fifth = int(std::lround(t.seconds() * 5));
                QImage image(8, 6, QImage::Format_ARGB32);
                image.fill(QColor(fifth, 0, 0));
                if (fifth == failing)
                    handler(t, QImage(), MediaTime::invalid(), AssetImageGenerator::Result::Failed, "no");
                else
                    handler(t, image, t, AssetImageGenerator::Result::Succeeded, QString());
            }
        });
    }

private:
    int m_failing;
    mutable std::mutex m_lock;
    std::vector<MediaTime> m_requested;
    std::vector<std::thread> m_threads;
};

VideoImageRef clipOf(const QString &path)
{
    auto clip = std::make_shared<VideoImage>();
    clip->asset = CompositionFixtures::assetOf(path);
    return clip;
}

// The picture once made: asked for until it comes.
QImage madePicture(const std::function<QImage()> &picture)
{
    QImage made;
    testenv::waitUntil([&] { return !(made = picture()).isNull(); }, 10000);
    return made;
}

class ClipThumbnailsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = CompositionFixtures::movie(QStringLiteral("ten25.mp4"), 10, Sound::None, 25);
        ASSERT_FALSE(path.isEmpty());
        thumbnails.setGeneratorMaker([this](const std::shared_ptr<Asset> &) { return generator; });
        thumbnails.setPicturesMade([this] { ++told; });
    }
    // A clip of the 10 s, 25 fps movie with its thumbnails set up.
    VideoImageRef setUpClip()
    {
        const VideoImageRef clip = clipOf(path);
        const DispatchGroupRef group = DispatchGroup::create();
        group->enter();
        thumbnails.previewThumbnails(clip, group);
        EXPECT_EQ(group->count(), 0) << "the group is left at once, nothing being waited for";
        return clip;
    }

    QString path;
    std::shared_ptr<FakeFrameGenerator> generator = std::make_shared<FakeFrameGenerator>(3);
    ClipThumbnails thumbnails;
    int told = 0;
};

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

TEST_F(ClipThumbnailsTest, TimesAreSetUpAtOncePicturesMadeOnlyWhenAskedFor)
{
    const VideoImageRef clip = setUpClip();
    // 10 s at 25 fps: 50 times, 0.2 s apart, in the track's time scale; nothing made yet.
    ASSERT_EQ(clip->videoFrames->size(), 50);
    ASSERT_EQ(clip->videoTimes->size(), 50);
    for (qsizetype j = 0; j < 50; ++j)
        EXPECT_EQ(clip->videoTimes->at(j), MediaTime::makeWithSeconds(double(j) * 0.2, 600)) << j;
    testenv::spin(50);
    EXPECT_TRUE(generator->requested().empty());

    // Asked for, a picture comes on the main thread and the window is told (in a later turn
    // of the event loop, once for the pictures of one turn); the one whose time fails comes
    // black.
    EXPECT_TRUE(clip->videoFrames->at(4).isNull());
    EXPECT_EQ(qRed(madePicture([&] { return clip->videoFrames->at(4); }).pixel(0, 0)), 4);
    EXPECT_TRUE(testenv::waitUntil([&] { return told >= 1; })) << "the window was not told";
    const QImage failed = madePicture([&] { return clip->videoFrames->at(3); });
    EXPECT_EQ(failed.size(), QSize(320, 240));
    EXPECT_EQ(qRed(failed.pixel(10, 10)), 0);
    EXPECT_EQ(generator->requested(), (std::vector<MediaTime>{clip->videoTimes->at(4), clip->videoTimes->at(3)}));

    // The reversed list shows the same pictures from the end, made once for both; a copy of
    // the clip shares them and gets none set up.
    ASSERT_EQ(clip->reversedVideoFrames->size(), 50);
    EXPECT_EQ(qRed(clip->reversedVideoFrames->at(45).pixel(0, 0)), 4);
    const VideoImageRef copy = clipOf(path);
    copy->videoFrames = clip->videoFrames;
    copy->videoTimes = clip->videoTimes;
    const DispatchGroupRef group = DispatchGroup::create();
    group->enter();
    thumbnails.previewThumbnails(copy, group);
    EXPECT_EQ(group->count(), 0);
    EXPECT_EQ(copy->videoFrames, clip->videoFrames);
    testenv::spin(50);
    EXPECT_EQ(generator->requested().size(), 2u);
}

TEST_F(ClipThumbnailsTest, APosterMadeWithTheThumbnailsIsTheLastPictureOfAShortMedium)
{
    // The poster of a clip read from a project is made when the strip first shows it: the
    // picture at the earlier of the end and 10 s.
    const VideoImageRef clip = clipOf(path);
    clip->posterMadeWhenShown = true;
    clip->duration = 10;
    clip->currentDuration = 10;
    const DispatchGroupRef group = DispatchGroup::create();
    group->enter();
    thumbnails.previewThumbnails(clip, group);
    EXPECT_TRUE(clip->imageRepresentation().isNull());
    EXPECT_EQ(qRed(madePicture([&] { return clip->imageRepresentation(); }).pixel(0, 0)), 50);
    EXPECT_EQ(generator->requested(), (std::vector<MediaTime>{MediaTime::make(10, 1)}));
}

TEST_F(ClipThumbnailsTest, TheCacheKeepsItsBudgetAndPicturesLetGoAreMadeAgain)
{
    ClipPictureCache &cache = ClipPictureCache::shared();
    const qint64 budget = cache.budget();
    const qint64 picture = 8 * 6 * 4;
    cache.setBudget(3 * picture);
    const VideoImageRef clip = setUpClip();
    for (const qsizetype j : {10, 11, 12, 13})
        madePicture([&] { return clip->videoFrames->at(j); });
    EXPECT_LE(cache.bytes(), 3 * picture);
    const quint64 before = clip->videoFrames->generation();
    // The first one made went first; asked for again, it is made again.
    EXPECT_EQ(qRed(madePicture([&] { return clip->videoFrames->at(10); }).pixel(0, 0)), 10);
    EXPECT_GT(clip->videoFrames->generation(), before);
    EXPECT_EQ(generator->requested().size(), 5u);
    cache.setBudget(budget);
}

TEST(ClipThumbnails, TheRealGeneratorMakesUprightPicturesOfTheMedium)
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
        ASSERT_EQ(clip->videoFrames->size(), 6);
        for (qsizetype j = 0; j < 6; ++j) {
            const QImage image = madePicture([&] { return clip->videoFrames->at(j); });
            EXPECT_TRUE(image.width() <= 320 && image.height() <= 240 && !image.isNull()) << j;
        }
    }
}

} // namespace clipthumbnailstest
