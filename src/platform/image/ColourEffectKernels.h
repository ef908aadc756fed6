#pragma once

// The named kernels of the colour and tone effects, registered with the KernelRegistry
// under their resource names. Each works on straight (unpremultiplied) encoded colour and is
// the identity at its identity values. Safe to call any number of times, from any thread.
//
// "tonecurvered", "tonecurvegreen", "tonecurveblue"
//     colour; (sampler) → the named channel in all three: (c, c, c, a). Prepares a picture
//     so that a filter working on every channel works on that one.
// "tonecurveredout", "tonecurvegreenout", "tonecurveblueout"
//     colour; (sampler result, sampler input) → the input with the named channel taken from
//     the result (alpha the input's).
// "CMYKKernel"
//     colour; (sampler, cyan, magenta, yellow, black) → the colour as C, M, Y, K with each
//     level added and clamped to 0–1, back to RGB.
// "levelExposure", "levelSaturation"
//     colour; (sampler O, sampler F, shadows, midtones, highlights, low, width, high) →
//     weights of shadows, midtones and highlights from F's luma (smooth steps at low and
//     high, each `width` wide), the weighted factor scaling O's colour (exposure) or its
//     distance from O's luma (saturation).
// "hsv"
//     colour; (sampler, saturation, value, contrast) → S and V scaled in HSV, then contrast
//     about 0.5.
// "lab"
//     colour; (sampler, saturation, lightness) → a and b scaled by the saturation and L by
//     the lightness in CIE L*a*b* (the encoded values read as sRGB, D65).
// "csub"
//     colour; (sampler, tolerance, mix, source red, green, blue) → an opaque grey mask,
//     mix × (1 − smoothstep(0, tolerance, distance to the source / √3)).
// "hslswap"
//     colour; (sampler, hue, saturation, lightness fractions, target red, green, blue) → the
//     colour moved towards the target in HSL: hue along the shorter arc, S and L linearly.
void registerColourEffectKernels();
