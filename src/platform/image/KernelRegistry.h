#pragma once

#include "Kernel.h"

class ColorKernel;
class GeneralKernel;
class WarpKernel;

// Named kernels (the compiled-in counterparts of kernel resources). Built here: "mix",
// "sourceover", "alpha", "hsl", "GSChromaKeyFilter", "CKHsv", "tinyplanet"; effects register
// theirs under their resource names. Thread-safe.
//
// "mix"        colour; (sampler A, sampler B, w) → A·w + B·(1 − w), w not clamped. Callers
//              pass A's extent as the domain.
// "sourceover" general; (sampler background, sampler image) → image + background·(1 − image.a).
//              Callers pass the background's extent.
// "alpha"      colour; (sampler) → (r, g, b, max(r, g, b)) of the premultiplied input:
//              black becomes transparent.
// "hsl"        colour; (sampler, saturation, luminosity, contrast); identity at (1, 1, 1);
//              luminosity above 1 brightens, below 1 darkens.
// "GSChromaKeyFilter"
//              colour; (sampler image, sampler background, vector key (r, g, b, a)) → the
//              image mixed towards the background where its colour is near the key's:
//              d = the distance between the pixel's and the key's Rec. 709 colour
//              difference (Cb, Cr), from the pixel's straight colour and the key's
//              components as given; w = key a · (1 − smoothstep(0.08, 0.20, d));
//              out = image · (1 − w) + background · w, on premultiplied pixels. Luma does
//              not count: a pixel that differs from the key only in Y' is keyed as the key
//              itself. A key of alpha 0 keys nothing. Callers pass the image's extent and a
//              background cut to it.
// "CKHsv"      colour; (sampler, centre angle, angle width, value tolerance), angles in
//              degrees → the pixel made transparent where its hue (HSV, of its straight
//              colour) lies within width / 2 of the centre, measured round the circle
//              (centre 355, width 20 keys 345 … 360 and 0 … 5), its saturation is above 0
//              and its value (the largest component) is at least 1 − tolerance; every
//              other pixel unchanged. Greys and black have no hue and are never keyed.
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
