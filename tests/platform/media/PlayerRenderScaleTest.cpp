// A player whose outputs show its frames smaller than the render size composes them at the
// outputs' scale: source frames converted straight to it, layers placed at it, and no
// picture of the full render size made on the way.

#include "PlayerTestSupport.h"

#include "platform/media/AsynchronousVideoCompositionRequest.h"
#include "platform/media/BuiltInVideoCompositor.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/VideoRenderPipeline.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace PlayerTestSupport;

namespace playerrenderscaletest {

PixelBufferRef filledBGRA(int width, int height, uint8_t value)
{
    PixelBufferRef buffer = PixelBuffer::create(width, height, kCVPixelFormatType_32BGRA);
    if (buffer)
        for (int y = 0; y < height; ++y)
            std::memset(static_cast<uint8_t *>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow(), value,
                        size_t(width) * 4);
    return buffer;
}

// The rectangle of white pixels in a BGRA picture, as x, y, width, height; all 0 for none.
std::array<int, 4> whiteBox(const PixelBuffer &picture)
{
    int x0 = picture.width(), y0 = picture.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (static_cast<const uint8_t *>(picture.baseAddress())[size_t(y) * picture.bytesPerRow() + size_t(x) * 4] == 255) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return x1 < 0 ? std::array<int, 4>{0, 0, 0, 0} : std::array<int, 4>{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

} // namespace playerrenderscaletest

using namespace playerrenderscaletest;

// The scale keeps the largest output filled, and gives its exact size where the aspect
// ratios agree to the pixel (a preview cap rounds each side on its own).
TEST(RenderScale, FillsTheLargestOutputAtItsOwnSize)
{
    const struct
    {
        Size render, shown;
        double scale;
    } cases[] = {
        {{3840, 2160}, {1920, 1080}, 0.5},
        {{4096, 2160}, {1983, 1046}, 1983.0 / 4096.0}, // 1046 is 2160 · 1983/4096 rounded
        {{2160, 3840}, {1080, 1920}, 0.5},
        {{1920, 1080}, {1920, 1080}, 1.0},
        {{1280, 720}, {1920, 1080}, 1.0}, // never above the render size
        {{1000, 1000}, {300, 200}, 0.3},  // another aspect: the larger side fills
        {{1920, 1080}, {0, 0}, 1.0},      // no size asked
        {{0, 0}, {960, 540}, 1.0},
    };
    for (const auto &c : cases) {
        const double scale = VideoRenderPipeline::renderScaleFor(c.render, c.shown);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.render.width << "x" << c.render.height << " shown at " << c.shown.width
                                         << "x" << c.shown.height;
        if (c.scale < 1.0) {
            EXPECT_GE(std::lround(c.render.width * scale), std::lround(c.shown.width));
            EXPECT_GE(std::lround(c.render.height * scale), std::lround(c.shown.height));
        }
    }
}

// A layer moved by (20, 10) in a 64x48 composition lands at (10, 5) of a half-scale render,
// its half-size frame covering what the full-size frame covers at full scale, halved.
TEST(RenderScale, TheBuiltInCompositorPlacesReducedFramesAtReducedOffsets)
{
    auto layer = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(1);
    layer->setTransform(AffineTransform::makeTranslation(20, 10), MediaTime::zero());
    auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setLayerInstructions({layer});
    instruction->setBackgroundColor(Color::black());
    const auto composition = MutableVideoComposition::videoComposition()->copy();

    BuiltInVideoCompositor compositor;
    EXPECT_TRUE(compositor.acceptsRenderScale());
    for (const double scale : {1.0, 0.5}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const auto context = VideoCompositionRenderContext::create(
            Size{64 * scale, 48 * scale}, composition, compositor.requiredPixelBufferAttributesForRenderContext(), {},
            scale);
        ASSERT_TRUE(context);
        EXPECT_EQ(context->renderTransform().a, scale);
        PixelBufferRef composed;
        const auto request = AsynchronousVideoCompositionRequest::create(
            context, MediaTime::zero(), instruction, {{1, filledBGRA(int(16 * scale), int(12 * scale), 255)}},
            [&](const AsynchronousVideoCompositionRequest::Result &result) { composed = result.frame; });
        compositor.startVideoCompositionRequest(request);
        ASSERT_TRUE(composed);
        EXPECT_EQ(composed->width(), int(64 * scale));
        const std::array<int, 4> expected{int(20 * scale), int(10 * scale), int(16 * scale), int(12 * scale)};
        EXPECT_EQ(whiteBox(*composed), expected);
    }
    EXPECT_FALSE(VideoCompositionRenderContext::create(Size{32, 24}, composition, {}, {}, 0.0));
}

// An output at half the render size: the player shows the right frames at that size and
// makes no picture of the render size for them, however it is played, seeks included.
TEST(RenderScale, APlayerShowingHalfSizeWorksAtHalfSize)
{
    Rig rig;
    rig.outputAttributes = {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), uint(kCVPixelFormatType_32BGRA)},
                            {QString::fromLatin1(kCVPixelBufferWidthKey), 32},
                            {QString::fromLatin1(kCVPixelBufferHeightKey), 24}};
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(rig.shownIndex(), 0);
    rig.player->play();
    rig.advance(0.5);
    const int playing = rig.shownIndex();
    EXPECT_NEAR(playing, 15, 1);
    rig.player->pause();
    bool finished = false;
    rig.player->seekToTime(MediaTime::make(40, 30), MediaTime::zero(), MediaTime::zero(), [&](bool f) { finished = f; });
    ASSERT_TRUE(testenv::waitUntil([&] { return finished; }));
    EXPECT_EQ(rig.shownIndex(), 40);

    const PixelBufferRef shown = rig.videoOutput->copyPixelBufferForItemTime(rig.player->currentTime());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 32);
    EXPECT_EQ(shown->height(), 24);
    const PixelBufferPoolSetRef &pools = rig.player->pixelBufferPools();
    EXPECT_EQ(pools->bufferCount(kCVPixelFormatType_32BGRA, 64, 48), 0u);
    EXPECT_GT(pools->bufferCount(kCVPixelFormatType_32BGRA, 32, 24), 0u);
}
