/*
 * Checks one preview step: a frame and its time go into the engine, the effects whose range holds
 * that time run over it, and the result or the frame itself goes to the surface. Recording effects
 * note the times, inputs and original frames they get, and the rig collects the samples shown, so
 * a test builds a chain, runs a step and reads these records. Frames are tiny and no colour
 * management takes place, so a plain red level tells what was rendered. Tests that loop over cases
 * empty the chain before each one, as all cases share one rig.
 */
#include <gtest/gtest.h>

#include "PreviewTestSupport.h"

#include "effects/FilterClassRegistry.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "playback/PlaybackEngine.h"

#include <cstring>

// Named after the file: unity builds compile it together with its neighbours.
namespace previewsteptest {

namespace {

// The frames, the pool and the drawing buffer all use this size, so a pixel keeps its position
// from input to result.
constexpr int kWidth = 8;
constexpr int kHeight = 4;

// An opaque frame of one colour (8-bit BGRA).
PixelBufferRef makeFrame(uint8_t r, uint8_t g, uint8_t b)
{
    PixelBufferRef frame = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA);
    auto *base = static_cast<uint8_t *>(frame->baseAddress());
    for (int y = 0; y < kHeight; ++y) {
        // Rows are reached through bytesPerRow, because a buffer may pad them beyond the 8 * 4 =
        // 32 bytes of their pixels.
        uint8_t *row = base + y * frame->bytesPerRow();
        for (int x = 0; x < kWidth; ++x) {
            row[4 * x] = b;
            row[4 * x + 1] = g;
            row[4 * x + 2] = r;
            row[4 * x + 3] = 255;
        }
    }
    return frame;
}

// Red level of one pixel, from 0 to 255. Red is the third byte in BGRA, so the default x = 1 reads
// byte 4 * 1 + 2 = 6 of its row. The position is not checked against the buffer's size.
int redAt(const PixelBuffer &buffer, int x = 1, int y = 1)
{
    const auto *base = static_cast<const uint8_t *>(buffer.baseAddress());
    return base[y * buffer.bytesPerRow() + 4 * x + 2];
}

MediaTime seconds(double s)
{
    // At 600 units a second the times near a range's end stay distinct: 1.99 s is 1194 units
    // against 1200 for 2 s, and 4.01 s is 2406 against 2400 for 4 s.
    return MediaTime::makeWithSeconds(s, 600);
}

class PreviewStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FilterClassRegistry::registerFilterClasses();
        {
            // Changes a copy and hands it back through adoptMedium. The scale of 600 is the one
            // seconds() uses, so frame times and the medium count in the same units.
            PlayedMedium medium = controller.playback().medium();
            medium.videoTimeScale = 600;
            controller.playback().adoptMedium(std::move(medium));
        }
        // Untagged buffers and no colour management: values pass through unchanged.
        controller.playback().previewPipeline().coreImageContext =
            std::make_shared<RenderContext>(QVariantMap{{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
        // The pool has to come before the drawing buffer, which is taken from it. With context,
        // pool and buffer in place an effect can be rendered; a test that needs one of them
        // missing takes it away itself.
        controller.playback().previewPipeline().pixelBufferPool = PixelBufferPool::create(kCVPixelFormatType_32BGRA, kWidth, kHeight);
        controller.playback().previewPipeline().drawingPixelBuffer = controller.playback().previewPipeline().pixelBufferPool->createPixelBuffer();
        controller.chain.setEntries({}, ChainChange::EntriesChange::Added);
    }

    // Appends an effect to the end of the chain and returns it, so that the test can read what it
    // recorded. Start and end are seconds on the composition's clock, and the fades are
    // percentages of that range. A white effect renders white whatever its input, so its share in
    // the result can be read from the red level.
    std::shared_ptr<RecordingEffect> addEffect(const QString &className, double start, double end, double fadeIn = 0,
                                               double fadeOut = 0, bool active = true, bool white = false)
    {
        auto effect = std::make_shared<RecordingEffect>(className, Color(1, 1, 1, 1), white);
        controller.chain.appendEntry(makeEntry(effect, start, end, fadeIn, fadeOut, active));
        return effect;
    }

    // Passes the frame as a new one and without force, so a surface that is not ready refuses it.
    // The default argument is evaluated at each call, which gives each such step a black frame of
    // its own.
    bool step(double t, PixelBufferRef frame = makeFrame(0, 0, 0))
    {
        return controller.playback().copyAndDisplayPixelBuffer(frame, seconds(t), true, false);
    }

    PreviewRig controller;
};

TEST_F(PreviewStepTest, BothEndsOfARangeAreInsideAndPausedEntriesNever)
{
    const struct
    {
        double t;
        bool active;
    } cases[] = {{2.0, true}, {3.0, true}, {4.0, true}, {1.99, false}, {4.01, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.t);
        controller.chain.setEntries({}, ChainChange::EntriesChange::Removed);
        const auto effect = addEffect("HSVFilter", 2, 4);
        // Its range from 0 to 10 s covers each tested time, so nothing but the active flag can
        // keep it from running.
        const auto paused = addEffect("HSLFilter", 0, 10, 0, 0, false);
        // The step succeeds in each case, also when no effect is in range, as the frame itself is
        // shown then.
        ASSERT_TRUE(step(c.t));
        // Counts the reads of the effect's output, so a value above zero means that it took part
        // in the render.
        EXPECT_EQ(effect->outputReads > 0, c.active);
        EXPECT_EQ(paused->outputReads, 0);
    }
}

TEST_F(PreviewStepTest, CompositionStartShiftsRangesAndEffectsGetCompositionTimes)
{
    // The start is added to the frame time before the range is checked: 7.5 + 12.5 = 20 and 17.5 +
    // 12.5 = 30 are the two ends and count as inside, while 7.4 gives 19.9 and 17.6 gives 30.1,
    // both outside.
    controller.playback().playerState().compositionStartTime = 12.5;
    const struct
    {
        double t;
        bool active;
    } cases[] = {{7.5, true}, {17.5, true}, {7.4, false}, {17.6, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.t);
        controller.chain.setEntries({}, ChainChange::EntriesChange::Removed);
        const auto effect = addEffect("AnimationFilter", 20, 30);
        ASSERT_TRUE(step(c.t));
        // This class gets one time for each render, so the number of recorded times also tells
        // whether the effect ran.
        ASSERT_EQ(effect->mediaTimes.size(), c.active ? 1 : 0);
        if (c.active) {
            EXPECT_NEAR(effect->mediaTimes.first().seconds(), c.t + 12.5, 1e-9);
        }
    }
}

TEST_F(PreviewStepTest, TimeReachesEffectsInTheFormOfTheirClass)
{
    // A start other than zero tells the two clocks apart: for a frame at 3.0 s the effects have to
    // get 3.0 + 1.0 = 4.0.
    controller.playback().playerState().compositionStartTime = 1.0;
    const auto animation = addEffect("AnimationFilter", 0, 10);
    const auto mask = addEffect("MaskFilter", 0, 10);
    const auto shaker = addEffect("ShakerFilter", 0, 10);
    const auto light = addEffect("LightFilter", 0, 10);
    const auto hsv = addEffect("HSVFilter", 0, 10);
    ASSERT_TRUE(step(3.0));

    for (const auto &media : {animation, mask}) {
        ASSERT_EQ(media->mediaTimes.size(), 1);
        EXPECT_NEAR(media->mediaTimes.first().seconds(), 4.0, 1e-9);
        EXPECT_EQ(media->mediaTimes.first().timescale, 600);
        EXPECT_TRUE(media->secondsTimes.isEmpty());
    }
    for (const auto &plain : {shaker, light}) {
        // 4.0 has an exact value as a double, so the list can be compared without a tolerance.
        EXPECT_EQ(plain->secondsTimes, QList<double>{4.0});
        EXPECT_TRUE(plain->mediaTimes.isEmpty());
    }
    // This class gets the time in neither form. The output read below shows that it did run, so
    // the empty lists don't come from a skipped effect.
    EXPECT_TRUE(hsv->mediaTimes.isEmpty());
    EXPECT_TRUE(hsv->secondsTimes.isEmpty());
    EXPECT_EQ(hsv->outputReads, 1);
}

TEST_F(PreviewStepTest, FadesMixTheEffectWithItsInputByTheElapsedFraction)
{
    // A white effect over a black frame: the shown red level is the mixer's weight.
    const struct
    {
        // The range is 10 to 20 s. A fade-in of 20 % lasts 2 s, so 11.0 gives (11 - 10) / 2 = 0.5;
        // a fade-out of 20 % begins at 18 and gives (20 - 19) / 2 = 0.5 at 19.0. Two fades of 50 %
        // last 5 s each and meet at 15: 14.0 gives 4 / 5 = 0.8, and 16.0 gives (20 - 16) / 5 =
        // 0.8.
        double fadeIn, fadeOut, t, weight;
    } cases[] = {
        {20, 0, 10.0, 0.0}, {20, 0, 11.0, 0.5}, {20, 0, 12.0, 1.0}, {20, 0, 15.0, 1.0},
        {0, 20, 19.0, 0.5}, {0, 20, 18.0, 1.0}, {0, 20, 20.0, 0.0}, {0, 0, 10.0, 1.0},
        // Both at 50 %: the fade-in formula up to the midpoint, the fade-out one after it.
        {50, 50, 14.0, 0.8}, {50, 50, 15.0, 1.0}, {50, 50, 16.0, 0.8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fadeIn << "/" << c.fadeOut << " at " << c.t);
        controller.chain.setEntries({}, ChainChange::EntriesChange::Removed);
        addEffect("HSVFilter", 10, 20, c.fadeIn, c.fadeOut, true, true);
        ASSERT_TRUE(step(c.t));
        // The rendered buffer is shown even at a weight of 0, because the effect still counts as
        // active there.
        ASSERT_EQ(controller.enqueued.last()->imageBuffer(), controller.playback().drawingPixelBuffer());
        // A weight of 0.5 asks for 127.5, which no byte can hold, hence the tolerance of 1.
        EXPECT_NEAR(redAt(*controller.playback().drawingPixelBuffer()), c.weight * 255.0, 1.0);
    }
}

TEST_F(PreviewStepTest, BlendAndMaskEffectsAlsoGetTheOriginalFrame)
{
    // A white effect goes first so that the blend effect's input differs from the original frame.
    // Without it the two images would be the same and the checks below could not tell them apart.
    const auto first = addEffect("HSVFilter", 0, 10, 0, 0, true, true);
    const auto blend = addEffect("BlendFilter", 0, 10);
    const auto mask = addEffect("MaskFilter", 0, 10);
    const auto other = addEffect("HSLFilter", 0, 10);
    ASSERT_TRUE(step(1));
    ASSERT_FALSE(controller.playback().previewPipeline().originalCIImage.isNull());
    // Each takes the frame for its render alone: the effects hold none of it afterwards.
    ASSERT_EQ(blend->originals.size(), 1);
    ASSERT_EQ(mask->originals.size(), 1);
    // An effect that gets no original still records an entry for its render, with a null image in
    // it, so the size is 1 here too.
    ASSERT_EQ(other->originals.size(), 1);
    EXPECT_EQ(blend->originals.first(), controller.playback().previewPipeline().originalCIImage);
    EXPECT_EQ(mask->originals.first(), controller.playback().previewPipeline().originalCIImage);
    EXPECT_TRUE(other->originals.first().isNull());
    for (const auto &effect : {blend, mask, other})
        EXPECT_TRUE(effect->imageForKey("inputOriginalImage").isNull());
    // The chain itself carries the previous effect's result, and inputs are let go after use.
    ASSERT_EQ(blend->inputs.size(), 1);
    EXPECT_NE(blend->inputs.first(), controller.playback().previewPipeline().originalCIImage);
    EXPECT_EQ(first->inputs.first(), controller.playback().previewPipeline().originalCIImage);
    EXPECT_TRUE(blend->imageForKey(kCIInputImageKey).isNull());
}

TEST_F(PreviewStepTest, WithoutActiveEffectsTheDecodedFrameItselfIsShown)
{
    // In the chain but out of range at 1 s, so this covers a chain with nothing active, not an
    // empty one.
    addEffect("HSVFilter", 5, 10);
    controller.playback().previewPipeline().splitPreviewAndOriginalImage = true; // ignored without effects
    const PixelBufferRef frame = makeFrame(200, 10, 10);
    ASSERT_TRUE(controller.playback().copyAndDisplayPixelBuffer(frame, seconds(1), true, false));
    ASSERT_EQ(controller.enqueued.size(), 1);
    const SampleBufferRef sample = controller.enqueued.first();
    // The decoded buffer itself is passed on, not a copy of it.
    EXPECT_EQ(sample->imageBuffer(), frame);
    EXPECT_EQ(controller.playback().originalPixelBuffer(), frame);
    // The frame's red level is 200, so 0 here means that the frame was not drawn into this buffer
    // either.
    EXPECT_EQ(redAt(*controller.playback().drawingPixelBuffer()), 0) << "nothing rendered";
    EXPECT_FALSE(controller.playback().previewPipeline().splitPixelBuffer);
    EXPECT_NEAR(sample->presentationTimeStamp().seconds(), 1.0, 1e-9);
    EXPECT_TRUE(sample->attachment(kSampleAttachmentKey_DisplayImmediately).toBool());
    EXPECT_FALSE(sample->attachment(kSampleAttachmentKey_DoNotDisplay).toBool());
}

TEST_F(PreviewStepTest, SurfaceNotReadyRefusesNewFramesButNotForcedReRenders)
{
    const PixelBufferRef held = makeFrame(50, 0, 0);
    // Goes in while the surface is still ready, which makes it the held frame for the rest of the
    // test.
    ASSERT_TRUE(step(1, held));
    controller.layerReady = false;

    const PixelBufferRef refused = makeFrame(90, 0, 0);
    // A refused frame changes nothing: the earlier one stays held and no sample is added, so a
    // later re-render can't pick up a picture that was never shown.
    EXPECT_FALSE(controller.playback().copyAndDisplayPixelBuffer(refused, seconds(2), true, false));
    EXPECT_EQ(controller.playback().originalPixelBuffer(), held);
    EXPECT_EQ(controller.enqueued.size(), 1);

    // A paused re-render after an edit: has-new false, force true.
    controller.playback().updateStaticPixelBuffer();
    ASSERT_EQ(controller.enqueued.size(), 2);
    EXPECT_EQ(controller.enqueued.last()->imageBuffer(), held);

    // A forced pull lets the next step through once.
    controller.playback().setPending(PlaybackJob::UpdateDynamicBuffer);
    EXPECT_TRUE(controller.playback().copyAndDisplayPixelBuffer(refused, seconds(2), true, false));
    EXPECT_FALSE(controller.playback().isPending(PlaybackJob::UpdateDynamicBuffer));
    EXPECT_EQ(controller.playback().originalPixelBuffer(), refused);
    EXPECT_FALSE(controller.playback().copyAndDisplayPixelBuffer(held, seconds(3), true, false));
}

TEST_F(PreviewStepTest, ReRenderWithoutAHeldFrameShowsBlack)
{
    // With an effect in range the result lands in the drawing buffer, which is where the black is
    // read below.
    addEffect("HSVFilter", 0, 10);
    controller.playback().updateStaticPixelBuffer();
    ASSERT_TRUE(controller.playback().originalPixelBuffer());
    ASSERT_EQ(controller.enqueued.size(), 1);
    EXPECT_EQ(redAt(*controller.playback().drawingPixelBuffer()), 0);
    const auto *base = static_cast<const uint8_t *>(controller.playback().drawingPixelBuffer()->baseAddress());
    // Alpha is checked on its own, since a fully transparent pixel would also have a red level of
    // 0.
    EXPECT_EQ(base[3], 255);
}

TEST_F(PreviewStepTest, EffectsRenderIntoTheDrawingBufferTaggedLikeTheFrame)
{
    // Leaves a tag on the drawing buffer that the frame lacks. If it survived the step, the result
    // would be shown with a transfer function that the frame never named.
    controller.playback().drawingPixelBuffer()->setAttachment(kCVImageBufferTransferFunctionKey, "ITU_R_709_2",
                                                              AttachmentMode::ShouldPropagate);
    const PixelBufferRef frame = makeFrame(0, 0, 0);
    frame->setAttachment(kCVImageBufferColorPrimariesKey, "ITU_R_709_2", AttachmentMode::ShouldPropagate);
    frame->setAttachment(kCVImageBufferYCbCrMatrixKey, "ITU_R_709_2", AttachmentMode::ShouldPropagate);
    addEffect("HSVFilter", 0, 10, 0, 0, true, true);
    ASSERT_TRUE(step(1, frame));

    const PixelBuffer &drawing = *controller.playback().drawingPixelBuffer();
    EXPECT_EQ(drawing.attachment(kCVImageBufferColorPrimariesKey).toString(), "ITU_R_709_2");
    EXPECT_EQ(drawing.attachment(kCVImageBufferYCbCrMatrixKey).toString(), "ITU_R_709_2");
    // The tags are made to match the frame's, not just added to: the one it lacks is removed and
    // reads back as an invalid QVariant.
    EXPECT_FALSE(drawing.attachment(kCVImageBufferTransferFunctionKey).isValid());
    EXPECT_EQ(controller.enqueued.last()->imageBuffer(), controller.playback().drawingPixelBuffer());
    EXPECT_EQ(redAt(drawing), 255);
}

TEST_F(PreviewStepTest, ShowOriginalKeepsTheChainRunningAndSplitDoublesTheWidth)
{
    const auto effect = addEffect("HSVFilter", 0, 10, 0, 0, true, true);
    const PixelBufferRef frame = makeFrame(40, 0, 0);

    controller.playback().setForceOriginalImage(true);
    ASSERT_TRUE(step(1, frame));
    // The effect ran although its result isn't shown: the sample below carries the frame, not the
    // white picture.
    EXPECT_EQ(effect->outputReads, 1);
    EXPECT_EQ(controller.enqueued.last()->imageBuffer(), frame);

    controller.playback().setForceOriginalImage(false);
    controller.playback().previewPipeline().splitPreviewAndOriginalImage = true;
    // The same frame and time once more, now as a re-render: has-new false, force true.
    ASSERT_TRUE(controller.playback().copyAndDisplayPixelBuffer(frame, seconds(1), false, true));
    ASSERT_TRUE(controller.playback().previewPipeline().splitPixelBuffer);
    // Both pictures sit side by side at full size, 2 * 8 = 16 pixels wide. Column 1 falls in the
    // left half and column 8 + 1 = 9 in the right one, where 40 is the frame's red level and 255
    // the white effect's.
    EXPECT_EQ(controller.playback().previewPipeline().splitPixelBuffer->width(), 2 * kWidth);
    EXPECT_EQ(controller.enqueued.last()->imageBuffer(), controller.playback().previewPipeline().splitPixelBuffer);
    EXPECT_EQ(redAt(*controller.playback().previewPipeline().splitPixelBuffer, 1), 40); // the original, left
    EXPECT_EQ(redAt(*controller.playback().previewPipeline().splitPixelBuffer, kWidth + 1), 255); // the result, right
}

TEST_F(PreviewStepTest, ActiveEffectsWithoutContextOrBuffersShowNothing)
{
    addEffect("HSVFilter", 0, 10);
    // Just the context is taken away; the pool and the drawing buffer stay. The step still reports
    // success, but nothing reaches the surface: the frame is not shown without its effect in place
    // of the result.
    controller.playback().previewPipeline().coreImageContext = nullptr;
    EXPECT_TRUE(step(1));
    EXPECT_TRUE(controller.enqueued.isEmpty());
}

} // namespace

} // namespace previewsteptest
