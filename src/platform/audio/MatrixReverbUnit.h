#pragma once

#include "platform/audio/AudioUnitInstance.h"

#include <vector>

// 'aufx' 'mrev': a Freeverb-style room (eight damped feedback combs in parallel, then four
// all-passes in series, per channel, the right channel's delays a little longer for width),
// with the delays scaled from their 44.1 kHz lengths to the sample rate.
//
// Parameters: 0 dry/wet mix (%), an equal-power crossfade between the input and the room;
// 1 small/large mix (%), the room: from a small room (comb feedback 0.784, about a second
// of tail) to a large hall (0.952, several seconds). At 0 % wet the samples pass untouched
// and the room is not run; it starts empty when the mix comes back up.
class MatrixReverbUnit : public AudioUnitInstance
{
public:
    static AudioUnitInstance *make(const AudioComponentDescription &description);

protected:
    bool allocate() override;
    void deallocate() override;
    void resetState() override;
    void parametersChanged() override;
    void process(float *const *samples, uint32_t frames) override;

private:
    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;

    struct DelayLine
    {
        float *buffer = nullptr;
        int length = 0;
        int position = 0;
        float filterStore = 0; // the comb's damping low-pass
    };

    struct Tank
    {
        DelayLine combs[kCombs];
        DelayLine allpasses[kAllpasses];
    };

    explicit MatrixReverbUnit(const AudioComponentDescription &description);
    void runTank(Tank &tank, float *wet, uint32_t frames);

    std::vector<float> m_memory; // every delay line, then the two scratch signals
    Tank m_tanks[2];
    float *m_input = nullptr;
    float *m_wet[2] = {};
    float m_dryGain = 1;
    float m_wetGain = 0;
    float m_feedback = 0;
    bool m_resting = false; // the last slice was at 0 % wet
};
