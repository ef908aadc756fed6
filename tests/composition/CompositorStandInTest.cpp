// The transition layer's table slot, shared by its copies, and the compositor stand-in that
// plays the main track alone while no compositor is registered under the three names.

#include <gtest/gtest.h>

#include <cstring>

#include "composition/GLVideoLayerInstruction.h"
#include "composition/PassThroughCompositor.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/VideoCompositionRenderContext.h"

namespace {

// Makes an opaque picture of one colour for the compositor to read. The arguments come in blue,
// green, red order, so `filled(2, 2, 0, 0, 255)` is red.
PixelBufferRef filled(int width, int height, uint8_t b, uint8_t g, uint8_t r)
{
    const PixelBufferRef buffer = PixelBuffer::create(width, height, kCVPixelFormatType_32BGRA);
    // The base address is valid for the CPU only between lock and unlock, so every write stays
    // inside the pair.
    buffer->lockBaseAddress();
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by `bytesPerRow`, not `width * 4`, because a pixel buffer may pad its
        // rows.
        auto *row = static_cast<uint8_t *>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow();
        for (int x = 0; x < width; ++x) {
            // 32BGRA keeps its bytes in memory as blue, green, red, alpha; 255 makes the pixel
            // opaque.
            const uint8_t pixel[4] = {b, g, r, 255};
            std::memcpy(row + x * 4, pixel, 4);
        }
    }
    buffer->unlockBaseAddress();
    return buffer;
}

// Blue, green, red of the pixel at (x, y).
std::array<int, 3> pixelAt(const PixelBufferRef &buffer, int x, int y)
{
    buffer->lockBaseAddress();
    const auto *p = static_cast<const uint8_t *>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow() + x * 4;
    // The values are copied out before the unlock, as `p` must not be read after it.
    const std::array<int, 3> bgr{p[0], p[1], p[2]};
    buffer->unlockBaseAddress();
    return bgr;
}

} // namespace

TEST(CompositorStandIn, CopiesOfTheTransitionLayerShareItsTableSlot)
{
    const GLVideoLayerInstructionRef layer = GLVideoLayerInstruction::layerInstruction();
    layer->setTrackID(3);
    // The cast gives null if the clone loses its derived type, and the assert then stops the test
    // before the copy is used.
    const auto copy = std::dynamic_pointer_cast<GLVideoLayerInstruction>(layer->clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->trackID(), 3);
    EXPECT_EQ(copy->transitionTableSlot(), layer->transitionTableSlot());

    // A later edit publishes a changed copy: every copy sees it, as four parallel lists.
    auto clip = std::make_shared<int>(0);
    auto tables = std::make_shared<TransitionTables>();
    // The entries are out of time order on purpose: 8 to 10 s comes before 0 to 1 s, and the lists
    // read below must keep the table's order, 12 then 3.
    tables->entries.push_back({TimeRange::make(MediaTime::make(8, 1), MediaTime::make(2, 1)), 12, clip, 0});
    tables->entries.push_back({TimeRange::make(MediaTime::make(0, 1), MediaTime::make(1, 1)), 3, clip, 1});
    layer->setTables(tables);
    // Compares pointers: the copy, cloned before the tables were set, must hand out the very same
    // table and not an equal one.
    EXPECT_EQ(copy->tables(), tables);
    EXPECT_EQ(copy->transitionTypes(), (QVariantList{quint64(12), quint64(3)}));
    EXPECT_EQ(copy->transitionInfo().at(1).toMap().value("frameTransition").toInt(), 1);
    EXPECT_EQ(copy->transitionTimeRanges().first().value<TimeRange>(), tables->entries[0].timeRange);
    EXPECT_EQ(copy->transitionValues().size(), 2);
    // 9 s lies within the entry from 8 to 10 s, while 5 s falls in the gap between the two entries
    // and finds none.
    EXPECT_EQ(tables->entryAtTime(MediaTime::make(9, 1)), &tables->entries[0]);
    EXPECT_EQ(tables->entryAtTime(MediaTime::make(5, 1)), nullptr);
    // The table never keeps its clip alive.
    clip.reset();
    // `clip` was the only strong reference, so the entry's pointer has expired only if neither
    // entry owns the int.
    EXPECT_TRUE(copy->tables()->entries.front().clip.expired());
}

TEST(CompositorStandIn, PlaysTheMainTrackAloneAndNeverReplacesARealCompositor)
{
    PassThroughCompositor::registerUnlessRegistered(QStringLiteral("GLVideoCompositorStandInTest"));
    EXPECT_TRUE(VideoCompositing::isRegisteredCompositorClass(QStringLiteral("GLVideoCompositorStandInTest")));
    bool real = false;
    // Both factories make a PassThroughCompositor, so the flag is what tells them apart: it turns
    // true only when this factory runs.
    VideoCompositing::registerCompositorClass(QStringLiteral("GLVideoCompositorStandInTest2"), [&real] {
        real = true;
        return std::make_shared<PassThroughCompositor>();
    });
    PassThroughCompositor::registerUnlessRegistered(QStringLiteral("GLVideoCompositorStandInTest2"));
    // Asking for an instance runs whichever factory is registered; had the line before replaced
    // it, `real` would stay false.
    VideoCompositing::compositorWithClassName(QStringLiteral("GLVideoCompositorStandInTest2"));
    EXPECT_TRUE(real);

    // A small red main picture over a full green transition picture, in a 4 x 4 frame.
    const auto main = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(1);
    // With the identity transform the 2 x 2 picture keeps its size and covers only one corner of
    // the 4 x 4 frame.
    main->setTransform(AffineTransform::identity(), MediaTime::zero());
    const GLVideoLayerInstructionRef transition = GLVideoLayerInstruction::layerInstruction();
    transition->setTrackID(2);
    transition->setTransform(AffineTransform::identity(), MediaTime::zero());
    const auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(10, 1)));
    instruction->setLayerInstructions({main, transition});
    const auto videoComposition = MutableVideoComposition::videoComposition();
    videoComposition->setRenderSize(Size{4, 4});
    videoComposition->setInstructions({instruction});
    const auto context = VideoCompositionRenderContext::create(Size{4, 4}, videoComposition->copy(), {});
    ASSERT_TRUE(context);

    PassThroughCompositor compositor;
    compositor.renderContextChanged(context);
    AsynchronousVideoCompositionRequest::Result result;
    // The source frames are keyed by track ID: 1 is the main layer's red picture, 2 the
    // transition's green one. The request's time, 1 s, lies within the instruction's 0 to 10 s.
    const auto request = AsynchronousVideoCompositionRequest::create(
        context, MediaTime::make(1, 1), instruction, {{1, filled(2, 2, 0, 0, 255)}, {2, filled(4, 4, 0, 255, 0)}},
        [&result](const AsynchronousVideoCompositionRequest::Result &r) { result = r; });
    compositor.startVideoCompositionRequest(request);
    // Nothing waits here, so the compositor has to finish the request before
    // `startVideoCompositionRequest` returns.
    ASSERT_EQ(result.status, AsynchronousVideoCompositionRequest::Status::Composed);
    ASSERT_TRUE(result.frame);
    const std::array<int, 3> inside = pixelAt(result.frame, 0, 0);
    // Only the green picture reaches (3, 3), so any green there would mean that track 2 was drawn;
    // (0, 0) lies within the red one.
    const std::array<int, 3> outside = pixelAt(result.frame, 3, 3);
    EXPECT_EQ(inside[2], 255);
    EXPECT_EQ(outside[1], 0); // no green: the transition track is not drawn
}
