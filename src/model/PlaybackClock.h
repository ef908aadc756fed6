#pragma once

#include <cstdint>

#include "model/PlayerTimeRecord.h"

// The clock and transport of a window's playback as the subsystems that follow it see it:
// the player's time, the composition's start and length, the medium's time scale and its
// soundtrack's sample rate, the item's readiness, the rate, play and pause, and the player's
// time record. The playback engine
// answers it itself; a test answers it from plain values.
class PlaybackClock
{
public:
    // Player seconds of the current item (0 without a player); the same with anything but
    // a number counting as 0.
    virtual double currentTime() const = 0;
    virtual double playerCurrentTime() const = 0;
    // Seconds of the composition the player's item starts at, and the medium's time scale
    // (0 when it gave none).
    virtual double compositionStartTime() const = 0;
    virtual int32_t videoTimeScale() const = 0;
    // The sample rate of the medium's soundtrack (0 before a set-up).
    virtual double mainAudioTrackSampleRate() const = 0;
    // Seconds of the player's asset, the composition being played (0 without one).
    virtual double assetDuration() const = 0;
    // The player's current item is ready to play; the player's rate (0 without a player),
    // whether it plays (a rate other than 0), play (nothing without a player) and a pause.
    virtual bool playerItemIsReadyToPlay() const = 0;
    virtual double playerRate() const = 0;
    virtual bool isPlaying() const = 0;
    virtual void play() = 0;
    virtual void pausePlayer() = 0;
    // The player's time record (the position a rebuilt player resumes at), read and written
    // whole.
    virtual const PlayerTimeRecord &playerCurrentTimeRecord() const = 0;
    virtual void setPlayerCurrentTimeRecord(const PlayerTimeRecord &record) = 0;

protected:
    ~PlaybackClock() = default;
};

// Changes the clock's time record by `edit` on a copy, written back whole.
template <class Edit>
void editPlayerTimeRecord(PlaybackClock &clock, Edit &&edit)
{
    PlayerTimeRecord record = clock.playerCurrentTimeRecord();
    edit(record);
    clock.setPlayerCurrentTimeRecord(record);
}
