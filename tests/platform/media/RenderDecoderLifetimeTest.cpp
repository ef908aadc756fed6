// A render's decoders across a composition of clips one after the other: the decoder of a
// track that has nothing more to show is closed once the render has passed it, not held to
// the render's end nor kept idle after it; the tracks still showing give theirs back for the
// next render.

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

// Renders the whole of `composition` (clips of 30 frames, see above) with `decoders`; the
// number of frames, each checked to be its clip's own.
int renderClips(const AssetRef &composition, const std::shared_ptr<TrackDecoderCache> &decoders)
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
        // Every clip shows its own frames 0 to 29.
        EXPECT_EQ(frameIndex(frame->imageBuffer()), n % 30) << "frame " << n;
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
    };
    const auto gate = std::make_shared<Gate>();
    FreedMemoryTrimmer::setTrimForTesting([gate] {
        std::unique_lock lock(gate->lock);
        ++gate->entered;
        // Bounded, so that a render that waited for the trim fails instead of hanging.
        gate->opened.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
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

    const uint64_t before = FreedMemoryTrimmer::trimsFinished();
    const AssetRef composition = clipsOneAfterTheOther(3);
    ASSERT_TRUE(composition);
    const auto decoders = std::make_shared<TrackDecoderCache>();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(renderClips(composition, decoders), 90);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(decoders->openCount(), 3);
    {
        std::lock_guard lock(gate->lock);
        EXPECT_FALSE(gate->open);
        EXPECT_EQ(gate->entered, 1);
    }

    openGate();
    const auto entered = [gate] {
        std::lock_guard lock(gate->lock);
        return gate->entered;
    };
    EXPECT_TRUE(testenv::waitUntil([&] { return entered() == 2; }));
    EXPECT_TRUE(testenv::waitUntil([&] { return FreedMemoryTrimmer::trimsFinished() >= before + 2; }));
    testenv::spin(100);
    EXPECT_EQ(entered(), 2);
}
