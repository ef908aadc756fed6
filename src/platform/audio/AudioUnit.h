#pragma once

#include "platform/media/AudioBufferList.h"
#include "platform/media/AudioStreamBasicDescription.h"

#include <cstdint>

// The audio-unit component interface: effect units found by their type, subtype and
// manufacturer codes, made into instances, given a stream format, an input render callback
// and a maximum slice length, initialised, then rendered slice by slice; each unit pulls
// its input through the callback.
//
// What the units here accept:
// - Linear PCM, 32-bit float, native endian, non-interleaved (one buffer per channel), one
//   or two channels, any positive sample rate up to 768 kHz; the input and output formats
//   (element 0) must be equal when the unit is initialised.
// - Parameters in the global scope, element 0. Values are clamped to the parameter's range
//   (a value that is not a number is refused and the old value kept).
//
// Threads:
// - AudioUnitSetParameter, AudioUnitGetParameter and AudioUnitReset may be called from any
//   thread at any time, also while another thread renders: they take no lock and never
//   wait. A parameter set is in force from the next render that starts after it; a reset
//   clears the unit's memory (filter state, reverb tail, stretcher) at the start of the
//   next render.
// - Everything else (properties, initialise, uninitialise, render, dispose) is called by
//   one thread at a time for a given unit; properties that change the unit's layout are
//   refused while it is initialised.
// - AudioUnitRender allocates nothing, takes no lock and never waits; the input callback it
//   calls runs on the rendering thread.

using OSStatus = int32_t;
using OSType = uint32_t;

using AudioUnitPropertyID = uint32_t;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;
using AudioUnitParameterID = uint32_t;
using AudioUnitParameterValue = float;
using AudioUnitRenderActionFlags = uint32_t;

constexpr OSStatus kAudioUnitNoErr = 0;
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
constexpr OSStatus kAudioUnitErr_Initialized = -10849;
constexpr OSStatus kAudioUnitErr_InvalidParameterValue = -66743;

constexpr AudioUnitScope kAudioUnitScope_Global = 0;
constexpr AudioUnitScope kAudioUnitScope_Input = 1;
constexpr AudioUnitScope kAudioUnitScope_Output = 2;

// Component codes.
constexpr OSType kAudioUnitType_Effect = makeFourCharCode("aufx");
constexpr OSType kAudioUnitType_FormatConverter = makeFourCharCode("aufc");
constexpr OSType kAudioUnitSubType_LowShelfFilter = makeFourCharCode("lshf");
constexpr OSType kAudioUnitSubType_BandPassFilter = makeFourCharCode("bpas");
constexpr OSType kAudioUnitSubType_NewTimePitch = makeFourCharCode("nutp");
constexpr OSType kAudioUnitSubType_MatrixReverb = makeFourCharCode("mrev");
constexpr OSType kAudioUnitSubType_NBandEQ = makeFourCharCode("nbeq");
constexpr OSType kAudioUnitManufacturer_Apple = makeFourCharCode("appl");

// Properties.
// AudioStreamBasicDescription; input or output scope, element 0.
constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
// Float64, read only: seconds by which the unit's input runs ahead of its output.
constexpr AudioUnitPropertyID kAudioUnitProperty_Latency = 12;
// UInt32, global scope: the longest slice AudioUnitRender accepts (and the longest the unit
// asks of its input callback). 1156 until set.
constexpr AudioUnitPropertyID kAudioUnitProperty_MaximumFramesPerSlice = 14;
// AURenderCallbackStruct, input scope, element 0.
constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
// UInt32, global scope, N-band equaliser only: bands in use (1 to the maximum).
constexpr AudioUnitPropertyID kAUNBandEQProperty_NumberOfBands = 2200;
// UInt32, read only, N-band equaliser only.
constexpr AudioUnitPropertyID kAUNBandEQProperty_MaxNumberOfBands = 2201;

// Parameters (global scope, element 0).
// Low shelf: cutoff 10 to 200 Hz (80); gain -40 to 40 dB (0).
constexpr AudioUnitParameterID kAULowShelfParam_CutoffFrequency = 0;
constexpr AudioUnitParameterID kAULowShelfParam_Gain = 1;
// Band pass: centre 20 Hz to half the sample rate (5000); bandwidth 100 to 12000 cents (600).
constexpr AudioUnitParameterID kBandpassParam_CenterFrequency = 0;
constexpr AudioUnitParameterID kBandpassParam_Bandwidth = 1;
// Time-pitch: pitch -2400 to 2400 cents (0).
constexpr AudioUnitParameterID kNewTimePitchParam_Pitch = 1;
// Matrix reverb: dry/wet 0 to 100 % (100); small/large 0 to 100 % (50).
constexpr AudioUnitParameterID kReverbParam_DryWetMix = 0;
constexpr AudioUnitParameterID kReverbParam_SmallLargeMix = 1;
// N-band equaliser: global gain -96 to 24 dB (0); for band i, 1000 + i bypass 0 or 1 (0),
// 2000 + i filter type (parametric only), 3000 + i frequency 20 Hz to half the sample
// rate (1000), 4000 + i gain -96 to 24 dB (0), 5000 + i bandwidth 0.05 to 5 octaves (0.5).
constexpr AudioUnitParameterID kAUNBandEQParam_GlobalGain = 0;
constexpr AudioUnitParameterID kAUNBandEQParam_BypassBand = 1000;
constexpr AudioUnitParameterID kAUNBandEQParam_FilterType = 2000;
constexpr AudioUnitParameterID kAUNBandEQParam_Frequency = 3000;
constexpr AudioUnitParameterID kAUNBandEQParam_Gain = 4000;
constexpr AudioUnitParameterID kAUNBandEQParam_Bandwidth = 5000;
constexpr uint32_t kAUNBandEQFilterType_Parametric = 0;

struct AudioComponentDescription
{
    OSType componentType = 0; // 0 matches any type in AudioComponentFindNext
    OSType componentSubType = 0; // 0 matches any
    OSType componentManufacturer = 0; // 0 matches any
    uint32_t componentFlags = 0;
    uint32_t componentFlagsMask = 0;
};

enum AudioTimeStampFlags : uint32_t {
    kAudioTimeStampSampleTimeValid = 1u << 0,
    kAudioTimeStampHostTimeValid = 1u << 1,
};

struct AudioTimeStamp
{
    double mSampleTime = 0;
    uint64_t mHostTime = 0;
    double mRateScalar = 0;
    uint32_t mFlags = 0;
};

// Called by a unit for its input: fill `ioData` (buffers of the unit, in its format, with
// room for `inNumberFrames`) with the next `inNumberFrames` frames. A non-zero result fails
// the unit's render with that status. The callback may instead point the buffers at
// samples of its own, which the unit then copies.
using AURenderCallback = OSStatus (*)(void *inRefCon, AudioUnitRenderActionFlags *ioActionFlags,
                                      const AudioTimeStamp *inTimeStamp, uint32_t inBusNumber,
                                      uint32_t inNumberFrames, AudioBufferList *ioData);

struct AURenderCallbackStruct
{
    AURenderCallback inputProc = nullptr;
    void *inputProcRefCon = nullptr;
};

struct OpaqueAudioComponent;
using AudioComponent = const OpaqueAudioComponent *;
class AudioUnitInstance;
using AudioComponentInstance = AudioUnitInstance *;
using AudioUnit = AudioComponentInstance;

// The first component after `inComponent` (null: from the first) that matches `inDesc`;
// null when there is none.
AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription *inDesc);
// Its description; false for a null component.
bool AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription *outDesc);

OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance *outInstance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void *inData, uint32_t inDataSize);
// `ioDataSize` gives the room at `outData` and receives the size written.
OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void *outData, uint32_t *ioDataSize);

// Allocates everything the unit renders with; a second call does nothing.
OSStatus AudioUnitInitialize(AudioUnit inUnit);
OSStatus AudioUnitUninitialize(AudioUnit inUnit);

OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               uint32_t inBufferOffsetInFrames);
OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue *outValue);

// Renders `inNumberFrames` (at most the maximum frames per slice) into `ioData`: one buffer
// per channel, each with room for the frames; a buffer whose mData is null is pointed at
// the unit's own memory. The unit pulls its input through its render callback. On an error
// the buffers hold silence.
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags *ioActionFlags,
                         const AudioTimeStamp *inTimeStamp, uint32_t inOutputBusNumber, uint32_t inNumberFrames,
                         AudioBufferList *ioData);

// Clears the unit's memory at the start of its next render (global scope, element 0).
OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement);
