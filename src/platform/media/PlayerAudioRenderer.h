#pragma once

#include "platform/media/AudioMix.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioProcessingTapRender.h"
#include "platform/media/PlayerItemTrack.h"
#include "platform/media/RenderSnapshot.h"
#include "platform/media/TrackAudioSource.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

// A player's audio render thread: mixes the current item's audio tracks (each through its
// tap and volume), time-stretches the mix with pitch kept when the rate is not 1, and
// writes it into the output's ring at most kLeadSeconds ahead of what is heard.
//
// Real-time rules: the thread reads only its RenderSnapshot (acquired once per slice),
// atomics (track enables, failure) and the ring; it takes no lock shared with the main
// thread and never waits on one. Its buffers and stretcher are made before it starts.
// Everything a snapshot holds (taps, sources) is released by the main thread.
class PlayerAudioRenderer
{
public:
    static constexpr double kLeadSeconds = 0.25;
    static constexpr int64_t kSliceFrames = 1024;
    static constexpr double kMaximumRate = 32.0;

    // The item's audio: one source per audio track. Made on the main thread per item.
    struct ItemAudio
    {
        struct Track
        {
            PlayerItemTrackRef itemTrack;
            std::unique_ptr<TrackAudioSource> source;
            bool needsPosition = true; // render thread only
        };
        std::vector<Track> tracks;
        double durationSeconds = 0.0;
        std::atomic<bool> failed{false};
        QString error; // written by the render thread before `failed`, read after it
    };

    // One mix applied to the item's tracks: the parameters per track and the open tap
    // renders (opened on the main thread; the old mix's are closed after the new one's
    // open, so shared taps keep their prepared state).
    struct MixRender
    {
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

    // Main thread.
    void publish(std::shared_ptr<const State> state) { m_snapshot.publish(std::move(state)); }
    const std::shared_ptr<const State> &published() const { return m_snapshot.published(); }
    void collect() { m_snapshot.collect(); }
    // Stops the thread (it lets go of every state); publish() then start() again to resume.
    void stop();
    void start();
    bool running() const { return m_thread.joinable(); }

    // The item time of the audio last written (seconds), for diagnostics.
    double renderedItemSeconds() const { return m_renderedItem.load(); }

    PlayerAudioRenderer(const PlayerAudioRenderer &) = delete;
    PlayerAudioRenderer &operator=(const PlayerAudioRenderer &) = delete;

private:
    void run();
    bool renderSlice(const State &state);
    void mixFrames(const MixRender &mix, int64_t position, int64_t frames, float *left, float *right);
    void resetStretcher(double rate);

    AudioOutput *m_output;
    double m_sampleRate;
    RenderSnapshot<State> m_snapshot;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    std::atomic<double> m_renderedItem{0.0};

    // Render thread only.
    unsigned long long m_generation = ~0ull;
    const MixRender *m_mixInUse = nullptr;
    int64_t m_itemPosition = 0;     // next item frame to mix
    bool m_positioned = false;
    double m_stretchRate = 1.0;
    double m_outItem = 0.0;         // item frame of the next stretched output frame
    std::unique_ptr<RubberBand::RubberBandStretcher> m_stretcher;
    int64_t m_discard = 0;          // stretcher start delay still to drop
    std::vector<float> m_mixLeft, m_mixRight, m_trackLeft, m_trackRight, m_scratchLeft, m_scratchRight;
    std::vector<float> m_outLeft, m_outRight, m_interleaved;
};
