#pragma once

// An effect with audio of its own in the composition's audio mix (the music, soundtrack and
// equaliser effects, and the effects carrying a second video with sound).
class AudioMixFilter
{
public:
    virtual ~AudioMixFilter() = default;
    // Applies to the audio mix the inputs that differ from the values last applied.
    virtual void updateAudioMixState() = 0;
    // Mixes the effect's audio to silence and forgets the volume last applied.
    virtual void muteFilter() = 0;
    // The playback speed last applied to the mix (music effects; 1 for the others).
    virtual double speedMix() const { return 1.0; }
};
