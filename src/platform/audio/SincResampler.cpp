#include "platform/audio/SincResampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sincresampler {

// 24 zero crossings a side with a Kaiser window of beta 8.5 (sidelobes near -86 dB) give a
// transition band of about a fifth of the Nyquist frequency; a cutoff at 0.9 of the
// output's Nyquist puts it between 0.8 and 1.0, so the band to 19 kHz at 48 kHz passes
// within 0.1 dB and nothing folds back.
constexpr int kZeroCrossings = 24;
constexpr double kBeta = 8.5;
constexpr double kCutoff = 0.9;
// Phases of the table, mixed linearly: the error of that mix stays below -80 dB.
constexpr int kPhases = 128;
// Points of the prototype per zero crossing, also mixed linearly (error below -110 dB).
constexpr int kPrototypeSteps = 1024;
// The tap loops run over whole groups of this many, which the compiler keeps in vectors.
constexpr int kGroup = 8;

double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 40 && term > 1e-17 * sum; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

double cutoffFor(double step)
{
    return kCutoff / std::max(1.0, step);
}

} // namespace sincresampler

int SincResampler::tapsFor(double step) const
{
    using namespace sincresampler;
    const int reach = int(std::ceil(kZeroCrossings / cutoffFor(step)));
    return (2 * reach + kGroup - 1) / kGroup * kGroup;
}

void SincResampler::allocate(double largestStep)
{
    using namespace sincresampler;
    const int points = kZeroCrossings * kPrototypeSteps;
    m_prototype.assign(size_t(points) + 2, 0.0f);
    const double norm = besselI0(kBeta);
    for (int i = 0; i <= points; ++i) {
        const double x = double(i) / kPrototypeSteps;
        const double r = x / kZeroCrossings;
        const double sinc = i == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        m_prototype[size_t(i)] = float(sinc * besselI0(kBeta * std::sqrt(std::max(0.0, 1 - r * r))) / norm);
    }
    m_largestTaps = tapsFor(std::max(1.0, largestStep));
    m_table.assign(size_t(kPhases + 1) * size_t(m_largestTaps), 0.0f);
    m_coefficients.assign(size_t(m_largestTaps), 0.0f);
    m_step = 0;
    setStep(1.0);
}

void SincResampler::deallocate()
{
    m_prototype = {};
    m_table = {};
    m_coefficients = {};
    m_step = 0;
    m_taps = m_largestTaps = 0;
}

void SincResampler::setStep(double step)
{
    using namespace sincresampler;
    if (step == m_step || m_prototype.empty())
        return;
    m_step = step;
    m_taps = std::min(tapsFor(step), m_largestTaps);
    const int reach = m_taps / 2;
    const double fc = cutoffFor(step);
    const double last = double(kZeroCrossings * kPrototypeSteps);
    for (int phase = 0; phase <= kPhases; ++phase) {
        float *row = m_table.data() + size_t(phase) * size_t(m_taps);
        const double frac = double(phase) / kPhases;
        double sum = 0;
        for (int t = 0; t < m_taps; ++t) {
            const double at = std::abs(double(t - reach + 1) - frac) * fc * kPrototypeSteps;
            double value = 0;
            if (at < last) {
                const auto i = size_t(at);
                const double w = at - double(i);
                value = m_prototype[i] + w * (m_prototype[i + 1] - m_prototype[i]);
            }
            row[t] = float(value);
            sum += value;
        }
        for (int t = 0; t < m_taps; ++t)
            row[t] = float(row[t] / sum);
    }
}

void SincResampler::read(const float *const *in, int channels, double start, uint32_t frames, float *const *out)
{
    using namespace sincresampler;
    const int taps = m_taps;
    const int reach = taps / 2;
    float *coefficients = m_coefficients.data();
    for (uint32_t k = 0; k < frames; ++k) {
        const double at = start + double(k) * m_step;
        const double whole = std::floor(at);
        const double scaled = (at - whole) * kPhases;
        const int phase = std::min(int(scaled), kPhases - 1);
        const float w = float(scaled - phase);
        const float *row0 = m_table.data() + size_t(phase) * size_t(taps);
        const float *row1 = row0 + taps;
        for (int t = 0; t < taps; ++t)
            coefficients[t] = row0[t] + w * (row1[t] - row0[t]);
        const auto first = int64_t(whole) - reach + 1;
        for (int c = 0; c < channels; ++c) {
            const float *x = in[c] + first;
            float acc[kGroup] = {};
            for (int t = 0; t < taps; t += kGroup)
                for (int j = 0; j < kGroup; ++j)
                    acc[j] += coefficients[t + j] * x[t + j];
            out[c][k] = ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
        }
    }
}
