// The composition build and rebuild as operations of a window's controller, end to end: a
// medium opened for real, a second clip with a transition into it, the rebuild; the
// window's fields, the taps' contexts, the compositor installed and handed the transition
// layer's own table slot, and the thumbnails that end the rebuild.

#include <gtest/gtest.h>

#include "app/GLVideoController.h"
#include "composition/CompositionRebuild.h"
#include "app/WindowCompositionHost.h"
#include "composition/GLVideoLayerInstruction.h"
#include "composition/VideoCompositionController.h"
#include "model/GLVideoCompositorTables.h"
#include "platform/media/Asset.h"
#include "platform/media/BuiltInVideoCompositor.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "playback/PlaybackEngine.h"
#include "audio/PlayerAudioTap.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "playback/MediumOpening.h"

namespace {

// A compositor of the family that keeps the slot it is handed.
class SlotKeepingCompositor : public BuiltInVideoCompositor, public GLVideoCompositorTables
{
public:
    static inline TransitionTableSlotRef lastSlot;
    void setTransitionTableSlot(const TransitionTableSlotRef &slot) override { lastSlot = slot; }
    void setLayerContext(const std::shared_ptr<RenderContext> &) override {}
};

} // namespace

TEST(CompositionFront, TheRebuildFillsTheWindowAndHandsTheCompositorTheLayersSlot)
{
    VideoCompositing::registerCompositorClass(QStringLiteral("GLVideoCompositor8Bit"),
                                              [] { return std::make_shared<SlotKeepingCompositor>(); });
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
    ASSERT_EQ(clips.videoImages().size(), 1);
    ASSERT_TRUE(testenv::waitUntil([&] { return c.playback().playerItemIsReadyToPlay(); }, 30000));

    const VideoImageRef second = clips.updateDataSourceWithArray(
        ClipSource{nullptr, QUrl::fromLocalFile(path), Asset::assetWithURL(QUrl::fromLocalFile(path))});
    clips.videoImages().first()->transitionEndDuration = 0.5;
    c.playback().playerState().currentVolume = 0.5;
    c.assembly().compositionRebuild().rearrangeCompositionWithNewAssetTracks();

    // Two clips of 2 s overlapping by 0.5 s.
    EXPECT_NEAR(c.playback().played().playerAsset->duration().seconds(), 3.5, 1e-3);
    EXPECT_EQ(c.playback().played().composition->tracks().size(), 4u);
    EXPECT_NEAR(second->timeRange().start.seconds(), 2.0, 1e-3);
    ASSERT_EQ(c.playback().played().contextTimeRanges.size(), 1);
    EXPECT_TRUE(c.playback().played().contextTimeRanges.first().toMap().contains(QStringLiteral("volumeIsTransitionTrack")));

    // The main and the transition sound, each with its tap set for the build.
    ASSERT_EQ(c.playback().played().audioTrackIDs.size(), 2);
    ASSERT_EQ(c.playback().played().audioMix->inputParameters().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const QVariantMap entry = c.playback().played().audioTrackIDs.at(i).toMap();
        const auto parameters = entry.value(QStringLiteral("audioMixParameters")).value<MutableAudioMixInputParametersRef>();
        ASSERT_TRUE(parameters);
        EXPECT_EQ(parameters->trackID(), i == 0 ? c.playback().played().audioTrackID : c.playback().played().transitionAudioTrackID);
        const PlayerAudioTap::Context *context = PlayerAudioTap::context(parameters->audioTapProcessor());
        ASSERT_NE(context, nullptr);
        EXPECT_DOUBLE_EQ(context->gain.load(), 0.5);
        EXPECT_EQ(context->isTransitionTrack.load(), i == 1);
        EXPECT_DOUBLE_EQ(context->trackSampleRate.load(), c.playback().mainAudioTrackSampleRate());
        EXPECT_EQ(entry.value(QStringLiteral("trackIsTransition")).toBool(), i == 1);
    }

    // The compositor, the transition layer with its tables, and the same slot in the player.
    EXPECT_EQ(c.playback().played().videoComposition->customVideoCompositorClass(), QStringLiteral("GLVideoCompositor8Bit"));
    const auto &layers = c.playback().played().videoComposition->instructions().front()->layerInstructions();
    ASSERT_EQ(layers.size(), 2u);
    const auto *transition = dynamic_cast<const GLVideoLayerInstruction *>(layers.at(1).get());
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(transition->trackID(), c.playback().played().transitionVideoTrackID);
    EXPECT_EQ(transition->tables()->entries.size(), 1u);
    EXPECT_EQ(SlotKeepingCompositor::lastSlot, transition->transitionTableSlot());

    // The rebuild's thumbnails: working until every clip has them.
    EXPECT_TRUE(clips.videoCompositionIsWorking());
    ASSERT_TRUE(testenv::waitUntil([&] { return !clips.videoCompositionIsWorking(); }, 30000));
    for (const VideoImageRef &clip : clips.videoImages())
        EXPECT_EQ(clip->videoFrames->size(), 60);

    // Without the transition the build removes the compositor and its tracks again.
    clips.videoImages().first()->transitionEndDuration = 0;
    c.assembly().compositionRebuild().updateCompositionsWithNewAssetTracks();
    EXPECT_EQ(c.playback().played().videoComposition->customVideoCompositorClass(), QString());
    EXPECT_EQ(c.playback().played().composition->tracks().size(), 2u);
    EXPECT_EQ(c.playback().played().videoComposition->instructions().front()->layerInstructions().size(), 1u);
    c.clearPlayer();
    SlotKeepingCompositor::lastSlot.reset();
}
