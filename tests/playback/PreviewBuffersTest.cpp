/*
 * Checks how the playback engine prepares the buffer it draws into: which colour tags the buffer
 * gets from an asset or from colours decided earlier, and how the render context takes its colour
 * space from a tagged frame. The fixture gives each test a fresh rig whose pipeline already has a
 * 320 by 240 BGRA pool, and the tests then call the engine's setup steps directly. The last test
 * turns to the held frame, which a re-render has to make from the same pool when there is none.
 */
#include <gtest/gtest.h>

#include "PreviewTestSupport.h"
#include "support/MediaFixtures.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "platform/media/AVSettings.h"
#include "platform/media/Asset.h"
#include "playback/PlaybackEngine.h"

#include <QUrl>

#include <cstring>

namespace {

class PreviewBuffersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The setup steps take their buffers from this pool, so it has to be there before a test
        // calls them. The drawing buffer itself is left to the engine, so a test can see it being
        // made.
        controller.playback().previewPipeline().pixelBufferPool = PixelBufferPool::create(kCVPixelFormatType_32BGRA, 320, 240);
        controller.playback().setMediumSizes({.track = {320, 240}});
    }

    // Dereferences the drawing buffer without a check, so a test has to assert that the buffer
    // exists before it reads a tag.
    QVariant tag(const char *key) const { return controller.playback().drawingPixelBuffer()->attachment(key); }

    PreviewRig controller;
};

TEST_F(PreviewBuffersTest, FirstFrameTagsTheDrawingBuffer)
{
    const QString path = MediaFixtures::hevc10Hlg();
    ASSERT_FALSE(path.isEmpty());
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
    controller.playback().setupDrawingPixelBufferWithAsset(asset);
    ASSERT_TRUE(controller.playback().drawingPixelBuffer());
    EXPECT_EQ(tag(kCVImageBufferColorPrimariesKey).toString(), "ITU_R_2020");
    EXPECT_EQ(tag(kCVImageBufferTransferFunctionKey).toString(), "ITU_R_2100_HLG");
    EXPECT_EQ(tag(kCVImageBufferYCbCrMatrixKey).toString(), "ITU_R_2020");
    EXPECT_TRUE(tag(kCVImageBufferCGColorSpaceKey).value<ColorSpaceRef>());
    // The colours read from the asset also have to stay in the engine's colour setup, not just on
    // the buffer.
    EXPECT_EQ(controller.playback().colourSetup().videoBaseColorPrimaries, "ITU_R_2020");
    EXPECT_EQ(controller.playback().colourSetup().videoBaseTransferFunction, "ITU_R_2100_HLG");
    EXPECT_EQ(controller.playback().colourSetup().videoBaseYCbCrMatrix, "ITU_R_2020");
}

TEST_F(PreviewBuffersTest, ColourPropertiesTagTheBufferWithoutDecoding)
{
    PlayerColourSetupResult colour;
    colour.colorProperties = QVariantMap{{VideoColorPrimariesKey, "ITU_R_709_2"},
                                         {VideoTransferFunctionKey, "ITU_R_709_2"},
                                         {VideoYCbCrMatrixKey, "ITU_R_709_2"}};
    // Held in a local because the setup drops its own reference once the buffer is tagged, and the
    // tag is compared with it after that.
    const ColorSpaceRef base = ColorSpace::named(ColorSpace::Name::ITUR_709);
    colour.videoBaseCGColorSpace = base;
    controller.playback().adoptColourSetup(colour);
    // No asset at all: with the colours decided nothing is read.
    controller.playback().setupDrawingPixelBufferWithAsset(nullptr);
    ASSERT_TRUE(controller.playback().drawingPixelBuffer());
    EXPECT_EQ(tag(kCVImageBufferColorPrimariesKey).toString(), "ITU_R_709_2");
    EXPECT_EQ(tag(kCVImageBufferTransferFunctionKey).toString(), "ITU_R_709_2");
    EXPECT_EQ(tag(kCVImageBufferYCbCrMatrixKey).toString(), "ITU_R_709_2");
    EXPECT_EQ(tag(kCVImageBufferCGColorSpaceKey).value<ColorSpaceRef>(), base);
    EXPECT_FALSE(controller.playback().colourSetup().videoBaseCGColorSpace) << "consumed";
    // The transfer function was never set on its own in this test: it has been filled in from the
    // property map, and unlike the colour space it stays.
    EXPECT_EQ(controller.playback().colourSetup().videoBaseTransferFunction, "ITU_R_709_2");
}

TEST_F(PreviewBuffersTest, ContextIsMadeOnceInTheBuffersColourSpace)
{
    // A 4 by 4 buffer is enough, as the test looks at the attachments and not at the pixels.
    const PixelBufferRef tagged = PixelBuffer::create(4, 4, kCVPixelFormatType_32BGRA);
    tagged->setAttachment(kCVImageBufferColorPrimariesKey, "ITU_R_2020", AttachmentMode::ShouldPropagate);
    tagged->setAttachment(kCVImageBufferTransferFunctionKey, "ITU_R_2100_HLG", AttachmentMode::ShouldPropagate);
    controller.playback().coreImageContextForDrawingPixelBufferWithCVPixelBuffer(tagged);
    ASSERT_TRUE(controller.playback().previewPipeline().coreImageContext);
    ASSERT_TRUE(controller.playback().drawingPixelBuffer()) << "made from the pool when missing";
    ASSERT_TRUE(controller.playback().previewPipeline().coreImageContext->workingColorSpace());
    EXPECT_EQ(controller.playback().previewPipeline().coreImageContext->workingColorSpace()->name(), ColorSpace::Name::ITUR_2100_HLG);

    const auto first = controller.playback().previewPipeline().coreImageContext;
    const auto drawing = controller.playback().drawingPixelBuffer();
    // With a context in place the null buffer has to be harmless: context and drawing buffer must
    // be the same objects as before the call.
    controller.playback().coreImageContextForDrawingPixelBufferWithCVPixelBuffer(nullptr);
    EXPECT_EQ(controller.playback().previewPipeline().coreImageContext, first);
    EXPECT_EQ(controller.playback().drawingPixelBuffer(), drawing);

    // A second rig is needed because the first one would keep the context it has. A frame without
    // tags gives a context in generic RGB.
    PreviewRig untagged;
    untagged.playback().coreImageContextForDrawingPixelBufferWithCVPixelBuffer(PixelBuffer::create(4, 4, kCVPixelFormatType_32BGRA));
    ASSERT_TRUE(untagged.playback().previewPipeline().coreImageContext);
    EXPECT_EQ(untagged.playback().previewPipeline().coreImageContext->workingColorSpace()->name(), ColorSpace::Name::GenericRGB);
}

// A re-render with no frame held yet holds a black one from the pool, painted over whatever
// the pooled buffer kept.
TEST_F(PreviewBuffersTest, ReRenderWithoutAHeldFrameHoldsOpaqueBlack)
{
    PixelBufferRef stale = controller.playback().previewPipeline().pixelBufferPool->createPixelBuffer();
    // Bytes of 0x7f would show as grey, half transparent pixels if the engine took the pooled
    // buffer as it comes.
    std::memset(stale->baseAddress(), 0x7f, stale->bytesPerRow() * stale->height());
    stale.reset(); // back to the pool with its old pixels
    ASSERT_FALSE(controller.playback().originalPixelBuffer());
    controller.playback().updateStaticPixelBuffer();
    ASSERT_TRUE(controller.playback().originalPixelBuffer());
    // The first pixel is read in BGRA order. Leftover bytes would read 127, and a buffer merely
    // cleared to zero would fail on alpha, which has to be 255.
    const auto *px = static_cast<const uint8_t *>(controller.playback().originalPixelBuffer()->baseAddress());
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 255);
}

} // namespace
