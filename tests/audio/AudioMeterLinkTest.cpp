// The meter's link to the taps: new levels reach the view once, none keeps the view's.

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
    // Nothing new: the meter keeps its values.
    EXPECT_FALSE(link->refresh());
    EXPECT_DOUBLE_EQ(meter->leftChannelValue(), 0.5);

    // The link goes with its meter; the feed lives on for the taps.
    delete meter;
    feed->storeLevels(1, 1);
    double left = 0, right = 0;
    EXPECT_TRUE(feed->takeLevels(left, right));
}

} // namespace
