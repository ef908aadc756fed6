#pragma once

#include "audio/PlayerTapFeed.h"
#include "platform/media/AudioProcessingTap.h"
#include "platform/media/RenderSnapshot.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

// The processing tap on every audio track the composition build makes for the clips (the
// main track of each audio group and its transition track). It silences, frame by frame,
// the frames that play where a soundtrack or equaliser effect's copy of the movie's sound
// replaces the clips' sound. For the rest it takes one decision per slice from the slice's
// start t: the global volume, the cross-fade of a transition, the clip's audio fades,
// silence for muted clips and for a transition track outside transitions; then it meters
// the playing clip for the window's level meter.
//
// Real-time rules: process takes no lock, allocates nothing and frees nothing. It reads the
// window's state through the feed's published snapshot, acquired once per slice, and the
// context fields below, which the main thread writes as relaxed atomics.
class PlayerAudioTap
{
public:
    struct Context
    {
        // Written by prepare.
        std::atomic<bool> usableFormat{false};   // linear PCM, 32-bit float
        std::atomic<bool> nonInterleaved{false}; // one buffer per channel
        std::atomic<double> processingSampleRate{std::numeric_limits<double>::quiet_NaN()};
        // Written by the main thread.
        std::atomic<double> gain{1.0};           // the global volume, 0..1
        std::atomic<bool> isTransitionTrack{false};
        std::atomic<double> timeFactor{1.0};     // 1 / video rate while an export at another speed runs
        std::atomic<double> trackSampleRate{0.0};
        // The composition range of the last slice; the render thread's alone.
        TimeRange sourceTimeRange = TimeRange::zero();

        std::shared_ptr<PlayerTapFeed> feed;     // null: the sound passes unchanged
        RenderSnapshot<PlayerTapSnapshot> snapshot;
    };

    // A new pre-effects tap reading `feed`; null when the engine refuses it. The context is
    // ready when this returns, so the caller may set gain, transition flag and rate at once.
    static AudioProcessingTapRef create(std::shared_ptr<PlayerTapFeed> feed);
    // The context of a tap made here; null for a null tap or one made elsewhere. Main thread.
    static Context *context(const AudioProcessingTapRef &tap);
    // A tap's global volume and its track's sample rate; false when `tap` was not made here.
    // Main thread.
    static bool setPlayerTapGain(const AudioProcessingTapRef &tap, double gain);
    static bool setPlayerTapTrackSampleRate(const AudioProcessingTapRef &tap, double rate);

    // Root mean square of buffer `index` over frames × channels samples (× 1 for one buffer
    // per channel), never past the buffer's end; 0 for no data.
    static float bufferListRMS(const AudioBufferList *list, int64_t numberFrames, bool nonInterleaved,
                               uint32_t index);

private:
    static void init(AudioProcessingTap *tap, void *clientInfo, void **tapStorageOut);
    static void finalize(AudioProcessingTap *tap);
    static void prepare(AudioProcessingTap *tap, int64_t maxFrames, const AudioStreamBasicDescription *format);
    static void unprepare(AudioProcessingTap *tap);
    static void process(AudioProcessingTap *tap, int64_t numberFrames, AudioProcessingTapFlags flags,
                        AudioBufferList *bufferListInOut, int64_t *numberFramesOut,
                        AudioProcessingTapFlags *flagsOut);
};
