#pragma once

#include "platform/audio/AudioUnitInstance.h"
#include "platform/audio/SincResampler.h"

#include <atomic>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

// 'aufc' 'nutp': pitch shifting at an unchanged rate. Parameter 1: pitch (cents).
//
// The shift is made in two steps: Rubber Band's real-time stretcher lengthens the sound by
// the pitch scale s = 2^(cents / 1200) without changing its pitch, and a band-limited
// resampler reads s samples for every one it gives, which brings the length back and
// multiplies the frequencies by s. The library's own pitch shifting does the same with a
// resampler that costs more than the stretching itself. The stretcher's work follows the
// length of what it makes, so for a pitch raised the resampler goes first (the stretcher
// makes the output's length from a shortened input) and for a pitch lowered it goes last
// (the stretcher makes a shortened sound that the resampler reads slowly). The order is
// chosen at each reset; a pitch moved while rendering keeps it, which is as exact and only
// costs more.
//
// A render delivers exactly the frames asked, and output frame k is input frame k shifted
// in pitch: after every reset the unit feeds the stretcher the start padding it asks for
// and drops the delayed start of its output. To do that the unit pulls its input ahead of
// its output; kAudioUnitProperty_Latency reports by how much (input frames pulled less
// output frames rendered, in seconds) as of the last render. A pitch changed while
// rendering takes effect smoothly and may move that lead a little.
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
    // How many samples of the stretched sound come before the one that lines up with input
    // frame 0, for a stretch by s: offset + perScale * s.
    struct Delay
    {
        double offset = 0;
        double perScale = 0;
        double at(double scale) const { return offset + perScale * scale; }
    };

    explicit NewTimePitchUnit(const AudioComponentDescription &description);
    double pitchScale() const;
    // Empties the stretcher and primes it for `scale` in the order given: start padding in,
    // delay to drop.
    void restart(double scale, bool resampleFirst);
    // At initialise: the stretcher's delay, measured (once per rate and channel count).
    Delay measureDelay();
    // Output into `out` until `frames` are there; `feed(into, n)` puts the next n input
    // frames in `into` (one pointer per channel) and returns its status. Returns the frames
    // made.
    template<typename Feed>
    int64_t produce(float *const *out, int64_t frames, Feed &&feed);
    // One block of output by each order; false when the input failed or the stretcher gave
    // nothing for all the input one render may pull.
    template<typename Feed>
    bool stretchThenResample(float *const *out, int64_t frames, Feed &&feed, int64_t &pulledNow, int64_t limit);
    template<typename Feed>
    bool resampleThenStretch(float *const *out, int64_t frames, Feed &&feed, int64_t &pulledNow, int64_t limit);
    // Drops the kept samples that no read at m_position or later can reach.
    void forgetKept();

    std::unique_ptr<RubberBand::RubberBandStretcher> m_stretcher;
    SincResampler m_resampler;
    std::vector<float> m_memory;
    float *m_input[2] = {}; // what the stretcher is fed, maximumFrames() per channel
    // What the resampler reads: the stretcher's output when it stretches first, the pulled
    // input when it resamples first; from the oldest sample a read may still reach back to.
    float *m_kept[2] = {};
    int64_t m_keptFill = 0;
    int64_t m_keptCapacity = 0;
    double m_position = 0; // of the resampler's next read in m_kept
    bool m_resampleFirst = false;
    double m_scale = 1.0;
    Delay m_delay;
    int64_t m_toDrop = 0; // delayed start of the stretcher's output still to drop
    int64_t m_pulled = 0;
    int64_t m_rendered = 0;
    std::atomic<double> m_latencySeconds{0};
};
