#include "ReaderFixtures.h"

#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// What ffprobe reads of the first video stream: its recorded bit rate (0 when none) and
// the sum of its packet sizes.
struct StreamBytes
{
    double bitRate = -1;
    double packetBytes = 0;
};

StreamBytes probeVideoStream(const QString &path)
{
    StreamBytes result;
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
             QStringLiteral("-show_entries"), QStringLiteral("stream=bit_rate:packet=size"), QStringLiteral("-of"),
             QStringLiteral("default=noprint_wrappers=1"), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return result;
    result.bitRate = 0;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("size="))
            result.packetBytes += line.mid(5).toDouble();
        else if (line.startsWith("bit_rate="))
            result.bitRate = line.mid(9).toDouble(); // "N/A" reads as 0
    }
    return result;
}

} // namespace

// The estimated data rate is the container's figure where it has one; where it has none
// (Matroska keeps no rate per stream) it is every byte of the track's samples over the
// track's duration, never 0.
TEST(AssetTrack, EstimatedDataRateFallsBackOnThePacketSizes)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffprobe is not installed";
    const struct {
        const char *name;
        QString (*path)();
        bool containerHasRate;
    } cases[] = {
        {"mkv", ReaderFixtures::videoWithoutBitRate, false},
        {"mp4", ReaderFixtures::tinyMovie, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.path();
        ASSERT_FALSE(path.isEmpty());
        const StreamBytes probed = probeVideoStream(path);
        ASSERT_GT(probed.packetBytes, 0);
        EXPECT_EQ(probed.bitRate > 0, c.containerHasRate) << "the fixture no longer fits the case";
        const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
        ASSERT_TRUE(asset);
        ASSERT_FALSE(asset->tracksWithMediaType(MediaTypeVideo).empty());
        const AssetTrackRef track = asset->tracksWithMediaType(MediaTypeVideo).front();
        const double seconds = track->timeRange().duration.seconds();
        ASSERT_GT(seconds, 0.0);
        const double expected = c.containerHasRate ? probed.bitRate : probed.packetBytes * 8.0 / seconds;
        EXPECT_NEAR(track->estimatedDataRate(), expected, expected * 0.001);
        if (!c.containerHasRate) {
            // One second of pictures.
            EXPECT_NEAR(seconds, 1.0, 0.05);
        }
    }
}
