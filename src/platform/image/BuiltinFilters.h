#pragma once

// The engine's built-in filters, registered under the platform's names with their
// documented input keys, defaults and attribute dictionaries:
//   CISourceOverCompositing, CICrop, CIAffineTransform, CIAffineClamp,
//   CIConstantColorGenerator, CILanczosScaleTransform, CIGaussianBlur, CIColorMatrix,
//   CIColorClamp, CIBlendWithMask, CIBlendWithAlphaMask, CIMaskToAlpha.
// Safe to call any number of times and from any thread; the registry calls it before its
// first look-up.
void registerBuiltinFilters();

// Families, called by registerBuiltinFilters().
void registerBuiltinGeometryFilters();
void registerBuiltinColorFilters();
void registerBuiltinCompositingFilters();
// CISunbeamsGenerator, CILenticularHaloGenerator, CIStarShineGenerator, CISpotLight,
// CIDepthOfField.
void registerBuiltinLightFilters();
// CIPerspectiveTransform, CIPerspectiveCorrection, CIStraightenFilter, CIStretchCrop.
void registerBuiltinPerspectiveFilters();
// CIBumpDistortion, CIBumpDistortionLinear, CIPinchDistortion, CICircleSplashDistortion,
// CIHoleDistortion, CICircularWrap, CIDisplacementDistortion, CIGlassLozenge,
// CITorusLensDistortion, CITwirlDistortion, CIVortexDistortion, CILightTunnel, CIVignetteEffect.
void registerBuiltinDistortionFilters();
// CIMotionBlur, CIZoomBlur, CIMaskedVariableBlur.
void registerBuiltinMotionBlurFilters();
// The compositing menu's operations besides source over: CIAdditionCompositing,
// CIMaximumCompositing, CIMinimumCompositing, CIMultiplyCompositing, CISourceAtopCompositing,
// CISourceInCompositing, CISourceOutCompositing and the nineteen CI…BlendMode filters other
// than overlay.
void registerBuiltinBlendModeFilters();
// CIPixellate, CICrystallize, CIPointillize, CIDotScreen, CILineScreen, CIKaleidoscope,
// CIOpTile, CIBloom, CIGloom, CILineOverlay.
void registerBuiltinStylizeFilters();
// CIDissolveTransition, CISwipeTransition, CIBarsSwipeTransition, CIPageCurlTransition,
// CIPageCurlWithShadowTransition, CIRippleTransition, CIFlashTransition,
// CICopyMachineTransition, CIModTransition.
void registerBuiltinTransitionFilters();
