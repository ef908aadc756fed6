/*
 * Creates an empty editable mix and replaces its whole parameter list at once, after compacting
 * null entries out of it.
 */
#include "platform/media/MutableAudioMix.h"

#include <algorithm>

MutableAudioMixRef MutableAudioMix::audioMix()
{
    return MutableAudioMixRef(new MutableAudioMix());
}

void MutableAudioMix::setInputParameters(std::vector<AudioMixInputParametersRef> inputParameters)
{
    inputParameters.erase(std::remove(inputParameters.begin(), inputParameters.end(), nullptr), inputParameters.end());
    m_inputParameters = std::move(inputParameters);
}
