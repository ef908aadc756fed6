#pragma once

#include "platform/media/AudioProcessingTap.h"

#include <atomic>
#include <memory>

class PlaybackEngine;

// The player's processing tap on a composition audio track (pre-effects): it passes the
// track's sound on scaled by the global volume, and plays silence while the window's
// soundtrack effect replaces the source sound (`assetAudioTrackDisabled`). The audio
// effects' subsystem extends it with muted ranges, cross-fades and metering.
//
// The context is read on the audio render thread without locks: every field is atomic.
class PlayerAudioTap
{
public:
    struct Context
    {
        // Global volume; the samples are scaled by it, clamped to 0..1.
        std::atomic<double> gain{1.0};
        // Sample rate of the track the tap sits on.
        std::atomic<double> trackSampleRate{0.0};
        // The track holds transition overlaps (its sound fades in across them).
        std::atomic<bool> isTransitionTrack{false};
        // The playback's flag, reached only while the playback lives: the window's
        // controller holds `owner` and the tap only a weak reference to it.
        const std::atomic<bool> *assetAudioTrackDisabled = nullptr;
        std::weak_ptr<void> owner;
    };

    // A new tap whose context refers to `playback` (may be null: the flag is then never
    // set). `owner` is the token whose life bounds the playback's. Null when the platform
    // refuses the tap.
    static AudioProcessingTapRef create(const PlaybackEngine *playback, const std::shared_ptr<void> &owner);
    // The tap's context; null for a null tap or one made elsewhere.
    static Context *context(const AudioProcessingTapRef &tap);

    // The gain the tap applies for a volume: clamped to 0..1, NaN as 0.
    static double clampedGain(double volume);

private:
    static void init(AudioProcessingTap *tap, void *clientInfo, void **tapStorageOut);
    static void finalize(AudioProcessingTap *tap);
    static void process(AudioProcessingTap *tap, int64_t numberFrames, AudioProcessingTapFlags flags,
                        AudioBufferList *bufferListInOut, int64_t *numberFramesOut,
                        AudioProcessingTapFlags *flagsOut);
};
