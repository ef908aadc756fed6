#pragma once

#include "platform/media/AssetTrack.h"

#include <atomic>
#include <memory>

class PlayerItemTrack;
using PlayerItemTrackRef = std::shared_ptr<PlayerItemTrack>;

// One track of a player item: its asset track and whether it plays. `enabled` may change
// at any time, also while playing, from the main thread; the render threads read it
// without a lock. A disabled audio track is silent (its tap is not called) from the next
// slice; a disabled video track is not decoded.
class PlayerItemTrack
{
public:
    // `assetTrack` may be null: the item's source track is missing.
    explicit PlayerItemTrack(AssetTrackRef assetTrack) : m_assetTrack(std::move(assetTrack)) {}

    const AssetTrackRef &assetTrack() const { return m_assetTrack; }
    bool isEnabled() const { return m_enabled.load(std::memory_order_acquire); }
    void setEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_release); }

    PlayerItemTrack(const PlayerItemTrack &) = delete;
    PlayerItemTrack &operator=(const PlayerItemTrack &) = delete;

private:
    AssetTrackRef m_assetTrack;
    std::atomic<bool> m_enabled{true};
};
