// The meter's link to the taps: new levels reach the view once; a short pause keeps the
// view's, a longer one brings it down to silence.

#include <gtest/gtest.h>

#include "audio/AudioMeterLink.h"
#include "audio/PlayerTapFeed.h"
#include "controls/AudioMeteringView.h"

#include <memory>

namespace {

TEST(AudioMeterLink, CopiesNewLevelsIntoTheMeterOnly)
{
    auto feed = std::make_shared<PlayerTapFeed>();
    auto *meter = new AudioMeteringView;
    AudioMeterLink *link = AudioMeterLink::attach(feed, meter);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->parent(), meter);
    EXPECT_EQ(AudioMeterLink::attach(nullptr, meter), nullptr);

    EXPECT_FALSE(link->refresh());
    feed->storeLevels(0.5, 0.25);
    EXPECT_TRUE(link->refresh());
    EXPECT_DOUBLE_EQ(meter->leftChannelValue(), 0.5);
    EXPECT_DOUBLE_EQ(meter->rightChannelValue(), 0.25);
    // Nothing new for a moment (between two of the taps' buffers): the meter keeps its values.
    for (int i = 1; i < AudioMeterLink::kQuietRefreshes; ++i)
        EXPECT_FALSE(link->refresh());
    EXPECT_DOUBLE_EQ(meter->leftChannelValue(), 0.5);
    EXPECT_DOUBLE_EQ(meter->rightChannelValue(), 0.25);
    // Nothing new for longer (paused, ended): the bars fall to silence, and rise again with
    // the next levels.
    EXPECT_FALSE(link->refresh());
    EXPECT_DOUBLE_EQ(meter->leftChannelValue(), 0.0);
    EXPECT_DOUBLE_EQ(meter->rightChannelValue(), 0.0);
    feed->storeLevels(0.125, 0.125);
    EXPECT_TRUE(link->refresh());
    EXPECT_DOUBLE_EQ(meter->leftChannelValue(), 0.125);

    // The link goes with its meter; the feed lives on for the taps.
    delete meter;
    feed->storeLevels(1, 1);
    double left = 0, right = 0;
    EXPECT_TRUE(feed->takeLevels(left, right));
}

} // namespace
