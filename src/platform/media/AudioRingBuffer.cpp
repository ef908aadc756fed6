#include "platform/media/AudioRingBuffer.h"

#include <algorithm>
#include <cstring>

AudioRingBuffer::AudioRingBuffer(int64_t capacityFrames)
    : m_capacity(std::max<int64_t>(capacityFrames, 4 * kMaxReadFrames))
    , m_data(size_t(m_capacity * kChannels), 0.0f)
{
}

int64_t AudioRingBuffer::read(float *interleaved, int64_t frames)
{
    if (!interleaved || frames <= 0)
        return 0;
    int64_t delivered = 0;
    int64_t done = 0;
    while (done < frames) {
        const int64_t n = std::min(kMaxReadFrames, frames - done);
        const int64_t r = m_read.load(std::memory_order_relaxed);
        const int64_t w = m_write.load(std::memory_order_acquire);
        const int64_t available = std::clamp<int64_t>(w - r, 0, n);
        float *out = interleaved + done * kChannels;
        int64_t copied = 0;
        while (copied < available) {
            const int64_t slot = (r + copied) % m_capacity;
            const int64_t run = std::min(available - copied, m_capacity - slot);
            std::memcpy(out + copied * kChannels, m_data.data() + slot * kChannels,
                        size_t(run * kChannels) * sizeof(float));
            copied += run;
        }
        if (available < n) {
            std::memset(out + available * kChannels, 0, size_t((n - available) * kChannels) * sizeof(float));
            m_underrun.fetch_add(n - available, std::memory_order_relaxed);
        }
        m_read.store(r + n, std::memory_order_release);
        done += n;
        delivered += available;
    }
    return delivered;
}

int64_t AudioRingBuffer::writePosition() const
{
    return std::max(m_write.load(std::memory_order_relaxed), m_read.load(std::memory_order_acquire));
}

int64_t AudioRingBuffer::queuedFrames() const
{
    return std::max<int64_t>(0, m_write.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
}

int64_t AudioRingBuffer::availableToWrite() const
{
    return m_capacity - queuedFrames();
}

int64_t AudioRingBuffer::write(const float *interleaved, int64_t frames)
{
    if (!interleaved || frames <= 0)
        return 0;
    const int64_t r = m_read.load(std::memory_order_acquire);
    // An underrun that overtook the producer: those positions were heard as silence.
    const int64_t w = std::max(m_write.load(std::memory_order_relaxed), r);
    const int64_t n = std::min(frames, m_capacity - (w - r));
    int64_t copied = 0;
    while (copied < n) {
        const int64_t slot = (w + copied) % m_capacity;
        const int64_t run = std::min(n - copied, m_capacity - slot);
        std::memcpy(m_data.data() + slot * kChannels, interleaved + copied * kChannels,
                    size_t(run * kChannels) * sizeof(float));
        copied += run;
    }
    m_write.store(w + n, std::memory_order_release);
    return n;
}

void AudioRingBuffer::flush(int64_t played)
{
    const int64_t r = m_read.load(std::memory_order_acquire);
    const int64_t oldWrite = m_write.load(std::memory_order_relaxed);
    // The consumer may be inside a read of up to kMaxReadFrames from r: leave that span as
    // it is and restart after it, or after what the output has already played and not yet
    // taken, which stays to be taken. Slots between the old end and the new start would
    // read as stale frames of a lap ago, so they are silenced before the new end is
    // published.
    const int64_t restart = std::max(r + kMaxReadFrames, std::min(played, oldWrite));
    for (int64_t p = std::max(oldWrite, r); p < restart; ++p) {
        float *slot = m_data.data() + (p % m_capacity) * kChannels;
        for (int c = 0; c < kChannels; ++c)
            slot[c] = 0.0f;
    }
    m_write.store(restart, std::memory_order_release);
}

void AudioRingBuffer::reset(int64_t position)
{
    std::fill(m_data.begin(), m_data.end(), 0.0f);
    m_read.store(position);
    m_write.store(position);
    m_underrun.store(0);
}
