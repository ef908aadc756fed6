/*
 * Offers a C-style audio component interface over C++ unit classes. A fixed table pairs each
 * component's description with a factory function; callers search the table, make an instance from
 * the entry found, and pass that instance to the other calls, which forward to its methods. A null
 * unit is answered here with kAudio_ParamError, while the other arguments go on to the instance.
 * An instance belongs to the caller until it is disposed of.
 */
#include "platform/audio/AudioUnit.h"

#include "platform/audio/AudioUnitInstance.h"
#include "platform/audio/BiquadFilterUnit.h"
#include "platform/audio/MatrixReverbUnit.h"
#include "platform/audio/NBandEQUnit.h"
#include "platform/audio/NewTimePitchUnit.h"

#include <algorithm>
#include <exception>
#include <iterator>

// One table entry. Its address is the AudioComponent handle callers hold, and since the table
// lives as long as the program, handles are never freed.
struct OpaqueAudioComponent
{
    AudioComponentDescription description;
    AudioUnitInstance *(*make)(const AudioComponentDescription &description);
};

namespace audiounit {

constexpr AudioComponentDescription effect(OSType subType)
{
    return {kAudioUnitType_Effect, subType, kAudioUnitManufacturer_Apple, 0, 0};
}

// The order here is the order in which AudioComponentFindNext returns matches.
const OpaqueAudioComponent kComponents[] = {
    {effect(kAudioUnitSubType_LowShelfFilter), BiquadFilterUnit::makeLowShelf},
    {effect(kAudioUnitSubType_BandPassFilter), BiquadFilterUnit::makeBandPass},
    {{kAudioUnitType_FormatConverter, kAudioUnitSubType_NewTimePitch, kAudioUnitManufacturer_Apple, 0, 0},
     NewTimePitchUnit::make},
    {effect(kAudioUnitSubType_MatrixReverb), MatrixReverbUnit::make},
    {effect(kAudioUnitSubType_NBandEQ), NBandEQUnit::make},
};

bool matches(OSType wanted, OSType code)
{
    return wanted == 0 || wanted == code;
}

} // namespace audiounit

// Passing the previous result back in walks through all matches. Asking for kAudioUnitType_Effect
// with the other codes 0 gives low shelf, band pass, matrix reverb, N-band equaliser, then null;
// the time-pitch unit is skipped for its type. The flags and their mask play no part in matching.
AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription *inDesc)
{
    if (!inDesc)
        return nullptr;
    const OpaqueAudioComponent *it = std::begin(audiounit::kComponents);
    if (inComponent) {
        // The handle is looked up by address before stepping past it, so a pointer that is not
        // from this table gives null. After the last entry the loop below has nothing left to
        // visit.
        it = std::find_if(std::begin(audiounit::kComponents), std::end(audiounit::kComponents),
                          [inComponent](const OpaqueAudioComponent &c) { return &c == inComponent; });
        if (it == std::end(audiounit::kComponents))
            return nullptr;
        ++it;
    }
    for (; it != std::end(audiounit::kComponents); ++it) {
        const AudioComponentDescription &d = it->description;
        if (audiounit::matches(inDesc->componentType, d.componentType)
            && audiounit::matches(inDesc->componentSubType, d.componentSubType)
            && audiounit::matches(inDesc->componentManufacturer, d.componentManufacturer))
            return it;
    }
    return nullptr;
}

bool AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription *outDesc)
{
    if (!inComponent || !outDesc)
        return false;
    *outDesc = inComponent->description;
    return true;
}

// The output is set to null before anything can fail, so on every error after the first check the
// caller finds null there.
OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance *outInstance)
{
    if (!outInstance)
        return kAudio_ParamError;
    *outInstance = nullptr;
    if (!inComponent)
        return kAudio_ParamError;
    // Factories report failure by throwing; standard exceptions become a status here, so they
    // don't reach callers that only check return codes.
    try {
        *outInstance = inComponent->make(inComponent->description);
    } catch (const std::exception &) {
        return kAudioUnitErr_FailedInitialization;
    }
    return kAudioUnitNoErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance)
{
    if (!inInstance)
        return kAudio_ParamError;
    // The returned status is ignored, so the instance is deleted even if this reports an error.
    // The handle must not be used afterwards.
    inInstance->uninitialize();
    delete inInstance;
    return kAudioUnitNoErr;
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void *inData, uint32_t inDataSize)
{
    return inUnit ? inUnit->setProperty(inID, inScope, inElement, inData, inDataSize) : kAudio_ParamError;
}

OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void *outData, uint32_t *ioDataSize)
{
    return inUnit ? inUnit->getProperty(inID, inScope, inElement, outData, ioDataSize) : kAudio_ParamError;
}

OSStatus AudioUnitInitialize(AudioUnit inUnit)
{
    return inUnit ? inUnit->initialize() : kAudio_ParamError;
}

OSStatus AudioUnitUninitialize(AudioUnit inUnit)
{
    return inUnit ? inUnit->uninitialize() : kAudio_ParamError;
}

// The buffer offset is left unnamed and ignored: a change can't be timed to a frame within a
// slice.
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue, uint32_t)
{
    return inUnit ? inUnit->setParameter(inID, inScope, inElement, inValue) : kAudio_ParamError;
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue *outValue)
{
    return inUnit ? inUnit->getParameter(inID, inScope, inElement, outValue) : kAudio_ParamError;
}

// Only the unit is checked here; the bus number, frame count and buffers reach the instance as
// given.
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags *ioActionFlags,
                         const AudioTimeStamp *inTimeStamp, uint32_t inOutputBusNumber, uint32_t inNumberFrames,
                         AudioBufferList *ioData)
{
    return inUnit ? inUnit->render(ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData)
                  : kAudio_ParamError;
}

OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement)
{
    return inUnit ? inUnit->reset(inScope, inElement) : kAudio_ParamError;
}
