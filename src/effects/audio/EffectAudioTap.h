#pragma once

#include "platform/audio/AudioUnit.h"
#include "platform/media/AudioProcessingTap.h"

#include <atomic>
#include <cstdint>
#include <limits>

// The processing tap of an audio effect's own track: per slice it pulls the track's audio
// through a chain of up to four units (low shelf → time-pitch → reverb → band pass, each
// pulling from the nearest enabled one before it), then applies the effect's volume and
// fades over the effect's range and silences what lies outside it or past the repeat count.
//
// The context refers to no effect: the effect writes every value prepare and process need
// into it when they change (relaxed atomics, main thread), so a tap kept alive by copied
// parameters (an export's reader) never reaches a released effect. The units belong to the
// render side alone: prepare makes them for its format and unprepare disposes of them, and
// the main thread reaches them only through requests that process applies at the start of
// the next slice (parameter changes, resets). Process takes no lock and allocates nothing.
class EffectAudioTap
{
public:
    enum Unit { LowShelf, TimePitch, Reverb, BandPass, UnitCount }; // processing order

    // The unit inputs of the effect, with the neutral values that leave a unit out.
    struct UnitValues
    {
        float pitch = 1.0f;                   // cents; neutral 1.0 (0 is in the chain)
        float reverbWetDryMix = 0.0f;         // percent
        float reverbSmallLargeMix = 0.0f;     // percent
        float lowShelfGain = 0.0f;            // dB
        float lowShelfCutoff = 80.0f;         // Hz
        float bandPassCenterFrequency = 11025.0f; // Hz
        float bandPassBandwidth = 11025.0f;   // cents
    };
    // Whether each unit takes part by the values alone (the unit must exist too).
    static bool enabledBy(Unit unit, const UnitValues &values);

    struct Context
    {
        // Written by prepare (render side).
        std::atomic<bool> usableFormat{false};
        std::atomic<double> processingSampleRate{std::numeric_limits<double>::quiet_NaN()};
        std::atomic<bool> prepared{false};
        // Frames rendered through the units: their sample time. The effect zeroes it around
        // an export.
        std::atomic<double> sampleCount{0.0};

        // Written by the effect (main thread).
        std::atomic<double> trackDurationRatio{0.0};
        std::atomic<double> fadeInDuration{0.0};
        std::atomic<double> fadeOutDuration{0.0};
        std::atomic<double> volume{1.0};
        std::atomic<double> musicDuration{0.0};
        std::atomic<int32_t> trackTimeScale{1};
        std::atomic<double> trackStartTime{0.0};
        std::atomic<double> trackEndTime{0.0};
        std::atomic<double> audioScaleFactor{1.0};
        std::atomic<double> repeatCount{0.0};
        std::atomic<bool> enabled[UnitCount] = {};
        // Rendering the music for an export: only the shelf, the pitch and the reverb act;
        // the band pass, range, volume, fades and repeat limit are left to the export.
        std::atomic<bool> renderingTreatments{false};
        // The unit inputs; setUnitValues() writes them and asks process to pass them on.
        std::atomic<float> pitch{1.0f}, reverbWetDryMix{0.0f}, reverbSmallLargeMix{0.0f}, lowShelfGain{0.0f},
            lowShelfCutoff{80.0f}, bandPassCenterFrequency{11025.0f}, bandPassBandwidth{11025.0f};
        std::atomic<uint32_t> valuesGeneration{0};
        std::atomic<uint32_t> resetGeneration{0};

        // Render side only.
        AudioUnit units[UnitCount] = {};
        AudioProcessingTap *tap = nullptr;
        AudioStreamBasicDescription format;
        int64_t maximumFrames = 0;
        uint32_t appliedValues = 0;
        uint32_t appliedResets = 0;
        // The composition range of the source audio last fetched.
        TimeRange sourceTimeRange = TimeRange::invalid();
        bool fetched = false; // a fetch happened in this slice
        struct InputLink
        {
            Context *context = nullptr;
            Unit unit = LowShelf;
        } links[UnitCount];
    };

    // A new pre-effects tap; null when the engine refuses it.
    static AudioProcessingTapRef create();
    // The context of a tap made here; null otherwise. Main thread.
    static Context *context(const AudioProcessingTapRef &tap);

    // Main thread: new unit inputs, with the enabled flags by the rules; in force from the
    // next slice. `only` limits the change to one unit's inputs (UnitCount: all).
    static void setUnitValues(Context *context, const UnitValues &values, Unit only = UnitCount);
    static UnitValues unitValues(const Context *context);
    // Main thread: clears every unit's memory (filter state, reverb tail, stretcher) at the
    // start of the next slice.
    static void resetAudioUnits(Context *context);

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

    static void disposeUnits(Context *context);
    static void applyPendingRequests(Context *context);
    static AudioUnit lastEnabledBefore(const Context *context, int position);
};
