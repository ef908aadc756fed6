/*
 * Keeps open decoders in one list, ordered from the longest idle to the most recently returned.
 * Taking moves a decoder out, so it has one owner at a time; giving it back appends it and closes
 * the oldest beyond the limits. One mutex guards the list and the count of opened decoders, and is
 * not held while a decoder is opened or closed.
 */
#include "platform/media/TrackDecoderCache.h"

#include "platform/media/AssetTrack.h"
#include "platform/media/TrackDecoder.h"

#include <algorithm>

TrackDecoderCache::TrackDecoderCache() = default;
TrackDecoderCache::~TrackDecoderCache() = default;

std::unique_ptr<TrackDecoder> TrackDecoderCache::take(const std::shared_ptr<const AssetTrack> &track, QString *error,
                                                      std::function<bool()> interrupt, bool *reused)
{
    if (reused)
        *reused = false;
    if (!track) {
        if (error)
            *error = QStringLiteral("The track has no media data to read.");
        return {};
    }
    {
        std::lock_guard guard(m_lock);
        // Tracks match by pointer, so an equal track held in another object gets no idle decoder.
        // The first match is the one idle longest.
        const auto it = std::find_if(m_idle.begin(), m_idle.end(),
                                     [&](const std::unique_ptr<TrackDecoder> &d) { return d->track() == track; });
        if (it != m_idle.end()) {
            std::unique_ptr<TrackDecoder> decoder = std::move(*it);
            m_idle.erase(it);
            decoder->setInterrupt(std::move(interrupt));
            if (reused)
                *reused = true;
            return decoder;
        }
    }
    // The lock is released by now, so a slow open does not hold up other renders; two takes of one
    // track may both open.
    std::unique_ptr<TrackDecoder> decoder = TrackDecoder::open(*track, error, std::move(interrupt));
    if (decoder) {
        std::lock_guard guard(m_lock);
        ++m_opened;
    }
    return decoder;
}

void TrackDecoderCache::giveBack(std::unique_ptr<TrackDecoder> decoder)
{
    if (!decoder || !decoder->isReusable())
        return;
    // The render that used it is going: its interrupt must not outlive it here.
    decoder->setInterrupt({});
    // Declared before the guard, so it is destroyed after the guard has unlocked.
    std::vector<std::unique_ptr<TrackDecoder>> closing; // closed outside the lock
    std::lock_guard guard(m_lock);
    const auto sameTrack = [&](const std::unique_ptr<TrackDecoder> &d) { return d->track() == decoder->track(); };
    // With A1, A2, B idle, returning A3 closes A1 and leaves A2, B, A3.
    if (size_t(std::count_if(m_idle.begin(), m_idle.end(), sameTrack)) >= kIdlePerTrack) {
        const auto oldest = std::find_if(m_idle.begin(), m_idle.end(), sameTrack);
        closing.push_back(std::move(*oldest));
        m_idle.erase(oldest);
    }
    m_idle.push_back(std::move(decoder));
    // With A1, A2, B1, B2 idle, returning C1 makes five, so A1 is closed.
    while (m_idle.size() > kIdleInAll) {
        closing.push_back(std::move(m_idle.front()));
        m_idle.erase(m_idle.begin());
    }
}

int TrackDecoderCache::openCount() const
{
    std::lock_guard guard(m_lock);
    return m_opened;
}

size_t TrackDecoderCache::idleCount() const
{
    std::lock_guard guard(m_lock);
    return m_idle.size();
}

void TrackDecoderCache::clear()
{
    // As in giveBack(), declared before the guard so that the decoders close after unlocking.
    std::vector<std::unique_ptr<TrackDecoder>> closing;
    std::lock_guard guard(m_lock);
    closing.swap(m_idle);
}
