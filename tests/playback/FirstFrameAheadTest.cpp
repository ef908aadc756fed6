// The first frame whose colour tags the player set-up reads (a medium that does not declare
// them) is decoded while the medium opens, on its loading thread: the set-up, on the main
// thread, finds it done. A medium that declares its tags has no frame decoded at all.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "ControllerTestSupport.h"
#include "app/GLVideoController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "playback/FirstFrameDecoder.h"
#include "playback/MediumOpening.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace firstframeaheadtest {

// Waits without a turn of the event loop (so nothing the main thread is asked to do runs)
// until `done`, for as long as a busy machine may take.
bool waitWithoutEvents(const std::function<bool()> &done)
{
    for (int i = 0; i < 6000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TEST(FirstFrameAhead, IsDecodedWhileTheMediumOpensWhenItsTrackDoesNotDeclareItsTags)
{
    const struct
    {
        QString path;
        bool declaresTags;
    } cases[] = {{controllertest::untaggedMovie(), false}, {MediaFixtures::h264Aac1080p30(), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_FALSE(c.path.isEmpty());
        GLVideoController controller;
        const std::shared_ptr<Asset> asset = Asset::assetWithURL(QUrl::fromLocalFile(c.path));
        ASSERT_TRUE(asset);
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
        controller.assembly().opening().prepareVideoForAsset(asset, semaphore);
        ASSERT_TRUE(waitWithoutEvents([&] { return asset->statusOfValueForKey(AssetKeyTracks) == Asset::KeyValueStatus::Loaded; }));
        const std::vector<AssetTrackRef> video = asset->tracksWithMediaType(MediaTypeVideo);
        ASSERT_FALSE(video.empty());
        if (!c.declaresTags) {
            EXPECT_TRUE(waitWithoutEvents([&] { return FirstFrameDecoder::isDecoded(video.front()); }));
            EXPECT_FALSE(controller.player()) << "the set-up waits for the main thread's event loop";
        }
        ASSERT_TRUE(testenv::waitUntil([&] { return semaphore->wait(0); }, 60000));
        ASSERT_TRUE(controller.player());
        EXPECT_EQ(FirstFrameDecoder::isDecoded(video.front()), !c.declaresTags);
        // The colours the output converts to follow declared tags; an untagged frame leaves none.
        EXPECT_EQ(controller.playback().colourSetup().colorProperties.has_value(), c.declaresTags);
    }
}

} // namespace firstframeaheadtest
