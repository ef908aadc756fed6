#pragma once

#include "platform/media/AudioRingBuffer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class AudioOutput;
using AudioOutputRef = std::shared_ptr<AudioOutput>;

// Where a player's sound goes, and the player's clock.
//
// Format: 32-bit float, stereo, interleaved, at the device's preferred rate (sampleRate(),
// fixed by start()); the player mixes and runs the taps at that rate.
//
// Contract: the player's audio render thread writes into ring() at most about 0.25 s ahead
// of the consumer; the implementation's own thread (the device's pull, or a timer) takes
// the frames with ring().read(), which plays silence where nothing was written and keeps
// going. playedFrames() is the clock: the frames taken minus those still buffered in the
// device (its latency), so the frame written at ring position p is heard when
// playedFrames() reaches p.
//
// Implementations: WallClockAudioOutput here (no device; consumes at a clock's pace), and
// the device output of the audioout target, installed with setFactory().
// How a device output tells that its device went away without saying so: it has taken no
// frame for kStallSeconds. Used on the output's own thread.
class AudioOutputStallWatch
{
public:
    static constexpr int64_t kStallNs = 2'000'000'000;

    // Starts watching: `taken` frames at `nowNs`.
    void reset(int64_t taken, int64_t nowNs)
    {
        m_taken = taken;
        m_since = nowNs;
    }
    // True once `taken` has not moved for kStallNs (it stays true until it moves again).
    bool stalled(int64_t taken, int64_t nowNs)
    {
        if (taken != m_taken) {
            reset(taken, nowNs);
            return false;
        }
        return nowNs - m_since >= kStallNs;
    }

private:
    int64_t m_taken = 0;
    int64_t m_since = 0;
};

class AudioOutput
{
public:
    static constexpr int kChannels = AudioRingBuffer::kChannels;

    using Factory = std::function<std::unique_ptr<AudioOutput>()>;
    // Process-wide: the output create() makes. An empty factory restores the default.
    static void setFactory(Factory factory);
    // The factory's output, or a WallClockAudioOutput on the host clock when there is no
    // factory, it makes nothing or OMBREL_AUDIO_OUTPUT=none is set. Does not start it.
    static std::unique_ptr<AudioOutput> create();

    virtual ~AudioOutput();

    // Opens the device and fixes the format; the ring is emptied and restarted at 0.
    // False (with `error`) when there is no usable device. Main thread.
    virtual bool start(QString *error = nullptr) = 0;
    // Stops taking frames. Main thread; also called by the destructor of implementations.
    virtual void stop() = 0;
    // Frames per second; valid once started (a default before).
    virtual double sampleRate() const = 0;
    int channelCount() const { return kChannels; }

    // Frames heard since start(), silence included; monotonic; any thread.
    virtual int64_t playedFrames() const = 0;
    // The device went away while running. The player then moves to a wall-clock output.
    virtual bool failed() const { return false; }

    AudioRingBuffer &ring() { return m_ring; }
    const AudioRingBuffer &ring() const { return m_ring; }

    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

protected:
    AudioOutput() = default;

private:
    AudioRingBuffer m_ring;
};
