#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// The lock-free hand-over between the player's audio render thread (the one producer) and
// an audio output's pull (the one consumer): interleaved 32-bit float stereo frames placed
// on the output's timeline of absolute frame positions.
//
// - The consumer's read() takes the next frames in position order; what the producer has
//   not written yet is played as silence and the position goes on (an underrun never
//   stalls the clock). readPosition() is the absolute position of the next frame taken.
// - The producer writes at writePosition(); when an underrun has overtaken it, the next
//   write starts at the consumer's position instead (those frames were heard as silence).
//   So the frame written at position p is heard when the output's played position reaches p.
// - flush() (producer) drops what is queued and not yet taken: the next write lands a
//   small guard (kMaxReadFrames) after the consumer, whose reads in progress never see
//   the new frames half-written. Frames before the position the output has played up to
//   are kept: an output that takes them late (a clock-driven one whose thread was held
//   up) has still played them.
//
// Neither side locks, allocates or waits. The capacity is fixed at construction.
class AudioRingBuffer
{
public:
    static constexpr int kChannels = 2;
    // read() takes at most this many frames at once internally (larger requests loop).
    static constexpr int64_t kMaxReadFrames = 1024;

    explicit AudioRingBuffer(int64_t capacityFrames = 65536);

    int64_t capacity() const { return m_capacity; }

    // --- consumer ------------------------------------------------------------------------
    // Fills `interleaved` with `frames` frames (silence where nothing was written);
    // returns the frames that came from the producer.
    int64_t read(float *interleaved, int64_t frames);
    int64_t readPosition() const { return m_read.load(std::memory_order_acquire); }
    // Frames the consumer has played as silence because nothing was there.
    int64_t underrunFrames() const { return m_underrun.load(std::memory_order_relaxed); }

    // --- producer ------------------------------------------------------------------------
    // Position of the next frame write() places.
    int64_t writePosition() const;
    // Frames queued ahead of the consumer.
    int64_t queuedFrames() const;
    // Room for write() now.
    int64_t availableToWrite() const;
    // Copies up to `frames` frames; returns those written (fewer when full).
    int64_t write(const float *interleaved, int64_t frames);
    // Drops the queued frames from `played` on at the earliest (see above).
    void flush(int64_t played = 0);

    // Neither thread running: empties the ring and restarts positions at `position`.
    void reset(int64_t position = 0);

    AudioRingBuffer(const AudioRingBuffer &) = delete;
    AudioRingBuffer &operator=(const AudioRingBuffer &) = delete;

private:
    int64_t m_capacity;
    std::vector<float> m_data;
    std::atomic<int64_t> m_read{0};
    std::atomic<int64_t> m_write{0};
    std::atomic<int64_t> m_underrun{0};
};
