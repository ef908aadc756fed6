#pragma once

#include "platform/audio/AudioUnitInstance.h"

#include <atomic>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

// 'aufc' 'nutp': pitch shifting at an unchanged rate, by Rubber Band's real-time stretcher
// (time ratio 1, pitch scale 2^(cents / 1200)). Parameter 1: pitch (cents).
//
// A render delivers exactly the frames asked. The stretcher's own delay is compensated:
// after every reset the unit feeds it the start padding it asks for and drops the delayed
// start of its output, so output frame k is input frame k shifted in pitch. To do that
// the unit pulls its input ahead of its output; kAudioUnitProperty_Latency reports by how
// much (input frames pulled less output frames rendered, in seconds) as of the last render.
// A pitch changed while rendering takes effect smoothly and may move that lead a little.
class NewTimePitchUnit : public AudioUnitInstance
{
public:
    static AudioUnitInstance *make(const AudioComponentDescription &description);
    ~NewTimePitchUnit() override;

    // The stretcher's option flags (Rubber Band's values), so that a comparison can run
    // another program's stretcher the same way.
    static int stretcherOptions();

protected:
    bool allocate() override;
    void deallocate() override;
    void resetState() override;
    void parametersChanged() override;
    OSStatus renderFrames(AudioUnitRenderActionFlags *flags, const AudioTimeStamp &timeStamp, uint32_t frames,
                          AudioBufferList &ioData) override;
    double latencySeconds() const override { return m_latencySeconds.load(std::memory_order_relaxed); }

private:
    explicit NewTimePitchUnit(const AudioComponentDescription &description);
    double pitchScale() const;
    // Empties the stretcher and primes it for `scale`: start padding in, delay to drop.
    void restart(double scale);
    // At initialise: how late the output of a warmed-up stretcher comes at scale 1.
    void measureExtraDelay();
    // Output into `out` until `frames` are there (after the delay to drop); `feed(n)` puts
    // the next n input frames in m_input and returns its status. Returns the frames made.
    template<typename Feed>
    int64_t stretch(float *const *out, int64_t frames, Feed &&feed);

    std::unique_ptr<RubberBand::RubberBandStretcher> m_stretcher;
    std::vector<float> m_memory; // input, then scratch for dropped output, per channel
    float *m_input[2] = {};
    float *m_scratch[2] = {};
    double m_scale = 1.0;
    double m_extraDelay = 0; // output frames at scale 1, see measureExtraDelay()
    int64_t m_toDrop = 0; // delayed start of the stretcher's output still to drop
    int64_t m_pulled = 0;
    int64_t m_rendered = 0;
    std::atomic<double> m_latencySeconds{0};
};
