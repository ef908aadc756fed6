#pragma once

#include "platform/media/AudioProcessingTapSource.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

// What a feed decodes: one track's audio as a continuous stereo stream at the render's
// rate (a TrackAudioSource in the player).
class PlayerAudioFeedSource
{
public:
    virtual ~PlayerAudioFeedSource() = default;
    // Fixed at construction; any thread.
    virtual double sampleRate() const = 0;
    virtual int64_t endPosition() const = 0;
    // Whether every frame of [position, position + frames) falls in a gap of the track.
    virtual bool isGapThrough(int64_t position, int64_t frames) const = 0;
    // The feeder thread only.
    virtual void setPosition(int64_t position) = 0;
    virtual void read(int64_t frames, float *const *channels) = 0;
    virtual bool failed() const = 0;
    virtual QString error() const = 0;
};

// One audio track of a playing item, decoded ahead of the player's audio render: the
// feeder thread decodes the track (its TrackAudioSource) into fixed chunks of stereo frames
// and the render thread reads them, so the render never decodes, allocates or waits.
//
// - The render thread (the one consumer) asks for a stream with request(position); every
//   chunk carries the epoch of the request it was decoded for, and chunks of older
//   requests are dropped unread. read(position, …) copies the frames queued at `position`
//   (dropping the chunks wholly before it); what is not decoded yet is not there and the
//   caller plays it as silence.
// - The feeder thread (the one producer) calls feed() over and over: it follows the latest
//   request and adds one chunk while there is room, up to `limit` (the item's end).
// - A source that fails marks the position of the chunk it failed in; the render reports
//   the failure once it gets there, so what was decoded before still plays.
// - For the track's tap the feed is also its AudioProcessingTapSource: beginSlice(position)
//   on the render thread, then the tap's getSourceAudio() calls read on from there.
//
// Neither side locks; the chunks are allocated once, here.
class PlayerAudioFeed : public AudioProcessingTapSource
{
public:
    static constexpr int64_t kChunkFrames = 1024;
    // Chunks queued at most: about 1.4 s of audio at 48 kHz, what absorbs a slow decode.
    static constexpr int kChunks = 64;
    static constexpr int64_t kNoFailure = std::numeric_limits<int64_t>::max();

    // `source` is read by the feeder only (and asked what construction fixed by the
    // render); the feed holds it. `limit`: the sample position where feeding stops.
    PlayerAudioFeed(std::unique_ptr<PlayerAudioFeedSource> source, int64_t limit);
    ~PlayerAudioFeed() override;

    // --- render thread -----------------------------------------------------------------
    // Starts a new stream at `position`: what is queued is dropped, the feeder follows.
    void request(int64_t position);
    // Whether `position` can be read from the stream under way without a new request: not
    // before what is still queued, and not far past what the feeder has reached.
    bool covers(int64_t position) const;
    // Frames queued contiguously from `position`, up to `frames`.
    int64_t available(int64_t position, int64_t frames);
    // Copies up to `frames` frames from `position` into `left` and `right`; returns the
    // frames copied (contiguous from `position`; the rest is left as it was).
    int64_t read(int64_t position, int64_t frames, float *left, float *right);
    // The failure marked at or before `position`, if any (see above).
    bool failedBy(int64_t position) const { return m_failedAt.load(std::memory_order_acquire) <= position; }
    // Valid once failedBy() was true.
    const QString &error() const { return m_error; }

    // The tap's reads of the coming slice start at `position`.
    void beginSlice(int64_t position);
    OSStatus sourceAudio(int64_t numberFrames, AudioBufferList *bufferListInOut, AudioProcessingTapFlags *flagsOut,
                         TimeRange *timeRangeOut, int64_t *numberFramesOut) override;

    // --- feeder thread -----------------------------------------------------------------
    // Decodes one more chunk when there is a request, room and track left; false when
    // there was nothing to do.
    bool feed();

    // Any thread: frames the render wanted and did not find (diagnostics).
    int64_t starvedFrames() const { return m_starved.load(std::memory_order_relaxed); }
    void countStarved(int64_t frames) { m_starved.fetch_add(frames, std::memory_order_relaxed); }

    PlayerAudioFeed(const PlayerAudioFeed &) = delete;
    PlayerAudioFeed &operator=(const PlayerAudioFeed &) = delete;

private:
    struct Chunk
    {
        uint64_t epoch = 0;
        int64_t position = 0;
        int64_t frames = 0;
        float left[kChunkFrames];
        float right[kChunkFrames];
    };
    // Drops the chunks at the head that are stale or end at or before `position`; the
    // head chunk of the current stream then, or null.
    const Chunk *headFor(int64_t position);

    std::unique_ptr<PlayerAudioFeedSource> m_source;
    const int64_t m_limit;
    std::unique_ptr<Chunk[]> m_chunks;
    std::atomic<uint64_t> m_head{0}; // consumer
    std::atomic<uint64_t> m_tail{0}; // producer
    // Written by the consumer (position first, then the epoch), read by the producer.
    std::atomic<int64_t> m_requestPosition{0};
    std::atomic<uint64_t> m_requestEpoch{0};
    // Producer: where its stream is.
    std::atomic<uint64_t> m_fedEpoch{0};
    std::atomic<int64_t> m_fedEnd{0};
    std::atomic<int64_t> m_failedAt{kNoFailure};
    QString m_error; // written by the producer before m_failedAt
    std::atomic<int64_t> m_starved{0};

    // Consumer only.
    uint64_t m_epoch = 0;
    int64_t m_low = 0;      // no reads before this in the current stream
    int64_t m_tapNext = 0;  // where the tap's next getSourceAudio() reads
    bool m_tapStarted = false;
};
