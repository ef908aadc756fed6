#pragma once

#include "model/CompositionTapState.h"
#include "platform/media/RenderSnapshot.h"
#include "platform/media/TimeRange.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// What every player tap of one window reads, as one immutable value: the last composition
// build (context ranges, clips), the ranges of the clips muted from the timeline and those
// of the soundtrack and equaliser effects, whose copy of the movie's sound plays there in
// place of the clips' own.
struct PlayerTapSnapshot
{
    CompositionTapStateRef build;            // null before the first build
    std::vector<TimeRange> muteRanges;       // muted clips still in the clip list, at their current range
    std::vector<TimeRange> soundtrackRanges; // active soundtrack and equaliser effects, item times
};
using PlayerTapSnapshotRef = std::shared_ptr<const PlayerTapSnapshot>;

// The state a window shares with its player taps. The taps hold it by shared ownership, so
// a tap that outlives its window (kept by the copied parameters of an export) works on the
// last snapshot; it never reaches the window itself.
//
// Threads: the setters run on the main thread and republish the snapshot to every tap; the
// taps read it on the audio render threads through their own RenderSnapshot (one reader
// each: the media engine never overlaps two callbacks of one tap), so the render thread
// takes no lock and frees nothing. Taps register from their init and unregister from their
// finalize, which the engine never runs on a render thread. Flags and levels are atomics.
class PlayerTapFeed
{
public:
    // The window's own flag, read by the taps while `owner` lives; without it the feed's own
    // flag (setNotifyAudioMetering) is read.
    struct WindowFlags
    {
        const std::atomic<bool> *notifyAudioMetering = nullptr;
        std::weak_ptr<void> owner;
    };

    PlayerTapFeed() = default;
    explicit PlayerTapFeed(WindowFlags flags) : m_window(std::move(flags)) {}
    PlayerTapFeed(const PlayerTapFeed &) = delete;
    PlayerTapFeed &operator=(const PlayerTapFeed &) = delete;

    // ---- Main thread: each setter republishes ----------------------------------------
    void setBuildState(CompositionTapStateRef build);
    void setMuteRanges(std::vector<TimeRange> ranges);
    void setSoundtrackRanges(std::vector<TimeRange> ranges);
    PlayerTapSnapshotRef published() const;

    // The feed's own flag (used when no window flag was given).
    void setNotifyAudioMetering(bool notify) { m_ownMetering.store(notify, std::memory_order_relaxed); }

    // Main thread: the levels stored since the last call; false when none came.
    bool takeLevels(double &left, double &right);

    // ---- Render thread -----------------------------------------------------------------
    bool notifyAudioMetering() const { return readFlag(m_window.notifyAudioMetering, m_ownMetering); }
    void storeLevels(double left, double right);

    // ---- Taps (init and finalize, never a render thread) --------------------------------
    void registerTap(RenderSnapshot<PlayerTapSnapshot> *snapshot);
    void unregisterTap(RenderSnapshot<PlayerTapSnapshot> *snapshot);

private:
    bool readFlag(const std::atomic<bool> *windowFlag, const std::atomic<bool> &own) const;
    // Under m_lock.
    void publishLocked();

    WindowFlags m_window;
    std::atomic<bool> m_ownMetering{false};

    std::atomic<double> m_left{0.0};
    std::atomic<double> m_right{0.0};
    std::atomic<bool> m_levelsStored{false};

    mutable std::mutex m_lock; // main thread and the tap release queue only
    PlayerTapSnapshot m_next;
    PlayerTapSnapshotRef m_current = std::make_shared<PlayerTapSnapshot>();
    std::vector<RenderSnapshot<PlayerTapSnapshot> *> m_taps;
};
