// The clip record: which picture the strip and the timeline show for a clip's part, the
// texts it answers, its identity, and its placement read and written whole.

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <thread>

#include "composition/VideoImage.h"

namespace {

// A 1x1 picture whose red value tells which it is (the poster is 255).
QImage marked(int value)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(QColor(value, 0, 0));
    return image;
}

int markOf(const QImage &image)
{
    return image.isNull() ? -1 : qRed(image.pixel(0, 0));
}

VideoImageRef clipWithThumbnails(int n, double s, double c, double d)
{
    auto clip = std::make_shared<VideoImage>();
    clip->image = std::make_shared<const QImage>(marked(255));
    if (n > 0) {
        QList<QImage> pictures;
        for (int i = 0; i < n; ++i)
            pictures.append(marked(i));
        clip->videoFrames = ClipFrameList::withPictures(pictures);
    }
    clip->currentStart = s;
    clip->currentDuration = c;
    clip->duration = d;
    return clip;
}

} // namespace

TEST(ClipRecord, PictureOfThePartAndItsBlock)
{
    constexpr int P = 255; // the poster
    struct Case
    {
        const char *what;
        int n;
        double s, c, d;
        int shown;
        int first, last; // the block, as thumbnail indexes (P: the poster alone)
    } const cases[] = {
        {"no thumbnails", 0, 2, 4, 10, P, P, P},
        {"the whole source", 10, 0, 9.5, 10, P, 0, 8},
        {"starting in the last second", 10, 9.5, 0.5, 10, 9, 9, 9},
        {"a short part near the start", 10, 0.8, 0.9, 10, 1, 0, 0},
        {"60 over 60 s, part 10 to 40 s", 60, 10, 30, 60, 11, 9, 39},
        {"no source length", 10, 0, 0, 0, P, P, P},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const VideoImageRef clip = clipWithThumbnails(c.n, c.s, c.c, c.d);
        EXPECT_EQ(markOf(clip->imageRepresentation()), c.shown);
        const QList<ClipPicture> block = clip->blockImages();
        ASSERT_FALSE(block.isEmpty());
        EXPECT_EQ(markOf(block.first().image()), c.first);
        EXPECT_EQ(markOf(block.last().image()), c.last);
        EXPECT_EQ(block.size(), c.first == P ? 1 : c.last - c.first + 1);
    }
}

TEST(ClipRecord, TitlesSubtitlesAndTimes)
{
    VideoImage clip;
    clip.originalName = QStringLiteral("EmptyTrack - 5.00s.mov");
    clip.setPosterName(QStringLiteral("Main Track - EmptyTrack - 5.00s.mov_2"));
    EXPECT_EQ(clip.imageTitle(), QStringLiteral("EmptyTrack - 5.00s.mov"));
    clip.isBlackFrames = true;
    EXPECT_EQ(clip.imageTitle(), QStringLiteral("EmptyTrack - 5.00s"));
    clip.isMainTrack = true;
    EXPECT_EQ(clip.imageTitle(), QStringLiteral("Main Track - EmptyTrack - 5.00s.mov_2"));

    // Trimmed to 4 to 9 s at speed 2: 2.5 s in the composition.
    clip.startTime = 4;
    clip.endTime = 9;
    clip.scaleFactor = 2;
    EXPECT_EQ(clip.imageSubtitle(), QStringLiteral("2.50 s"));
    clip.videoTimeIsInMinutes = true;
    EXPECT_EQ(clip.imageSubtitle(), QStringLiteral("00:00:02"));
    EXPECT_EQ(clip.imageInfoForTime(3725.7), QStringLiteral("01:02:05"));
    EXPECT_EQ(clip.imageInfoForTime(90000), QStringLiteral("25:00:00"));
    // A piece cut at three quarters of a 4 s clip: its length, worked out from the fraction,
    // falls a hair short of the second it is and still reads as that second.
    clip.scaleFactor = 1;
    clip.startTime = (0.1 + 0.2) * 10; // 3.0000000000000004
    clip.endTime = 4;
    ASSERT_LT(clip.endTime - clip.startTime, 1.0);
    EXPECT_EQ(clip.imageSubtitle(), QStringLiteral("00:00:01"));
    EXPECT_EQ(clip.imageInfoForTime(59.9999999), QStringLiteral("00:01:00"));
    EXPECT_EQ(clip.imageInfoForTime(59.99), QStringLiteral("00:00:59"));
    clip.scaleFactor = 0; // no speed yet: no length, not a division by zero
    EXPECT_EQ(clip.imageSubtitle(), QStringLiteral("00:00:00"));
}

TEST(ClipRecord, IdentifierBelongsToTheRecord)
{
    VideoImage a, b;
    EXPECT_NE(a.imageUID(), b.imageUID());
    EXPECT_EQ(a.imageUID(), a.imageUID());
    a.version = 7;
    EXPECT_EQ(a.imageVersion(), 7u);
}

TEST(ClipRecord, PlacementIsNeverTorn)
{
    // A build writes range and transform together while another thread reads them.
    VideoImage clip;
    const ClipPlacement one{TimeRange::make(MediaTime::make(0, 600), MediaTime::make(600, 600)),
                            AffineTransform::identity()};
    const ClipPlacement two{TimeRange::make(MediaTime::make(1200, 600), MediaTime::make(3000, 600)),
                            AffineTransform::makeScale(0.5, 0.5)};
    clip.setPlacement(one);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i)
            clip.setPlacement(i % 2 ? one : two);
    });
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
        const ClipPlacement p = clip.placement();
        const bool isOne = p.timeRange == one.timeRange;
        if (!(p.videoCGAffineTransform == (isOne ? one : two).videoCGAffineTransform))
            ++torn;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}
