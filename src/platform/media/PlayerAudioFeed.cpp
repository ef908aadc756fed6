/*
 * Carries decoded audio from a producer thread to a consumer thread through a fixed ring of
 * chunks. request() raises an epoch; feed() notices, repositions the source and appends chunks
 * stamped with that epoch; read() copies from matching chunks and passes over the rest. The
 * consumer alone moves the head and the producer alone the tail, with release stores paired with
 * acquire loads so that a chunk's contents are visible before its index. sourceAudio() serves a
 * tap through the same read().
 */
#include "platform/media/PlayerAudioFeed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// A position this far past what the feeder has reached is sought rather than decoded to.
constexpr int64_t kSkipFrames = 16 * PlayerAudioFeed::kChunkFrames;
} // namespace

PlayerAudioFeed::PlayerAudioFeed(std::unique_ptr<PlayerAudioFeedSource> source, int64_t limit)
    : m_source(std::move(source)), m_limit(std::max<int64_t>(0, limit)), m_chunks(new Chunk[kChunks])
{
}

PlayerAudioFeed::~PlayerAudioFeed() = default;

void PlayerAudioFeed::request(int64_t position)
{
    position = std::max<int64_t>(0, position);
    m_epoch = m_requestEpoch.load(std::memory_order_relaxed) + 1;
    m_requestPosition.store(position, std::memory_order_relaxed);
    m_requestEpoch.store(m_epoch, std::memory_order_release);
    // Everything queued belongs to an older stream; chunks of it still being written are
    // dropped by their epoch.
    m_head.store(m_tail.load(std::memory_order_acquire), std::memory_order_release);
    m_low = position;
    m_tapNext = position;
    m_tapStarted = false;
}

bool PlayerAudioFeed::covers(int64_t position) const
{
    if (m_epoch == 0 || position < m_low)
        return false;
    // Until the producer has taken up this epoch, m_fedEnd describes an older stream, so only the
    // requested position counts. After request(48000) with nothing fed, positions 48000 to 64384
    // are covered.
    int64_t reach = m_requestPosition.load(std::memory_order_relaxed);
    if (m_fedEpoch.load(std::memory_order_acquire) == m_epoch)
        reach = std::max(reach, m_fedEnd.load(std::memory_order_acquire));
    return position <= reach + kSkipFrames;
}

const PlayerAudioFeed::Chunk *PlayerAudioFeed::headFor(int64_t position)
{
    for (;;) {
        const uint64_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
            return nullptr;
        const Chunk &chunk = m_chunks[head % kChunks];
        // A chunk at 2048 with 1024 frames is kept for position 3071 and dropped for 3072.
        if (chunk.epoch == m_epoch && chunk.position + chunk.frames > position)
            return &chunk;
        m_head.store(head + 1, std::memory_order_release);
    }
}

int64_t PlayerAudioFeed::available(int64_t position, int64_t frames)
{
    // Null channels make read() count without copying, but it still drops passed chunks and raises
    // m_low.
    return read(position, frames, nullptr, nullptr);
}

int64_t PlayerAudioFeed::read(int64_t position, int64_t frames, float *left, float *right)
{
    if (frames <= 0 || m_epoch == 0 || !headFor(position))
        return 0;
    m_low = std::max(m_low, position);
    const uint64_t tail = m_tail.load(std::memory_order_acquire);
    int64_t done = 0;
    for (uint64_t i = m_head.load(std::memory_order_relaxed); i < tail && done < frames; ++i) {
        const Chunk &chunk = m_chunks[i % kChunks];
        const int64_t at = position + done;
        if (chunk.epoch != m_epoch || chunk.position > at)
            break; // a later stream, or a hole: nothing contiguous beyond
        // For read(1500, 1000) with chunks at 1024 and 2048, the first gives 548 frames from
        // offset 476 and the second 452 from offset 0. Copied chunks stay queued until a later
        // headFor() passes them, so the same position can be read again.
        const int64_t offset = at - chunk.position;
        const int64_t n = std::min(frames - done, chunk.frames - offset);
        if (n <= 0)
            continue;
        if (left && right) {
            std::memcpy(left + done, chunk.left + offset, size_t(n) * sizeof(float));
            std::memcpy(right + done, chunk.right + offset, size_t(n) * sizeof(float));
        }
        done += n;
    }
    return done;
}

void PlayerAudioFeed::beginSlice(int64_t position)
{
    m_tapNext = position;
}

OSStatus PlayerAudioFeed::sourceAudio(int64_t numberFrames, AudioBufferList *list, AudioProcessingTapFlags *flagsOut,
                                      TimeRange *timeRangeOut, int64_t *numberFramesOut)
{
    if (flagsOut)
        *flagsOut = 0;
    if (numberFramesOut)
        *numberFramesOut = 0;
    if (!list || numberFrames < 0 || list->mNumberBuffers < 2)
        return kAudioProcessingTapError_InvalidArgument;
    for (int c = 0; c < 2; ++c)
        if (!list->mBuffers[c].mData || list->mBuffers[c].mDataByteSize < uint64_t(numberFrames) * sizeof(float))
            return kAudioProcessingTapError_InvalidArgument;
    auto *left = static_cast<float *>(list->mBuffers[0].mData);
    auto *right = static_cast<float *>(list->mBuffers[1].mData);
    std::fill(left, left + numberFrames, 0.0f);
    std::fill(right, right + numberFrames, 0.0f);
    const int64_t start = m_tapNext;
    const int64_t got = read(start, numberFrames, left, right);
    // Frames past the limit don't count as starved: with a limit of 10000, a start of 9500 and
    // 1024 frames, 500 are wanted.
    const int64_t wanted = std::clamp<int64_t>(m_limit - start, 0, numberFrames);
    if (got < wanted)
        countStarved(wanted - got);
    // Advances by the full request even when frames were lacking, so late audio is skipped and the
    // tap stays aligned with item time.
    m_tapNext = start + numberFrames;

    const int64_t end = m_source->endPosition();
    AudioProcessingTapFlags flags = 0;
    if (!m_tapStarted)
        flags |= kAudioProcessingTapFlag_StartOfStream;
    m_tapStarted = true;
    if (m_tapNext >= end)
        flags |= kAudioProcessingTapFlag_EndOfStream;
    if (flagsOut)
        *flagsOut = flags;
    if (numberFramesOut)
        *numberFramesOut = std::clamp<int64_t>(end - start, 0, numberFrames);
    if (timeRangeOut) {
        const int32_t scale = int32_t(std::lround(m_source->sampleRate()));
        *timeRangeOut = TimeRange::make(m_source->isGapThrough(start, numberFrames) ? MediaTime::invalid() : MediaTime::make(start, scale),
                                        MediaTime::make(numberFrames, scale));
    }
    return kAudioProcessingTapNoErr;
}

bool PlayerAudioFeed::feed()
{
    const uint64_t epoch = m_requestEpoch.load(std::memory_order_acquire);
    if (epoch == 0 || m_failedAt.load(std::memory_order_relaxed) != kNoFailure)
        return false;
    if (epoch != m_fedEpoch.load(std::memory_order_relaxed)) {
        // Stored before the epoch, so at least as new as it.
        const int64_t position = m_requestPosition.load(std::memory_order_relaxed);
        m_source->setPosition(position);
        // The end goes before the epoch: covers() trusts m_fedEnd once it sees the matching epoch.
        m_fedEnd.store(position, std::memory_order_release);
        m_fedEpoch.store(epoch, std::memory_order_release);
    }
    const int64_t start = m_fedEnd.load(std::memory_order_relaxed);
    if (start >= m_limit)
        return false;
    const uint64_t tail = m_tail.load(std::memory_order_relaxed);
    // Head and tail only grow, so their difference is the number of chunks queued. Writing into a
    // full ring would overwrite a chunk the consumer may be reading.
    if (tail - m_head.load(std::memory_order_acquire) >= uint64_t(kChunks))
        return false;
    Chunk &chunk = m_chunks[tail % kChunks];
    const int64_t frames = std::min(kChunkFrames, m_limit - start);
    float *channels[2] = {chunk.left, chunk.right};
    m_source->read(frames, channels);
    chunk.epoch = epoch;
    chunk.position = start;
    chunk.frames = frames;
    if (m_source->failed()) {
        m_error = m_source->error();
        // The message is set before this release store, which failedBy() reads with acquire. The
        // chunk is still queued, but later calls return at the top, even after a new request.
        m_failedAt.store(start, std::memory_order_release);
    }
    m_tail.store(tail + 1, std::memory_order_release);
    m_fedEnd.store(start + frames, std::memory_order_release);
    return true;
}
