/*
 * Duplicates a mix by duplicating each of its input parameters in order, giving either a fixed mix
 * or one that can be edited.
 */
#include "platform/media/AudioMix.h"

#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"

AudioMixRef AudioMix::copy() const
{
    std::shared_ptr<AudioMix> mix(new AudioMix());
    mix->m_inputParameters.reserve(m_inputParameters.size());
    // Sharing the pointers instead would let later changes to a mutable parameters object show
    // through in the copy.
    for (const AudioMixInputParametersRef &parameters : m_inputParameters)
        mix->m_inputParameters.push_back(parameters->copy());
    return mix;
}

MutableAudioMixRef AudioMix::mutableCopy() const
{
    MutableAudioMixRef mix = MutableAudioMix::audioMix();
    std::vector<AudioMixInputParametersRef> parameters;
    parameters.reserve(m_inputParameters.size());
    for (const AudioMixInputParametersRef &p : m_inputParameters)
        parameters.push_back(p->mutableCopy());
    mix->setInputParameters(std::move(parameters));
    return mix;
}
