#pragma once

// An output of the player on a clock the test moves on, keeping what it is given to play.

#include "platform/media/WallClockAudioOutput.h"

#include <mutex>
#include <vector>

// A wall-clock output (at `sampleRate`) that keeps every frame it takes, interleaved stereo.
class RecordingAudioOutput : public WallClockAudioOutput
{
public:
    explicit RecordingAudioOutput(PlayerClockRef clock, double sampleRate = kDefaultSampleRate)
        : WallClockAudioOutput(std::move(clock), sampleRate)
    {
    }
    ~RecordingAudioOutput() override { stop(); }
    std::vector<float> frames() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_frames;
    }

protected:
    void consume(const float *interleaved, int64_t frames) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_frames.insert(m_frames.end(), interleaved, interleaved + frames * 2);
    }

private:
    mutable std::mutex m_lock;
    std::vector<float> m_frames;
};
