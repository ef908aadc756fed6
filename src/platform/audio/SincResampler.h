#pragma once

#include <cstdint>
#include <vector>

// Band-limited reading of a sampled signal at fractional positions, `step` input samples
// apart: a Kaiser-windowed sinc whose cutoff follows the step. Read faster than one input
// sample per output (a pitch raised after a time stretch), it removes what would fold back
// below the output's Nyquist frequency; read slower, it interpolates. The filter is
// symmetric, so a read at position p is centred on p: it adds no delay.
//
// The taps come from a polyphase table made for the current step from a finely sampled
// prototype, two neighbouring phases mixed linearly; a new step remakes the table in a few
// tens of microseconds without allocating, so the step may follow a parameter while
// rendering. Coefficients are shared by the channels, and each phase sums to exactly one,
// so a constant passes unchanged.
class SincResampler
{
public:
    static constexpr int kMaxChannels = 2;

    // Memory for every step up to `largestStep`; not for the render thread.
    void allocate(double largestStep);
    void deallocate();

    // Render thread: the distance between successive reads, in input samples (at most the
    // largest step given to allocate()).
    void setStep(double step);
    double step() const { return m_step; }

    // A read at position p uses input samples floor(p) - reach() + 1 … floor(p) + reach().
    int reach() const { return m_taps / 2; }
    // reach() at the largest step.
    int largestReach() const { return m_largestTaps / 2; }

    // `frames` reads per channel at `start`, start + step, …: `in[c][i]` is input sample i of
    // channel c, valid over every index the reads use (negative ones included).
    void read(const float *const *in, int channels, double start, uint32_t frames, float *const *out);

private:
    int tapsFor(double step) const;

    std::vector<float> m_prototype; // the windowed sinc at kPrototypeSteps points per zero crossing
    std::vector<float> m_table;     // (kPhases + 1) rows of m_taps coefficients
    std::vector<float> m_coefficients; // one read's taps
    double m_step = 0;
    int m_taps = 0;
    int m_largestTaps = 0;
};
