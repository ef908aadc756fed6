/*
 * Runs a track's audio through a chain of up to four audio units inside a processing tap, then
 * shapes the result in time. Setters store values in atomics and raise a generation counter; the
 * next slice sees the new count and passes the values to the units. Rendering is by pull: process
 * asks the last enabled unit, each unit asks the one before it, and the first fetches the source.
 * The slice is then silenced outside the effect's range, scaled by volume and fades, and cut off
 * at the repeat limit. Units live from prepare to unprepare, the context from init to finalize.
 */
#include "effects/audio/EffectAudioTap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/audio/TapSupport.h"

namespace effectaudiotap {

// Made on first use and shared: init adds a context, finalize removes it, and context() looks one
// up for the code that sets values.
TapSupport::ContextRegistry &contexts()
{
    static TapSupport::ContextRegistry registry;
    return registry;
}

struct UnitKind
{
    OSType type;
    OSType subType;
};

// Indexed by Unit, so the rows must stay in the order of that enum. The index is also the place in
// the chain: a unit takes its input from a lower one.
constexpr UnitKind kKinds[EffectAudioTap::UnitCount] = {
    {kAudioUnitType_Effect, kAudioUnitSubType_LowShelfFilter},
    {kAudioUnitType_FormatConverter, kAudioUnitSubType_NewTimePitch},
    {kAudioUnitType_Effect, kAudioUnitSubType_MatrixReverb},
    {kAudioUnitType_Effect, kAudioUnitSubType_BandPassFilter},
};

bool sameFormat(const AudioStreamBasicDescription &a, const AudioStreamBasicDescription &b)
{
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags
           && a.mChannelsPerFrame == b.mChannelsPerFrame && a.mBitsPerChannel == b.mBitsPerChannel;
}

// One unit made for `format`, its input pulled through `link`; null when any step fails.
AudioUnit makeUnit(EffectAudioTap::Unit unit, const AudioStreamBasicDescription &format, int64_t maxFrames,
                   EffectAudioTap::Context::InputLink *link, AURenderCallback input)
{
    AudioComponentDescription description;
    description.componentType = kKinds[unit].type;
    description.componentSubType = kKinds[unit].subType;
    description.componentManufacturer = kAudioUnitManufacturer_Apple;
    const AudioComponent component = AudioComponentFindNext(nullptr, &description);
    AudioUnit instance = nullptr;
    if (!component || AudioComponentInstanceNew(component, &instance) != kAudioUnitNoErr || !instance)
        return nullptr;
    // The link travels as the callback's refCon and tells unitInput which unit is asking. It must
    // outlive the unit, which holds because links sit in the context and units are disposed of
    // before it is deleted.
    const AURenderCallbackStruct callback{input, link};
    // Brings the 64-bit count into the property's 32-bit range; 0 becomes 1.
    const auto frames = uint32_t(std::clamp<int64_t>(maxFrames, 1, INT32_MAX));
    // Formats, callback and slice size are set before AudioUnitInitialize, which allocates for
    // them. The first failure skips the remaining steps.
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
        || AudioUnitInitialize(instance) != kAudioUnitNoErr) {
        AudioComponentInstanceDispose(instance);
        return nullptr;
    }
    return instance;
}

void setParameter(AudioUnit unit, AudioUnitParameterID id, float value)
{
    if (unit)
        AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
}

} // namespace effectaudiotap

// A unit is left out of the chain at its neutral setting. The band pass is neutral only when both
// values are 11025: a centre of 11025 with a bandwidth of 5000 turns it on. Low-shelf cutoff and
// reverb small/large mix turn nothing on by themselves.
bool EffectAudioTap::enabledBy(Unit unit, const UnitValues &v)
{
    switch (unit) {
    case LowShelf:
        return v.lowShelfGain != 0.0f;
    case TimePitch:
        return v.pitch != 1.0f;
    case Reverb:
        return v.reverbWetDryMix != 0.0f;
    case BandPass:
        return !(v.bandPassCenterFrequency == 11025.0f && v.bandPassBandwidth == 11025.0f);
    case UnitCount:
        break;
    }
    return false;
}

AudioProcessingTapRef EffectAudioTap::create()
{
    AudioProcessingTapCallbacks callbacks;
    callbacks.version = kAudioProcessingTapCallbacksVersion_0;
    callbacks.init = &EffectAudioTap::init;
    callbacks.finalize = &EffectAudioTap::finalize;
    callbacks.prepare = &EffectAudioTap::prepare;
    callbacks.unprepare = &EffectAudioTap::unprepare;
    callbacks.process = &EffectAudioTap::process;
    return TapSupport::createPreEffectsTap(callbacks);
}

// The cast relies on init adding nothing but Context objects to this registry.
EffectAudioTap::Context *EffectAudioTap::context(const AudioProcessingTapRef &tap)
{
    return static_cast<Context *>(effectaudiotap::contexts().find(tap));
}

// UnitCount as `only` means all units; another value leaves the rest of the stored values and
// enabled flags as they were. The new generation must come last, after both values and flags are
// stored.
void EffectAudioTap::setUnitValues(Context *c, const UnitValues &v, Unit only)
{
    if (!c)
        return;
    const auto touches = [only](Unit unit) { return only == UnitCount || only == unit; };
    if (touches(LowShelf)) {
        c->lowShelfGain.store(v.lowShelfGain, std::memory_order_relaxed);
        c->lowShelfCutoff.store(v.lowShelfCutoff, std::memory_order_relaxed);
    }
    if (touches(TimePitch))
        c->pitch.store(v.pitch, std::memory_order_relaxed);
    if (touches(Reverb)) {
        c->reverbWetDryMix.store(v.reverbWetDryMix, std::memory_order_relaxed);
        c->reverbSmallLargeMix.store(v.reverbSmallLargeMix, std::memory_order_relaxed);
    }
    if (touches(BandPass)) {
        c->bandPassCenterFrequency.store(v.bandPassCenterFrequency, std::memory_order_relaxed);
        c->bandPassBandwidth.store(v.bandPassBandwidth, std::memory_order_relaxed);
    }
    const UnitValues now = unitValues(c);
    for (int u = 0; u < UnitCount; ++u) {
        if (touches(Unit(u)))
            c->enabled[u].store(enabledBy(Unit(u), now), std::memory_order_relaxed);
    }
    // Release: the slice that sees the new generation sees the values written before it.
    c->valuesGeneration.fetch_add(1, std::memory_order_release);
}

// A null context yields the default values. The loads are relaxed and independent; the ordering a
// slice needs comes from the acquire in applyPendingRequests.
EffectAudioTap::UnitValues EffectAudioTap::unitValues(const Context *c)
{
    UnitValues v;
    if (!c)
        return v;
    v.pitch = c->pitch.load(std::memory_order_relaxed);
    v.reverbWetDryMix = c->reverbWetDryMix.load(std::memory_order_relaxed);
    v.reverbSmallLargeMix = c->reverbSmallLargeMix.load(std::memory_order_relaxed);
    v.lowShelfGain = c->lowShelfGain.load(std::memory_order_relaxed);
    v.lowShelfCutoff = c->lowShelfCutoff.load(std::memory_order_relaxed);
    v.bandPassCenterFrequency = c->bandPassCenterFrequency.load(std::memory_order_relaxed);
    v.bandPassBandwidth = c->bandPassBandwidth.load(std::memory_order_relaxed);
    return v;
}

// Only counts the request; the units are reset by the next slice. Requests made between two slices
// merge: a count going from 5 to 8 causes one reset.
void EffectAudioTap::resetAudioUnits(Context *c)
{
    if (c)
        c->resetGeneration.fetch_add(1, std::memory_order_release);
}

void EffectAudioTap::init(AudioProcessingTap *tap, void *, void **tapStorageOut)
{
    auto *context = new Context;
    context->tap = tap;
    // Each link points back into this context, so the context must stay at its address for as long
    // as its units exist.
    for (int u = 0; u < UnitCount; ++u)
        context->links[u] = {context, Unit(u)};
    effectaudiotap::contexts().add(context);
    *tapStorageOut = context;
}

void EffectAudioTap::finalize(AudioProcessingTap *tap)
{
    auto *context = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    // Leaves the registry before anything is torn down, so that a lookup cannot find a context
    // that is half gone.
    effectaudiotap::contexts().remove(context);
    if (context)
        disposeUnits(context);
    delete context;
}

// Clears each slot after disposal, so prepare, unprepare and finalize can call it in any sequence
// without disposing of a unit twice.
void EffectAudioTap::disposeUnits(Context *c)
{
    for (AudioUnit &unit : c->units) {
        if (!unit)
            continue;
        AudioUnitUninitialize(unit);
        AudioComponentInstanceDispose(unit);
        unit = nullptr;
    }
}

void EffectAudioTap::prepare(AudioProcessingTap *tap, int64_t maxFrames, const AudioStreamBasicDescription *format)
{
    auto *c = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    if (!c || !format)
        return;
    // The same format again changes nothing; another one remakes the units for it.
    if (c->prepared.load(std::memory_order_relaxed) && effectaudiotap::sameFormat(c->format, *format)
        && maxFrames <= c->maximumFrames)
        return;
    // Reached for a new format or a larger slice: units prepared for 4096 frames are kept when
    // 1024 are asked for and remade for 8192.
    disposeUnits(c);
    c->prepared.store(true, std::memory_order_relaxed);
    c->format = *format;
    c->maximumFrames = maxFrames;
    c->processingSampleRate.store(format->mSampleRate, std::memory_order_relaxed);
    // Units are made for float linear PCM alone; with another format process passes the source
    // through untouched.
    const bool usable = format->mFormatID == kAudioFormatLinearPCM
                        && (format->mFormatFlags & AudioStreamBasicDescription::kAudioFormatFlagIsFloat);
    c->usableFormat.store(usable, std::memory_order_relaxed);
    if (usable) {
        // A unit that cannot be made stays null, and the chain passes over it.
        for (const Unit unit : {TimePitch, Reverb, LowShelf, BandPass})
            c->units[unit] = effectaudiotap::makeUnit(unit, *format, maxFrames, &c->links[unit], &EffectAudioTap::unitInput);
    }
    // The new units start from the current inputs.
    c->appliedValues = c->valuesGeneration.load(std::memory_order_acquire) - 1;
    // The value count above is left one behind, 6 for a generation of 7, so the first slice sets
    // the parameters. Resets count as done, since new units have nothing to clear.
    c->appliedResets = c->resetGeneration.load(std::memory_order_acquire);
    c->sourceTimeRange = TimeRange::invalid();
}

void EffectAudioTap::unprepare(AudioProcessingTap *tap)
{
    auto *c = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    if (!c)
        return;
    disposeUnits(c);
    // Makes the next prepare build units again even for the same format.
    c->prepared.store(false, std::memory_order_relaxed);
}

void EffectAudioTap::applyPendingRequests(Context *c)
{
    const uint32_t values = c->valuesGeneration.load(std::memory_order_acquire);
    if (values != c->appliedValues) {
        // The count is noted before the values are read. A change arriving in between raises the
        // generation again, so the next slice applies it and no update is lost.
        c->appliedValues = values;
        const UnitValues v = unitValues(c);
        // Disabled units get their parameters too, so a unit switched on later already has current
        // ones.
        effectaudiotap::setParameter(c->units[TimePitch], kNewTimePitchParam_Pitch, v.pitch);
        effectaudiotap::setParameter(c->units[Reverb], kReverbParam_DryWetMix, v.reverbWetDryMix);
        effectaudiotap::setParameter(c->units[Reverb], kReverbParam_SmallLargeMix, v.reverbSmallLargeMix);
        effectaudiotap::setParameter(c->units[LowShelf], kAULowShelfParam_CutoffFrequency, v.lowShelfCutoff);
        effectaudiotap::setParameter(c->units[LowShelf], kAULowShelfParam_Gain, v.lowShelfGain);
        effectaudiotap::setParameter(c->units[BandPass], kBandpassParam_CenterFrequency, v.bandPassCenterFrequency);
        effectaudiotap::setParameter(c->units[BandPass], kBandpassParam_Bandwidth, v.bandPassBandwidth);
    }
    const uint32_t resets = c->resetGeneration.load(std::memory_order_acquire);
    if (resets != c->appliedResets) {
        c->appliedResets = resets;
        for (const Unit unit : {TimePitch, Reverb, LowShelf, BandPass}) {
            if (c->units[unit])
                AudioUnitReset(c->units[unit], kAudioUnitScope_Global, 0);
        }
    }
}

// Walks down from the place before `position`, passing over units that are null or disabled. With
// low shelf and reverb on, UnitCount gives the reverb, the reverb gives the low shelf, and the low
// shelf gives null, meaning the source comes next.
AudioUnit EffectAudioTap::lastEnabledBefore(const Context *c, int position)
{
    for (int u = position - 1; u >= 0; --u) {
        if (c->units[u] && c->enabled[u].load(std::memory_order_relaxed))
            return c->units[u];
    }
    return nullptr;
}

// Supplies one unit's input. With an enabled unit before it, that unit is rendered, which calls
// back here for its own input; the recursion ends at the first enabled unit, which fetches the
// source and records the time range that process uses to place the slice.
OSStatus EffectAudioTap::unitInput(void *refCon, AudioUnitRenderActionFlags *actionFlags,
                                   const AudioTimeStamp *timeStamp, uint32_t, uint32_t numberFrames,
                                   AudioBufferList *data)
{
    const auto *link = static_cast<const Context::InputLink *>(refCon);
    Context *c = link->context;
    if (AudioUnit before = lastEnabledBefore(c, link->unit))
        return AudioUnitRender(before, actionFlags, timeStamp, 0, numberFrames, data);
    TimeRange range = TimeRange::invalid();
    AudioProcessingTapFlags flags = 0;
    const OSStatus status = AudioProcessingTap::getSourceAudio(c->tap, numberFrames, data, &flags, &range, nullptr);
    c->sourceTimeRange = range;
    c->fetched = true;
    return status;
}

void EffectAudioTap::process(AudioProcessingTap *tap, int64_t n, AudioProcessingTapFlags,
                             AudioBufferList *list, int64_t *numberFramesOut, AudioProcessingTapFlags *flagsOut)
{
    auto *c = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    // This way out applies no range, volume, fade or repeat limit.
    if (!c || !c->usableFormat.load(std::memory_order_relaxed)) {
        AudioProcessingTap::getSourceAudio(tap, n, list, flagsOut, nullptr, numberFramesOut);
        return;
    }
    applyPendingRequests(c);

    // The last unit in the chain renders the slice, pulling through the ones before it.
    const bool treatmentsOnly = c->renderingTreatments.load(std::memory_order_relaxed);
    // With treatments only, the chain ends before the band pass, and process returns ahead of the
    // range, gain and repeat steps.
    AudioUnit last = lastEnabledBefore(c, treatmentsOnly ? BandPass : UnitCount);
    // NaN stands for an unknown time; a slice that still has it after rendering is silenced, as it
    // cannot be placed against the effect's range.
    double t = std::numeric_limits<double>::quiet_NaN();
    double duration = 0.0;
    if (last) {
        c->fetched = false;
        AudioTimeStamp stamp;
        stamp.mSampleTime = c->sampleCount.load(std::memory_order_relaxed);
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags actionFlags = 0;
        if (AudioUnitRender(last, &actionFlags, &stamp, 0, uint32_t(n), list) != kAudioUnitNoErr) {
            TapSupport::silenceBufferList(list);
            return;
        }
        // Advances only after a successful render, so the units see a continuous sample time.
        c->sampleCount.store(stamp.mSampleTime + double(n), std::memory_order_relaxed);
        if (numberFramesOut)
            *numberFramesOut = n;
        // The time-pitch unit pulls its input ahead of its output by its latency: the
        // slice's time is where the fetched audio ends, less that lead and the slice.
        const TimeRange &fetched = c->sourceTimeRange;
        if (fetched.start.isNumeric() && fetched.duration.isNumeric()) {
            double lead = 0.0;
            if (c->units[TimePitch] && c->enabled[TimePitch].load(std::memory_order_relaxed)) {
                uint32_t size = sizeof(lead);
                AudioUnitGetProperty(c->units[TimePitch], kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                     &lead, &size);
            }
            // In whole frames, so that a slice starting exactly at the effect's start is not
            // pushed before it by rounding.
            const double rate = c->processingSampleRate.load(std::memory_order_relaxed);
            // At 44100 frames per second a lead of 0.1 s and a slice of 1024 make 4410 + 1024 =
            // 5434 frames; audio fetched up to 2.0 s then puts the slice's start at about 1.877 s.
            const auto frames = int64_t(std::llround(lead * rate)) + n;
            duration = double(n) / rate;
            t = MediaTime::subtract(fetched.end(), MediaTime::make(frames, int32_t(std::lround(rate)))).seconds();
        }
    } else {
        TimeRange range = TimeRange::invalid();
        if (AudioProcessingTap::getSourceAudio(tap, n, list, flagsOut, &range, numberFramesOut)
            != kAudioProcessingTapNoErr) {
            TapSupport::silenceBufferList(list);
            return;
        }
        c->sourceTimeRange = range;
        if (range.start.isNumeric()) {
            t = range.start.seconds();
            // A duration that is not numeric becomes 0, which silences the slice further down
            // because no frame rate can be derived from it.
            duration = range.duration.isNumeric() ? range.duration.seconds() : 0.0;
        }
    }
    if (treatmentsOnly)
        return;
    if (std::isnan(t)) {
        TapSupport::silenceBufferList(list);
        return;
    }

    const double start = c->trackStartTime.load(std::memory_order_relaxed);
    const double end = c->trackEndTime.load(std::memory_order_relaxed);
    // The frames before the effect's start and from its end on are silent, to the frame.
    const double rate = duration > 0.0 ? double(n) / duration : 0.0;
    // The rate comes from the slice itself: 1000 frames lasting 0.5 s give 2000 per second, so a
    // start 0.1 s after t lies 200 frames in.
    const int64_t from = TapSupport::frameAtTime(start, t, rate, n);
    const int64_t to = TapSupport::frameAtTime(end, t, rate, n);
    if (duration == 0.0 || from >= to) {
        TapSupport::silenceBufferList(list);
    } else {
        const bool planar = c->format.mFormatFlags & AudioStreamBasicDescription::kAudioFormatFlagIsNonInterleaved;
        TapSupport::silenceFrames(list, planar, 0, from);
        TapSupport::silenceFrames(list, planar, to, n);
        const double v = c->volume.load(std::memory_order_relaxed);
        const double fi = c->fadeInDuration.load(std::memory_order_relaxed);
        const double fo = c->fadeOutDuration.load(std::memory_order_relaxed);
        // One gain serves the whole slice, taken at its start time. With volume 0.8 and a 2 s
        // fade-in, a slice 0.5 s after the start gets 0.5 * 0.8 / 2 = 0.2. The upper bound max(v,
        // 0) keeps the clamp's limits in order when the volume is negative.
        double g = v;
        // The fade-in wins where the two overlap.
        if (fi > 0 && t - start <= fi)
            g = std::clamp((t - start) * v / fi, 0.0, std::max(v, 0.0));
        else if (fo > 0 && t >= end - fo)
            g = std::clamp((end - t) * v / fo, 0.0, std::max(v, 0.0));
        // A gain of 1 or more leaves the samples as they are.
        if (!(g >= 1.0))
            TapSupport::applyGainToBufferList(list, g);
    }

    // Repeat limit: only the first repeatCount plays from the effect's start sound.
    if (c->trackDurationRatio.load(std::memory_order_relaxed) > 1.0) {
        // At least 1, so that the times below are never made with a zero or negative time scale.
        const int32_t scale = std::max(c->trackTimeScale.load(std::memory_order_relaxed), 1);
        const double factor = c->audioScaleFactor.load(std::memory_order_relaxed);
        const MediaTime a = MediaTime::makeWithSeconds(t / factor, scale);
        const MediaTime b = MediaTime::makeWithSeconds(
            c->musicDuration.load(std::memory_order_relaxed) * c->repeatCount.load(std::memory_order_relaxed) + start,
            scale);
        // With 10 s of music, 2 repeats, a start of 5 s and a factor of 1, the limit is 25 s: a
        // slice starting at 25 s still plays, one at 26 s is silent. The slice's start time
        // decides for the whole slice.
        if (MediaTime::compare(b, a) < 0)
            TapSupport::silenceBufferList(list);
    }
}
