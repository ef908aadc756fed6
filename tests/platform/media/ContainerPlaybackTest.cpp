// Movies in the containers users bring besides MP4 and QuickTime, played the way a window
// plays its medium: the whole file at zero, frames timed by the source.

#include "PlayerTestSupport.h"

#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace PlayerTestSupport;

namespace {

struct PlayableContainerCase
{
    const char *name;
    QString (*file)();
};

class ContainerPlayback : public ::testing::TestWithParam<PlayableContainerCase>
{
protected:
    void SetUp() override
    {
        const QString path = GetParam().file();
        ASSERT_FALSE(path.isEmpty());
        const AssetRef file = Asset::assetWithURL(QUrl::fromLocalFile(path));
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->duration().isNumeric());
        rig.composition = MutableComposition::composition();
        ASSERT_TRUE(rig.composition->insertTimeRange(TimeRange::make(MediaTime::zero(), file->duration()), file,
                                                     MediaTime::zero()));
        rig.framesOfTheSource = true;
        ASSERT_TRUE(rig.start());
    }

    Rig rig;
};

float peak(const std::vector<float> &interleaved, double fromSeconds, double toSeconds, double rate)
{
    const size_t from = std::min(interleaved.size(), size_t(fromSeconds * rate) * 2);
    const size_t to = std::min(interleaved.size(), size_t(toSeconds * rate) * 2);
    float p = 0.0f;
    for (size_t i = from; i < to; ++i)
        p = std::max(p, std::fabs(interleaved[i]));
    return p;
}

TEST_P(ContainerPlayback, ShowsTheFirstFrameAndSeeksLand)
{
    // The file's two seconds, wherever its streams' clocks start.
    EXPECT_NEAR(rig.item->duration().seconds(), 2.0, 0.05);
    EXPECT_EQ(rig.shownIndex(), 0);
    // A little after each frame's nominal time: the streams may start a few milliseconds late
    // (encoder delay of the sound).
    for (int n : {31, 7, 52, 16, 0}) {
        bool finished = false;
        rig.player->seekToTime(MediaTime::makeWithSeconds((n + 0.8) / 30.0, 600000), MediaTime::zero(),
                               MediaTime::zero(), [&](bool f) { finished = f; });
        ASSERT_TRUE(testenv::waitUntil([&] { return finished; })) << "seek to frame " << n;
        EXPECT_EQ(rig.shownIndex(), n) << "seek to frame " << n;
    }
}

TEST_P(ContainerPlayback, PlaysToTheEndWithSound)
{
    NotificationCounter ends(PlayerItemDidPlayToEndTimeNotification, rig.item.get());
    std::vector<int> shown;
    rig.player->play();
    // Like the frame timer: the clock moves on once the frame due has been pulled.
    for (int i = 0; i < 70 && ends.count == 0; ++i) {
        rig.advance(1.0 / 30.0, 1.0 / 30.0);
        PixelBufferRef picture;
        // As long as the decoder needs under load: a frame given up on here is one short.
        testenv::waitUntil([&] {
            picture = rig.videoOutput->copyPixelBufferForItemTime(rig.player->currentTime());
            return picture || ends.count > 0;
        }, 20000);
        if (picture)
            shown.push_back(frameIndex(picture));
    }
    ASSERT_TRUE(testenv::waitUntil([&] { return ends.count > 0; }));
    EXPECT_EQ(rig.shownIndex(), 59);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GE(shown.size(), 50u);
    const std::vector<float> out = rig.output->frames();
    const double rate = rig.output->sampleRate();
    for (double at : {0.1, 1.0, 1.8})
        EXPECT_GT(peak(out, at, at + 0.1, rate), 0.05f) << "sound at " << at << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Containers, ContainerPlayback,
    ::testing::Values(PlayableContainerCase{"MatroskaH264Aac", MediaFixtures::indexedFramesMatroska},
                      PlayableContainerCase{"WebMVp9Opus", MediaFixtures::indexedFramesWebM},
                      PlayableContainerCase{"TransportStreamMpeg2Mp2", MediaFixtures::indexedFramesTransportStream},
                      PlayableContainerCase{"ProgramStreamMpeg2Mp2", MediaFixtures::indexedFramesProgramStream},
                      PlayableContainerCase{"Mp4H264Aac", MediaFixtures::indexedFrames}),
    [](const ::testing::TestParamInfo<PlayableContainerCase> &info) { return std::string(info.param.name); });

} // namespace
