// The player set-up for a loaded asset: sizes, labels, rates, the audio track and its
// tap, the parked work, the video output and the compositor's tables, on a window whose
// answers are plain values.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "PlayerSetupTestSupport.h"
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
#include "controls/SliderDoubleValue.h"

namespace {

using namespace controllertest;

// A set-up window with the three information labels attached, for tests that check the text shown
// as well as the values. The window keeps plain pointers to the labels, so they are attached
// before a medium is opened and the whole stays in one place.
struct Labelled
{
    SetupWindow window;
    QLabel size, rate, space;
    Labelled()
    {
        window.views.information.videoInfoTextField = &size;
        window.views.information.additionalVideoInfoTextField = &rate;
        window.views.information.colorSpaceTextField = &space;
    }
    // Opens `path` and waits for the outcome; true when it was set up.
    bool open(const QString &path) { return window.open(path); }
};

TEST(ControllerPlayerSetup, SizesAndLabelsOfTheMedium)
{
    {
        SCOPED_TRACE("4K");
        Labelled l;
        ASSERT_TRUE(l.open(uhdMovie()));
        // The track size is the one used for the preview, held to the 1920 x 1080 cap, while the
        // render size stays at the medium's full 3840 x 2160. The scaling is the ratio of the two,
        // 1920 / 3840 = 0.5, and the label shows the render size.
        EXPECT_EQ(l.window.playback().mediumSizes().track, Size(1920, 1080));
        EXPECT_EQ(l.window.playback().currentPreviewSize(), Size(1920, 1080));
        EXPECT_EQ(l.window.playback().mediumSizes().render, Size(3840, 2160));
        EXPECT_DOUBLE_EQ(l.window.playback().sizes().previewScaling, 0.5);
        EXPECT_EQ(l.size.text(), "3840 x 2160 , mov");
    }
    {
        SCOPED_TRACE("quarter turn");
        Labelled l;
        ASSERT_TRUE(l.open(MediaFixtures::portrait()));
        // Width and height are those after the turn, so a portrait medium is upright in both the
        // sizes and the label. It lies well under the preview cap, which leaves the scaling at 1.
        EXPECT_EQ(l.window.playback().mediumSizes().track, Size(120, 160));
        EXPECT_EQ(l.size.text(), "120 x 160 , mov");
        EXPECT_DOUBLE_EQ(l.window.playback().sizes().previewScaling, 1.0);
    }
    {
        SCOPED_TRACE("custom 1080 x 1080");
        Labelled l;
        // The project settings are read during the set-up, so they have to be in place before the
        // medium is opened.
        l.window.projectSettings().preferencesWantsCustomSettings = true;
        l.window.projectSettings().preferencesWidth = 1080;
        l.window.projectSettings().preferencesHeight = 1080;
        ASSERT_TRUE(l.open(MediaFixtures::h264Aac1080p30()));
        EXPECT_EQ(l.window.playback().mediumSizes().render, Size(1080, 1080));
        EXPECT_EQ(l.window.playback().mediumSizes().track, Size(1080, 1080));
        EXPECT_EQ(l.size.text(), "1080 x 1080 , mp4");
        // One instruction with one layer is asserted before `front()` is used, which on an empty
        // list would be undefined.
        ASSERT_EQ(l.window.playback().played().videoComposition->instructions().size(), 1u);
        const auto &layers =
            l.window.playback().played().videoComposition->instructions().front()->layerInstructions();
        ASSERT_EQ(layers.size(), 1u);
        AffineTransform t;
        ASSERT_TRUE(layers.front()->getTransformRampForTime(MediaTime::zero(), &t, nullptr, nullptr));
        // The 1920 x 1080 picture is fitted into the square by its width: 1080 / 1920 = 0.5625.
        // Its height becomes 1080 * 0.5625 = 607.5, which leaves 472.5 free, and half of that,
        // 236.25, moves it to the middle.
        EXPECT_EQ(t, AffineTransform({0.5625, 0, 0, 0.5625, 0, 236.25}));
    }
    {
        SCOPED_TRACE("custom size with a 0 side");
        Labelled l;
        l.window.projectSettings().preferencesWantsCustomSettings = true;
        l.window.projectSettings().preferencesWidth = 1080;
        // A custom size counts only when both sides are usable. With a height of 0 the width of
        // 1080 is dropped too, and the medium's own 160 x 120 is kept.
        l.window.projectSettings().preferencesHeight = 0;
        ASSERT_TRUE(l.open(noAudio25Movie()));
        EXPECT_EQ(l.window.playback().mediumSizes().render, Size(160, 120));
        EXPECT_EQ(l.size.text(), "160 x 120 , mov");
    }
}

TEST(ControllerPlayerSetup, AMediumWithoutSoundStillGetsATappedAudioTrack)
{
    Labelled l;
    ASSERT_TRUE(l.open(noAudio25Movie()));
    SetupWindow &c = l.window;
    EXPECT_EQ(l.rate.text(), "25.00 fps , 44100.0 Hz");
    EXPECT_DOUBLE_EQ(c.playback().mainAudioTrackSampleRate(), 44100.0);
    EXPECT_EQ(c.playback().medium().mainAudioTrackNumChannels, 0u);
    EXPECT_EQ(c.playback().medium().mainAudioTrackFormatID, 0u);
    // The composition gets an audio track even so, and the tap hangs on that track's mix
    // parameters.
    EXPECT_EQ(c.playback().played().composition->tracksWithMediaType(MediaTypeAudio).size(), 1u);
    ASSERT_EQ(c.playback().played().audioTrackIDs.size(), 1);
    const QVariantMap entry = c.playback().played().audioTrackIDs.first().toMap();
    EXPECT_EQ(entry.value("sampleRate").toDouble(), 44100.0);
    EXPECT_EQ(entry.value("trackIsTransition").toBool(), false);
    const auto parameters = entry.value("audioMixParameters").value<MutableAudioMixInputParametersRef>();
    ASSERT_TRUE(parameters);
    // Mix parameters act on the track whose ID they carry, so this ID has to be that of the
    // composition's audio track.
    EXPECT_EQ(parameters->trackID(), c.playback().played().audioTrackID);
    PlayerAudioTap::Context *context = PlayerAudioTap::context(parameters->audioTapProcessor());
    ASSERT_NE(context, nullptr);
    EXPECT_DOUBLE_EQ(context->gain, 1.0);
    EXPECT_DOUBLE_EQ(context->trackSampleRate, 44100.0);
    ASSERT_EQ(c.playback().played().audioMix->inputParameters().size(), 1u);
    // The player item's mix holds copies that share the tap.
    const AudioMixRef itemMix = c.playback().playerState().player->currentItem()->audioMix();
    ASSERT_TRUE(itemMix);
    ASSERT_EQ(itemMix->inputParameters().size(), 1u);
    // The same processor, not an equal one: a change made through the tap's context therefore also
    // reaches the item that is playing.
    EXPECT_EQ(itemMix->inputParameters().front()->audioTapProcessor(), parameters->audioTapProcessor());
    EXPECT_DOUBLE_EQ(c.playback().playerState().currentVolume, 1.0);
    EXPECT_TRUE(c.mode.globalTimeIsInMinutes());
    // -1 marks that there is no second audio track for transitions.
    EXPECT_EQ(c.playback().played().transitionAudioTrackID, -1);
    // A default record with only the validity set. The comparison covers the whole record, so any
    // other field the set-up had moved from its default would show.
    PlayerTimeRecord fromZero;
    fromZero.timeIsValid = true;
    EXPECT_EQ(c.playback().playerCurrentTimeRecord(), fromZero);
}

TEST(ControllerPlayerSetup, FrameRates)
{
    struct Case
    {
        float nominal;
        // Empty leaves the custom settings off altogether. A value switches them on, even one that
        // is then ignored for not being positive.
        std::optional<double> custom;
        double fps;
        // The frame the composition keeps whatever the track's own times, so that the
        // preview shows and the export writes the same frames: 1000/1001 rates exactly.
        double frameSeconds;
    };
    // In order: no nominal rate falls back to 30; custom rates of -5 and 0 are ignored in favour
    // of the track's 25; a custom 24 wins over 25; and 29.97003 and 23.976 get frame times of
    // 1001/30000 and 1001/24000 s. The expected 29.97003f is a float literal on purpose, since as
    // a double it would lie outside the tolerance of EXPECT_DOUBLE_EQ.
    const Case cases[] = {{0, std::nullopt, 30, 1.0 / 30},
                          {25, -5.0, 25, 1.0 / 25},
                          {25, 0.0, 25, 1.0 / 25},
                          {25, 24.0, 24, 1.0 / 24},
                          {29.97003f, std::nullopt, 29.97003f, 1001.0 / 30000},
                          {25, 23.976, 23.976, 1001.0 / 24000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fps);
        SetupWindow window;
        window.scriptedDecode = true;
        TrackDescription description;
        description.nominalFrameRate = c.nominal;
        if (c.custom) {
            window.projectSettings().preferencesWantsCustomSettings = true;
            window.projectSettings().preferencesFPS = c.custom;
        }
        const auto asset = SyntheticAsset::create(description);
        // The set-up is called directly with the key names given by hand, so no load runs and the
        // results can be checked on the next line.
        ASSERT_TRUE(window.setup().setUpPlaybackOfAsset(asset, {"playable", "hasProtectedContent", "tracks", "duration"}));
        EXPECT_DOUBLE_EQ(window.playback().medium().fps, c.fps);
        const auto &videoComposition = window.playback().played().videoComposition;
        // The stored rate and the frame time are separate results: 23.976 stays as entered, while
        // its frame lasts exactly 1001/24000 s instead of 1 / 23.976 s.
        EXPECT_DOUBLE_EQ(videoComposition->frameDuration().seconds(), c.frameSeconds);
        // With no source track to take the timing from, the frame duration above is what spaces
        // the frames.
        EXPECT_EQ(videoComposition->sourceTrackIDForFrameTiming(), kPersistentTrackID_Invalid);
    }
}

TEST(ControllerPlayerSetup, WorkWaitsForTheItemAndTheOutputFollowsItsState)
{
    Labelled l;
    SetupWindow &c = l.window;
    ASSERT_TRUE(l.open(noAudio25Movie()));
    // The item was not ready when the set-up ended: the three wait in their flags.
    EXPECT_TRUE(c.playback().isPending(PlaybackJob::AddPlayerItemOutput));
    EXPECT_TRUE(c.playback().isPending(PlaybackJob::StartVideoTimer));
    EXPECT_TRUE(c.playback().isPending(PlaybackJob::LoadDocumentStateData));
    EXPECT_TRUE(c.playback().isPending(PlaybackJob::ShowWindow));
    // The output is created during the set-up, but attaching it is parked until the item is ready,
    // so it has no item yet.
    ASSERT_TRUE(c.playback().playerState().output);
    EXPECT_EQ(c.playback().playerState().output->item(), nullptr);
    EXPECT_EQ(c.playback().documentTrimTimeRange().start, MediaTime::zero());
    // The trim range starts out as the whole medium. The tolerance of 0.05 s is a little more than
    // one frame at 25 fps, 0.04 s.
    EXPECT_NEAR(c.playback().documentTrimTimeRange().duration.seconds(), 0.2, 0.05);

    const PlayerItemRef item = c.playback().playerState().player->currentItem();
    ASSERT_TRUE(testenv::waitUntil([&] { return item->status() == PlayerItem::StatusReadyToPlay; }, 20000));
    // Called by the test itself once the item is ready. The same call that parks the work on an
    // unready item now attaches the output and clears the flag.
    c.playback().updatePlayerItemOutput();
    EXPECT_FALSE(c.playback().isPending(PlaybackJob::AddPlayerItemOutput));
    EXPECT_EQ(c.playback().playerState().output->item(), item.get());
    EXPECT_EQ(c.playback().playerState().output->width(), 160);
    EXPECT_EQ(c.playback().playerState().output->height(), 120);

    // Without a player the new output is held, unattached.
    SetupWindow bare;
    // Only the track size is given, which is enough to build an output. The pending flag stays
    // set, so the attachment can still be made once there is a player with a ready item.
    bare.playback().setMediumSizes({.track = {64, 48}});
    bare.playback().updatePlayerItemOutput();
    ASSERT_TRUE(bare.playback().playerState().output);
    EXPECT_EQ(bare.playback().playerState().output->item(), nullptr);
    EXPECT_TRUE(bare.playback().isPending(PlaybackJob::AddPlayerItemOutput));
}

TEST(ControllerPlayerSetup, OutputSettingsCarryTheColourOrAllowWideColour)
{
    SetupWindow c;
    c.playback().setMediumSizes({.track = {1920, 1080}});
    QVariantMap settings = c.playback().playerItemOutputSettings();
    // Wide colour and fixed colour properties exclude each other: wide colour is allowed only as
    // long as no colour properties have been adopted. The second half of the test checks the
    // reverse.
    EXPECT_EQ(settings.value(VideoAllowWideColorKey), QVariant(true));
    EXPECT_FALSE(settings.contains(VideoColorPropertiesKey));
    EXPECT_EQ(settings.value("Width").toInt(), 1920);
    PlayerColourSetupResult colour;
    colour.colorProperties = QVariantMap{{VideoColorPrimariesKey, "ITU_R_709_2"}};
    // The settings are built anew on each request, so the adopted colour shows in the next map
    // without further steps.
    c.playback().adoptColourSetup(colour);
    settings = c.playback().playerItemOutputSettings();
    EXPECT_FALSE(settings.contains(VideoAllowWideColorKey));
    EXPECT_EQ(settings.value(VideoColorPropertiesKey).toMap(), *c.playback().colourSetup().colorProperties);
}

// The observer moves the slider only while playing and while it may.
TEST(ControllerPlayerSetup, PeriodicObserverMovesTheSliderOnlyWhilePlaying)
{
    SetupWindow c;
    c.playing = false;
    c.readyItemSeconds = 60;
    QSlider slider;
    QLabel start;
    c.views.information.videoSlider = &slider;
    c.views.information.labelStart = &start;
    // The position of 12.5 s has to lie inside this range, or the slider would hold it back at an
    // end. The helpers are needed because a QSlider itself stores whole numbers only.
    setSliderDoubleRange(&slider, 0, 60);
    // At a timescale of 600 this is exactly 7500 units, so the slider value can be compared
    // without rounding.
    const MediaTime t = MediaTime::makeWithSeconds(12.5, 600);
    // The callback is fired by hand, so no player has to run. Each of the two conditions is tried
    // as false on its own before both hold.
    c.setup().periodicTimeObserverFired(t);
    EXPECT_DOUBLE_EQ(sliderDoubleValue(&slider), 0.0);
    c.playing = true;
    c.playback().playerState().continueTimeObserver = false;
    c.setup().periodicTimeObserverFired(t);
    EXPECT_DOUBLE_EQ(sliderDoubleValue(&slider), 0.0);
    c.playback().playerState().continueTimeObserver = true;
    c.setup().periodicTimeObserverFired(t);
    EXPECT_DOUBLE_EQ(sliderDoubleValue(&slider), 12.5);
    EXPECT_EQ(start.text(), "12.50 s");
}

// A compositor of the GLVideoCompositor family, recording what the set-up hands it.
class FakeCompositor : public VideoCompositing, public GLVideoCompositorTables
{
public:
    // The factory's product ends up inside the player, so the test reaches it through this pointer
    // to the newest instance.
    static inline FakeCompositor *last = nullptr;
    int tablesSet = 0;
    std::shared_ptr<RenderContext> context;
    // Tells a null context that was handed over from no call at all, which `context` alone could
    // not show.
    bool contextSet = false;
    FakeCompositor() { last = this; }
    ~FakeCompositor() override
    {
        // Cleared only by the instance it points to: an older compositor that goes away later must
        // not wipe out a newer one.
        if (last == this)
            last = nullptr;
    }
    QVariantMap sourcePixelBufferAttributes() const override { return {}; }
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override { return {}; }
    void renderContextChanged(const VideoCompositionRenderContextRef &) override {}
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        // Each request is ended at once, so the player is never left waiting for a frame from this
        // compositor.
        request->finishCancelledRequest();
    }
    void setTransitionTableSlot(const TransitionTableSlotRef &slot) override
    {
        // Adds 1 only for a slot that exists and whose table is empty. The null check comes first
        // and guards the access; a null or a filled slot adds 0, so a count of 1 means exactly one
        // empty slot arrived.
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
    // Registered before the medium is opened, because the set-up names the compositor by class and
    // the instance is made from that name.
    VideoCompositing::registerCompositorClass("GLVideoCompositor8Bit",
                                              [] { return std::make_shared<FakeCompositor>(); });
    Labelled l;
    // An HLG source into Rec. 709 takes the 8-bit variant.
    l.window.projectSettings().preferencesWantsCustomSettings = true;
    l.window.projectSettings().preferencesColorSpace = 1;
    ASSERT_TRUE(l.open(MediaFixtures::hevc10Hlg()));
    EXPECT_EQ(l.window.playback().played().videoComposition->customVideoCompositorClass(), "GLVideoCompositor8Bit");
    ASSERT_NE(FakeCompositor::last, nullptr);
    // The item's compositor must be the very object the factory made. The fake has two bases, so
    // it is compared as a VideoCompositing pointer.
    EXPECT_EQ(l.window.playback().playerState().player->currentItem()->customVideoCompositor().get(),
              static_cast<VideoCompositing *>(FakeCompositor::last));
    EXPECT_EQ(FakeCompositor::last->tablesSet, 1);
    EXPECT_TRUE(FakeCompositor::last->contextSet);
    // Compared for identity with the preview's own context, so that compositor and preview share
    // one. The flag checked before it rules out two nulls matching by chance.
    EXPECT_EQ(FakeCompositor::last->context, l.window.playback().previewPipeline().coreImageContext);
    EXPECT_EQ(l.space.text(), "Rec. 709");
    // The item, and with it the use of the compositor, is given up while the window and its labels
    // still exist.
    l.window.playback().playerState().player->replaceCurrentItemWithPlayerItem(nullptr);
}

} // namespace

namespace {

TEST(ControllerPlayerSetup, ThePreviewDrawsIntoThePlayersSharedPools)
{
    Labelled l;
    ASSERT_TRUE(l.open(noAudio25Movie()));
    PlaybackEngine &p = l.window.playback();
    // Pool and drawing buffer do not exist right after opening, so both are waited for before
    // either is used.
    ASSERT_TRUE(testenv::waitUntil([&] { return p.previewPipeline().pixelBufferPool && p.drawingPixelBuffer(); }, 20000));
    const PixelBufferPoolSetRef pools = p.playerState().player->pixelBufferPools();
    const OSType format = p.previewPipeline().pixelBufferPool->pixelFormatType();
    const int w = p.previewPipeline().pixelBufferPool->width(), h = p.previewPipeline().pixelBufferPool->height();
    EXPECT_EQ(w, int(p.currentPreviewSize().width));
    EXPECT_EQ(h, int(p.currentPreviewSize().height));
    // Asks the player's set for the same format and size and expects the same pool back, so the
    // preview has not built one of its own.
    EXPECT_EQ(p.previewPipeline().pixelBufferPool, pools->poolFor(format, w, h)) << "the player's pool of that format and size";
    // A lower bound only, since a pool may hold further buffers of that format and size.
    EXPECT_GE(pools->bufferCount(format, w, h), 1u) << "the drawing buffer is one of its buffers";

    l.window.playback().playerState().player->replaceCurrentItemWithPlayerItem(nullptr);
}

TEST(ControllerPlayerSetup, WithAReadyItemTheCompletionStartsAtOnce)
{
    // The window counts the project loads the completion queues.
    SetupWindow c;
    ASSERT_TRUE(c.open(noAudio25Movie()));
    const PlayerItemRef item = c.playback().playerState().player->currentItem();
    ASSERT_TRUE(testenv::waitUntil([&] { return item->status() == PlayerItem::StatusReadyToPlay; }, 20000));
    // The item becoming ready has not loaded anything by itself, so the single load counted below
    // comes from the second completion.
    EXPECT_EQ(c.loads, 0);

    // The completion again, now with the item ready and the medium from a project.
    c.fromDocument = true;
    // With a ready item the completion has nothing to park: it starts the timer and queues the
    // project load itself, and both flags end up clear.
    c.setup().completePlaybackSetupOfAsset(item->asset());
    EXPECT_FALSE(c.playback().isPending(PlaybackJob::StartVideoTimer));
    // Clear means no longer parked, not finished: the load itself runs only when the event loop
    // turns.
    EXPECT_FALSE(c.playback().isPending(PlaybackJob::LoadDocumentStateData));
    EXPECT_NE(c.playback().videoTimer(), nullptr);
    EXPECT_EQ(c.loads, 0); // queued after a zero delay, not run inside
    EXPECT_TRUE(testenv::waitUntil([&] { return c.loads == 1; }));
    // Time for a second load to turn up; the count must stay at 1.
    testenv::spin(30);
    EXPECT_EQ(c.loads, 1);
    // Stops the timer this completion started, so it cannot fire while the window is taken down.
    c.playback().invalidateVideoTimer();
}

} // namespace
