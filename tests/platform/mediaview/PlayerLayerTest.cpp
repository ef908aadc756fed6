/*
 * Runs a PlayerLayer in a real window against a Player whose audio output is timed by a
 * hand-driven clock. Frames travel from the player's current item, through an output attached to
 * that item, to the layer's display layer, where the tests read them back as frame numbers.
 * Decoding and painting finish later, so picture checks poll with a timeout, while checks on
 * attached outputs follow the call directly.
 */
#include "platform/mediaview/PlayerLayer.h"

#include "platform/media/Asset.h"
#include "platform/media/ManualPlayerClock.h"
#include "platform/media/Player.h"
#include "platform/media/WallClockAudioOutput.h"

#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class PlayerLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The output shares the fixture's clock, so a test moves playback on by calling advance().
        player = std::make_unique<Player>(std::make_unique<WallClockAudioOutput>(clock));
        layer.resize(320, 240);
        layer.show();
        ASSERT_TRUE(testenv::waitUntil([&] { return layer.windowHandle() && layer.windowHandle()->isExposed(); }));
    }

    PlayerItemRef newItem()
    {
        const QString path = MediaFixtures::indexedFrames();
        EXPECT_FALSE(path.isEmpty());
        return PlayerItem::playerItemWithAsset(Asset::assetWithURL(QUrl::fromLocalFile(path)));
    }

    // The frame on the layer (by the time the output gave it), once its picture is there.
    int shownIndex()
    {
        // Both sample and picture are required, since a sample can be current before its bitmap
        // exists; -1 means not there yet.
        const SampleBufferRef sample = layer.displayLayer()->currentSampleBuffer();
        if (!sample || layer.displayLayer()->displayedImage().isNull())
            return -1;
        // Rounding absorbs floating-point error: 20/30 s times 30 gives 20 even if the product
        // lands just below it.
        return int(std::lround(sample->presentationTimeStamp().seconds() * 30.0));
    }

    ManualPlayerClockRef clock = ManualPlayerClock::create(0.0);
    std::unique_ptr<Player> player;
    // Declared after the player, so it is destroyed first, while the player still exists.
    PlayerLayer layer;
};

TEST_F(PlayerLayerTest, ShowsThePlayersFrameAspectFitWithItsShadow)
{
    EXPECT_EQ(layer.videoGravity(), SampleBufferDisplayLayer::VideoGravity::ResizeAspect);
    EXPECT_EQ(layer.displayLayer()->shadowRadius(), 3.0);
    layer.setPlayer(player.get());
    player->replaceCurrentItemWithPlayerItem(newItem());
    ASSERT_TRUE(testenv::waitUntil([&] { return layer.isReadyForDisplay() && shownIndex() >= 0; }, 20000));
    EXPECT_EQ(shownIndex(), 0);
    EXPECT_EQ(layer.displayLayer()->displayedImage().size(), QSize(64, 48));
    // 64x48 in 320x240 fills it exactly.
    EXPECT_EQ(layer.videoRect(), QRectF(0, 0, 320, 240));
}

TEST_F(PlayerLayerTest, PausedItFollowsSeeksAndPlayingItFollowsTheClock)
{
    layer.setPlayer(player.get());
    const PlayerItemRef item = newItem();
    player->replaceCurrentItemWithPlayerItem(item);
    ASSERT_TRUE(testenv::waitUntil([&] { return shownIndex() == 0; }, 20000));

    // Zero tolerance on both sides asks for exactly frame 20, not a nearby one.
    player->seekToTime(MediaTime::make(20, 30), MediaTime::zero(), MediaTime::zero());
    EXPECT_TRUE(testenv::waitUntil([&] { return shownIndex() == 20; }, 10000)) << shownIndex();

    player->play();
    for (int i = 0; i < 10; ++i) {
        clock->advance(1.0 / 30.0);
        // Runs between steps so each clock change can reach the layer before the next.
        testenv::spin(20);
    }
    // Ten steps of 1/30 s from frame 20 lead to about frame 30; accepting 29 allows one frame of
    // lag.
    EXPECT_TRUE(testenv::waitUntil([&] { return shownIndex() >= 29; }, 10000)) << shownIndex();
    player->pause();
}

TEST_F(PlayerLayerTest, ItsOutputFollowsTheCurrentItemAndLeavesWithThePlayer)
{
    layer.setPlayer(player.get());
    const PlayerItemRef first = newItem();
    player->replaceCurrentItemWithPlayerItem(first);
    ASSERT_EQ(first->outputs().size(), 1u);

    const PlayerItemRef second = newItem();
    player->replaceCurrentItemWithPlayerItem(second);
    EXPECT_TRUE(first->outputs().empty());
    ASSERT_EQ(second->outputs().size(), 1u);
    EXPECT_TRUE(testenv::waitUntil([&] { return layer.isReadyForDisplay(); }, 20000));

    layer.setPlayer(nullptr);
    EXPECT_TRUE(second->outputs().empty());
    EXPECT_FALSE(layer.isReadyForDisplay());
}

TEST_F(PlayerLayerTest, OutlivesItsPlayer)
{
    layer.setPlayer(player.get());
    player->replaceCurrentItemWithPlayerItem(newItem());
    ASSERT_TRUE(testenv::waitUntil([&] { return layer.isReadyForDisplay(); }, 20000));
    // Destroys the player while the layer still refers to it; the layer must drop its pointer by
    // itself.
    player.reset();
    testenv::spin(50);
    EXPECT_EQ(layer.player(), nullptr);
}

} // namespace
