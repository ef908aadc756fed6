#pragma once

#include "Kernel.h"

class ColorKernel;
class GeneralKernel;
class WarpKernel;

// Named kernels (the compiled-in counterparts of kernel resources). Built here: "mix",
// "sourceover", "alpha", "hsl", "tinyplanet"; effects register theirs under their resource
// names. Thread-safe.
//
// "mix"        colour; (sampler A, sampler B, w) → A·w + B·(1 − w), w not clamped. Callers
//              pass A's extent as the domain.
// "sourceover" general; (sampler background, sampler image) → image + background·(1 − image.a).
//              Callers pass the background's extent.
// "alpha"      colour; (sampler) → (r, g, b, max(r, g, b)) of the premultiplied input:
//              black becomes transparent.
// "hsl"        colour; (sampler, saturation, luminosity, contrast); identity at (1, 1, 1);
//              luminosity above 1 brightens, below 1 darkens.
// "tinyplanet" warp; (sampler, size, zoom, planet size, angle, fusion) → the frame as a little
//              planet; the mapping is told in TinyPlanetWarp.h.
class KernelRegistry {
public:
    // Null (with a warning) when unknown.
    static KernelRef kernelWithName(const QString &name);
    // Typed look-ups: null when unknown or of another kind.
    static std::shared_ptr<const ColorKernel> colorKernelWithName(const QString &name);
    static std::shared_ptr<const GeneralKernel> generalKernelWithName(const QString &name);
    static std::shared_ptr<const WarpKernel> warpKernelWithName(const QString &name);
    // Adds or replaces a named kernel.
    static void registerKernel(const QString &name, KernelRef kernel);
};
