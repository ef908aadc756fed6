#pragma once

#include "platform/media/AudioOutput.h"
#include "platform/media/PlayerClock.h"

#include <atomic>
#include <thread>
#include <vector>

// The output without a device: a thread of its own takes the rendered frames from the ring
// at the pace of a clock (the host clock by default, a ManualPlayerClock in tests), so taps
// and meters keep running and playback never stops for want of a sound card.
// playedFrames() is (clock − clock at start) × rate, exact at any instant; the thread
// catches up with it every few milliseconds.
class WallClockAudioOutput : public AudioOutput
{
public:
    static constexpr double kDefaultSampleRate = 48000.0;

    explicit WallClockAudioOutput(PlayerClockRef clock = {}, double sampleRate = kDefaultSampleRate);
    ~WallClockAudioOutput() override;

    bool start(QString *error = nullptr) override;
    void stop() override;
    double sampleRate() const override { return m_sampleRate; }
    int64_t playedFrames() const override;

    const PlayerClockRef &clock() const { return m_clock; }

protected:
    // Each block taken from the ring, on the output's thread, in order (interleaved stereo).
    // Nothing by default; a subclass may listen (and calls stop() in its own destructor,
    // so the thread never calls into a half-destroyed object).
    virtual void consume(const float *interleaved, int64_t frames);

private:
    void run();

    PlayerClockRef m_clock;
    double m_sampleRate;
    double m_startSeconds = 0.0;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    std::vector<float> m_block;
};
