#pragma once

#include <QtGlobal>

#include "platform/media/MediaTime.h"

#include <atomic>
#include <memory>
#include <optional>

class Player;
class PlayerItemVideoOutput;

// The player a window plays with and where it stands: the set-up puts the player, its video
// output and its periodic observer in, the seeks hold the frame timer and the observer back
// while they run, and the player's state follower records the rate's crossings of zero, the
// end reached and the item's first readiness; the transport sets the rate and the volume.
struct PlayerState
{
    // The window asks player() and playerAsset() as yes/no questions; the objects themselves
    // are these two.
    std::shared_ptr<Player> player;
    std::shared_ptr<PlayerItemVideoOutput> output;
    // The periodic observer's; 0: none.
    quint64 timeObserverToken = 0;
    bool observerAdded = false;
    // A seek is under way: the frame timer and the periodic observer hold back until the
    // processing step of the latest seek releases them.
    bool isSeeking = false;
    bool continueTimeObserver = true;
    // The item played to its end.
    bool videoEnded = false;
    // The plain seek's target, parked while the item is not ready.
    std::optional<double> seekTime;
    // Playback runs: follows the rate's crossings of zero, written only by the rate handler.
    bool isPlaying = false;
    // An item of this window has been ready to play once: a failure before that is a failed
    // set-up, a failure after it a failed playback the user can recover from.
    bool itemWasReady = false;
    // The rate play starts at, the global volume (0 to 1) and its mute.
    double videoRate = 1.0;
    double currentVolume = 0;
    bool globalAudioIsMuted = false;
    // Where the composition starts in the player's time, and where the last seek landed.
    double compositionStartTime = 0;
    MediaTime currentJumpTime;
};

// What the player's audio taps read on the audio thread: whether they meter.
struct AudioTapSwitches
{
    std::atomic<bool> notifyAudioMetering{true};
};
