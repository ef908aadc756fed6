#pragma once

#include <cstdint>

// One second-order section for up to two channels, with the designs of the audio-EQ
// cookbook (R. Bristow-Johnson) the filter units use. Transposed direct form II in double
// precision: a shelf at a few tens of hertz puts the poles within 1e-3 of the unit circle,
// where single precision would add audible noise.
class Biquad
{
public:
    static constexpr int kMaxChannels = 2;

    struct Coefficients
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0; // normalised by a0
    };

    // Low shelf of slope 1: `gainDb` below `cutoffHz`, 0 dB above, half the gain at the cutoff.
    static Coefficients lowShelf(double sampleRate, double cutoffHz, double gainDb);
    // Band pass with 0 dB at `centreHz` and `octaves` between its -3 dB edges.
    // The band and peaking designs keep the centre and the band's upper edge below the
    // Nyquist frequency (narrowing the band if need be), where the cookbook's formulas
    // would give infinite or unstable coefficients.
    static Coefficients bandPass(double sampleRate, double centreHz, double octaves);
    // Peaking equaliser: `gainDb` at `centreHz`, `octaves` wide between the half-gain points.
    static Coefficients peaking(double sampleRate, double centreHz, double gainDb, double octaves);

    void setCoefficients(const Coefficients &c) { m_c = c; }
    const Coefficients &coefficients() const { return m_c; }
    void reset();

    // In place; one pointer per channel (one or two channels).
    void process(float *const *samples, int channels, uint32_t frames);

private:
    Coefficients m_c;
    double m_z1[kMaxChannels] = {};
    double m_z2[kMaxChannels] = {};
};
