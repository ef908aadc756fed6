#include <gtest/gtest.h>

#include "audio/PlayerTapFeed.h"
#include "audio/SoundtrackRangesFollower.h"
#include "model/FilterEntry.h"
#include "platform/image/Filter.h"

#include <QCoreApplication>

namespace soundtrackrangesfollowertest {

FilterEntryRef newEntry()
{
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = std::shared_ptr<Filter>(Filter::filterWithName(QStringLiteral("CIColorControls")));
    return entry;
}

// A turn's changes of entries and ranges are gathered once, after the turn, and the feed gets
// what was gathered; a change of a value alone gathers nothing. A load adds thousands of
// effects a change at a time: a gathering for each walked the chain thousands of times.
TEST(SoundtrackRangesFollower, GathersOnceATurnWhateverTheChangesOfThatTurn)
{
    EffectChain chain;
    const auto feed = std::make_shared<PlayerTapFeed>();
    int gathered = 0;
    const std::vector<TimeRange> ranges{TimeRange::make(MediaTime::make(1, 1), MediaTime::make(2, 1))};
    SoundtrackRangesFollower follower(
        chain,
        [&] {
            ++gathered;
            return ranges;
        },
        [&]() -> const std::shared_ptr<PlayerTapFeed> & { return feed; });

    for (int i = 0; i < 1000; ++i)
        chain.appendEntry(newEntry());
    chain.setEntryTimeRange(chain.entries().first(), MediaTime::make(1, 1), MediaTime::make(3, 1));
    EXPECT_EQ(gathered, 0) << "nothing is gathered within the turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(gathered, 1);
    ASSERT_EQ(feed->published()->soundtrackRanges.size(), 1u);
    EXPECT_EQ(feed->published()->soundtrackRanges.front().start, ranges.front().start);

    chain.setParameter(chain.entries().first()->filterObject.get(), QStringLiteral("inputSaturation"), 0.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(gathered, 1) << "a value's change moves no range";
    chain.removeEntryAt(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(gathered, 2);
}

} // namespace soundtrackrangesfollowertest
