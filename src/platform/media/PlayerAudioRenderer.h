#pragma once

#include "platform/media/AudioMix.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioProcessingTapRender.h"
#include "platform/media/PlayerAudioFeed.h"
#include "platform/media/PlayerItemTrack.h"
#include "platform/media/RenderSnapshot.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

// A player's audio: a render thread that mixes the current item's audio tracks (each
// through its tap and volume), time-stretches the mix with pitch kept when the rate is not
// 1, and writes it into the output's ring at most kLeadSeconds ahead of what is heard; and a
// feeder thread that decodes every enabled track ahead of the render into its
// PlayerAudioFeed.
//
// Real-time rules: the render thread reads only its RenderSnapshot (acquired once per
// slice), atomics (track enables, failure), the feeds and the ring; it takes no lock shared
// with another thread that could make it wait (a tap busy in another render is skipped for
// that slice), never decodes and never allocates. Its buffers and stretcher are made before
// it starts. Everything a snapshot holds (taps, feeds, sources) is released by the main
// thread, or by the feeder thread when it lets go of an item last.
//
// When a track's feed has not reached the slice yet, the render waits for it while the ring
// still holds kStarveGuardSeconds of sound (and briefly at the start of a stream); after
// that the track plays silence for the slice and the render goes on, so a slow decoder
// never holds up the clock.
class PlayerAudioRenderer
{
public:
    static constexpr double kLeadSeconds = 0.25;
    static constexpr double kStarveGuardSeconds = 0.05;
    static constexpr int64_t kSliceFrames = 1024;
    static constexpr double kMaximumRate = 32.0;

    // A new number on each call, from 1 (any thread).
    static uint64_t nextSerial();

    // The item's audio: one feed per audio track. Made on the main thread per item.
    struct ItemAudio
    {
        struct Track
        {
            PlayerItemTrackRef itemTrack;
            std::unique_ptr<PlayerAudioFeed> feed;
            int64_t next = -1; // render thread only: the position the last slice ended at
        };
        std::vector<Track> tracks;
        double durationSeconds = 0.0;
        // Tells this item from any other the render met, also from one made later at the
        // same address.
        const uint64_t serial = PlayerAudioRenderer::nextSerial();
        // The first track whose failure the render reached (-1: none); its feed has the error.
        std::atomic<int> failedTrack{-1};

        bool failed() const { return failedTrack.load(std::memory_order_acquire) >= 0; }
        // Main thread, once failed().
        QString error() const;
    };

    // Main thread: the item's audio tracks (the audio ones of `tracks`) decoded at
    // `sampleRate`, stereo, for `durationSeconds`.
    static std::shared_ptr<ItemAudio> makeItemAudio(const std::vector<PlayerItemTrackRef> &tracks,
                                                    double durationSeconds, double sampleRate);

    // One mix applied to the item's tracks: the parameters per track and the open tap
    // renders (opened on the main thread; the old mix's are closed after the new one's
    // open, so shared taps keep their prepared state).
    struct MixRender
    {
        const uint64_t serial = PlayerAudioRenderer::nextSerial(); // as ItemAudio's
        std::shared_ptr<ItemAudio> item;
        AudioMixRef mix;
        std::vector<AudioMixInputParametersRef> parameters;            // per track, may be null
        std::vector<std::unique_ptr<AudioProcessingTapRender>> taps;   // per track, may be null
    };

    struct State
    {
        std::shared_ptr<const MixRender> mix; // null: nothing plays
        double anchorFrame = 0.0;             // output frame position of the anchor
        double anchorItem = 0.0;              // item seconds at it
        double rate = 0.0;
        unsigned long long generation = 0;    // a change flushes queued audio
    };

    explicit PlayerAudioRenderer(AudioOutput *output);
    ~PlayerAudioRenderer();

    // Main thread. Opens the taps of `mix` for `item` (null mix: no taps, unity volume).
    static std::shared_ptr<const MixRender> makeMixRender(const std::shared_ptr<ItemAudio> &item,
                                                          const AudioMixRef &mix, double sampleRate);

    // Main thread. The feeder follows the item of the state's mix.
    void publish(std::shared_ptr<const State> state);
    const std::shared_ptr<const State> &published() const { return m_snapshot.published(); }
    void collect() { m_snapshot.collect(); }
    // Stops both threads (they let go of every state); publish() then start() to resume.
    void stop();
    void start();
    bool running() const { return m_thread.joinable(); }

    // The item time of the audio last written (seconds), for diagnostics.
    double renderedItemSeconds() const { return m_renderedItem.load(); }
    // Slices a tap was skipped in because another render was running it (diagnostics).
    int64_t busyTapSlices() const { return m_busyTapSlices.load(std::memory_order_relaxed); }

    PlayerAudioRenderer(const PlayerAudioRenderer &) = delete;
    PlayerAudioRenderer &operator=(const PlayerAudioRenderer &) = delete;

private:
    void run();
    void runFeeder();
    bool renderSlice(const State &state);
    // Places every enabled track's feed at `position`, asking for a new stream only where
    // the one under way does not reach it.
    void positionTracks(const MixRender &mix, int64_t position);
    // Whether to wait for a track that lacks frames the next `frames` from `position` need
    // (see the class comment) rather than play it as silence.
    // Marks the render freshly positioned: the first chunks may be waited for a moment.
    void markStreamStart();
    bool waitForFeeds(const MixRender &mix, int64_t position, int64_t frames);
    void mixFrames(const MixRender &mix, int64_t position, int64_t frames, float *left, float *right);
    void resetStretcher(double rate);

    AudioOutput *m_output;
    double m_sampleRate;
    RenderSnapshot<State> m_snapshot;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    std::thread m_feeder;
    std::mutex m_feedLock; // main thread and feeder only
    std::shared_ptr<ItemAudio> m_feedItem;
    std::atomic<double> m_renderedItem{0.0};
    std::atomic<int64_t> m_busyTapSlices{0};

    // Render thread only.
    unsigned long long m_generation = ~0ull;
    // The mix and item of the last slice, by serial: the state that held them may be
    // released by the owner as soon as the render has moved on to a newer one.
    uint64_t m_mixInUse = 0;
    uint64_t m_itemInUse = 0;
    int64_t m_itemPosition = 0;     // next item frame to mix
    bool m_positioned = false;
    bool m_feedsPlaced = false;     // the feeds were placed since the last flush
    bool m_streamFresh = false;     // nothing written since the render was positioned
    int64_t m_streamStartOutputFrames = 0; // the output's read position when it was positioned
    double m_stretchRate = 1.0;
    double m_outItem = 0.0;         // item frame of the next stretched output frame
    std::unique_ptr<RubberBand::RubberBandStretcher> m_stretcher;
    int64_t m_discard = 0;          // stretcher start delay still to drop
    std::vector<float> m_mixLeft, m_mixRight, m_trackLeft, m_trackRight, m_scratchLeft, m_scratchRight;
    std::vector<float> m_outLeft, m_outRight, m_interleaved;
};
