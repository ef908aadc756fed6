/*
 * Designs second-order filters (low shelf, band-pass, peaking) and runs them in place over float
 * channels. The design functions first pull the frequency, and for the band filters the width,
 * below half the sample rate, then return coefficients divided by a0. process() applies the set
 * held in m_c and carries two values of history per channel from one block to the next, until
 * reset() clears them.
 */
#include "platform/audio/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace biquad {

// Highest centre, and highest band edge, as fractions of the sample rate.
constexpr double kTopCentre = 0.45;
constexpr double kTopEdge = 0.49;
// A width of 0 would make alpha 0 and put the poles on the unit circle, where the filter rings
// without decay.
constexpr double kNarrowestOctaves = 0.01;

struct Band
{
    // Centre in radians per sample: 1 kHz at 48 kHz is about 0.131.
    double w0;
    double octaves;
};

// Limits the width so that the upper edge, centre * 2^(octaves / 2), stays within 0.49 of the
// rate. At 48 kHz with a 12 kHz centre, widest is 2 * log2(23520 / 12000), about 1.94 octaves.
// Even at the top centre it is about 0.25, above the narrowest width, so the clamp's bounds stay
// in order.
Band keepBelowNyquist(double sampleRate, double centreHz, double octaves)
{
    const double centre = std::clamp(centreHz, 1.0, kTopCentre * sampleRate);
    const double widest = 2.0 * std::log2(kTopEdge * sampleRate / centre);
    return {2.0 * std::numbers::pi * centre / sampleRate, std::clamp(octaves, kNarrowestOctaves, widest)};
}

// α of the cookbook's band designs for a width in octaves.
double bandAlpha(const Band &band)
{
    // Not zero, since the clamped centre keeps w0 between 0 and 0.9π; the division below relies on
    // that.
    const double s = std::sin(band.w0);
    return s * std::sinh(std::numbers::ln2 / 2.0 * band.octaves * band.w0 / s);
}

Biquad::Coefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2)
{
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

} // namespace biquad

Biquad::Coefficients Biquad::lowShelf(double sampleRate, double cutoffHz, double gainDb)
{
    // A is the square root of the linear gain: +6 dB gives about 1.41, and the response at 0 Hz is
    // A², about 2. At 0 dB A is 1, numerator and denominator match, and the signal passes
    // unchanged.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * std::clamp(cutoffHz, 1.0, biquad::kTopCentre * sampleRate) / sampleRate;
    const double c = std::cos(w0);
    // Slope 1: α = sin(w0) / 2 · √2.
    const double twoSqrtAAlpha = 2.0 * std::sqrt(A) * std::sin(w0) / std::numbers::sqrt2;
    return biquad::normalised(A * ((A + 1) - (A - 1) * c + twoSqrtAAlpha), 2 * A * ((A - 1) - (A + 1) * c),
                              A * ((A + 1) - (A - 1) * c - twoSqrtAAlpha), (A + 1) + (A - 1) * c + twoSqrtAAlpha,
                              -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - twoSqrtAAlpha);
}

Biquad::Coefficients Biquad::bandPass(double sampleRate, double centreHz, double octaves)
{
    const biquad::Band band = biquad::keepBelowNyquist(sampleRate, centreHz, octaves);
    const double alpha = biquad::bandAlpha(band);
    const double c = std::cos(band.w0);
    // The gain is 1 at the centre whatever the width, and 0 at 0 Hz and at half the sample rate.
    return biquad::normalised(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad::Coefficients Biquad::peaking(double sampleRate, double centreHz, double gainDb, double octaves)
{
    const biquad::Band band = biquad::keepBelowNyquist(sampleRate, centreHz, octaves);
    const double A = std::pow(10.0, gainDb / 40.0);
    const double alpha = biquad::bandAlpha(band);
    const double c = std::cos(band.w0);
    // Gain at the centre is A²: -12 dB gives A of about 0.5 and a gain of about 0.25. Far from the
    // centre it returns to 1.
    return biquad::normalised(1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
}

void Biquad::reset()
{
    std::fill(std::begin(m_z1), std::end(m_z1), 0.0);
    std::fill(std::begin(m_z2), std::end(m_z2), 0.0);
}

void Biquad::process(float *const *samples, int channels, uint32_t frames)
{
    const double b0 = m_c.b0, b1 = m_c.b1, b2 = m_c.b2, a1 = m_c.a1, a2 = m_c.a2;
    if (channels == 2) {
        // Both channels in one loop: each recursion is a serial chain of multiply-adds, and
        // two independent chains keep the arithmetic units twice as busy.
        float *l = samples[0];
        float *r = samples[1];
        // History is worked on in locals and written back after the loop, so the next block
        // continues without a break.
        double lz1 = m_z1[0], lz2 = m_z2[0], rz1 = m_z1[1], rz2 = m_z2[1];
        for (uint32_t i = 0; i < frames; ++i) {
            const double lx = l[i];
            const double rx = r[i];
            const double ly = b0 * lx + lz1;
            const double ry = b0 * rx + rz1;
            // z1 needs the old z2, so it is updated first. From cleared history, an input of 1
            // then 0 gives b0, then b1 - a1 * b0.
            lz1 = b1 * lx - a1 * ly + lz2;
            rz1 = b1 * rx - a1 * ry + rz2;
            lz2 = b2 * lx - a2 * ly;
            rz2 = b2 * rx - a2 * ry;
            l[i] = float(ly);
            r[i] = float(ry);
        }
        m_z1[0] = lz1, m_z2[0] = lz2, m_z1[1] = rz1, m_z2[1] = rz2;
        return;
    }
    // Channels beyond kMaxChannels have no history and are left unfiltered.
    for (int ch = 0; ch < std::min(channels, kMaxChannels); ++ch) {
        float *x = samples[ch];
        double z1 = m_z1[ch], z2 = m_z2[ch];
        for (uint32_t i = 0; i < frames; ++i) {
            const double in = x[i];
            const double y = b0 * in + z1;
            // Feeds back the double y, not the value rounded to float for output, so rounding does
            // not build up in the recursion.
            z1 = b1 * in - a1 * y + z2;
            z2 = b2 * in - a2 * y;
            x[i] = float(y);
        }
        m_z1[ch] = z1, m_z2[ch] = z2;
    }
}
