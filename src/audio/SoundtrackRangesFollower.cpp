/*
 * Turns bursts of chain changes into single gatherings on the event loop, with one flag marking
 * that a gathering is already queued.
 */
#include "audio/SoundtrackRangesFollower.h"

#include "audio/PlayerTapFeed.h"
#include "model/ChainChange.h"

SoundtrackRangesFollower::SoundtrackRangesFollower(EffectChain &chain, Gather gather, Feed feed)
    : m_gather(std::move(gather)), m_feed(std::move(feed))
{
    m_subscription = chain.observe([this](const ChainChange &change) {
        if (change.kind != ChainChange::Kind::Entries && change.kind != ChainChange::Kind::TimeRange)
            return;
        if (m_queued)
            return;
        // 500 entries added in one turn queue a single call.
        m_queued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the gathering, so a change made during it queues another.
                m_queued = false;
                update();
            },
            Qt::QueuedConnection);
    });
}

void SoundtrackRangesFollower::update()
{
    if (const std::shared_ptr<PlayerTapFeed> &feed = m_feed())
        feed->setSoundtrackRanges(m_gather());
}
