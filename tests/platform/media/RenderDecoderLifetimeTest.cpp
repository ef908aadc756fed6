// A render's decoders across a composition of clips one after the other: the decoder of a
// track that has nothing more to show is closed once the render has passed it, not held to
// the render's end nor kept idle after it; the tracks still showing give theirs back for the
// next render. A clip that goes on on another track goes on with its decoder.

#include "PlayerTestSupport.h"

#include "platform/media/BuiltInVideoCompositor.h"
#include "platform/media/FreedMemoryTrimmer.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/TrackDecoderCache.h"
#include "platform/media/VideoRenderPipeline.h"

#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <mutex>

using namespace PlayerTestSupport;

namespace {

// Each clip is the first second of the indexed file, opened as an asset of its own, on a
// track of its own: clip k shows over [k, k + 1) s on track k + 1.
AssetRef clipsOneAfterTheOther(int clips)
{
    auto composition = MutableComposition::composition();
    for (int k = 0; k < clips; ++k) {
        const AssetRef file = Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::indexedFrames()));
        if (!file || file->tracksWithMediaType(MediaTypeVideo).empty())
            return {};
        const auto track = composition->addMutableTrackWithMediaType(MediaTypeVideo);
        if (!track->insertTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(1, 1)),
                                    file->tracksWithMediaType(MediaTypeVideo).front(), MediaTime::make(k, 1)))
            return {};
    }
    return composition->copy();
}

// Clip A over [0, 1) s on track 1; clip B, from another asset of the same file, with its
// first half second on track 2 over [0.5, 1) s, as a transition shows it, and its next second
// going on on track 1 over [1, 2) s.
AssetRef clipWithItsHeadOnASecondTrack()
{
    const QString path = MediaFixtures::indexedFrames();
    const AssetRef a = Asset::assetWithURL(QUrl::fromLocalFile(path));
    const AssetRef b = Asset::assetWithURL(QUrl::fromLocalFile(path));
    if (!a || !b || a->tracksWithMediaType(MediaTypeVideo).empty() || b->tracksWithMediaType(MediaTypeVideo).empty())
        return {};
    const AssetTrackRef clipA = a->tracksWithMediaType(MediaTypeVideo).front();
    const AssetTrackRef clipB = b->tracksWithMediaType(MediaTypeVideo).front();
    auto composition = MutableComposition::composition();
    const auto main = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    const auto second = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    const MediaTime half = MediaTime::make(1, 2), one = MediaTime::make(1, 1);
    if (!main->insertTimeRange(TimeRange::make(MediaTime::zero(), one), clipA, MediaTime::zero())
        || !second->insertTimeRange(TimeRange::make(MediaTime::zero(), half), clipB, half)
        || !main->insertTimeRange(TimeRange::make(half, one), clipB, one))
        return {};
    return composition->copy();
}

// Renders the whole of `composition` with `decoders`; the number of frames, each checked to
// show the picture `indexOfFrame` gives for it (by default, clips of 30 frames one after the
// other, see above, each showing its own frames 0 to 29). `taken` runs with each frame's
// number as it is taken, the render at most VideoRenderPipeline::kReadAhead frames ahead.
int renderClips(const AssetRef &composition, const std::shared_ptr<TrackDecoderCache> &decoders,
                const std::function<int(int)> &indexOfFrame = [](int n) { return n % 30; },
                const std::function<void(int)> &taken = {})
{
    auto video = MutableVideoComposition::videoCompositionWithPropertiesOfAsset(composition);
    video->setFrameDuration(MediaTime::make(1, 30));
    video->setSourceTrackIDForFrameTiming(0);
    VideoRenderPipeline::Settings settings;
    settings.pixelFormat = kCVPixelFormatType_32BGRA;
    settings.decoders = decoders;
    settings.pixelBufferPools = PixelBufferPoolSet::create();
    VideoRenderPipeline render(composition, video->copy(), std::make_shared<BuiltInVideoCompositor>(),
                               TimeRange::make(MediaTime::zero(), composition->duration()), settings);
    QString error;
    EXPECT_TRUE(render.start(&error)) << qPrintable(error);
    int n = 0;
    while (const SampleBufferRef frame = render.next()) {
        EXPECT_EQ(frameIndex(frame->imageBuffer()), indexOfFrame(n)) << "frame " << n;
        if (taken)
            taken(n);
        ++n;
    }
    EXPECT_FALSE(render.failed()) << qPrintable(render.error());
    return n;
}

} // namespace

TEST(RenderDecoderLifetime, ATrackPassedForGoodClosesItsDecoder)
{
    for (const int clips : {2, 3}) {
        SCOPED_TRACE(testing::Message() << clips << " clips");
        const AssetRef composition = clipsOneAfterTheOther(clips);
        ASSERT_TRUE(composition);
        const auto decoders = std::make_shared<TrackDecoderCache>();
        EXPECT_EQ(renderClips(composition, decoders), 30 * clips);
        EXPECT_EQ(decoders->openCount(), clips);
        // Only the last clip's decoder was still open when the render ended.
        EXPECT_EQ(decoders->idleCount(), 1u);
    }
}

// A clip whose head played on a second track goes on on the first with the decoder that read
// the head, as it stands: no decoder is opened for it again (nor read again from its sync
// sample), the first frame after the change is the picture the head's decoder had read ahead,
// not the one after it, and the decoder of the clip before is not kept.
TEST(RenderDecoderLifetime, AClipGoingOnOnAnotherTrackKeepsItsDecoder)
{
    const AssetRef composition = clipWithItsHeadOnASecondTrack();
    ASSERT_TRUE(composition);
    const auto decoders = std::make_shared<TrackDecoderCache>();
    // Track 1 is on top: clip A's frames 0 to 29, then clip B's from 15 on.
    EXPECT_EQ(renderClips(composition, decoders, [](int n) { return n < 30 ? n : n - 15; }), 60);
    EXPECT_EQ(decoders->openCount(), 2);
    // Clip A's decoder was closed at the change, where track 1 left it for good: only clip B's
    // is kept for the next render.
    EXPECT_EQ(decoders->idleCount(), 1u);
}

// The memory a closed decoder freed is handed back to the system beside the render: with the
// trim held up, a render of three clips still goes through both clip changes to its end, and
// the second close, asked while the first trim runs, is served by one trim after it.
TEST(RenderDecoderLifetime, TheRenderDoesNotWaitForFreedMemoryToBeHandedBack)
{
    struct Gate
    {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        int entered = 0;
        // A trim gave up waiting: the render held the gate shut that long.
        bool timedOut = false;
    };
    const auto gate = std::make_shared<Gate>();
    FreedMemoryTrimmer::setTrimForTesting([gate] {
        std::unique_lock lock(gate->lock);
        ++gate->entered;
        // Bounded, so that a render that waited for the trim fails instead of hanging; the bound
        // is far beyond any render of these clips, even on a loaded machine.
        if (!gate->opened.wait_for(lock, std::chrono::seconds(120), [&] { return gate->open; }))
            gate->timedOut = true;
    });
    const auto openGate = [gate] {
        std::lock_guard lock(gate->lock);
        gate->open = true;
        gate->opened.notify_all();
    };
    struct Restore
    {
        std::function<void()> openGate;
        ~Restore()
        {
            openGate();
            FreedMemoryTrimmer::setTrimForTesting({});
        }
    } restore{openGate};

    const auto entered = [gate] {
        std::lock_guard lock(gate->lock);
        return gate->entered;
    };

    const uint64_t before = FreedMemoryTrimmer::trimsFinished();
    const AssetRef composition = clipsOneAfterTheOther(3);
    ASSERT_TRUE(composition);
    const auto decoders = std::make_shared<TrackDecoderCache>();
    // Halfway through the second clip the first clip's decoder is closed and the second's is
    // not (the render is no more than a few frames ahead): the second close is asked only
    // once the first trim holds the gate. The trim runs at a low priority, so on a busy
    // machine it may start long after it was asked; without this wait both closes could be
    // asked before it started and be served by that one trim.
    const auto firstTrimUnderWay = [&](int frame) {
        if (frame == 45) {
            EXPECT_TRUE(testenv::waitUntil([&] { return entered() == 1; }, 60000)) << "the first close asked no trim";
        }
    };
    EXPECT_EQ(renderClips(composition, decoders, [](int n) { return n % 30; }, firstTrimUnderWay), 90);
    EXPECT_EQ(decoders->openCount(), 3);
    {
        std::lock_guard lock(gate->lock);
        EXPECT_FALSE(gate->open);
        EXPECT_FALSE(gate->timedOut);
        EXPECT_EQ(gate->entered, 1);
    }

    openGate();
    EXPECT_TRUE(testenv::waitUntil([&] { return entered() == 2; }, 60000));
    EXPECT_TRUE(testenv::waitUntil([&] { return FreedMemoryTrimmer::trimsFinished() >= before + 2; }, 60000));
    testenv::spin(100);
    EXPECT_EQ(entered(), 2);
}
