#pragma once

#include <QString>
#include <QVariantMap>

#include "model/PlaybackClock.h"

// A window's clock and transport from plain values: a ready item at `now` seconds of a
// 600-scale medium with a 48 kHz soundtrack, paused unless a test gives it a rate or plays
// it; pauses are counted.
struct FakeClock : PlaybackClock
{
    double now = 0, compositionStart = 0, rate = 0, duration = 0;
    int32_t timeScale = 600;
    double sampleRate = 48000;
    bool ready = true;
    int pauses = 0;
    PlayerTimeRecord timeRecord;

    double currentTime() const override { return now; }
    double playerCurrentTime() const override { return now; }
    double compositionStartTime() const override { return compositionStart; }
    int32_t videoTimeScale() const override { return timeScale; }
    double mainAudioTrackSampleRate() const override { return sampleRate; }
    double assetDuration() const override { return duration; }
    bool playerItemIsReadyToPlay() const override { return ready; }
    double playerRate() const override { return rate; }
    bool isPlaying() const override { return rate != 0; }
    void play() override { rate = 1; }
    void pausePlayer() override
    {
        ++pauses;
        rate = 0;
    }
    const PlayerTimeRecord &playerCurrentTimeRecord() const override { return timeRecord; }
    void setPlayerCurrentTimeRecord(const PlayerTimeRecord &record) override { timeRecord = record; }
};
