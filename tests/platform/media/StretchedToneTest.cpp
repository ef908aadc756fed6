// A steady tone in a span played faster or slower keeps its level from one moment to the
// next: the stretch that keeps the pitch adds no dips.
#include "ReaderFixtures.h"

#include "support/ToneLevels.h"

#include "platform/media/MutableComposition.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <vector>

namespace stretchedtonetest {

MediaTime seconds(double s)
{
    return MediaTime::makeWithSeconds(s, 48000);
}

// The left channel of the asset's sound at 48 kHz stereo.
std::vector<float> sound(const AssetRef &asset)
{
    return tonelevels::decodedSound(asset, 48000.0);
}

TEST(StretchedTone, ASpanPlayedAtAnotherSpeedKeepsItsTonesLevelThroughout)
{
    const AssetRef tone = Asset::assetWithURL(QUrl::fromLocalFile(ReaderFixtures::tone(2)));
    ASSERT_TRUE(tone);
    const std::vector<float> source = sound(tone);
    const double level = tonelevels::toneLevel(source, 48000, 1000, 0.05, 0.45);
    // Half a second of the 1 kHz tone played at 2x, 1.5x and 0.5x.
    for (const double speed : {2.0, 1.5, 0.5}) {
        SCOPED_TRACE(testing::Message() << speed << "x");
        const auto composition = MutableComposition::composition();
        composition->insertTimeRange(TimeRange::make(seconds(0), seconds(0.5)), tone, seconds(0));
        composition->scaleTimeRange(TimeRange::make(seconds(0), seconds(0.5)), seconds(0.5 / speed));
        const std::vector<float> played = sound(composition->copy());
        const double length = 0.5 / speed;
        ASSERT_EQ(played.size(), size_t(std::llround(length * 48000)));
        // Every 10 ms but the first and last 20.
        QStringList dips;
        for (double t = 0.02; t + 0.03 <= length; t += 0.01) {
            const double heard = tonelevels::toneLevel(played, 48000, 1000, t, t + 0.01);
            if (std::abs(heard - level) > 1.0)
                dips << QStringLiteral("%1 s: %2 dB").arg(t, 0, 'f', 2).arg(heard - level, 0, 'f', 1);
        }
        EXPECT_TRUE(dips.isEmpty()) << dips.join(QStringLiteral(", ")).toStdString();
    }
}

} // namespace stretchedtonetest
