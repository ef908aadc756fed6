#pragma once

#include "platform/audio/AudioUnit.h"
#include "platform/media/AudioProcessingTap.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

// The processing tap of the equaliser effect's track: ten parametric bands at fixed octave
// frequencies (32 Hz … 16 kHz) and a global gain, on the platform's N-band equaliser unit,
// then the effect's volume, over the effect's range only (silence outside it). While every
// gain is 0 the unit is not in the path at all: the slice is the source, fetched directly.
//
// As with the effect tap, the main thread writes values into the context (relaxed atomics)
// and asks the render side to pass them on to the unit at the start of the next slice; the
// unit belongs to the render side, made by prepare for the processing format (again for a
// new format, or after an unprepare) and disposed of by unprepare. Process takes no lock and
// allocates nothing.
class EqualizerTap
{
public:
    static constexpr int kBandCount = 10;
    static constexpr std::array<float, kBandCount> kBandFrequencies{32,   64,   125,  250,  500,
                                                                    1000, 2000, 4000, 8000, 16000};

    struct Context
    {
        // Written by prepare (render side).
        std::atomic<bool> usableFormat{false};
        std::atomic<double> processingSampleRate{std::numeric_limits<double>::quiet_NaN()};
        std::atomic<bool> prepared{false};
        // Frames rendered through the unit: its sample time. Zeroed around an export.
        std::atomic<double> sampleCount{0.0};

        // Written by the effect (main thread).
        std::atomic<double> volume{1.0};
        std::atomic<double> trackStartTime{0.0};
        std::atomic<double> trackEndTime{0.0};
        std::atomic<float> globalGain{0.0f};
        std::array<std::atomic<float>, kBandCount> gains{};
        // Some gain is not 0 (NaN counts as not 0): the unit, when there is one, is in the path.
        std::atomic<bool> equalizerActive{false};
        std::atomic<uint32_t> valuesGeneration{0};
        std::atomic<uint32_t> resetGeneration{0};

        // Render side only.
        AudioUnit unit = nullptr;
        AudioProcessingTap *tap = nullptr;
        AudioStreamBasicDescription format;
        int64_t maximumFrames = 0;
        uint32_t appliedValues = 0;
        uint32_t appliedResets = 0;
        // The composition range of the source audio last fetched.
        TimeRange sourceTimeRange = TimeRange::invalid();
    };

    // A new pre-effects tap; null when the engine refuses it.
    static AudioProcessingTapRef create();
    // The context of a tap made here; null otherwise. Main thread.
    static Context *context(const AudioProcessingTapRef &tap);

    // Main thread: the gains (dB), with equalizerActive by the rule; in force from the next slice.
    static void setGains(Context *context, float globalGain, const std::array<float, kBandCount> &gains);
    // Main thread: clears the unit's filter memory at the start of the next slice.
    static void resetEqualizer(Context *context);
    // Whether gains put the equaliser in the path.
    static bool activeFor(float globalGain, const std::array<float, kBandCount> &gains);

private:
    static void init(AudioProcessingTap *tap, void *clientInfo, void **tapStorageOut);
    static void finalize(AudioProcessingTap *tap);
    static void prepare(AudioProcessingTap *tap, int64_t maxFrames, const AudioStreamBasicDescription *format);
    static void unprepare(AudioProcessingTap *tap);
    static void process(AudioProcessingTap *tap, int64_t numberFrames, AudioProcessingTapFlags flags,
                        AudioBufferList *bufferListInOut, int64_t *numberFramesOut,
                        AudioProcessingTapFlags *flagsOut);
    static OSStatus unitInput(void *refCon, AudioUnitRenderActionFlags *actionFlags, const AudioTimeStamp *timeStamp,
                              uint32_t busNumber, uint32_t numberFrames, AudioBufferList *data);
    static void disposeUnit(Context *context);
    static void applyPendingRequests(Context *context);
};
