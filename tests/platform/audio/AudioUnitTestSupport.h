/*
 * Feeds signals held in memory through one audio unit, or a chain of them, and collects the output
 * for measuring. A Source hands its samples over through an input callback; Unit owns the
 * instance, and its setUp must come before render because it installs that callback and
 * initialises the unit. Rendering then pulls slice after slice. The Source's position and the
 * Unit's sample time both carry over between calls, so consecutive renders continue the same
 * signal. The free functions at the end make sines and turn the results into levels.
 */
#pragma once

#include "platform/audio/AudioUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

// Units made and fed the way the taps do it: float, one buffer per channel, an input
// callback pulling from a signal held in memory (or from another unit), slices of a fixed
// length.
namespace audiotest {

using Planar = std::vector<std::vector<float>>;

constexpr double kRate = 48000;

// A signal played through an input callback; counts what it was asked for.
struct Source
{
    // One vector per channel; at least one is required, since the callback indexes up to size() -
    // 1.
    Planar samples;
    // Next frame to hand out, common to all channels. It runs on past the end of the samples, so
    // position minus the frames rendered tells how far a unit read ahead.
    size_t position = 0;
    uint32_t largestPull = 0;
    // Returned from each pull after the buffers are filled, so a test can make the input report an
    // error.
    OSStatus status = kAudioUnitNoErr;

    static OSStatus callback(void *ref, AudioUnitRenderActionFlags *, const AudioTimeStamp *, uint32_t,
                             uint32_t frames, AudioBufferList *io)
    {
        auto *self = static_cast<Source *>(ref);
        self->largestPull = std::max(self->largestPull, frames);
        for (uint32_t c = 0; c < io->mNumberBuffers; ++c) {
            auto *out = static_cast<float *>(io->mBuffers[c].mData);
            // Buffers beyond the last channel repeat it: a mono source feeds both sides of a
            // stereo pull.
            const std::vector<float> &in = self->samples[std::min<size_t>(c, self->samples.size() - 1)];
            // Past the end comes silence, not an error: with 100 samples and position 90, a pull
            // of 20 gives 10 samples and 10 zeros.
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = self->position + i < in.size() ? in[self->position + i] : 0.0f;
        }
        // Moved once, after the channel loop, so that the channels stay aligned.
        self->position += frames;
        return self->status;
    }
    // Holds a pointer to this object, which must stay in place for as long as the unit renders.
    AURenderCallbackStruct input() { return {callback, this}; }
};

// An input callback that renders another unit (given as the reference).
inline OSStatus pullFromUnit(void *ref, AudioUnitRenderActionFlags *flags, const AudioTimeStamp *stamp, uint32_t,
                             uint32_t frames, AudioBufferList *io)
{
    return AudioUnitRender(static_cast<AudioUnit>(ref), flags, stamp, 0, frames, io);
}

// 'lshf' and the like, for failure messages.
inline std::string codeName(OSType code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

inline AudioComponentDescription effectDescription(OSType subType)
{
    // The time-pitch unit is registered as a format converter, so a search under the effect type
    // would not find it.
    const OSType type = subType == kAudioUnitSubType_NewTimePitch ? kAudioUnitType_FormatConverter
                                                                   : kAudioUnitType_Effect;
    return {type, subType, kAudioUnitManufacturer_Apple, 0, 0};
}

template<typename T>
OSStatus setProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, const T &value,
                     AudioUnitElement element = 0)
{
    // The size comes from T, so the argument needs the property's exact type: a uint32_t passes 4
    // bytes, a size_t on a 64-bit build 8.
    return AudioUnitSetProperty(unit, id, scope, element, &value, sizeof value);
}

// One instance of a unit, disposed of with the object.
class Unit
{
public:
    explicit Unit(OSType subType)
    {
        const AudioComponentDescription d = effectDescription(subType);
        // EXPECT rather than ASSERT, whose return statement a constructor does not allow.
        EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &m_unit), kAudioUnitNoErr);
    }
    ~Unit() { AudioComponentInstanceDispose(m_unit); }
    Unit(const Unit &) = delete;
    Unit &operator=(const Unit &) = delete;

    AudioUnit get() const { return m_unit; }

    // The tap's set-up: format on both sides, input callback, slice limit, initialise.
    OSStatus setUp(AURenderCallbackStruct input, uint32_t channels = 2, uint32_t maxFrames = 1024,
                   double rate = kRate)
    {
        const AudioStreamBasicDescription f = AudioStreamBasicDescription::floatNonInterleaved(rate, channels);
        // The braced list makes all four calls, in order, before the loop looks at a result; the
        // first error is returned and initialising is not reached.
        for (OSStatus s : {setProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, f),
                           setProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, f),
                           setProperty(m_unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, input),
                           setProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, maxFrames)})
            if (s != kAudioUnitNoErr)
                return s;
        return AudioUnitInitialize(m_unit);
    }

    void set(AudioUnitParameterID id, float value)
    {
        EXPECT_EQ(AudioUnitSetParameter(m_unit, id, kAudioUnitScope_Global, 0, value, 0), kAudioUnitNoErr) << id;
    }
    float get(AudioUnitParameterID id) const
    {
        // NAN equals nothing, so a failed read cannot pass a later comparison.
        float value = NAN;
        EXPECT_EQ(AudioUnitGetParameter(m_unit, id, kAudioUnitScope_Global, 0, &value), kAudioUnitNoErr) << id;
        return value;
    }

    // Renders `frames` in slices of `slice` into `out` (appended, one vector per channel).
    OSStatus render(size_t frames, uint32_t slice, Planar &out, uint32_t channels = 2)
    {
        out.resize(channels);
        for (size_t done = 0; done < frames;) {
            // The last slice may be short: 2500 frames by 1024 go as 1024, 1024 and 452.
            const uint32_t n = uint32_t(std::min<size_t>(slice, frames - done));
            AudioBufferList list;
            list.mNumberBuffers = channels;
            for (uint32_t c = 0; c < channels; ++c) {
                // Resized before the pointer is taken, because growing may move the storage. The
                // buffer size is in bytes, four per float.
                out[c].resize(done + n);
                list.mBuffers[c] = {1, n * 4, out[c].data() + done};
            }
            AudioUnitRenderActionFlags flags = 0;
            AudioTimeStamp stamp;
            stamp.mSampleTime = double(m_sampleTime);
            stamp.mFlags = kAudioTimeStampSampleTimeValid;
            if (const OSStatus s = AudioUnitRender(m_unit, &flags, &stamp, 0, n, &list); s != kAudioUnitNoErr)
                return s;
            // Advanced only after a slice succeeds; a failed one leaves the clock where it was.
            m_sampleTime += n;
            done += n;
        }
        return kAudioUnitNoErr;
    }
    Planar render(size_t frames, uint32_t slice = 1024, uint32_t channels = 2)
    {
        Planar out;
        EXPECT_EQ(render(frames, slice, out, channels), kAudioUnitNoErr);
        return out;
    }

private:
    AudioUnit m_unit = nullptr;
    int64_t m_sampleTime = 0;
};

inline std::vector<float> sine(double hz, size_t frames, float amplitude = 0.5f, double rate = kRate)
{
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = amplitude * float(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return s;
}

inline double rms(const std::vector<float> &s, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    // An empty range gives 0 instead of dividing by zero.
    return std::sqrt(sum / double(std::max<size_t>(1, to - from)));
}

inline double decibels(double ratio)
{
    // Factor 20 because the ratio is of amplitudes: 2 gives about 6.02 dB, and 0 gives minus
    // infinity.
    return 20 * std::log10(ratio);
}

} // namespace audiotest
