#include "PlayerTestSupport.h"

#include "platform/media/PlayerAudioFeed.h"
#include "platform/media/PlayerAudioRenderer.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using namespace PlayerTestSupport;

namespace {

constexpr double kRate = 48000.0;

// Frame p of this source carries p + 1 on the left and −(p + 1) on the right, so every
// frame read tells where it came from. It can be made to stop decoding (a stalled disk or
// a slow decoder) until let go, and to fail at a position.
class NumberedSource : public PlayerAudioFeedSource
{
public:
    explicit NumberedSource(int64_t end) : m_end(end) {}

    double sampleRate() const override { return kRate; }
    int64_t endPosition() const override { return m_end; }
    bool isGapThrough(int64_t position, int64_t frames) const override
    {
        return position + frames <= 0 || position >= m_end;
    }
    void setPosition(int64_t position) override { m_position = position; }
    void read(int64_t frames, float *const *channels) override
    {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [&] { return !m_stalled && reads.load() < m_allowed; });
        }
        for (int64_t i = 0; i < frames; ++i) {
            const int64_t p = m_position + i;
            const bool sound = p < m_end && p < m_failAt;
            channels[0][i] = sound ? float(p + 1) : 0.0f;
            channels[1][i] = sound ? -float(p + 1) : 0.0f;
        }
        if (m_position + frames > m_failAt)
            m_failed = true;
        m_position += frames;
        reads.fetch_add(1);
    }
    bool failed() const override { return m_failed; }
    QString error() const override { return m_failed ? QStringLiteral("damaged") : QString(); }

    void stall(bool stalled)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stalled = stalled;
        m_changed.notify_all();
    }
    void failAt(int64_t position) { m_failAt = position; }
    // Decodes no more than `count` chunks in all until allowed more (a slow decoder, one
    // chunk at a time).
    void allow(int count)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_allowed = count;
        m_changed.notify_all();
    }

    std::atomic<int> reads{0};

private:
    const int64_t m_end;
    int64_t m_position = 0;
    int64_t m_failAt = std::numeric_limits<int64_t>::max();
    bool m_failed = false;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stalled = false;
    int m_allowed = std::numeric_limits<int>::max();
};

// Feeds until the feeder has nothing more to do (the test thread plays both sides).
void feedAll(PlayerAudioFeed &feed)
{
    while (feed.feed()) {
    }
}

TEST(PlayerAudioFeed, ReadsTheRequestedStreamAcrossChunksAndDropsOlderOnes)
{
    const int64_t end = 10 * int64_t(kRate);
    auto owned = std::make_unique<NumberedSource>(end);
    NumberedSource *source = owned.get();
    PlayerAudioFeed feed(std::move(owned), end);
    EXPECT_FALSE(feed.covers(0)); // nothing asked yet
    EXPECT_FALSE(feed.feed());

    feed.request(1000);
    feedAll(feed);
    // Full: the queue holds kChunks chunks, no more.
    EXPECT_EQ(source->reads.load(), PlayerAudioFeed::kChunks);
    std::vector<float> left(3000), right(3000);
    // Across chunk edges, from inside a chunk.
    ASSERT_EQ(feed.read(1500, 3000, left.data(), right.data()), 3000);
    for (int64_t i = 0; i < 3000; ++i) {
        ASSERT_EQ(left[size_t(i)], float(1500 + i + 1)) << i;
        ASSERT_EQ(right[size_t(i)], -float(1500 + i + 1)) << i;
    }
    // Behind what was read: not in this stream any more. A little ahead of what the
    // feeder has reached: coming. Far ahead: a new request is cheaper.
    EXPECT_FALSE(feed.covers(1499));
    EXPECT_TRUE(feed.covers(1500 + 10 * PlayerAudioFeed::kChunkFrames));
    EXPECT_FALSE(feed.covers(1000 + 200 * PlayerAudioFeed::kChunkFrames));

    // A new stream: what was queued for the old one is never handed out.
    feed.request(20000);
    EXPECT_EQ(feed.available(1500, 100), 0);
    EXPECT_EQ(feed.available(20000, 100), 0); // not decoded yet
    feedAll(feed);
    ASSERT_EQ(feed.read(20000, 10, left.data(), right.data()), 10);
    EXPECT_EQ(left[0], 20001.0f);

    // The end of the item ends the feed; a read there gets what is left.
    feed.request(end - 100);
    feedAll(feed);
    EXPECT_EQ(feed.read(end - 100, 1000, left.data(), right.data()), 100);
}

TEST(PlayerAudioFeed, FailureIsReportedWhereItHappenedNotWhenDecoded)
{
    auto owned = std::make_unique<NumberedSource>(int64_t(kRate));
    owned->failAt(5000);
    PlayerAudioFeed feed(std::move(owned), int64_t(kRate));
    feed.request(0);
    feedAll(feed);
    // Decoded well ahead; what came before the damage still plays.
    EXPECT_FALSE(feed.failedBy(4095));
    EXPECT_TRUE(feed.failedBy(4096)); // the chunk the damage is in
    EXPECT_EQ(feed.error(), QStringLiteral("damaged"));
    std::vector<float> left(1000), right(1000);
    EXPECT_EQ(feed.read(3000, 1000, left.data(), right.data()), 1000);
    EXPECT_EQ(left[999], 4000.0f);
}

// The feeder on its own thread, the reader jumping about: every frame read is the one
// asked for, never one of an older stream or a slot being written.
TEST(PlayerAudioFeed, ConcurrentFeedingNeverHandsOutAStaleFrame)
{
    constexpr int64_t kEnd = 20 * int64_t(kRate);
    PlayerAudioFeed feed(std::make_unique<NumberedSource>(kEnd), kEnd);
    std::atomic<bool> running{true};
    std::thread feeder([&] {
        while (running.load())
            if (!feed.feed())
                std::this_thread::yield();
    });
    std::vector<float> left(700), right(700);
    int64_t position = 0;
    int64_t read = 0;
    int mismatches = 0;
    int reads = 0;
    feed.request(position);
    // Until a few seconds have come through, with a seek every so often.
    for (long spins = 0; read < 4 * int64_t(kRate) && spins < 50'000'000 && mismatches == 0; ++spins) {
        const int64_t got = feed.read(position, 700, left.data(), right.data());
        for (int64_t i = 0; i < got; ++i)
            if (left[size_t(i)] != float(position + i + 1) || right[size_t(i)] != -float(position + i + 1))
                ++mismatches;
        read += got;
        position += got;
        if (got == 0) {
            std::this_thread::yield();
            continue;
        }
        if (++reads % 23 == 0) {
            // A seek, forwards or back.
            position = (int64_t(reads) * 7919) % (kEnd - 100000);
            if (!feed.covers(position))
                feed.request(position);
        }
    }
    running = false;
    feeder.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GE(read, 4 * int64_t(kRate));
}

// A render on a manual clock (standing at 0 until moved) and an output recording what it
// takes, playing three seconds of one numbered track.
struct RenderRig
{
    RenderRig()
    {
        item->durationSeconds = 3.0;
        auto owned = std::make_unique<NumberedSource>(int64_t(3 * kRate));
        source = owned.get();
        PlayerAudioRenderer::ItemAudio::Track track;
        track.itemTrack = std::make_shared<PlayerItemTrack>(nullptr);
        track.feed = std::make_unique<PlayerAudioFeed>(std::move(owned), int64_t(3 * kRate));
        feed = track.feed.get();
        item->tracks.push_back(std::move(track));
        mix = PlayerAudioRenderer::makeMixRender(item, nullptr, kRate);
    }
    // A decoder held up lets go, so that the feeder's thread can end.
    ~RenderRig()
    {
        source->stall(false);
        source->allow(std::numeric_limits<int>::max());
    }
    RenderRig(const RenderRig &) = delete;
    RenderRig &operator=(const RenderRig &) = delete;
    // The render's state playing at `rate` (paused at 0 for 0), flushing what was queued when
    // `generation` is new.
    std::shared_ptr<const PlayerAudioRenderer::State> state(double rate, unsigned long long generation) const
    {
        auto s = std::make_shared<PlayerAudioRenderer::State>();
        s->mix = mix;
        s->rate = rate;
        s->generation = generation;
        return s;
    }

    const ManualPlayerClockRef clock = ManualPlayerClock::create(0.0);
    RecordingOutput output{clock};
    PlayerAudioRenderer renderer{&output};
    std::shared_ptr<PlayerAudioRenderer::ItemAudio> item = std::make_shared<PlayerAudioRenderer::ItemAudio>();
    NumberedSource *source = nullptr;
    const PlayerAudioFeed *feed = nullptr;
    std::shared_ptr<const PlayerAudioRenderer::MixRender> mix;
};

// The render thread reads what the feeder decoded ahead: with the decoder stuck from the
// moment playback starts, the first half second still plays in full, without a gap.
TEST(PlayerAudioRender, KeepsUpWithAStalledDecoderByReadingAhead)
{
    RenderRig rig;
    ASSERT_TRUE(rig.output.start());
    // Paused at 0: the feeder decodes ahead; then the decoder stalls.
    rig.renderer.publish(rig.state(0.0, 1));
    rig.renderer.start();
    ASSERT_TRUE(testenv::waitUntil([&] { return rig.source->reads.load() >= PlayerAudioFeed::kChunks; }));
    rig.source->stall(true);

    rig.renderer.publish(rig.state(1.0, 2));
    // Before each step the output has taken what the clock played and the render has filled
    // its lead again from what was decoded ahead. The lead counts from the clock, not from
    // what the output's thread has taken: that thread may lag on a loaded machine. A render
    // that waited on the stalled decoder would never fill it; a slow one gets as long as
    // it needs.
    const double lead = 0.2 * kRate;
    bool keptItsLead = true;
    for (int i = 0; i < 25 && keptItsLead; ++i) {
        keptItsLead = testenv::waitUntil([&] {
            return rig.output.ring().readPosition() >= rig.output.playedFrames()
                && double(rig.output.ring().writePosition() - rig.output.playedFrames()) >= lead;
        }, 20000);
        EXPECT_TRUE(keptItsLead) << "the render stopped filling its lead at step " << i;
        rig.clock->advance(0.02);
        testenv::spin(1);
    }
    EXPECT_TRUE(testenv::waitUntil([&] { return rig.output.ring().readPosition() >= int64_t(0.5 * kRate); }, 20000));
    rig.source->stall(false);
    rig.renderer.stop();
    rig.output.stop();

    // After the guard the flush leaves, output frame p carries item frame p.
    const std::vector<float> out = rig.output.frames();
    const int64_t from = 2 * PlayerAudioFeed::kChunkFrames;
    const int64_t to = int64_t(0.5 * kRate);
    ASSERT_GE(int64_t(out.size() / 2), to);
    int64_t wrong = 0;
    for (int64_t p = from; p < to; ++p)
        wrong += out[size_t(2 * p)] != float(p + 1);
    EXPECT_EQ(wrong, 0) << "frames missing or out of place while the decoder was stalled";
    EXPECT_EQ(rig.output.ring().underrunFrames(), 0);
}

// Fast playback starting with a decoder that lags behind: the stretcher's start takes more
// chunks than the first slice asks for, and the slices after it hold less than the starve
// guard. While the output has played nothing, the render waits for every chunk rather than
// putting silence in the place of the sound.
TEST(PlayerAudioRender, AStretchedStartWaitsForASlowDecoderWhileNothingHasPlayed)
{
    RenderRig rig;
    ASSERT_TRUE(rig.output.start());

    // Paused at 0 with what a first slice at double rate asks for decoded, then playing.
    rig.source->allow(3);
    rig.renderer.publish(rig.state(0.0, 1));
    rig.renderer.start();
    ASSERT_TRUE(testenv::waitUntil([&] { return rig.source->reads.load() == 3; }));
    rig.renderer.publish(rig.state(2.0, 2));
    // The decoder goes on one chunk at a time, the render keeping up with it; then the
    // render fills its lead. The clock stands still throughout.
    for (int allowed = 4; allowed <= 24; ++allowed) {
        rig.source->allow(allowed);
        ASSERT_TRUE(testenv::waitUntil([&] { return rig.source->reads.load() == allowed; }));
        testenv::spin(5);
    }
    rig.source->allow(std::numeric_limits<int>::max());
    EXPECT_TRUE(testenv::waitUntil([&] { return rig.output.ring().writePosition() >= int64_t(0.2 * kRate); }, 20000));
    rig.renderer.stop();
    rig.output.stop();
    EXPECT_EQ(rig.output.playedFrames(), 0);
    EXPECT_EQ(rig.feed->starvedFrames(), 0) << "frames of sound played as silence";
}

} // namespace
