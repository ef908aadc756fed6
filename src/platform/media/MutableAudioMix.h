#pragma once

#include "platform/media/AudioMix.h"

class MutableAudioMix : public AudioMix
{
public:
    static MutableAudioMixRef audioMix();

    // The list is taken as given: the mix shares the parameter objects with the caller, so
    // later edits of those parameters show in this mix (and not in its copies). Nulls are
    // dropped.
    void setInputParameters(std::vector<AudioMixInputParametersRef> inputParameters);

private:
    MutableAudioMix() = default;
};
