/*
 * Passes the window's state to the audio taps and brings sound levels back. Each setter changes
 * one field of a working copy under the lock, then publishes a fresh copy of the whole, so a tap
 * sees all fields from one moment. Levels travel through atomics instead, with a flag that marks
 * new ones.
 */
#include "audio/PlayerTapFeed.h"

#include <algorithm>

void PlayerTapFeed::setBuildState(CompositionTapStateRef build)
{
    std::lock_guard lock(m_lock);
    m_next.build = std::move(build);
    publishLocked();
}

void PlayerTapFeed::setMuteRanges(std::vector<TimeRange> ranges)
{
    std::lock_guard lock(m_lock);
    m_next.muteRanges = std::move(ranges);
    publishLocked();
}

void PlayerTapFeed::setSoundtrackRanges(std::vector<TimeRange> ranges)
{
    std::lock_guard lock(m_lock);
    m_next.soundtrackRanges = std::move(ranges);
    publishLocked();
}

PlayerTapSnapshotRef PlayerTapFeed::published() const
{
    std::lock_guard lock(m_lock);
    return m_current;
}

void PlayerTapFeed::publishLocked()
{
    // A new object each time, so a snapshot already handed out never changes while a render thread
    // reads it.
    m_current = std::make_shared<PlayerTapSnapshot>(m_next);
    for (RenderSnapshot<PlayerTapSnapshot> *snapshot : m_taps)
        snapshot->publish(m_current);
}

void PlayerTapFeed::registerTap(RenderSnapshot<PlayerTapSnapshot> *snapshot)
{
    std::lock_guard lock(m_lock);
    m_taps.push_back(snapshot);
    // A tap that joins late gets the current state at once; before the first setter runs that is
    // the empty snapshot, not null.
    snapshot->publish(m_current);
}

void PlayerTapFeed::unregisterTap(RenderSnapshot<PlayerTapSnapshot> *snapshot)
{
    std::lock_guard lock(m_lock);
    // Once this returns, no later publish touches the pointer.
    m_taps.erase(std::remove(m_taps.begin(), m_taps.end(), snapshot), m_taps.end());
}

bool PlayerTapFeed::readFlag(const std::atomic<bool> *windowFlag, const std::atomic<bool> &own) const
{
    if (!windowFlag)
        return own.load(std::memory_order_relaxed);
    // The window's flags are read only while the window lives; a tap kept after it plays on.
    if (const std::shared_ptr<void> alive = m_window.owner.lock())
        return windowFlag->load(std::memory_order_relaxed);
    return false;
}

void PlayerTapFeed::storeLevels(double left, double right)
{
    m_left.store(left, std::memory_order_relaxed);
    m_right.store(right, std::memory_order_relaxed);
    // Stored last with release, so a take that sees the flag also sees the levels.
    m_levelsStored.store(true, std::memory_order_release);
}

bool PlayerTapFeed::takeLevels(double &left, double &right)
{
    if (!m_levelsStored.exchange(false, std::memory_order_acquire))
        return false;
    left = m_left.load(std::memory_order_relaxed);
    right = m_right.load(std::memory_order_relaxed);
    return true;
}
