// The second video's reader: frames turned upright as the file asks, decoded no larger than
// 4K, read forward in step with the effect's time (skipping, holding, keeping the last
// frame), on movies made by ffmpeg.

#include "LayerTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include "effects/layers/LayerVideoReader.h"
#include "platform/media/AssetTrack.h"

namespace layervideoreadertest {
namespace {

using namespace layertest;

// 1920 × 1080, two frames, black with a white square in the top-left corner, its display
// matrix turned by `rotation` degrees (the muxer writes the matrix when it copies a stream).
QString markedMovie(int rotation)
{
    const QString plain = MediaFixtures::directory() + QStringLiteral("/marked.mp4");
    const QString path = MediaFixtures::directory() + QStringLiteral("/marked-%1.mp4").arg(rotation);
    if (!QFileInfo::exists(plain))
        MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "color=black:s=1920x1080:r=30:d=0.07", "-vf",
                                  "drawbox=x=0:y=0:w=240:h=240:color=white:t=fill", "-c:v", "libx264", "-preset",
                                  "ultrafast", "-pix_fmt", "yuv420p", plain});
    if (!QFileInfo::exists(path))
        MediaFixtures::runFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", QStringLiteral("rotate=%1").arg(rotation), path});
    return path;
}

// The first frame as ffmpeg shows it, turned by the file's matrix.
QImage uprightByFfmpeg(const QString &movie)
{
    const QString png = movie + QStringLiteral(".png");
    if (!QFileInfo::exists(png))
        MediaFixtures::runFfmpeg({"-i", movie, "-frames:v", "1", png});
    return QImage(png);
}

// Which corner holds the white square: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
int markedCorner(const QImage &image)
{
    const int w = image.width(), h = image.height();
    const QPoint corners[] = {{20, 20}, {w - 21, 20}, {20, h - 21}, {w - 21, h - 21}};
    for (int i = 0; i < 4; ++i)
        if (qGray(image.pixel(corners[i])) > 200)
            return i;
    return -1;
}

std::shared_ptr<Asset> assetOf(const QString &path)
{
    return Asset::assetWithURL(QUrl::fromLocalFile(path));
}

TEST(LayerVideoReader, FramesComeUprightAsTheFileAsks)
{
    for (const int rotation : {90, 270, 180, 0}) {
        SCOPED_TRACE(rotation);
        const QString movie = markedMovie(rotation);
        LayerVideoReader reader;
        ASSERT_TRUE(reader.setPlayerAsset(assetOf(movie)));
        ASSERT_TRUE(reader.createNewAssetReaderForTime(MediaTime::zero(), reader.videoTrack()->timeRange()));
        const QImage frame = reader.CGImageForVideoAsset(MediaTime::zero());
        const QImage expected = uprightByFfmpeg(movie);
        ASSERT_FALSE(frame.isNull());
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(frame.size(), expected.size());
        EXPECT_EQ(markedCorner(frame), markedCorner(expected));
        EXPECT_EQ(reader.hasRotationCanvas(), rotation != 0) << "an upright video is used as decoded";
    }
}

TEST(LayerVideoReader, OrientationAndSizeArithmetic)
{
    using R = LayerVideoReader;
    const Size hd{1920, 1080};
    EXPECT_EQ(R::affineTransformForOrientation({0, 1, -1, 0, 1080, 0}, hd), (AffineTransform{0, 1, -1, 0, 1080, 0}));
    EXPECT_EQ(R::affineTransformForOrientation({0, -0.5, 2, 0, 0, 0}, hd), (AffineTransform{0, -1, 1, 0, 0, 1920}));
    EXPECT_EQ(R::affineTransformForOrientation({-1, 0, 0, -1, 0, 0}, hd), (AffineTransform{-1, 0, 0, -1, 1920, 1080}));
    EXPECT_TRUE(R::affineTransformForOrientation({1, 0.2, 0, 1, 0, 0}, hd).isIdentity()) << "anything else";
    EXPECT_TRUE(R::affineTransformShouldFlip({0, 1, -1, 0, 0, 0}));
    EXPECT_FALSE(R::affineTransformShouldFlip({-1, 0, 0, -1, 0, 0}));

    const Size uhd{3840, 2160};
    EXPECT_EQ(R::resizeVideoToSize(uhd, Size{4096, 2304}), uhd);
    EXPECT_EQ(R::resizeVideoToSize(uhd, Size{5000, 1000}), (Size{5000, 1000}));
    EXPECT_EQ(R::resizeVideoToSize(uhd, uhd), uhd);
    EXPECT_EQ(R::resizeVideoToSize(uhd, Size{8000, 4000}), (Size{4073, 2036}));
}

TEST(LayerVideoReader, ALargeVideoIsDecodedAt4K)
{
    const QString path = MediaFixtures::directory() + QStringLiteral("/dci4k.mp4");
    if (!QFileInfo::exists(path))
        MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "color=gray:s=4096x2304:r=30:d=0.04", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
    LayerVideoReader reader;
    ASSERT_TRUE(reader.setPlayerAsset(assetOf(path)));
    ASSERT_TRUE(reader.createNewAssetReaderForTime(MediaTime::zero(), reader.videoTrack()->timeRange()));
    EXPECT_EQ(reader.CGImageForVideoAsset(MediaTime::zero()).size(), QSize(3840, 2160));
}

// The greys of the frames of MediaFixtures::indexedFrames() (each frame one grey, brighter
// than the one before), as a reader reading every frame in turn shows them.
const QList<int> &greys()
{
    static const QList<int> list = [] {
        QList<int> found;
        LayerVideoReader reader;
        if (!reader.setPlayerAsset(Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::indexedFrames())))
            || !reader.createNewAssetReaderForTime(MediaTime::zero(), reader.videoTrack()->timeRange()))
            return found;
        for (int n = 0; n < 80; ++n) {
            const QImage image = reader.CGImageForVideoAsset(MediaTime::makeWithSeconds(n / 30.0, 600));
            const int grey = qGray(image.pixel(image.width() / 2, image.height() / 2));
            if (found.isEmpty() || grey != found.last())
                found.append(grey);
        }
        return found;
    }();
    return list;
}

// The number of the frame shown; -1 for none.
int frameNumber(const QImage &image)
{
    return image.isNull() ? -1 : int(greys().indexOf(qGray(image.pixel(image.width() / 2, image.height() / 2))));
}

TEST(LayerVideoReader, ReadsForwardInStepWithTheEffect)
{
    const auto frames = [](double seconds) { return MediaTime::makeWithSeconds(seconds / 30, 600); };
    ASSERT_GE(greys().size(), 60) << "every frame read in turn, each a grey of its own";
    const int last = int(greys().size()) - 1;
    LayerVideoReader reader;
    ASSERT_TRUE(reader.setPlayerAsset(assetOf(MediaFixtures::indexedFrames())));
    const TimeRange whole = reader.videoTrack()->timeRange();
    ASSERT_TRUE(reader.createNewAssetReaderForTime(MediaTime::zero(), whole));
    EXPECT_EQ(frameNumber(reader.CGImageForVideoAsset(frames(0))), 0);
    // Two frames on: one is skipped.
    EXPECT_EQ(frameNumber(reader.CGImageForVideoAsset(frames(2))), 2);
    // Back in time without a seek: the shown frame stays.
    EXPECT_EQ(frameNumber(reader.CGImageForVideoAsset(frames(1))), 2);
    // After the range the last frame stays.
    EXPECT_EQ(frameNumber(reader.CGImageForVideoAsset(frames(300))), last);
    EXPECT_EQ(frameNumber(reader.CGImageForVideoAsset(frames(400))), last);

    // A reader opened past the end starts at the last frame.
    ASSERT_TRUE(reader.createNewAssetReaderForTime(MediaTime::makeWithSeconds(5, 600), whole));
    EXPECT_EQ(frameNumber(reader.CGImageForVideoAsset(MediaTime::makeWithSeconds(5, 600))), last);
    // The trimmed range starts at its own first frame; times are elapsed times.
    const TimeRange trimmed = TimeRange::make(MediaTime::makeWithSeconds(0.5, 600), MediaTime::makeWithSeconds(1, 600));
    ASSERT_TRUE(reader.createNewAssetReaderForTime(MediaTime::zero(), trimmed));
    EXPECT_EQ(frameNumber(reader.CGImageForVideoAsset(frames(0))), 15);
    EXPECT_EQ(frameNumber(reader.CGImageForVideoAsset(frames(3))), 18);

    // Every frame in turn, each read ahead while the previous one is shown, with an
    // export's reader parked and given back in the middle: no frame is lost or repeated.
    ASSERT_TRUE(reader.createNewAssetReaderForTime(MediaTime::zero(), whole));
    for (int i = 0; i < 10; ++i) {
        if (i == 5) {
            LayerVideoReader::Parked parked = reader.park();
            ASSERT_TRUE(reader.createNewAssetReaderForTime(frames(20), whole));
            EXPECT_EQ(frameNumber(reader.CGImageForVideoAsset(frames(20))), 20);
            reader.restore(std::move(parked));
        }
        EXPECT_EQ(frameNumber(reader.CGImageForVideoAsset(frames(i))), i);
    }

    // Without a video no reader reads; a video without sound counts 44100 to the second.
    EXPECT_FALSE(reader.setPlayerAsset(nullptr));
    EXPECT_FALSE(reader.createNewAssetReaderForTime(MediaTime::zero(), whole));
    ASSERT_TRUE(reader.setPlayerAsset(assetOf(MediaFixtures::noAudio())));
    EXPECT_EQ(reader.audioTrack(), nullptr);
    EXPECT_EQ(reader.audioTimeScale(), 44100);
}

} // namespace
} // namespace layervideoreadertest
