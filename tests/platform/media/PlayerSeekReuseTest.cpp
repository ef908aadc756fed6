// Seeks within one item go on with the decoders already open and the buffers already made:
// what they land on is what a player that opened its decoder for the seek shows, bit for
// bit, and over many seeks neither decoders nor buffers are added.

#include "PlayerTestSupport.h"

#include "platform/media/TrackDecoderCache.h"

#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <cstring>

using namespace PlayerTestSupport;

namespace {

bool startOn(Rig &rig, const QString &path)
{
    const AssetRef file = Asset::assetWithURL(QUrl::fromLocalFile(path));
    if (!file || !file->duration().isNumeric())
        return false;
    rig.composition = MutableComposition::composition();
    rig.framesOfTheSource = true;
    return rig.composition->insertTimeRange(TimeRange::make(MediaTime::zero(), file->duration()), file,
                                            MediaTime::zero())
        && rig.start();
}

bool seekExactly(Rig &rig, const MediaTime &t)
{
    bool finished = false;
    rig.player->seekToTime(t, MediaTime::zero(), MediaTime::zero(), [&](bool f) { finished = f; });
    return testenv::waitUntil([&] { return finished; });
}

PixelBufferRef shownPicture(Rig &rig)
{
    PixelBufferRef picture;
    testenv::waitUntil([&] {
        picture = rig.videoOutput->copyPixelBufferForItemTime(rig.player->currentTime());
        return bool(picture);
    });
    return picture;
}

bool samePixels(const PixelBufferRef &a, const PixelBufferRef &b)
{
    if (!a || !b || a->width() != b->width() || a->height() != b->height()
        || a->pixelFormatType() != kCVPixelFormatType_32BGRA || b->pixelFormatType() != kCVPixelFormatType_32BGRA)
        return false;
    for (int y = 0; y < a->height(); ++y)
        if (std::memcmp(static_cast<const uint8_t *>(a->baseAddress()) + size_t(y) * a->bytesPerRow(),
                        static_cast<const uint8_t *>(b->baseAddress()) + size_t(y) * b->bytesPerRow(),
                        size_t(a->width()) * 4)
            != 0)
            return false;
    return true;
}

} // namespace

// A file with B-pictures: seeks back and forth keep the one decoder opened for the first
// picture, and each lands on the picture a player opened for that seek alone shows.
TEST(PlayerSeekReuse, KeepsTheOpenDecoderAndLandsOnTheSamePicture)
{
    Rig rig;
    ASSERT_TRUE(startOn(rig, MediaFixtures::indexedFramesWithBFrames()));
    ASSERT_TRUE(shownPicture(rig));
    EXPECT_EQ(rig.player->decoderCache()->openCount(), 1);
    for (const int n : {45, 7, 29, 30}) {
        SCOPED_TRACE(testing::Message() << "frame " << n);
        const MediaTime t = MediaTime::make(n, 30);
        ASSERT_TRUE(seekExactly(rig, t));
        const PixelBufferRef landed = shownPicture(rig);

        Rig fresh;
        ASSERT_TRUE(startOn(fresh, MediaFixtures::indexedFramesWithBFrames()));
        ASSERT_TRUE(seekExactly(fresh, t));
        EXPECT_EQ(frameIndex(landed), n);
        EXPECT_TRUE(samePixels(landed, shownPicture(fresh)));
    }
    EXPECT_EQ(rig.player->decoderCache()->openCount(), 1);
}

// A hundred seeks across the file: the decoder stays the one opened first and the pools
// hold no more buffers than after the first few seeks.
TEST(PlayerSeekReuse, AHundredSeeksAddNoDecoderNorBuffers)
{
    Rig rig;
    ASSERT_TRUE(startOn(rig, MediaFixtures::indexedFrames()));
    auto seekTo = [&](int n) {
        ASSERT_TRUE(seekExactly(rig, MediaTime::make(n, 30)));
        ASSERT_EQ(frameIndex(shownPicture(rig)), n);
    };
    unsigned next = 12345;
    auto target = [&] {
        next = next * 1103515245u + 12345u;
        return int((next >> 16) % 60);
    };
    for (int i = 0; i < 10; ++i)
        seekTo(target());
    const size_t warm = rig.player->pixelBufferPools()->bufferCount();
    for (int i = 0; i < 100; ++i)
        seekTo(target());
    EXPECT_EQ(rig.player->decoderCache()->openCount(), 1);
    // A few more than after the first seeks may be out at once by chance; one per seek
    // would be a hundred.
    EXPECT_LE(rig.player->pixelBufferPools()->bufferCount(), warm + 4);
}
