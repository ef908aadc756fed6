#pragma once

#include "platform/audio/AudioUnit.h"

#include <atomic>
#include <memory>
#include <vector>

// What every unit shares behind the component interface: the stream format, the input
// callback, the slice limit, the parameter table and the render sequence. A unit supplies
// its parameters, its memory (made at initialise) and its sample loop.
//
// Render sequence: check the request, apply a pending reset, take the parameters set
// since the last render (parametersChanged()), then renderFrames(). The default
// renderFrames() pulls the input into the caller's buffers and processes them in place.
//
// Parameters are atomics written by any thread; a counter bumped after each write tells
// the render thread that something changed, so it reads the values once per render and
// recomputes only then.
class AudioUnitInstance
{
public:
    virtual ~AudioUnitInstance();

    AudioUnitInstance(const AudioUnitInstance &) = delete;
    AudioUnitInstance &operator=(const AudioUnitInstance &) = delete;

    const AudioComponentDescription &description() const { return m_description; }

    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void *data,
                         uint32_t size);
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void *data,
                         uint32_t *size);
    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value);
    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue *value) const;
    OSStatus render(AudioUnitRenderActionFlags *flags, const AudioTimeStamp *timeStamp, uint32_t bus, uint32_t frames,
                    AudioBufferList *ioData);
    OSStatus reset(AudioUnitScope scope, AudioUnitElement element);

    // One entry of a unit's parameter table.
    struct ParameterInfo
    {
        AudioUnitParameterID id = 0;
        float minValue = 0;
        float maxValue = 0;
        float defaultValue = 0;
        // The upper end is also held to half the sample rate.
        bool maxIsNyquist = false;
    };

    static constexpr uint32_t kDefaultMaximumFrames = 1156;
    static constexpr uint32_t kLargestMaximumFrames = 1u << 18;

protected:
    AudioUnitInstance(const AudioComponentDescription &description, std::vector<ParameterInfo> parameters);

    // Index into the parameter table of `id`, or -1 when the unit has no such parameter (now).
    virtual int parameterIndex(AudioUnitParameterID id) const;
    // Properties of the unit's own; kAudioUnitErr_InvalidProperty for unknown ones.
    virtual OSStatus setUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     const void *data, uint32_t size);
    virtual OSStatus getUnitProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     void *data, uint32_t *size);

    // A global UInt32 property that sizes the unit's memory: checked against
    // [lowest, highest] and stored in `count`, which may change only while uninitialised.
    OSStatus takeLayoutCount(AudioUnitScope scope, const void *data, uint32_t size, uint32_t lowest,
                             uint32_t highest, uint32_t *count) const;

    // At initialise: make the unit's memory for format() and maximumFrames(). False (or an
    // exception) fails the initialise; deallocate() then runs.
    virtual bool allocate() = 0;
    virtual void deallocate() = 0;
    // Render thread: forget every sample heard so far.
    virtual void resetState() = 0;
    // Render thread (and at initialise): the parameter values may have changed.
    virtual void parametersChanged() = 0;
    // Render thread: the checked request. The default pulls the input into `ioData` and
    // calls process() on it.
    virtual OSStatus renderFrames(AudioUnitRenderActionFlags *flags, const AudioTimeStamp &timeStamp,
                                  uint32_t frames, AudioBufferList &ioData);
    // In place, one pointer per channel.
    virtual void process(float *const *samples, uint32_t frames);
    // kAudioUnitProperty_Latency; any thread.
    virtual double latencySeconds() const { return 0; }

    // The input callback's next `frames` into `into` (buffers with room for them). On an
    // error the buffers hold silence.
    OSStatus pullInput(AudioUnitRenderActionFlags *flags, const AudioTimeStamp &timeStamp, uint32_t frames,
                       AudioBufferList &into);

    float parameterValue(int index) const { return m_values[size_t(index)].load(std::memory_order_relaxed); }
    const ParameterInfo &parameterInfo(int index) const { return m_parameters[size_t(index)]; }
    int parameterCount() const { return int(m_parameters.size()); }

    const AudioStreamBasicDescription &format() const { return m_outputFormat; }
    uint32_t channelCount() const { return m_outputFormat.mChannelsPerFrame; }
    double sampleRate() const { return m_outputFormat.mSampleRate; }
    uint32_t maximumFrames() const { return m_maximumFrames; }
    bool isInitialized() const { return m_initialized; }

    static void silence(AudioBufferList &list);

private:
    OSStatus findParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                           int *index) const;
    static bool isSupportedFormat(const AudioStreamBasicDescription &format);
    float clampToRange(int index, float value) const;

    AudioComponentDescription m_description;
    std::vector<ParameterInfo> m_parameters;
    std::unique_ptr<std::atomic<float>[]> m_values;
    std::atomic<uint32_t> m_parameterGeneration{0};
    uint32_t m_seenGeneration = 0;
    std::atomic<bool> m_resetRequested{false};
    // Read by setParameter() on any thread; changes with the output format.
    std::atomic<double> m_nyquist{0};

    AudioStreamBasicDescription m_inputFormat;
    AudioStreamBasicDescription m_outputFormat;
    AURenderCallbackStruct m_callback;
    uint32_t m_maximumFrames = kDefaultMaximumFrames;
    bool m_initialized = false;
    // Where buffers handed to render() without memory are pointed.
    std::vector<float> m_ownOutput;
};
