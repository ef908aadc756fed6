#pragma once

#include "platform/image/KernelMath.h"

#include <QString>

#include <array>
#include <optional>

// One colour grade, the recipe of a generated look. Each step is skipped at its identity
// value, so the default grade leaves every colour as it is. Steps, in order:
//   white balance ("temp" warm > 0 > cool, "tint" magenta > 0 > green),
//   per-channel "lift", "gamma" and "gain",
//   monochrome channel mixer ("mono" = red, green, blue weights),
//   "sat"uration and "vib"rance about the Rec. 709 luma,
//   "hue" rotation about the grey axis (degrees),
//   split toning: "shadows" and "highlights" = hue in degrees : amount, with "balance",
//   contrast S-curve ("contrast") plus a per-channel one ("curve", cross-process),
//   "fade" (blacks lifted towards grey),
// and the result clamped to 0–1. Split toning adds colour without changing the luma, and
// every step keeps the grey axis rising as long as the curve strengths stay within −1…1,
// which the parser enforces.
//
// A recipe is text, "key=value" pairs separated by spaces; three-channel values are written
// "r,g,b" (or one value for all three), split-toning values "hue:amount".
class LookGrade
{
public:
    double temperature = 0, tint = 0;
    std::array<double, 3> lift{0, 0, 0}, gamma{1, 1, 1}, gain{1, 1, 1};
    bool monochrome = false;
    std::array<double, 3> mixer{kernelmath::kLuma709Red, kernelmath::kLuma709Green, kernelmath::kLuma709Blue};
    double saturation = 1, vibrance = 0, hue = 0;
    double shadowHue = 0, shadowAmount = 0, highlightHue = 0, highlightAmount = 0, balance = 0;
    double contrast = 0;
    std::array<double, 3> curve{0, 0, 0};
    double fade = 0;

    // The grade of a recipe, or nothing (with a reason) for an unknown key, a malformed or
    // non-finite value or one out of its range.
    static std::optional<LookGrade> fromRecipe(const QString &recipe, QString *error = nullptr);

    // Encoded RGB in 0–1 → graded RGB in 0–1.
    void apply(const float in[3], float out[3]) const;
    // The same in its two parts: the per-channel steps (white balance, lift, gamma, gain),
    // which a caller may tabulate, then the steps that mix the channels.
    float applyChannel(int channel, float value) const;
    void applyMixing(const float in[3], float out[3]) const;

    // True when the grade gives grey for every colour: a mixer with no toning after it.
    bool isNeutralMonochrome() const;

private:
    // Precomputed on parse.
    void prepare();
    float m_wb[3] = {1, 1, 1};
    float m_hueMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float m_shadowTone[3] = {0, 0, 0}, m_highlightTone[3] = {0, 0, 0};
    float m_curve[3] = {0, 0, 0};
    bool m_hasGamma = false, m_hasHue = false;
};
