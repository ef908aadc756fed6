/*
 * Runs a track's audio through a ten-band equaliser unit, or straight from the source, then limits
 * it to the effect's time range and lowers its volume. The main thread only stores values in the
 * context and bumps generation counters; the render side compares those counters with the ones it
 * last applied before it renders. With the unit in the path, control goes from process into the
 * unit's render, which calls back into unitInput for the source audio. Both paths leave the
 * slice's time range in the context, and the silencing at the end relies on it.
 */
#include "effects/audio/EqualizerTap.h"

#include <algorithm>
#include <cmath>

#include "effects/audio/TapSupport.h"

namespace equalizertap {

// Built on first use. init adds a context and finalize removes it, so a lookup finds only contexts
// whose tap still exists.
TapSupport::ContextRegistry &contexts()
{
    static TapSupport::ContextRegistry registry;
    return registry;
}

// Interleaving is one of the format flags, so a switch between planar and interleaved counts as a
// different format.
bool sameFormat(const AudioStreamBasicDescription &a, const AudioStreamBasicDescription &b)
{
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags
           && a.mChannelsPerFrame == b.mChannelsPerFrame && a.mBitsPerChannel == b.mBitsPerChannel;
}

void setParameter(AudioUnit unit, AudioUnitParameterID id, float value)
{
    AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
}

// The ten-band equaliser for `format`, its input pulled from the tap; null when any step fails.
AudioUnit makeUnit(const AudioStreamBasicDescription &format, int64_t maxFrames, EqualizerTap::Context *context,
                   AURenderCallback input)
{
    AudioComponentDescription description;
    description.componentType = kAudioUnitType_Effect;
    description.componentSubType = kAudioUnitSubType_NBandEQ;
    description.componentManufacturer = kAudioUnitManufacturer_Apple;
    const AudioComponent component = AudioComponentFindNext(nullptr, &description);
    AudioUnit instance = nullptr;
    if (!component || AudioComponentInstanceNew(component, &instance) != kAudioUnitNoErr || !instance)
        return nullptr;
    // The unit keeps the bare context pointer for its callback, so the context must outlive the
    // unit; finalize disposes of the unit before it deletes the context.
    const AURenderCallbackStruct callback{input, context};
    // Clamped before narrowing to 32 bits: 0 becomes 1, and a count above INT32_MAX is capped
    // instead of wrapping.
    const auto frames = uint32_t(std::clamp<int64_t>(maxFrames, 1, INT32_MAX));
    const uint32_t bands = EqualizerTap::kBandCount;
    // Formats, callback, slice size and band count have to be in place before the unit is
    // initialised. The first failure ends the chain and the instance is disposed of here, as no
    // caller has seen it yet.
    if (AudioUnitSetProperty(instance, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                             sizeof(format))
            != kAudioUnitNoErr
        || AudioUnitSetProperty(instance, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                sizeof(format))
               != kAudioUnitNoErr
        || AudioUnitSetProperty(instance, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                sizeof(callback))
               != kAudioUnitNoErr
        || AudioUnitSetProperty(instance, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                &frames, sizeof(frames))
               != kAudioUnitNoErr
        || AudioUnitSetProperty(instance, kAUNBandEQProperty_NumberOfBands, kAudioUnitScope_Global, 0, &bands,
                                sizeof(bands))
               != kAudioUnitNoErr
        || AudioUnitInitialize(instance) != kAudioUnitNoErr) {
        AudioComponentInstanceDispose(instance);
        return nullptr;
    }
    // A band's parameter is the base id plus the band index, so i = 3 sets the fourth band to 250
    // Hz. Bands of this unit start out bypassed, hence the explicit 0. Gains are left to
    // applyPendingRequests.
    for (int i = 0; i < EqualizerTap::kBandCount; ++i) {
        setParameter(instance, kAUNBandEQParam_FilterType + i, float(kAUNBandEQFilterType_Parametric));
        setParameter(instance, kAUNBandEQParam_Frequency + i, EqualizerTap::kBandFrequencies[size_t(i)]);
        setParameter(instance, kAUNBandEQParam_BypassBand + i, 0.0f);
    }
    return instance;
}

} // namespace equalizertap

AudioProcessingTapRef EqualizerTap::create()
{
    AudioProcessingTapCallbacks callbacks;
    callbacks.version = kAudioProcessingTapCallbacksVersion_0;
    callbacks.init = &EqualizerTap::init;
    callbacks.finalize = &EqualizerTap::finalize;
    callbacks.prepare = &EqualizerTap::prepare;
    callbacks.unprepare = &EqualizerTap::unprepare;
    callbacks.process = &EqualizerTap::process;
    return TapSupport::createPreEffectsTap(callbacks);
}

EqualizerTap::Context *EqualizerTap::context(const AudioProcessingTapRef &tap)
{
    return static_cast<Context *>(equalizertap::contexts().find(tap));
}

// A single band at 0.5 among zeros is enough to bring the unit in; -0.0 compares equal to 0 and
// does not.
bool EqualizerTap::activeFor(float globalGain, const std::array<float, kBandCount> &gains)
{
    // A value that is not a number is not 0 either.
    return !(globalGain == 0.0f) || std::any_of(gains.begin(), gains.end(), [](float g) { return !(g == 0.0f); });
}

void EqualizerTap::setGains(Context *c, float globalGain, const std::array<float, kBandCount> &gains)
{
    if (!c)
        return;
    c->globalGain.store(globalGain, std::memory_order_relaxed);
    for (size_t i = 0; i < gains.size(); ++i)
        c->gains[i].store(gains[i], std::memory_order_relaxed);
    c->equalizerActive.store(activeFor(globalGain, gains), std::memory_order_relaxed);
    // Release: the slice that sees the new generation sees the values written before it.
    c->valuesGeneration.fetch_add(1, std::memory_order_release);
}

void EqualizerTap::resetEqualizer(Context *c)
{
    if (c)
        c->resetGeneration.fetch_add(1, std::memory_order_release);
}

void EqualizerTap::init(AudioProcessingTap *tap, void *, void **tapStorageOut)
{
    auto *context = new Context;
    // unitInput receives only the context, so the tap it must fetch from is kept here.
    context->tap = tap;
    equalizertap::contexts().add(context);
    *tapStorageOut = context;
}

void EqualizerTap::finalize(AudioProcessingTap *tap)
{
    auto *context = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    // Leaves the registry before it is freed, so that a lookup cannot return a deleted context.
    equalizertap::contexts().remove(context);
    if (context)
        disposeUnit(context);
    delete context;
}

// Clearing the pointer makes a repeated call harmless: finalize may follow an unprepare that has
// already disposed of the unit.
void EqualizerTap::disposeUnit(Context *c)
{
    if (!c->unit)
        return;
    AudioUnitUninitialize(c->unit);
    AudioComponentInstanceDispose(c->unit);
    c->unit = nullptr;
}

// A smaller slice size keeps the existing unit: one made for 4096 frames also serves 1024, while
// 8192 needs a new one. The test for a unit matters because unprepare leaves the prepared flag
// set.
void EqualizerTap::prepare(AudioProcessingTap *tap, int64_t maxFrames, const AudioStreamBasicDescription *format)
{
    auto *c = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    if (!c || !format)
        return;
    // The same format again changes nothing; another one (or a prepare after an unprepare)
    // makes the unit anew, so that an active equaliser never passes on an unfilled buffer.
    if (c->prepared.load(std::memory_order_relaxed) && c->unit && equalizertap::sameFormat(c->format, *format)
        && maxFrames <= c->maximumFrames)
        return;
    disposeUnit(c);
    c->prepared.store(true, std::memory_order_relaxed);
    c->format = *format;
    c->maximumFrames = maxFrames;
    c->processingSampleRate.store(format->mSampleRate, std::memory_order_relaxed);
    // Only floating-point linear PCM gets a unit; for other formats process hands the source on
    // without range or volume.
    const bool usable = format->mFormatID == kAudioFormatLinearPCM
                        && (format->mFormatFlags & AudioStreamBasicDescription::kAudioFormatFlagIsFloat);
    c->usableFormat.store(usable, std::memory_order_relaxed);
    if (usable)
        c->unit = equalizertap::makeUnit(*format, maxFrames, c, &EqualizerTap::unitInput);
    // The new unit starts from the current gains.
    c->appliedValues = c->valuesGeneration.load(std::memory_order_acquire) - 1;
    // A fresh unit has no filter memory, so resets requested earlier count as done.
    c->appliedResets = c->resetGeneration.load(std::memory_order_acquire);
    c->sourceTimeRange = TimeRange::invalid();
}

void EqualizerTap::unprepare(AudioProcessingTap *tap)
{
    auto *c = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    if (!c)
        return;
    disposeUnit(c);
}

void EqualizerTap::applyPendingRequests(Context *c)
{
    if (!c->unit)
        return;
    const uint32_t values = c->valuesGeneration.load(std::memory_order_acquire);
    // prepare leaves appliedValues one behind, so a new unit is always sent its gains. At
    // generation 0 the subtraction wraps to 4294967295, which still differs.
    if (values != c->appliedValues) {
        // Records the generation read before the gains are copied; a change arriving during the
        // copy is therefore sent again on the next slice.
        c->appliedValues = values;
        equalizertap::setParameter(c->unit, kAUNBandEQParam_GlobalGain, c->globalGain.load(std::memory_order_relaxed));
        for (int i = 0; i < kBandCount; ++i)
            equalizertap::setParameter(c->unit, kAUNBandEQParam_Gain + i,
                                       c->gains[size_t(i)].load(std::memory_order_relaxed));
    }
    const uint32_t resets = c->resetGeneration.load(std::memory_order_acquire);
    // Several requests between two slices collapse into one reset: going from 5 to 8 clears the
    // unit once.
    if (resets != c->appliedResets) {
        c->appliedResets = resets;
        AudioUnitReset(c->unit, kAudioUnitScope_Global, 0);
    }
}

// Runs inside the AudioUnitRender call made by process, which reads the range stored here once the
// render returns.
OSStatus EqualizerTap::unitInput(void *refCon, AudioUnitRenderActionFlags *actionFlags, const AudioTimeStamp *,
                                 uint32_t, uint32_t numberFrames, AudioBufferList *data)
{
    auto *c = static_cast<Context *>(refCon);
    TimeRange range = TimeRange::invalid();
    AudioProcessingTapFlags flags = 0;
    const OSStatus status = AudioProcessingTap::getSourceAudio(c->tap, numberFrames, data, &flags, &range, nullptr);
    (void)actionFlags;
    c->sourceTimeRange = range;
    return status;
}

void EqualizerTap::process(AudioProcessingTap *tap, int64_t n, AudioProcessingTapFlags, AudioBufferList *list,
                           int64_t *numberFramesOut, AudioProcessingTapFlags *flagsOut)
{
    auto *c = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    if (!c || !c->usableFormat.load(std::memory_order_relaxed)) {
        AudioProcessingTap::getSourceAudio(tap, n, list, flagsOut, nullptr, numberFramesOut);
        return;
    }
    applyPendingRequests(c);

    if (c->unit && c->equalizerActive.load(std::memory_order_relaxed)) {
        AudioTimeStamp stamp;
        // The unit's clock must run on without gaps: with slices of 1024 frames it reads 0, 1024,
        // 2048. It advances only after a successful render and stands still while the unit is out
        // of the path.
        stamp.mSampleTime = c->sampleCount.load(std::memory_order_relaxed);
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags actionFlags = 0;
        // Cleared first, so that a render that never asks for input ends in silence below instead
        // of being placed by the previous slice's range.
        c->sourceTimeRange = TimeRange::invalid();
        if (AudioUnitRender(c->unit, &actionFlags, &stamp, 0, uint32_t(n), list) != kAudioUnitNoErr) {
            TapSupport::silenceBufferList(list);
            return;
        }
        c->sampleCount.store(stamp.mSampleTime + double(n), std::memory_order_relaxed);
        if (numberFramesOut)
            *numberFramesOut = n;
    } else {
        TimeRange range = TimeRange::invalid();
        if (AudioProcessingTap::getSourceAudio(tap, n, list, flagsOut, &range, numberFramesOut)
            != kAudioProcessingTapNoErr) {
            TapSupport::silenceBufferList(list);
            return;
        }
        c->sourceTimeRange = range;
    }

    const TimeRange &range = c->sourceTimeRange;
    if (!range.start.isNumeric()) {
        TapSupport::silenceBufferList(list);
        return;
    }
    const double t = range.start.seconds();
    // Whether the duration is numeric is tested before it is compared, and an empty slice gets
    // rate 0 to avoid dividing by zero.
    const bool empty = !range.duration.isNumeric() || range.duration <= MediaTime::zero() || n <= 0;
    // The frames before the effect's start and from its end on are silent, to the frame.
    const double rate = empty ? 0.0 : double(n) / range.duration.seconds();
    // The rate is frames per second of the reported range, not the processing sample rate: 1024
    // frames over 0.02 s give 51200, which puts a start 0.005 s after t 256 frames in.
    const int64_t from = TapSupport::frameAtTime(c->trackStartTime.load(std::memory_order_relaxed), t, rate, n);
    const int64_t to = TapSupport::frameAtTime(c->trackEndTime.load(std::memory_order_relaxed), t, rate, n);
    // Covers a slice wholly outside the effect as well as an effect whose end is not after its
    // start.
    if (empty || from >= to) {
        TapSupport::silenceBufferList(list);
        return;
    }
    const bool planar = c->format.mFormatFlags & AudioStreamBasicDescription::kAudioFormatFlagIsNonInterleaved;
    // What stays audible is from up to, but not including, to. With n = 1024, from = 256 and to =
    // 1024, the first call silences 256 frames and the second has none to silence.
    TapSupport::silenceFrames(list, planar, 0, from);
    TapSupport::silenceFrames(list, planar, to, n);
    const double volume = c->volume.load(std::memory_order_relaxed);
    // This stage only attenuates; a volume of 1 or more leaves the samples as they are.
    if (volume < 1.0)
        TapSupport::applyGainToBufferList(list, volume);
}
