#include "platform/media/AudioRingBuffer.h"
#include "platform/media/RenderSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::vector<float> frames(int64_t count, float value)
{
    return std::vector<float>(size_t(count * AudioRingBuffer::kChannels), value);
}

TEST(PlayerRealTime, RingPlaysSilenceOnUnderrunAndTheWriterCatchesUp)
{
    AudioRingBuffer ring(8192);
    const std::vector<float> ones = frames(100, 1.0f);
    EXPECT_EQ(ring.write(ones.data(), 100), 100);

    std::vector<float> out = frames(300, -1.0f);
    EXPECT_EQ(ring.read(out.data(), 300), 100); // 100 real frames, then 200 of silence
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2 * 99 + 1], 1.0f);
    EXPECT_EQ(out[2 * 100], 0.0f);
    EXPECT_EQ(out[2 * 299 + 1], 0.0f);
    EXPECT_EQ(ring.readPosition(), 300);
    EXPECT_EQ(ring.underrunFrames(), 200);

    // The next write lands where the consumer is, not behind it.
    EXPECT_EQ(ring.writePosition(), 300);
    const std::vector<float> twos = frames(50, 2.0f);
    ring.write(twos.data(), 50);
    out = frames(50, -1.0f);
    EXPECT_EQ(ring.read(out.data(), 50), 50);
    EXPECT_EQ(out[0], 2.0f);
}

TEST(PlayerRealTime, RingFlushDropsQueuedFramesAndNeverOverfills)
{
    AudioRingBuffer ring(8192);
    const std::vector<float> ones = frames(8192, 1.0f);
    EXPECT_EQ(ring.write(ones.data(), 8192), 8192);
    EXPECT_EQ(ring.write(ones.data(), 10), 0); // full
    std::vector<float> out = frames(10, 0.0f);
    ring.read(out.data(), 10);
    EXPECT_EQ(ring.availableToWrite(), 10);

    ring.flush();
    // What the consumer may be reading stays; after that guard, nothing of the old frames.
    EXPECT_EQ(ring.writePosition(), 10 + AudioRingBuffer::kMaxReadFrames);
    const std::vector<float> threes = frames(10, 3.0f);
    ring.write(threes.data(), 10);
    out = frames(AudioRingBuffer::kMaxReadFrames + 10, 0.0f);
    EXPECT_EQ(ring.read(out.data(), AudioRingBuffer::kMaxReadFrames + 10), AudioRingBuffer::kMaxReadFrames + 10);
    EXPECT_EQ(out[2 * size_t(AudioRingBuffer::kMaxReadFrames)], 3.0f);
}

// An output whose clock has gone further than it has taken (a clock-driven output's thread
// held up) has played those frames: a flush keeps them to be taken, up to what was written,
// and the next write lands after them.
TEST(PlayerRealTime, RingFlushKeepsWhatTheOutputHasPlayed)
{
    const int64_t guard = AudioRingBuffer::kMaxReadFrames;
    const struct
    {
        int64_t played, writeAfter;
    } cases[] = {
        {3 * guard, 3 * guard},  // played beyond the guard: kept up to there
        {guard / 2, guard},      // within the guard: as a plain flush
        {20 * guard, 6 * guard}, // past what was written: up to the end of it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "played " << c.played);
        AudioRingBuffer ring(16 * guard);
        const std::vector<float> ones = frames(6 * guard, 1.0f);
        ASSERT_EQ(ring.write(ones.data(), 6 * guard), 6 * guard);
        ring.flush(c.played);
        EXPECT_EQ(ring.writePosition(), c.writeAfter);
        const std::vector<float> twos = frames(10, 2.0f);
        ring.write(twos.data(), 10);
        std::vector<float> out = frames(c.writeAfter + 10, 0.0f);
        ring.read(out.data(), c.writeAfter + 10);
        EXPECT_EQ(out[2 * size_t(c.writeAfter - 1)], 1.0f);
        EXPECT_EQ(out[2 * size_t(c.writeAfter)], 2.0f);
    }
}

TEST(PlayerRealTime, RingKeepsOrderAcrossThreads)
{
    AudioRingBuffer ring(4096);
    constexpr int64_t kTotal = 200000;
    // The reader may give up (see below); the writer must not then wait for room forever.
    std::atomic<bool> readerDone{false};
    std::thread producer([&] {
        std::vector<float> block(256 * 2);
        int64_t next = 0;
        while (next < kTotal && !readerDone.load()) {
            const int64_t n = std::min<int64_t>({256, kTotal - next, ring.availableToWrite()});
            for (int64_t i = 0; i < n; ++i)
                block[size_t(2 * i)] = block[size_t(2 * i + 1)] = float(next + i + 1);
            next += ring.write(block.data(), n);
        }
    });
    std::vector<float> out(1000 * 2);
    float last = 0.0f;
    bool ordered = true;
    for (int64_t taken = 0; last < float(kTotal);) {
        ring.read(out.data(), 1000);
        for (int i = 0; i < 1000; ++i) {
            const float v = out[size_t(2 * i)];
            if (v == 0.0f)
                continue; // an underrun
            ordered = ordered && v > last;
            last = v;
        }
        taken += 1000;
        if (taken > 50 * kTotal)
            break;
    }
    readerDone = true;
    producer.join();
    EXPECT_TRUE(ordered);
}

struct Counted
{
    explicit Counted(std::atomic<int> *alive) : alive(alive) { ++*alive; }
    ~Counted() { --*alive; }
    std::atomic<int> *alive;
};

TEST(PlayerRealTime, SnapshotReleasesRetiredStatesOnlyOnceTheReaderLetsGo)
{
    std::atomic<int> alive{0};
    RenderSnapshot<Counted> snapshot;
    snapshot.publish(std::make_shared<Counted>(&alive));
    const Counted *held = snapshot.acquire();
    ASSERT_TRUE(held);

    snapshot.publish(std::make_shared<Counted>(&alive));
    snapshot.publish(std::make_shared<Counted>(&alive));
    // The one the reader holds stays; the one it never saw goes at once.
    EXPECT_EQ(alive.load(), 2);
    EXPECT_EQ(snapshot.retiredCount(), 1u);

    const Counted *latest = snapshot.acquire();
    EXPECT_EQ(latest, snapshot.published().get());
    snapshot.collect();
    EXPECT_EQ(alive.load(), 1);
    EXPECT_EQ(snapshot.retiredCount(), 0u);

    snapshot.release();
    snapshot.publish(nullptr);
    EXPECT_EQ(alive.load(), 0);
    EXPECT_EQ(snapshot.acquire(), nullptr);
}

} // namespace
