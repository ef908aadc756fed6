#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AssetTrack;
class TrackDecoder;

// Open decoders kept between the renders of one item, so that a seek or a new render of the
// same track flushes a decoder that is already open rather than opening the file and the
// codec again. A decoder taken from here may stand anywhere in its stream: the taker seeks
// it before reading. Thread-safe; the renders of a player take and give back from their
// worker threads.
class TrackDecoderCache
{
public:
    // Idle decoders kept per track and in all; beyond either the oldest is closed. Two per
    // track serve a composition that shows one source twice at once (a transition within
    // a clip); each holds its codec's frame pool and threads.
    static constexpr size_t kIdlePerTrack = 2;
    static constexpr size_t kIdleInAll = 4;

    TrackDecoderCache();
    ~TrackDecoderCache();
    TrackDecoderCache(const TrackDecoderCache &) = delete;
    TrackDecoderCache &operator=(const TrackDecoderCache &) = delete;

    // An idle decoder of `track` (`reused` set) or a newly opened one; null with `error` as
    // TrackDecoder::open gives it. `interrupt` replaces the decoder's earlier one.
    std::unique_ptr<TrackDecoder> take(const std::shared_ptr<const AssetTrack> &track, QString *error,
                                       std::function<bool()> interrupt = {}, bool *reused = nullptr);
    // Keeps `decoder` for the next take of its track; a decoder that failed on damage is
    // closed instead.
    void giveBack(std::unique_ptr<TrackDecoder> decoder);

    // Decoders take() had to open since this cache was made.
    int openCount() const;
    // Decoders kept for the next take.
    size_t idleCount() const;
    // Closes the idle decoders.
    void clear();

private:
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<TrackDecoder>> m_idle;
    int m_opened = 0;
};
