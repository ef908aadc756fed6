// A track's sound read from a position further in: the same samples as read from the start
// through that position, from the first frame on, as a copy of a movie's sound laid from an
// effect's start plays it.
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/TrackAudioSource.h"

#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cmath>
#include <vector>

namespace trackaudiosourcetest {

// 2 s of a 250 Hz tone of amplitude 1/4, 48 kHz stereo AAC.
QString aacTone()
{
    const QString path = QDir(MediaFixtures::directory()).filePath(QStringLiteral("tone-250.m4a"));
    if (!QFile::exists(path)
        && !MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "aevalsrc=0.25*sin(2*PI*250*t):s=48000:d=2", "-ac", "2",
                                      "-c:a", "aac", "-b:a", "256k", path}))
        return {};
    return path;
}

// `frames` frames of the left channel from `position` on.
std::vector<float> readFrom(TrackAudioSource &source, int64_t position, int64_t frames)
{
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float *channels[2] = {left.data(), right.data()};
    source.setPosition(position);
    source.read(frames, channels);
    return left;
}

AssetTrackRef toneTrack()
{
    const QString path = aacTone();
    const AssetRef asset = path.isEmpty() ? nullptr : Asset::assetWithURL(QUrl::fromLocalFile(path));
    return asset && !asset->tracksWithMediaType(MediaTypeAudio).empty() ? asset->tracksWithMediaType(MediaTypeAudio).front()
                                                                        : nullptr;
}

TEST(TrackAudioSource, AReadFromAPositionGivesTheSamplesAReadFromTheStartGivesThere)
{
    const AssetTrackRef tone = toneTrack();
    ASSERT_TRUE(tone);
    TrackAudioSource source(tone, 48000, 2);
    const std::vector<float> whole = readFrom(source, 0, 96000);
    // At 1 s and a little later, off the AAC frames' grid; 0.1 s each.
    for (const int64_t position : {48000, 50000}) {
        const std::vector<float> part = readFrom(source, position, 4800);
        double worst = 0;
        int64_t at = -1;
        for (int64_t i = 0; i < 4800; ++i) {
            const double difference = std::fabs(double(part[size_t(i)]) - double(whole[size_t(position + i)]));
            if (difference > worst) {
                worst = difference;
                at = i;
            }
        }
        EXPECT_LT(worst, 1e-3) << "from " << position << ", at frame " << at;
    }
}

// The tone's second half laid at 1 s after a gap, as an effect lays its copy of a movie's
// sound, read in slices as a tap reads it: a slice all in the gap has no time; one that
// reaches the copy is told its own time, silent up to the copy's first frame, which is the
// tone's frame at 1 s.
TEST(TrackAudioSource, ASliceReachingTheTracksContentFromAGapIsToldItsTime)
{
    const AssetTrackRef tone = toneTrack();
    ASSERT_TRUE(tone);
    TrackAudioSource source(tone, 48000, 2);
    const std::vector<float> whole = readFrom(source, 0, 96000);
    const auto composition = MutableComposition::composition();
    const auto track = composition->addMutableTrackWithMediaType(MediaTypeAudio);
    const MediaTime second = MediaTime::make(48000, 48000);
    ASSERT_TRUE(track->insertTimeRange(TimeRange::make(second, second), tone, second));
    TrackAudioSource copy(track, 48000, 2);

    std::vector<float> left(1024), right(1024);
    AudioBufferList list;
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, 1024 * 4, left.data()};
    list.mBuffers[1] = {1, 1024 * 4, right.data()};
    TimeRange range = TimeRange::zero();
    copy.setPosition(48000 - 2048);
    ASSERT_EQ(copy.sourceAudio(1024, &list, nullptr, &range, nullptr), kAudioProcessingTapNoErr);
    EXPECT_FALSE(range.start.isNumeric()) << "all in the gap";
    ASSERT_EQ(copy.sourceAudio(1024, &list, nullptr, &range, nullptr), kAudioProcessingTapNoErr);
    EXPECT_FALSE(range.start.isNumeric()) << "up to the copy's start";
    ASSERT_EQ(copy.sourceAudio(1024, &list, nullptr, &range, nullptr), kAudioProcessingTapNoErr);
    ASSERT_TRUE(range.start.isNumeric()) << "reaching the copy";
    EXPECT_EQ(range.start, MediaTime::make(48000, 48000));
    copy.setPosition(48000 - 100);
    ASSERT_EQ(copy.sourceAudio(1024, &list, nullptr, &range, nullptr), kAudioProcessingTapNoErr);
    ASSERT_TRUE(range.start.isNumeric()) << "from the gap into the copy";
    EXPECT_EQ(range.start, MediaTime::make(48000 - 100, 48000));
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(left[i], i < 100 ? 0.0f : whole[48000 - 100 + i], 1e-3) << "frame " << i;
}

} // namespace trackaudiosourcetest
