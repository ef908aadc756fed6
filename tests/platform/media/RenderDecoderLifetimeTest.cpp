// A render's decoders across a composition of clips one after the other: the decoder of a
// track that has nothing more to show is closed once the render has passed it, not held to
// the render's end nor kept idle after it; the tracks still showing give theirs back for the
// next render.

#include "PlayerTestSupport.h"

#include "platform/media/BuiltInVideoCompositor.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/TrackDecoderCache.h"
#include "platform/media/VideoRenderPipeline.h"

#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QUrl>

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

} // namespace

TEST(RenderDecoderLifetime, ATrackPassedForGoodClosesItsDecoder)
{
    for (const int clips : {2, 3}) {
        SCOPED_TRACE(testing::Message() << clips << " clips");
        const AssetRef composition = clipsOneAfterTheOther(clips);
        ASSERT_TRUE(composition);
        auto video = MutableVideoComposition::videoCompositionWithPropertiesOfAsset(composition);
        video->setFrameDuration(MediaTime::make(1, 30));
        video->setSourceTrackIDForFrameTiming(0);

        const auto decoders = std::make_shared<TrackDecoderCache>();
        {
            VideoRenderPipeline::Settings settings;
            settings.pixelFormat = kCVPixelFormatType_32BGRA;
            settings.decoders = decoders;
            settings.pixelBufferPools = PixelBufferPoolSet::create();
            VideoRenderPipeline render(composition, video->copy(), std::make_shared<BuiltInVideoCompositor>(),
                                       TimeRange::make(MediaTime::zero(), composition->duration()), settings);
            QString error;
            ASSERT_TRUE(render.start(&error)) << qPrintable(error);
            int n = 0;
            while (const SampleBufferRef frame = render.next()) {
                // Every clip shows its own frames 0 to 29.
                EXPECT_EQ(frameIndex(frame->imageBuffer()), n % 30) << "frame " << n;
                ++n;
            }
            EXPECT_FALSE(render.failed()) << qPrintable(render.error());
            EXPECT_EQ(n, 30 * clips);
        }
        EXPECT_EQ(decoders->openCount(), clips);
        // Only the last clip's decoder was still open when the render ended.
        EXPECT_EQ(decoders->idleCount(), 1u);
    }
}
