#pragma once

// The colour, tone, colour-effect, stylize, sharpen/blur and gradient built-ins, registered
// under the platform's names with their documented input keys, defaults and attribute
// dictionaries:
//   CIColorControls, CIExposureAdjust, CIGammaAdjust, CIHueAdjust, CIVibrance,
//   CIHighlightShadowAdjust, CIToneCurve, CITemperatureAndTint, CIWhitePointAdjust,
//   CIColorPolynomial, CIColorCrossPolynomial, CIColorCube, CIColorMonochrome, CIFalseColor,
//   CISepiaTone, CIColorPosterize, CIVignette, CISpotColor, CIEdgeWork, CIBoxBlur,
//   CINoiseReduction, CIUnsharpMask, CISharpenLuminance, CIRadialGradient, CILinearGradient,
//   CISmoothLinearGradient, CIGaussianGradient, CIRandomGenerator, CIColorInvert,
//   CIMaximumComponent, CIMinimumComponent, CIThermal, CIComicEffect, CIMedianFilter,
//   CIPhotoEffectChrome, CIPhotoEffectFade, CIPhotoEffectInstant, CIPhotoEffectMono,
//   CIPhotoEffectNoir, CIPhotoEffectProcess, CIPhotoEffectTonal, CIPhotoEffectTransfer,
//   CIOverlayBlendMode.
// Colour filters act on straight (unpremultiplied) working-space values and keep alpha and
// extent unless their description says otherwise. Safe to call any number of times and
// from any thread.
void registerColorToneBuiltinFilters();
