// The player set-up for a loaded asset: sizes, labels, rates, the audio track and its
// tap, the parked work, the video output and the compositor's tables.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "ControllerTestSupport.h"
#include "platform/image/PixelBufferPoolSet.h"
#include "platform/media/AVSettings.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/VideoCompositing.h"
#include "platform/media/VideoCompositionLayerInstruction.h"
#include "model/GLVideoCompositorTables.h"
#include "audio/PlayerAudioTap.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "playback/PlaybackEngine.h"

namespace {

using namespace controllertest;

struct Labelled
{
    GLVideoController controller;
    QLabel size, rate, space;
    Labelled()
    {
        controller.setVideoInfoTextField(&size);
        controller.setAdditionalVideoInfoTextField(&rate);
        controller.setColorSpaceTextField(&space);
    }
    // Opens `path` and waits for the outcome; true when it was set up.
    bool open(const QString &path)
    {
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
        if (!controller.setupVideoPlayerWithURL(QUrl::fromLocalFile(path), semaphore))
            return false;
        return testenv::waitUntil([&] { return semaphore->wait(0); }, 30000) && controller.playback().playerRef;
    }
};

TEST(ControllerPlayerSetup, SizesAndLabelsOfTheMedium)
{
    {
        SCOPED_TRACE("4K");
        Labelled l;
        ASSERT_TRUE(l.open(uhdMovie()));
        EXPECT_EQ(l.controller.trackSize(), Size(1920, 1080));
        EXPECT_EQ(l.controller.playback().currentPreviewSize, Size(1920, 1080));
        EXPECT_EQ(l.controller.renderSize(), Size(3840, 2160));
        EXPECT_DOUBLE_EQ(l.controller.playback().previewScaling, 0.5);
        EXPECT_EQ(l.size.text(), "3840 x 2160 , mov");
    }
    {
        SCOPED_TRACE("quarter turn");
        Labelled l;
        ASSERT_TRUE(l.open(MediaFixtures::portrait()));
        EXPECT_EQ(l.controller.trackSize(), Size(120, 160));
        EXPECT_EQ(l.size.text(), "120 x 160 , mov");
        EXPECT_DOUBLE_EQ(l.controller.playback().previewScaling, 1.0);
    }
    {
        SCOPED_TRACE("custom 1080 x 1080");
        Labelled l;
        l.controller.projectSettings().preferencesWantsCustomSettings = true;
        l.controller.projectSettings().preferencesWidth = 1080;
        l.controller.projectSettings().preferencesHeight = 1080;
        ASSERT_TRUE(l.open(MediaFixtures::h264Aac1080p30()));
        EXPECT_EQ(l.controller.renderSize(), Size(1080, 1080));
        EXPECT_EQ(l.controller.trackSize(), Size(1080, 1080));
        EXPECT_EQ(l.size.text(), "1080 x 1080 , mp4");
        ASSERT_EQ(l.controller.playback().currentVideoComposition->instructions().size(), 1u);
        const auto &layers =
            l.controller.playback().currentVideoComposition->instructions().front()->layerInstructions();
        ASSERT_EQ(layers.size(), 1u);
        AffineTransform t;
        ASSERT_TRUE(layers.front()->getTransformRampForTime(MediaTime::zero(), &t, nullptr, nullptr));
        EXPECT_EQ(t, AffineTransform({0.5625, 0, 0, 0.5625, 0, 236.25}));
    }
    {
        SCOPED_TRACE("custom size with a 0 side");
        Labelled l;
        l.controller.projectSettings().preferencesWantsCustomSettings = true;
        l.controller.projectSettings().preferencesWidth = 1080;
        l.controller.projectSettings().preferencesHeight = 0;
        ASSERT_TRUE(l.open(noAudio25Movie()));
        EXPECT_EQ(l.controller.renderSize(), Size(160, 120));
        EXPECT_EQ(l.size.text(), "160 x 120 , mov");
    }
}

TEST(ControllerPlayerSetup, AMediumWithoutSoundStillGetsATappedAudioTrack)
{
    Labelled l;
    ASSERT_TRUE(l.open(noAudio25Movie()));
    GLVideoController &c = l.controller;
    EXPECT_EQ(l.rate.text(), "25.00 fps , 44100.0 Hz");
    EXPECT_DOUBLE_EQ(c.playback().mainAudioTrackSampleRate, 44100.0);
    EXPECT_EQ(c.playback().mainAudioTrackNumChannels, 0u);
    EXPECT_EQ(c.playback().mainAudioTrackFormatID, 0u);
    EXPECT_EQ(c.playback().currentComposition->tracksWithMediaType(MediaTypeAudio).size(), 1u);
    ASSERT_EQ(c.playback().audioTrackIDs.size(), 1);
    const QVariantMap entry = c.playback().audioTrackIDs.first().toMap();
    EXPECT_EQ(entry.value("sampleRate").toDouble(), 44100.0);
    EXPECT_EQ(entry.value("trackIsTransition").toBool(), false);
    const auto parameters = entry.value("audioMixParameters").value<MutableAudioMixInputParametersRef>();
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->trackID(), c.playback().audioTrackID);
    PlayerAudioTap::Context *context = PlayerAudioTap::context(parameters->audioTapProcessor());
    ASSERT_NE(context, nullptr);
    EXPECT_DOUBLE_EQ(context->gain, 1.0);
    EXPECT_DOUBLE_EQ(context->trackSampleRate, 44100.0);
    ASSERT_EQ(c.playback().currentAudioMix->inputParameters().size(), 1u);
    // The player item's mix holds copies that share the tap.
    const AudioMixRef itemMix = c.playback().playerRef->currentItem()->audioMix();
    ASSERT_TRUE(itemMix);
    ASSERT_EQ(itemMix->inputParameters().size(), 1u);
    EXPECT_EQ(itemMix->inputParameters().front()->audioTapProcessor(), parameters->audioTapProcessor());
    EXPECT_DOUBLE_EQ(c.playback().currentVolume, 1.0);
    EXPECT_TRUE(c.globalTimeIsInMinutes());
    EXPECT_EQ(c.playback().transitionAudioTrackID, -1);
    EXPECT_EQ(c.playback().playerCurrentTimeRecord.value("playerCurrentTimeIsValid"), QVariant(true));
    EXPECT_EQ(c.playback().playerCurrentTimeRecord.size(), 6);
}

TEST(ControllerPlayerSetup, FrameRates)
{
    struct Case
    {
        float nominal;
        std::optional<double> custom;
        double fps;
    };
    const Case cases[] = {{0, std::nullopt, 30}, {25, -5.0, 25}, {25, 0.0, 25}, {25, 24.0, 24}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nominal);
        ScriptedController controller;
        TrackDescription description;
        description.nominalFrameRate = c.nominal;
        if (c.custom) {
            controller.projectSettings().preferencesWantsCustomSettings = true;
            controller.projectSettings().preferencesFPS = c.custom;
        }
        const auto asset = SyntheticAsset::create(description);
        ASSERT_TRUE(controller.setUpPlaybackOfAsset(asset, {"playable", "hasProtectedContent", "tracks", "duration"}));
        EXPECT_DOUBLE_EQ(controller.playback().fps, c.fps);
        if (c.fps == 24) {
            EXPECT_NEAR(controller.playback().currentVideoComposition->frameDuration().seconds(), 1.0 / 24, 1e-3);
            EXPECT_EQ(controller.playback().currentVideoComposition->sourceTrackIDForFrameTiming(), 0);
        }
    }
}

TEST(ControllerPlayerSetup, WorkWaitsForTheItemAndTheOutputFollowsItsState)
{
    Labelled l;
    GLVideoController &c = l.controller;
    ASSERT_TRUE(l.open(noAudio25Movie()));
    // The item was not ready when the set-up ended: the three wait in their flags.
    EXPECT_TRUE(c.playback().phase.needsAddPlayerItemOutput);
    EXPECT_TRUE(c.playback().phase.needsStartVideoTimer);
    EXPECT_TRUE(c.playback().phase.needsLoadDocumentStateData);
    EXPECT_TRUE(c.playback().phase.needsShowWindow);
    ASSERT_TRUE(c.playback().playerOutput);
    EXPECT_EQ(c.playback().playerOutput->item(), nullptr);
    EXPECT_EQ(c.documentTrimTimeRange().start, MediaTime::zero());
    EXPECT_NEAR(c.documentTrimTimeRange().duration.seconds(), 0.2, 0.05);

    const PlayerItemRef item = c.playback().playerRef->currentItem();
    ASSERT_TRUE(testenv::waitUntil([&] { return item->status() == PlayerItem::StatusReadyToPlay; }, 20000));
    c.updatePlayerItemOutput();
    EXPECT_FALSE(c.playback().phase.needsAddPlayerItemOutput);
    EXPECT_EQ(c.playback().playerOutput->item(), item.get());
    EXPECT_EQ(c.playback().playerOutput->width(), 160);
    EXPECT_EQ(c.playback().playerOutput->height(), 120);

    // Without a player the new output is held, unattached.
    GLVideoController bare;
    bare.setTrackSize({64, 48});
    bare.updatePlayerItemOutput();
    ASSERT_TRUE(bare.playback().playerOutput);
    EXPECT_EQ(bare.playback().playerOutput->item(), nullptr);
    EXPECT_TRUE(bare.playback().phase.needsAddPlayerItemOutput);
}

TEST(ControllerPlayerSetup, OutputSettingsCarryTheColourOrAllowWideColour)
{
    GLVideoController c;
    c.setTrackSize({1920, 1080});
    QVariantMap settings = c.playerItemOutputSettings();
    EXPECT_EQ(settings.value(VideoAllowWideColorKey), QVariant(true));
    EXPECT_FALSE(settings.contains(VideoColorPropertiesKey));
    EXPECT_EQ(settings.value("Width").toInt(), 1920);
    c.playback().colorProperties = QVariantMap{{VideoColorPrimariesKey, "ITU_R_709_2"}};
    settings = c.playerItemOutputSettings();
    EXPECT_FALSE(settings.contains(VideoAllowWideColorKey));
    EXPECT_EQ(settings.value(VideoColorPropertiesKey).toMap(), *c.playback().colorProperties);
}

// The observer moves the slider only while playing and while it may.
class PlayingController : public GLVideoController
{
public:
    double rate = 0;
    double playerRate() const override { return rate; }
    double duration() const override { return 60; }
};

TEST(ControllerPlayerSetup, PeriodicObserverMovesTheSliderOnlyWhilePlaying)
{
    PlayingController c;
    QSlider slider;
    QLabel start;
    c.setVideoSlider(&slider);
    c.setLabelStart(&start);
    GLVideoController::setSliderDoubleRange(&slider, 0, 60);
    const MediaTime t = MediaTime::makeWithSeconds(12.5, 600);
    c.periodicTimeObserverFired(t);
    EXPECT_DOUBLE_EQ(GLVideoController::sliderDoubleValue(&slider), 0.0);
    c.rate = 1;
    c.playback().continueTimeObserver = false;
    c.periodicTimeObserverFired(t);
    EXPECT_DOUBLE_EQ(GLVideoController::sliderDoubleValue(&slider), 0.0);
    c.playback().continueTimeObserver = true;
    c.periodicTimeObserverFired(t);
    EXPECT_DOUBLE_EQ(GLVideoController::sliderDoubleValue(&slider), 12.5);
    EXPECT_EQ(start.text(), "12.50 s");
}

// A compositor of the GLVideoCompositor family, recording what the set-up hands it.
class FakeCompositor : public VideoCompositing, public GLVideoCompositorTables
{
public:
    static inline FakeCompositor *last = nullptr;
    int tablesSet = 0;
    std::shared_ptr<RenderContext> context;
    bool contextSet = false;
    FakeCompositor() { last = this; }
    ~FakeCompositor() override
    {
        if (last == this)
            last = nullptr;
    }
    QVariantMap sourcePixelBufferAttributes() const override { return {}; }
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override { return {}; }
    void renderContextChanged(const VideoCompositionRenderContextRef &) override {}
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        request->finishCancelledRequest();
    }
    void setTransitionTableSlot(const TransitionTableSlotRef &slot) override
    {
        tablesSet += slot && slot->tables()->entries.empty();
    }
    void setLayerContext(const std::shared_ptr<RenderContext> &c) override
    {
        context = c;
        contextSet = true;
    }
};

TEST(ControllerPlayerSetup, AFamilyCompositorGetsEmptyTablesAndTheContext)
{
    VideoCompositing::registerCompositorClass("GLVideoCompositor8Bit",
                                              [] { return std::make_shared<FakeCompositor>(); });
    Labelled l;
    // An HLG source into Rec. 709 takes the 8-bit variant.
    l.controller.projectSettings().preferencesWantsCustomSettings = true;
    l.controller.projectSettings().preferencesColorSpace = 1;
    ASSERT_TRUE(l.open(MediaFixtures::hevc10Hlg()));
    EXPECT_EQ(l.controller.playback().currentVideoComposition->customVideoCompositorClass(), "GLVideoCompositor8Bit");
    ASSERT_NE(FakeCompositor::last, nullptr);
    EXPECT_EQ(l.controller.playback().playerRef->currentItem()->customVideoCompositor().get(),
              static_cast<VideoCompositing *>(FakeCompositor::last));
    EXPECT_EQ(FakeCompositor::last->tablesSet, 1);
    EXPECT_TRUE(FakeCompositor::last->contextSet);
    EXPECT_EQ(FakeCompositor::last->context, l.controller.playback()._coreImageContext);
    EXPECT_EQ(l.space.text(), "Rec. 709");
    l.controller.playback().playerRef->replaceCurrentItemWithPlayerItem(nullptr);
}

} // namespace

namespace {

// Counts the project loads the completion queues.
class ProjectController : public GLVideoController
{
public:
    QList<QUrl> loads;
    bool loadDocumentStateFromURL(const QUrl &url) override
    {
        loads << url;
        return true;
    }
};

TEST(ControllerPlayerSetup, ThePreviewDrawsIntoThePlayersSharedPools)
{
    Labelled l;
    ASSERT_TRUE(l.open(noAudio25Movie()));
    PlaybackEngine &p = l.controller.playback();
    ASSERT_TRUE(testenv::waitUntil([&] { return p._pixelBufferPool && p._drawingPixelBuffer; }, 20000));
    const PixelBufferPoolSetRef pools = p.playerRef->pixelBufferPools();
    const OSType format = p._pixelBufferPool->pixelFormatType();
    const int w = p._pixelBufferPool->width(), h = p._pixelBufferPool->height();
    EXPECT_EQ(w, int(p.currentPreviewSize.width));
    EXPECT_EQ(h, int(p.currentPreviewSize.height));
    EXPECT_EQ(p._pixelBufferPool, pools->poolFor(format, w, h)) << "the player's pool of that format and size";
    EXPECT_GE(pools->bufferCount(format, w, h), 1u) << "the drawing buffer is one of its buffers";

    l.controller.playback().playerRef->replaceCurrentItemWithPlayerItem(nullptr);
}

TEST(ControllerPlayerSetup, WithAReadyItemTheCompletionStartsAtOnce)
{
    ProjectController c;
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
    ASSERT_TRUE(c.setupVideoPlayerWithURL(QUrl::fromLocalFile(noAudio25Movie()), semaphore));
    ASSERT_TRUE(testenv::waitUntil([&] { return semaphore->wait(0); }, 30000));
    ASSERT_TRUE(c.playback().playerRef);
    const PlayerItemRef item = c.playback().playerRef->currentItem();
    ASSERT_TRUE(testenv::waitUntil([&] { return item->status() == PlayerItem::StatusReadyToPlay; }, 20000));
    EXPECT_TRUE(c.loads.isEmpty());

    // The completion again, now with the item ready and the medium from a project.
    c.setVideoURLIsFromDocument(true);
    c.completePlaybackSetupOfAsset(item->asset());
    EXPECT_FALSE(c.playback().phase.needsStartVideoTimer);
    EXPECT_FALSE(c.playback().phase.needsLoadDocumentStateData);
    EXPECT_NE(c.playback().videoTimer, nullptr);
    EXPECT_TRUE(c.loads.isEmpty()); // queued after a zero delay, not run inside
    EXPECT_TRUE(testenv::waitUntil([&] { return c.loads.size() == 1; }));
    testenv::spin(30);
    EXPECT_EQ(c.loads.size(), 1);
    c.invalidateVideoTimer();
}

} // namespace
