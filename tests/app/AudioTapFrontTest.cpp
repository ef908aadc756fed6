// The player taps as operations of a window's controller: every build republishes what the
// taps read, muted clips count only while in the clip list, and taking the main track's tap
// off hands the player item a fresh mix of copies.

#include <gtest/gtest.h>

#include "app/GLVideoController.h"
#include "composition/CompositionRebuild.h"
#include "app/WindowCompositionHost.h"
#include "audio/PlayerAudioTap.h"
#include "audio/PlayerTapFeed.h"
#include "composition/VideoCompositionController.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "playback/MediumOpening.h"

TEST(AudioTapFront, BuildsAndMutesRepublishAndTheMainTapComesOff)
{
    const QString path = MediaFixtures::indexedFrames(); // 2 s, 48 kHz stereo
    ASSERT_FALSE(path.isEmpty());
    GLVideoController c;
    VideoCompositionController clips;
    clips.setHost(std::make_unique<WindowCompositionHost>(&c));
    clips.awakeFromNib();
    c.outlets().videoCompositionController = &clips;
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
    ASSERT_TRUE(c.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(path), semaphore));
    ASSERT_TRUE(testenv::waitUntil([&] { return semaphore->wait(0); }, 30000));
    ASSERT_TRUE(testenv::waitUntil([&] { return c.playback().playerItemIsReadyToPlay(); }, 30000));
    ASSERT_EQ(clips.videoImages().size(), 1);
    const VideoImageRef clip = clips.videoImages().first();

    // A build publishes its ranges and clips; a muted clip of the list mutes its range.
    {
        PlayedComposition played = c.playback().played();
        played.contextMuteTracks = {QVariant::fromValue(clip)};
        c.playback().adoptPlayedComposition(std::move(played));
    }
    c.assembly().compositionRebuild().updateCompositionsWithNewAssetTracks();
    PlayerTapSnapshotRef published = c.playerTapFeed()->published();
    ASSERT_TRUE(published->build);
    ASSERT_EQ(published->build->clips.size(), 1u);
    EXPECT_NEAR(published->build->clips.front().timeRange.duration.seconds(), 2.0, 1e-3);
    ASSERT_EQ(published->muteRanges.size(), 1u);
    EXPECT_EQ(published->muteRanges.front(), clip->timeRange());

    // A muted clip that left the list mutes nothing.
    auto stranger = std::make_shared<VideoImage>();
    {
        PlayedComposition played = c.playback().played();
        played.contextMuteTracks = {QVariant::fromValue(stranger)};
        c.playback().adoptPlayedComposition(std::move(played));
    }
    c.updatePlayerTapMuteRanges();
    EXPECT_TRUE(c.playerTapFeed()->published()->muteRanges.empty());

    // The taps of the build read this window's feed.
    const auto parameters = std::dynamic_pointer_cast<MutableAudioMixInputParameters>(
        c.playback().played().audioMix->inputParameters().front());
    ASSERT_TRUE(parameters);
    const PlayerAudioTap::Context *context = PlayerAudioTap::context(parameters->audioTapProcessor());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->feed, c.playerTapFeed());

    // Off the main track: its parameters lose the tap, the item gets copies in a new mix.
    ASSERT_EQ(parameters->trackID(), c.playback().played().audioTrackID);
    const AudioMixRef before = c.playback().playerState().player->currentItem()->audioMix();
    c.playback().removeTapProcessorFromAudioTrack();
    EXPECT_FALSE(parameters->audioTapProcessor());
    const AudioMixRef after = c.playback().playerState().player->currentItem()->audioMix();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    ASSERT_EQ(after->inputParameters().size(), c.playback().played().audioMix->inputParameters().size());
    EXPECT_NE(after->inputParameters().front(), parameters);
    EXPECT_EQ(after->inputParameters().front()->trackID(), parameters->trackID());
    EXPECT_FALSE(after->inputParameters().front()->audioTapProcessor());
    c.clearPlayer();
}
