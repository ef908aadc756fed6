#pragma once

#include "platform/media/AudioProcessingTap.h"

#include <cstdint>
#include <mutex>
#include <unordered_set>

// What the player tap and the effects' taps share: the buffer routines, where a time falls in
// a slice, the creation of a pre-effects tap, and a registry of the contexts one kind of tap
// made, so that looking a context up never reads the storage of another kind's tap.
namespace TapSupport {

// Multiplies every sample (byte size / 4 per buffer) by the gain clamped to 0..1, NaN as 0,
// in double precision; returns the gain used.
double applyGainToBufferList(AudioBufferList *list, double gain);
// Zeroes every buffer of at least 4 bytes, up to a multiple of 4 bytes.
void silenceBufferList(AudioBufferList *list);
// Zeroes frames [from, to) of every buffer (one channel a buffer when `nonInterleaved`, else
// the buffer's own channel count), never past a buffer's end.
void silenceFrames(AudioBufferList *list, bool nonInterleaved, int64_t from, int64_t to);

// The first frame at or after `time` (seconds) of a slice of `frames` frames that starts at
// `sliceStart`, at `rate` frames a second, clamped to 0..frames: frames are counted on the
// grid of whole sample positions (time × rate, rounded), on which a track's segments start
// and end, so that a time where one track's segment starts falls on that segment's first
// frame in every track. A time that is not a number counts as the slice's start.
int64_t frameAtTime(double time, double sliceStart, double rate, int64_t frames);

// A pre-effects tap with the callbacks; null when the engine refuses it.
AudioProcessingTapRef createPreEffectsTap(const AudioProcessingTapCallbacks &callbacks);

// Contexts of one kind of tap. Used on the main thread and the tap release queue, never on
// a render thread.
class ContextRegistry
{
public:
    void add(const void *context);
    void remove(const void *context);
    // The tap's storage when this registry holds it, else null.
    void *find(const AudioProcessingTapRef &tap) const;

private:
    mutable std::mutex m_lock;
    std::unordered_set<const void *> m_contexts;
};

} // namespace TapSupport
