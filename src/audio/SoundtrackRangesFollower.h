#pragma once

#include "model/EffectChain.h"
#include "platform/media/TimeRange.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class PlayerTapFeed;

// Keeps a window's tap feed told of the ranges where the soundtrack and equaliser effects
// take the movie's sound: each change of the chain's entries or ranges queues one gathering,
// run once a turn whatever number of changes it brought. A project's load adds its thousands
// of effects one change at a time, and a walk of the whole chain for each made the load's
// turns grow with the square of their number.
class SoundtrackRangesFollower : public QObject
{
public:
    // `gather` walks the chain for the ranges (in the player's item times); `feed` gives the
    // window's feed, made on first use.
    using Gather = std::function<std::vector<TimeRange>()>;
    using Feed = std::function<const std::shared_ptr<PlayerTapFeed> &()>;
    SoundtrackRangesFollower(EffectChain &chain, Gather gather, Feed feed);

    // Gathers the ranges now and hands them to the feed.
    void update();

private:
    Gather m_gather;
    Feed m_feed;
    bool m_queued = false;
    EffectChain::Subscription m_subscription;
};
