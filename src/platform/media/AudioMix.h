#pragma once

#include "platform/media/AudioMixInputParameters.h"

#include <memory>
#include <vector>

class AudioMix;
class MutableAudioMix;
using AudioMixRef = std::shared_ptr<const AudioMix>;
using MutableAudioMixRef = std::shared_ptr<MutableAudioMix>;

// The per-track volume and processing of a composition's audio, in the order of its input
// parameters. An immutable mix (from copy()) holds copies of the parameters and may be read
// from any thread; the copies share the taps of the originals.
class AudioMix
{
public:
    virtual ~AudioMix() = default;

    AudioMixRef copy() const;
    MutableAudioMixRef mutableCopy() const;

    const std::vector<AudioMixInputParametersRef> &inputParameters() const { return m_inputParameters; }

protected:
    AudioMix() = default;
    AudioMix(const AudioMix &) = delete;
    AudioMix &operator=(const AudioMix &) = delete;

    std::vector<AudioMixInputParametersRef> m_inputParameters;
};
