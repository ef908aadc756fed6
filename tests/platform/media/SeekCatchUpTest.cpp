// A precise seek decodes from the sync sample before its target; on the way the decoder
// neither converts the pictures it passes nor decodes the B-pictures nothing refers to.
// What it lands on must be exactly what decoding every picture gives.

#include "PlayerTestSupport.h"

#include "platform/media/AssetTrack.h"
#include "platform/media/AudioProcessingTap.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/TrackDecoder.h"
#include "platform/media/TrackFrameSource.h"

#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <cmath>
#include <cstring>
#include <mutex>

using namespace PlayerTestSupport;

namespace {

AssetTrackRef videoTrackOf(const QString &path)
{
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
    const auto tracks = asset ? asset->tracksWithMediaType(MediaTypeVideo) : std::vector<AssetTrackRef>();
    return tracks.empty() ? AssetTrackRef() : tracks.front();
}

std::unique_ptr<TrackDecoder> openBGRA(const AssetTrackRef &track)
{
    QString error;
    std::unique_ptr<TrackDecoder> decoder = TrackDecoder::open(*track, &error);
    EXPECT_TRUE(decoder) << error.toStdString();
    if (decoder)
        decoder->setVideoOutput(kCVPixelFormatType_32BGRA, 0, 0);
    return decoder;
}

// The picture shown at `t` by decoding and converting every picture from the start.
TrackDecoder::VideoFrame shownByDecodingEverything(const AssetTrackRef &track, double t)
{
    TrackDecoder::VideoFrame shown;
    std::unique_ptr<TrackDecoder> decoder = openBGRA(track);
    TrackDecoder::VideoFrame frame;
    while (decoder && decoder->nextVideoFrame(&frame) == TrackDecoder::Result::Ok
           && frame.presentationTimeStamp.seconds() <= t + 1e-9)
        shown = frame;
    return shown;
}

bool samePixelsAnyFormat(const PixelBufferRef &a, const PixelBufferRef &b)
{
    if (!a || !b || a->width() != b->width() || a->height() != b->height()
        || a->pixelFormatType() != b->pixelFormatType())
        return false;
    a->lockBaseAddress();
    b->lockBaseAddress();
    bool same = true;
    for (int y = 0; y < a->height() && same; ++y)
        same = std::memcmp(static_cast<const uint8_t *>(a->baseAddress()) + size_t(y) * a->bytesPerRow(),
                           static_cast<const uint8_t *>(b->baseAddress()) + size_t(y) * b->bytesPerRow(),
                           size_t(a->width()) * 4)
            == 0;
    a->unlockBaseAddress();
    b->unlockBaseAddress();
    return same;
}

} // namespace

// Every target of a one-sync-sample, B-picture file: the first picture handed out is the
// one shown at the target, and decoding goes on from it picture by picture.
TEST(SeekCatchUp, LandsOnTheFrameShownAtTheTargetAndGoesOnFromIt)
{
    const AssetTrackRef track = videoTrackOf(MediaFixtures::indexedFramesWithBFrames());
    ASSERT_TRUE(track);
    // On a frame, just after one, just before one, on B-pictures either side of a
    // reference, the first and the last frames.
    for (const double t : {0.0, 1 / 30.0, 0.5, 0.51, 29.5 / 30.0, 31 / 30.0, 45 / 30.0 - 1e-4, 58 / 30.0, 59 / 30.0,
                           1.999}) {
        SCOPED_TRACE(testing::Message() << "target " << t);
        std::unique_ptr<TrackDecoder> decoder = openBGRA(track);
        ASSERT_TRUE(decoder);
        ASSERT_TRUE(decoder->seek(MediaTime::makeWithSeconds(t, 1000000)));
        decoder->setFirstShownTime(MediaTime::makeWithSeconds(t, 1000000));
        const int due = int(std::floor(t * 30.0 + 1e-6));
        for (int n = due; n < std::min(due + 3, 60); ++n) {
            TrackDecoder::VideoFrame frame;
            ASSERT_EQ(decoder->nextVideoFrame(&frame), TrackDecoder::Result::Ok);
            EXPECT_EQ(frameIndex(frame.image), n);
            EXPECT_NEAR(frame.presentationTimeStamp.seconds(), n / 30.0, 1e-6);
        }
    }
}

// A seek to a sync sample's time starts decoding at that sample, also when the time was
// carried in microseconds and so falls a fraction of a tick short of it (25/30 s is 12800
// ticks of 1/15360 s; 0.833333 s is 12799.99): decoding from the sync sample before would
// cost a whole group of pictures. And the sync sample a render that has fallen behind goes
// on at is the next one from the time it looks from.
TEST(SeekCatchUp, SyncSamplesAreFoundAndSoughtExactly)
{
    const AssetTrackRef track = videoTrackOf(MediaFixtures::h264GroupsOf25());
    ASSERT_TRUE(track);
    for (const MediaTime &t : {MediaTime::make(25, 30), MediaTime::makeWithSeconds(25 / 30.0, 1000000),
                               MediaTime::makeWithSeconds(60 / 30.0, 1000000), MediaTime::makeWithSeconds(100 / 30.0, 1000000)}) {
        SCOPED_TRACE(testing::Message() << "target " << t.value << "/" << t.timescale);
        std::unique_ptr<TrackDecoder> decoder = openBGRA(track);
        ASSERT_TRUE(decoder);
        ASSERT_TRUE(decoder->seek(t));
        TrackDecoder::VideoFrame frame;
        ASSERT_EQ(decoder->nextVideoFrame(&frame), TrackDecoder::Result::Ok);
        // Sync samples every 25 frames: the one at or before the target.
        EXPECT_NEAR(frame.presentationTimeStamp.seconds(), std::floor(t.seconds() * 30 / 25 + 1e-6) * 25 / 30, 1e-6);
    }
    // The next one from a time on, as a render that has fallen behind looks for it: none
    // after the last (frame 100 of 120).
    TrackFrameSource source(track, kCVPixelFormatType_32BGRA);
    const struct
    {
        int from, expected; // frames; -1: none
    } cases[] = {{0, 0}, {1, 25}, {25, 25}, {26, 50}, {99, 100}, {101, -1}};
    for (const auto &c : cases) {
        const MediaTime sync = source.syncTimeAtOrAfter(MediaTime::make(c.from, 30));
        if (c.expected < 0)
            EXPECT_FALSE(sync.isNumeric()) << "from frame " << c.from;
        else
            EXPECT_NEAR(sync.seconds(), c.expected / 30.0, 1e-6) << "from frame " << c.from;
    }
}

// Several decoding threads, B-pictures left out on the way: the same picture, bit for bit,
// as decoding and converting every picture.
TEST(SeekCatchUp, SamePictureAsDecodingEveryPictureWithThreads)
{
    const AssetTrackRef track = videoTrackOf(MediaFixtures::h264BFrames720p());
    ASSERT_TRUE(track);
    for (const double t : {7 / 30.0, 18 / 30.0, 29 / 30.0}) {
        SCOPED_TRACE(testing::Message() << "target " << t);
        const TrackDecoder::VideoFrame expected = shownByDecodingEverything(track, t);
        ASSERT_TRUE(expected.image);
        std::unique_ptr<TrackDecoder> decoder = openBGRA(track);
        ASSERT_TRUE(decoder);
        ASSERT_TRUE(decoder->seek(MediaTime::makeWithSeconds(t, 1000000)));
        decoder->setFirstShownTime(MediaTime::makeWithSeconds(t, 1000000));
        TrackDecoder::VideoFrame landed;
        ASSERT_EQ(decoder->nextVideoFrame(&landed), TrackDecoder::Result::Ok);
        EXPECT_EQ(landed.presentationTimeStamp, expected.presentationTimeStamp);
        EXPECT_TRUE(samePixelsAnyFormat(landed.image, expected.image));
    }
}

// The frame source backwards and forwards across the file, as a scrubbing user moves: the
// picture at each time is the frame due then. Only a jump costs catching up; the next
// frame's picture has been read ahead (a player's render counts what is left as a frame's
// own cost). The first picture and one behind those held are reached by opening or seeking
// the decoder, a few frames ahead by reading on (a player's render learns what passing over
// a frame costs from those alone).
TEST(SeekCatchUp, FrameSourceFollowsJumpsBothWays)
{
    const AssetTrackRef track = videoTrackOf(MediaFixtures::indexedFramesWithBFrames());
    ASSERT_TRUE(track);
    TrackFrameSource source(track, kCVPixelFormatType_32BGRA);
    int previous = -2;
    for (const int n : {40, 41, 45, 12, 13, 59, 0, 30, 31, 33}) {
        const PixelBufferRef picture = source.frameAtTime(MediaTime::make(n, 30));
        EXPECT_EQ(frameIndex(picture), n) << "frame " << n;
        if (n == previous + 1)
            EXPECT_EQ(source.lastCatchUpSeconds(), 0.0) << "frame " << n;
        else
            EXPECT_GT(source.lastCatchUpSeconds(), 0.0) << "frame " << n;
        if (previous < 0 || n < previous) {
            EXPECT_TRUE(source.lastFrameSought()) << "frame " << n;
        } else if (n - previous <= 4) {
            EXPECT_FALSE(source.lastFrameSought()) << "frame " << n;
        }
        previous = n;
    }
    EXPECT_FALSE(source.failed());
}

namespace {

// Records the composition time each audio slice starts at.
struct SliceStarts
{
    std::mutex lock;
    std::vector<double> starts;
};

AudioProcessingTapRef recordingTap(SliceStarts *log)
{
    AudioProcessingTapCallbacks callbacks;
    callbacks.clientInfo = log;
    callbacks.init = [](AudioProcessingTap *, void *clientInfo, void **storage) { *storage = clientInfo; };
    callbacks.process = [](AudioProcessingTap *tap, int64_t numberFrames, AudioProcessingTapFlags,
                           AudioBufferList *buffers, int64_t *framesOut, AudioProcessingTapFlags *flagsOut) {
        TimeRange range;
        AudioProcessingTap::getSourceAudio(tap, numberFrames, buffers, flagsOut, &range, framesOut);
        auto *log = static_cast<SliceStarts *>(AudioProcessingTap::getStorage(tap));
        std::lock_guard<std::mutex> guard(log->lock);
        log->starts.push_back(range.start.isNumeric() ? range.start.seconds() : -1.0);
    };
    AudioProcessingTapRef tap;
    AudioProcessingTap::create(callbacks, kAudioProcessingTapCreationFlag_PreEffects, &tap);
    return tap;
}

} // namespace

// The player on the B-picture file: quick seeks superseded by newer ones, the last landing
// exactly; playing on shows each frame due and the sound picks up at the landed time.
TEST(SeekCatchUp, PlayerSeeksExactlyOnBPicturesAndPlaysOnInStep)
{
    SliceStarts slices; // outlives the player, whose render thread calls into it
    Rig rig;
    const AssetRef file = Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::indexedFramesWithBFrames()));
    ASSERT_TRUE(file);
    rig.composition = MutableComposition::composition();
    ASSERT_TRUE(rig.composition->insertTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(2, 1)), file,
                                                 MediaTime::zero()));
    ASSERT_TRUE(rig.start());
    const auto audio = rig.item->asset()->tracksWithMediaType(MediaTypeAudio);
    ASSERT_FALSE(audio.empty());
    auto parameters = MutableAudioMixInputParameters::audioMixInputParametersWithTrack(audio.front());
    parameters->setAudioTapProcessor(recordingTap(&slices));
    auto mix = MutableAudioMix::audioMix();
    mix->setInputParameters({parameters});
    rig.item->setAudioMix(mix->copy());

    std::vector<int> finished;
    for (const int n : {50, 14, 43})
        rig.player->seekToTime(MediaTime::make(n, 30), MediaTime::zero(), MediaTime::zero(),
                               [&finished](bool done) { finished.push_back(done ? 1 : 0); });
    ASSERT_TRUE(testenv::waitUntil([&] { return finished.size() == 3; }));
    EXPECT_EQ(finished, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(rig.player->currentTime(), MediaTime::make(43, 30));
    EXPECT_EQ(rig.shownIndex(), 43);

    {
        std::lock_guard<std::mutex> guard(slices.lock);
        slices.starts.clear();
    }
    rig.player->play();
    for (int n = 44; n <= 50; ++n) {
        rig.advance(1 / 30.0, 1 / 60.0);
        EXPECT_EQ(rig.shownIndex(), n);
    }
    rig.player->pause();
    std::lock_guard<std::mutex> guard(slices.lock);
    ASSERT_FALSE(slices.starts.empty());
    // The first sound is the landed time's, or what is heard a moment later once the
    // output's queue is played: within one frame, as picture and sound stay.
    EXPECT_GE(slices.starts.front(), 43 / 30.0 - 1e-6) << "the first sound after the seek";
    EXPECT_LT(slices.starts.front(), 44 / 30.0) << "the first sound after the seek";
}
