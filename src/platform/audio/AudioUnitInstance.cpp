/*
 * Handles the host's side of an audio unit: it checks properties and parameters, makes the buffers
 * at initialise, and takes each render from the input callback to the unit's own sample code.
 * Formats, callback and slice limit are settled through setProperty() before initialize(), which
 * refuses to start unless the input and output formats match. After that, control calls reach the
 * render thread through atomics: clamped parameter values with a generation counter, and a reset
 * flag. render() picks these up at the start of a slice and then runs renderFrames(), which by
 * default chains pullInput() and process().
 */
#include "platform/audio/AudioUnitInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define OMBREL_AUDIOUNIT_HAS_MXCSR 1
#endif

namespace audiounitinstance {

// Feedback loops (reverb tanks, filter memories) decaying into subnormal floats cost a
// hundred times the normal arithmetic on x86; flush them to zero while a unit renders and
// give the caller's thread its own mode back afterwards.
class FlushDenormals
{
public:
#ifdef OMBREL_AUDIOUNIT_HAS_MXCSR
    // ORs in the two bits and leaves the caller's rounding and exception masks alone: a saved
    // 0x1F80 becomes 0x9FC0. The control register belongs to the thread, so the object must be
    // destroyed on the thread that made it.
    FlushDenormals() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | 0x8040u); } // FTZ | DAZ
    ~FlushDenormals() { _mm_setcsr(m_saved); }

private:
    unsigned int m_saved;
#endif
};

// Both ends are inclusive in isSupportedFormat().
constexpr double kLowestSampleRate = 1000;
constexpr double kHighestSampleRate = 768000;

} // namespace audiounitinstance

#undef OMBREL_AUDIOUNIT_HAS_MXCSR

// m_values is sized from the member m_parameters, not from the moved-from argument, so
// m_parameters must stay declared before m_values in the class.
AudioUnitInstance::AudioUnitInstance(const AudioComponentDescription &description,
                                     std::vector<ParameterInfo> parameters)
    : m_description(description)
    , m_parameters(std::move(parameters))
    , m_values(new std::atomic<float>[m_parameters.size()])
{
    for (size_t i = 0; i < m_parameters.size(); ++i)
        m_values[i].store(m_parameters[i].defaultValue, std::memory_order_relaxed);
    // The platform's default for effects: 44.1 kHz stereo, float, one buffer per channel.
    m_inputFormat = m_outputFormat = AudioStreamBasicDescription::floatNonInterleaved(44100, 2);
    // Must follow each change of the output rate, since clampToRange() reads this copy and not the
    // format; here it is 22050.
    m_nyquist.store(m_outputFormat.mSampleRate / 2, std::memory_order_relaxed);
}

// The derived part is already gone when this runs, so deallocate() cannot be called from here. A
// unit destroyed while initialised has to free its memory through its own members.
AudioUnitInstance::~AudioUnitInstance() = default;

// Accepts native 32-bit float, one or two channels, one buffer per channel. Because channels are
// not interleaved, a frame within a buffer is a single float, hence 4 bytes per frame and per
// packet even for stereo. The `frames * 4` sums in render() and pullInput() rest on this.
bool AudioUnitInstance::isSupportedFormat(const AudioStreamBasicDescription &f)
{
    using ASBD = AudioStreamBasicDescription;
    return f.mFormatID == kAudioFormatLinearPCM && (f.mFormatFlags & ASBD::kAudioFormatFlagIsFloat)
        && (f.mFormatFlags & ASBD::kAudioFormatFlagIsNonInterleaved)
        && !(f.mFormatFlags & ASBD::kAudioFormatFlagIsBigEndian) && f.mBitsPerChannel == 32
        && f.mBytesPerFrame == 4 && f.mBytesPerPacket == 4 && f.mFramesPerPacket == 1
        && f.mChannelsPerFrame >= 1 && f.mChannelsPerFrame <= 2 && std::isfinite(f.mSampleRate)
        && f.mSampleRate >= audiounitinstance::kLowestSampleRate
        && f.mSampleRate <= audiounitinstance::kHighestSampleRate;
}

// Linear search; if two entries share an id, the first one wins.
int AudioUnitInstance::parameterIndex(AudioUnitParameterID id) const
{
    for (size_t i = 0; i < m_parameters.size(); ++i)
        if (m_parameters[i].id == id)
            return int(i);
    return -1;
}

OSStatus AudioUnitInstance::setUnitProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void *,
                                            uint32_t)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AudioUnitInstance::getUnitProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void *,
                                            uint32_t *)
{
    return kAudioUnitErr_InvalidProperty;
}

// Shared properties are handled here and unknown ids go on to setUnitProperty(), which therefore
// receives non-null data but an unchecked scope, element and size.
OSStatus AudioUnitInstance::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                        const void *data, uint32_t size)
{
    if (!data)
        return kAudio_ParamError;
    switch (id) {
    case kAudioUnitProperty_StreamFormat: {
        if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
            return kAudioUnitErr_InvalidScope;
        if (element != 0)
            return kAudioUnitErr_InvalidElement;
        if (size < sizeof(AudioStreamBasicDescription))
            return kAudioUnitErr_InvalidPropertyValue;
        AudioStreamBasicDescription f;
        // Copied out before use, so the host's pointer needs no particular alignment.
        std::memcpy(&f, data, sizeof f);
        if (!isSupportedFormat(f))
            return kAudioUnitErr_FormatNotSupported;
        AudioStreamBasicDescription &target = scope == kAudioUnitScope_Input ? m_inputFormat : m_outputFormat;
        // While initialised, setting the format already in force succeeds as a no-op; a different
        // one is refused, because the unit's memory was made for the old format.
        if (m_initialized)
            return f == target ? kAudioUnitNoErr : kAudioUnitErr_Initialized;
        target = f;
        // Parameter limits follow the output rate, so an input format leaves them as they are.
        if (scope == kAudioUnitScope_Output)
            m_nyquist.store(f.mSampleRate / 2, std::memory_order_relaxed);
        return kAudioUnitNoErr;
    }
    case kAudioUnitProperty_SetRenderCallback: {
        if (scope != kAudioUnitScope_Input)
            return kAudioUnitErr_InvalidScope;
        if (element != 0)
            return kAudioUnitErr_InvalidElement;
        if (size < sizeof(AURenderCallbackStruct))
            return kAudioUnitErr_InvalidPropertyValue;
        // A render may be running whenever the unit is initialised; the callback is not
        // changed under it.
        if (m_initialized)
            return kAudioUnitErr_Initialized;
        // A struct with a null inputProc is accepted and disconnects the input; pullInput() then
        // reports kAudioUnitErr_NoConnection.
        std::memcpy(&m_callback, data, sizeof m_callback);
        return kAudioUnitNoErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        return takeLayoutCount(scope, data, size, 1, kLargestMaximumFrames, &m_maximumFrames);
    case kAudioUnitProperty_Latency:
        return kAudioUnitErr_PropertyNotWritable;
    default:
        return setUnitProperty(id, scope, element, data, size);
    }
}

// Can be const because it writes through `count`, not to a member by name. `data` must be
// non-null, which setProperty() has checked. For the slice limit the range is 1 to 262144, so 0 is
// refused, and while initialised only the current value is accepted.
OSStatus AudioUnitInstance::takeLayoutCount(AudioUnitScope scope, const void *data, uint32_t size, uint32_t lowest,
                                           uint32_t highest, uint32_t *count) const
{
    if (scope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidScope;
    if (size < sizeof(uint32_t))
        return kAudioUnitErr_InvalidPropertyValue;
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    if (value < lowest || value > highest)
        return kAudioUnitErr_InvalidPropertyValue;
    if (m_initialized)
        return value == *count ? kAudioUnitNoErr : kAudioUnitErr_Initialized;
    *count = value;
    return kAudioUnitNoErr;
}

OSStatus AudioUnitInstance::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                        void *data, uint32_t *size)
{
    if (!data || !size)
        return kAudio_ParamError;
    // `size` is the host's capacity going in and the bytes written coming out. When the capacity
    // is too small, both `data` and `size` are left untouched.
    const auto put = [&](const void *value, uint32_t valueSize) {
        if (*size < valueSize)
            return kAudioUnitErr_InvalidPropertyValue;
        std::memcpy(data, value, valueSize);
        *size = valueSize;
        return kAudioUnitNoErr;
    };
    switch (id) {
    case kAudioUnitProperty_StreamFormat:
        if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
            return kAudioUnitErr_InvalidScope;
        if (element != 0)
            return kAudioUnitErr_InvalidElement;
        return put(scope == kAudioUnitScope_Input ? &m_inputFormat : &m_outputFormat,
                   sizeof(AudioStreamBasicDescription));
    case kAudioUnitProperty_SetRenderCallback:
        if (scope != kAudioUnitScope_Input)
            return kAudioUnitErr_InvalidScope;
        return put(&m_callback, sizeof m_callback);
    case kAudioUnitProperty_MaximumFramesPerSlice:
        if (scope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        return put(&m_maximumFrames, sizeof m_maximumFrames);
    case kAudioUnitProperty_Latency: {
        if (scope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        // Asked from the unit on each query, so it may depend on the unit's current settings.
        const double seconds = latencySeconds();
        return put(&seconds, sizeof seconds);
    }
    default:
        return getUnitProperty(id, scope, element, data, size);
    }
}

OSStatus AudioUnitInstance::initialize()
{
    if (m_initialized)
        return kAudioUnitNoErr;
    // The two formats are set one at a time and may differ in between, so they are compared only
    // here. Rendering works in place with the output's channel count and rate, which has to hold
    // for the input too.
    if (!(m_inputFormat == m_outputFormat))
        return kAudioUnitErr_FormatNotSupported;
    bool made = false;
    try {
        // One full slice per channel, back to back: stereo at the default limit takes 2 * 1156 =
        // 2312 floats. Making it now keeps render() from having to allocate.
        m_ownOutput.assign(size_t(channelCount()) * m_maximumFrames, 0.0f);
        made = allocate();
    } catch (const std::exception &) {
        made = false;
    }
    if (!made) {
        // Also runs when allocate() stopped halfway or was not reached because the line before it
        // threw, so a unit's deallocate() must cope with memory that is partly made or absent.
        deallocate();
        m_ownOutput = {};
        return kAudioUnitErr_FailedInitialization;
    }
    // resetState() below does the work of any reset asked for earlier, so the first render need
    // not repeat it.
    m_resetRequested.store(false, std::memory_order_relaxed);
    resetState();
    // The counter is read before the values. A parameter set during parametersChanged() then still
    // differs from m_seenGeneration and is taken by the next render; the other order could lose
    // it.
    m_seenGeneration = m_parameterGeneration.load(std::memory_order_acquire);
    parametersChanged();
    m_initialized = true;
    return kAudioUnitNoErr;
}

OSStatus AudioUnitInstance::uninitialize()
{
    if (!m_initialized)
        return kAudioUnitNoErr;
    // Cleared before the memory goes, so a later render() is turned away with silence.
    m_initialized = false;
    deallocate();
    m_ownOutput = {};
    return kAudioUnitNoErr;
}

// Example: a maximum of 20000 with maxIsNyquist at a 22050 Hz output rate gives a top of 11025, so
// 15000 is stored as 11025. Infinities end up at the matching limit.
float AudioUnitInstance::clampToRange(int index, float value) const
{
    const ParameterInfo &info = m_parameters[size_t(index)];
    float top = info.maxValue;
    if (info.maxIsNyquist)
        top = std::min(top, float(m_nyquist.load(std::memory_order_relaxed)));
    // std::clamp is undefined when the upper bound is below the lower, which a low sample rate
    // could cause; the inner max then collapses the range to minValue.
    return std::clamp(value, info.minValue, std::max(top, info.minValue));
}

OSStatus AudioUnitInstance::findParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                          int *index) const
{
    if (scope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidScope;
    if (element != 0)
        return kAudioUnitErr_InvalidElement;
    *index = parameterIndex(id);
    return *index < 0 ? kAudioUnitErr_InvalidParameter : kAudioUnitNoErr;
}

OSStatus AudioUnitInstance::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                         AudioUnitParameterValue value)
{
    int index = -1;
    if (const OSStatus status = findParameter(id, scope, element, &index); status != kAudioUnitNoErr)
        return status;
    // A NaN would poison the filters' memories for good; keep the value in force.
    if (std::isnan(value))
        return kAudioUnitErr_InvalidParameterValue;
    // The relaxed store is enough because the release increment after it publishes the value: a
    // render that sees the new count with its acquire load also sees this value. Swapping the two
    // lines would let a render note the change yet read the old value.
    m_values[size_t(index)].store(clampToRange(index, value), std::memory_order_relaxed);
    m_parameterGeneration.fetch_add(1, std::memory_order_release);
    return kAudioUnitNoErr;
}

OSStatus AudioUnitInstance::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                         AudioUnitParameterValue *value) const
{
    if (!value)
        return kAudio_ParamError;
    int index = -1;
    if (const OSStatus status = findParameter(id, scope, element, &index); status != kAudioUnitNoErr)
        return status;
    *value = parameterValue(index);
    return kAudioUnitNoErr;
}

OSStatus AudioUnitInstance::reset(AudioUnitScope scope, AudioUnitElement element)
{
    if (scope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidScope;
    if (element != 0)
        return kAudioUnitErr_InvalidElement;
    // Only leaves a request, so the filter memories are touched by the render thread alone while
    // it runs. Several requests before the next render merge into one.
    m_resetRequested.store(true, std::memory_order_release);
    return kAudioUnitNoErr;
}

// Clears whole floats only: a 10-byte buffer has its first 8 bytes zeroed. Null buffers are
// skipped, and the count is capped so that a wrong mNumberBuffers cannot run past the array.
void AudioUnitInstance::silence(AudioBufferList &list)
{
    const uint32_t count = std::min(list.mNumberBuffers, AudioBufferList::kMaximumBuffers);
    for (uint32_t i = 0; i < count; ++i) {
        AudioBuffer &b = list.mBuffers[i];
        if (b.mData && b.mDataByteSize >= 4)
            std::memset(b.mData, 0, b.mDataByteSize / 4 * 4);
    }
}

OSStatus AudioUnitInstance::render(AudioUnitRenderActionFlags *flags, const AudioTimeStamp *timeStamp, uint32_t bus,
                                   uint32_t frames, AudioBufferList *ioData)
{
    if (!ioData)
        return kAudio_ParamError;
    const auto fail = [ioData](OSStatus status) {
        silence(*ioData);
        return status;
    };
    if (!m_initialized)
        return fail(kAudioUnitErr_Uninitialized);
    if (bus != 0)
        return fail(kAudioUnitErr_InvalidElement);
    if (frames > m_maximumFrames)
        return fail(kAudioUnitErr_TooManyFramesToProcess);
    const uint32_t channels = channelCount();
    if (ioData->mNumberBuffers != channels)
        return fail(kAudio_ParamError);
    // Cannot overflow: frames is at most 262144 by now, which makes 1 MiB.
    const uint32_t bytes = frames * 4;
    // All buffers are checked before the next loop alters the list, so a refused request keeps its
    // pointers and sizes.
    for (uint32_t c = 0; c < channels; ++c) {
        const AudioBuffer &b = ioData->mBuffers[c];
        if (b.mData && b.mDataByteSize < bytes)
            return fail(kAudio_ParamError);
    }
    for (uint32_t c = 0; c < channels; ++c) {
        AudioBuffer &b = ioData->mBuffers[c];
        // The host may pass null to have the unit supply the memory. Channel 1 starts
        // m_maximumFrames floats in, whatever `frames` is. The pointer stays good until the unit
        // is uninitialised, but the next such render overwrites its samples.
        if (!b.mData)
            b.mData = m_ownOutput.data() + size_t(c) * m_maximumFrames;
        b.mDataByteSize = bytes;
        b.mNumberChannels = 1;
    }
    // Returns before the pending reset and parameter changes are taken, so they wait for a render
    // that has frames.
    if (frames == 0)
        return kAudioUnitNoErr;

    // Lives to the end of the function, so it covers the input callback as well as the unit's own
    // code.
    audiounitinstance::FlushDenormals flush;
    // Reading and clearing in one step means a request arriving during resetState() stays pending
    // for the next render.
    if (m_resetRequested.exchange(false, std::memory_order_acq_rel))
        resetState();
    const uint32_t generation = m_parameterGeneration.load(std::memory_order_acquire);
    // Three setParameter() calls between renders cost one parametersChanged(). Testing for
    // inequality, not for greater, keeps this right when the 32-bit counter wraps.
    if (generation != m_seenGeneration) {
        m_seenGeneration = generation;
        parametersChanged();
    }
    AudioUnitRenderActionFlags localFlags = 0;
    const AudioTimeStamp stamp = timeStamp ? *timeStamp : AudioTimeStamp{};
    // Units and callbacks get a usable flags pointer and time stamp even when the host passed null
    // for either.
    const OSStatus status = renderFrames(flags ? flags : &localFlags, stamp, frames, *ioData);
    if (status != kAudioUnitNoErr)
        silence(*ioData);
    return status;
}

OSStatus AudioUnitInstance::renderFrames(AudioUnitRenderActionFlags *flags, const AudioTimeStamp &timeStamp,
                                         uint32_t frames, AudioBufferList &ioData)
{
    const OSStatus status = pullInput(flags, timeStamp, frames, ioData);
    if (status != kAudioUnitNoErr)
        return status;
    float *samples[AudioBufferList::kMaximumBuffers];
    for (uint32_t c = 0; c < ioData.mNumberBuffers; ++c)
        samples[c] = static_cast<float *>(ioData.mBuffers[c].mData);
    process(samples, frames);
    return kAudioUnitNoErr;
}

// A unit that overrides neither this nor renderFrames() passes its input through unchanged.
void AudioUnitInstance::process(float *const *, uint32_t) {}

// Every buffer in `into` needs real memory for `frames` floats, as render() arranges. A unit
// calling this with a list of its own must also set mDataByteSize, which silence() goes by on the
// error paths.
OSStatus AudioUnitInstance::pullInput(AudioUnitRenderActionFlags *flags, const AudioTimeStamp &timeStamp,
                                      uint32_t frames, AudioBufferList &into)
{
    if (!m_callback.inputProc) {
        silence(into);
        return kAudioUnitErr_NoConnection;
    }
    const uint32_t bytes = frames * 4;
    // The callback gets a copy: one that points the buffers at samples of its own leaves
    // `into` as it was, and those samples are copied over.
    AudioBufferList request = into;
    for (uint32_t c = 0; c < request.mNumberBuffers; ++c) {
        request.mBuffers[c].mDataByteSize = bytes;
        request.mBuffers[c].mNumberChannels = 1;
    }
    const OSStatus status =
        m_callback.inputProc(m_callback.inputProcRefCon, flags, &timeStamp, 0, frames, &request);
    if (status != kAudioUnitNoErr) {
        silence(into);
        return status;
    }
    // Loops over the count in `into`, so a callback that alters mNumberBuffers in its copy has no
    // effect.
    for (uint32_t c = 0; c < into.mNumberBuffers; ++c) {
        auto *target = static_cast<char *>(into.mBuffers[c].mData);
        const AudioBuffer &got = request.mBuffers[c];
        // A short answer is padded with silence and a long one cut. For 512 frames (2048 bytes), a
        // callback reporting 1002 bytes counts as 1000, and the other 1048 are zeroed; a null
        // buffer counts as 0.
        const uint32_t filled = got.mData ? std::min(got.mDataByteSize / 4 * 4, bytes) : 0;
        // Samples written straight into the buffer offered are already in place, and memcpy must
        // not be given overlapping memory.
        if (got.mData && got.mData != target)
            std::memcpy(target, got.mData, filled);
        if (filled < bytes)
            std::memset(target + filled, 0, bytes - filled);
    }
    return kAudioUnitNoErr;
}
