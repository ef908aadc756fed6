// The compositors the program's launch installs: every window opened after it (in the
// program and in the tests that drive the real window) draws its transitions with them,
// not with the stand-in that plays the main track alone.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <vector>

#include "app/AppDelegate.h"
#include "model/GLVideoCompositorTables.h"
#include "model/TransitionTables.h"
#include "platform/image/PixelBufferIO.h"
#include "platform/media/AsynchronousVideoCompositionRequest.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/VideoCompositing.h"
#include "platform/media/VideoCompositionRenderContext.h"
#include "support/TestEnvironment.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace launchcompositorstest {

namespace {

constexpr int kSide = 8;
constexpr int32_t kMainTrack = 1, kTransitionTrack = 2;

// An opaque BGRA frame of one colour, 0 to 1 a channel.
PixelBufferRef filled(float red, float green, float blue)
{
    const PixelBufferRef buffer = PixelBuffer::create(kSide, kSide, kCVPixelFormatType_32BGRA);
    std::vector<float> pixels;
    for (int i = 0; i < kSide * kSide; ++i)
        pixels.insert(pixels.end(), {red, green, blue, 1});
    PixelBufferIO::writeRows(*buffer, 0, kSide, pixels.data(), size_t(kSide) * 4);
    return buffer;
}

// The red, green and blue of the middle pixel, 0 to 1, whatever the buffer's format.
std::array<float, 3> middleOf(const PixelBuffer &buffer)
{
    std::vector<float> row(size_t(buffer.width()) * 4);
    if (!PixelBufferIO::readRows(buffer, int(buffer.height()) / 2, 1, row.data(), row.size()))
        return {-1, -1, -1};
    const size_t x = size_t(buffer.width()) / 2 * 4;
    return {row[x], row[x + 1], row[x + 2]};
}

} // namespace

// Half-way through a one-second dissolve from a red clip into a blue one, each of the three
// compositors a composition may name shows both clips.
TEST(LaunchCompositors, EveryCompositorAWindowNamesDrawsItsDissolves)
{
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();

    const auto main = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstruction();
    main->setTrackID(kMainTrack);
    const auto transition = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstruction();
    transition->setTrackID(kTransitionTrack);
    const auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(2, 1)));
    instruction->setLayerInstructions({main, transition});
    auto tables = std::make_shared<TransitionTables>();
    TransitionTableEntry dissolve;
    dissolve.timeRange = TimeRange::make(MediaTime::zero(), MediaTime::make(1, 1));
    dissolve.type = 0; // "Dissolve", the first kind
    dissolve.frameTransition = TransitionTableEntry::BetweenClips;
    tables->entries.push_back(dissolve);
    auto slot = std::make_shared<TransitionTableSlot>();
    slot->publish(tables);

    for (const char *name : {"GLVideoCompositor", "GLVideoCompositor8Bit", "GLVideoCompositorProRes"}) {
        SCOPED_TRACE(name);
        const VideoCompositingRef compositor = VideoCompositing::compositorWithClassName(QString::fromLatin1(name));
        auto *tablesTaker = dynamic_cast<GLVideoCompositorTables *>(compositor.get());
        ASSERT_TRUE(tablesTaker);
        tablesTaker->setTransitionTableSlot(slot);
        const auto context = VideoCompositionRenderContext::create(
            Size(kSide, kSide), nullptr, compositor->requiredPixelBufferAttributesForRenderContext());
        ASSERT_TRUE(context);
        compositor->renderContextChanged(context);
        // Written on the compositor's queue before `finished` is set, read here after.
        AsynchronousVideoCompositionRequest::Result result;
        std::atomic<bool> finished{false};
        compositor->startVideoCompositionRequest(AsynchronousVideoCompositionRequest::create(
            context, MediaTime::make(1, 2), instruction,
            {{kMainTrack, filled(1, 0, 0)}, {kTransitionTrack, filled(0, 0, 1)}},
            [&](const AsynchronousVideoCompositionRequest::Result &r) {
                result = r;
                finished.store(true);
            }));
        ASSERT_TRUE(testenv::waitUntil([&] { return finished.load(); }, 20000));
        ASSERT_EQ(result.status, AsynchronousVideoCompositionRequest::Status::Composed);
        ASSERT_TRUE(result.frame);
        const std::array<float, 3> rgb = middleOf(*result.frame);
        // Both clips in the picture, in like measure; the main clip alone would leave no blue.
        EXPECT_GT(rgb[0], 0.3) << "the outgoing clip";
        EXPECT_GT(rgb[2], 0.3) << "the incoming clip";
        EXPECT_NEAR(rgb[0], rgb[2], 0.1);
    }
}

} // namespace launchcompositorstest
