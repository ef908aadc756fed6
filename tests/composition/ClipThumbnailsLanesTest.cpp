// Clip thumbnails of several media: a medium whose pictures are slow to come does not hold up
// the pictures of the next.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CompositionFixtures.h"
#include "support/TestEnvironment.h"
#include "composition/ClipThumbnails.h"
#include "composition/VideoImage.h"
#include "platform/media/Asset.h"

namespace clipthumbnailslanestest {

// Answers every time asked for with a grey picture, on a thread of its own, once `open` is
// true.
class GatedGenerator : public ClipFrameGenerator
{
public:
    explicit GatedGenerator(const std::atomic<bool> &open) : m_open(open) {}
    ~GatedGenerator() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void generate(const std::vector<MediaTime> &times, AssetImageGenerator::CompletionHandler handler) override
    {
        m_thread = std::thread([this, times, handler] {
            while (!m_open)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            QImage picture(8, 6, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::gray);
            for (const MediaTime &t : times)
                handler(t, picture, t, AssetImageGenerator::Result::Succeeded, QString());
        });
    }

private:
    const std::atomic<bool> &m_open;
    std::thread m_thread;
};

} // namespace clipthumbnailslanestest

using namespace clipthumbnailslanestest;

// The first medium's generator holds its pictures back; the second medium's, asked for after
// it, come meanwhile, and the first's once its generator lets them go.
TEST(ClipThumbnails, ASlowMediumDoesNotHoldUpTheNext)
{
    std::atomic<bool> firstOpen{false}, secondOpen{true};
    VideoImageRef clips[2];
    for (int i = 0; i < 2; ++i) {
        const QString path = CompositionFixtures::movie(QStringLiteral("lane%1.mp4").arg(i), 1,
                                                        CompositionFixtures::Sound::None);
        ASSERT_FALSE(path.isEmpty());
        clips[i] = std::make_shared<VideoImage>();
        clips[i]->asset = CompositionFixtures::assetOf(path);
    }
    ClipThumbnails thumbnails;
    thumbnails.setGeneratorMaker([&](const std::shared_ptr<Asset> &asset) -> ClipFrameGeneratorRef {
        return std::make_shared<GatedGenerator>(asset == clips[0]->asset ? firstOpen : secondOpen);
    });
    for (const VideoImageRef &clip : clips) {
        const DispatchGroupRef group = DispatchGroup::create();
        group->enter();
        thumbnails.previewThumbnails(clip, group);
        ASSERT_TRUE(clip->videoFrames);
        EXPECT_TRUE(clip->videoFrames->at(0).isNull());
    }
    EXPECT_TRUE(testenv::waitUntil([&] { return !clips[1]->videoFrames->at(0).isNull(); }))
        << "the second medium's picture waited for the first's";
    EXPECT_TRUE(clips[0]->videoFrames->at(0).isNull());
    firstOpen = true;
    EXPECT_TRUE(testenv::waitUntil([&] { return !clips[0]->videoFrames->at(0).isNull(); }));
    EXPECT_TRUE(testenv::waitUntil([&] { return !thumbnails.isMaking(); }));
}
