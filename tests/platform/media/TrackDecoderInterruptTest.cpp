// A decoder whose render was cancelled goes to the next render after a seek: whichever read
// the cancellation interrupted (one read ahead while catching up to a precise seek among
// them), the next render reads as if nothing had happened.

#include "ReaderFixtures.h"

#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/TrackDecoder.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <atomic>

TEST(TrackDecoderInterrupt, ASeekAfterAnyInterruptedReadReadsCleanly)
{
    const QString path = ReaderFixtures::indexedFrames();
    ASSERT_FALSE(path.isEmpty());
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(asset);
    ASSERT_FALSE(asset->tracksWithMediaType(MediaTypeVideo).empty());
    const AssetTrackRef track = asset->tracksWithMediaType(MediaTypeVideo).front();
    // Mid-group, so the decoder catches up from the sync sample and reads ahead as it goes.
    const MediaTime cancelledAt = MediaTime::makeWithSeconds(1.5, 600);
    const MediaTime nextAt = MediaTime::makeWithSeconds(3.5, 600);
    const int framesRead = 600;

    // The reads the cancelled render makes; each one is interrupted in turn below.
    std::atomic<int> polls{0};
    std::atomic<int> stopAtPoll{-1};
    auto interrupt = [&] {
        const int n = ++polls;
        return stopAtPoll.load() >= 0 && n >= stopAtPoll.load();
    };
    auto readFrom = [&](TrackDecoder &decoder, const MediaTime &t, QString *error, int framesRead) {
        if (!decoder.seek(t))
            return false;
        decoder.setFirstShownTime(t);
        TrackDecoder::VideoFrame frame;
        for (int i = 0; i < framesRead; ++i)
            if (decoder.nextVideoFrame(&frame) != TrackDecoder::Result::Ok) {
                *error = decoder.error();
                return false;
            }
        return true;
    };

    int pollsOfARender = 0;
    {
        QString error;
        std::unique_ptr<TrackDecoder> decoder = TrackDecoder::open(*track, &error, interrupt);
        ASSERT_TRUE(decoder) << error.toStdString();
        decoder->setVideoOutput(kCVPixelFormatType_32BGRA, 0, 0);
        polls = 0;
        ASSERT_TRUE(readFrom(*decoder, cancelledAt, &error, framesRead)) << error.toStdString();
        pollsOfARender = polls;
    }
    ASSERT_GT(pollsOfARender, 1) << "the fixture no longer needs several reads";

    // Every group of pictures, caught up to its last picture, with one of the first four reads
    // reads after the seek interrupted: some of those are reads ahead.
    for (int group = 1; group < 30; ++group)
        for (int stop = 1; stop <= 4; ++stop) {
            SCOPED_TRACE(QStringLiteral("group %1, read %2").arg(group).arg(stop).toStdString());
            QString error;
            stopAtPoll = -1;
            std::unique_ptr<TrackDecoder> decoder = TrackDecoder::open(*track, &error, interrupt);
            ASSERT_TRUE(decoder) << error.toStdString();
            decoder->setVideoOutput(kCVPixelFormatType_32BGRA, 0, 0);
            polls = 0;
            stopAtPoll = stop;
            readFrom(*decoder, MediaTime::makeWithSeconds(group + 0.95, 600), &error, 1);
            EXPECT_TRUE(decoder->isReusable());
            // The next render: nothing interrupts it.
            stopAtPoll = -1;
            error.clear();
            EXPECT_TRUE(readFrom(*decoder, nextAt, &error, 40)) << error.toStdString();
        }
}
