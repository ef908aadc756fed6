/*
 * Fixes the strings that tie filter declarations, attribute dictionaries and their readers
 * together. FilterInput's factories take a class name and often a type from here,
 * FilterInput::attributes() files them under the per-input keys, and the registry looks up
 * categories in the attributes stored at registration. The constants are inline, so all source
 * files including them share one array each. Comparing two of these arrays with == compares
 * addresses, so one side has to be a QString.
 */
#pragma once

// Keys and values of filter attribute dictionaries, spelt as the platform spells them.
// Plain character arrays so they can be used in static initialisers; they convert to QString.

// Filter-level keys
inline constexpr char kCIAttributeFilterName[] = "CIAttributeFilterName";
inline constexpr char kCIAttributeFilterDisplayName[] = "CIAttributeFilterDisplayName";
// Holds a string list: FilterRegistry::filterNames reads it with toStringList() and matches a
// category exactly. The registry spells this key as a literal, so a change here has to be made
// there too.
inline constexpr char kCIAttributeFilterCategories[] = "CIAttributeFilterCategories";
inline constexpr char kCIAttributeDescription[] = "CIAttributeDescription";
inline constexpr char kCIAttributeReferenceDocumentation[] = "CIAttributeReferenceDocumentation";

// Per-input keys
inline constexpr char kCIAttributeClass[] = "CIAttributeClass";
inline constexpr char kCIAttributeType[] = "CIAttributeType";
// A bound is written only when its QVariant is valid: range(0, {}) stores 0 under this key and
// leaves out kCIAttributeMax.
inline constexpr char kCIAttributeMin[] = "CIAttributeMin";
inline constexpr char kCIAttributeMax[] = "CIAttributeMax";
// Set apart from the range, so range(0, {}).slider(0, 100) gives a slider end of 100 and still no
// maximum.
inline constexpr char kCIAttributeSliderMin[] = "CIAttributeSliderMin";
inline constexpr char kCIAttributeSliderMax[] = "CIAttributeSliderMax";
// Missing for images, and for data or strings declared without a value, so a reader has to tell a
// missing key from a default of 0.
inline constexpr char kCIAttributeDefault[] = "CIAttributeDefault";
inline constexpr char kCIAttributeIdentity[] = "CIAttributeIdentity";
inline constexpr char kCIAttributeName[] = "CIAttributeName";
inline constexpr char kCIAttributeDisplayName[] = "CIAttributeDisplayName";
// The program's own grouping of inputs in its panels; passed through untouched.
inline constexpr char kParameterGroup[] = "parameterGroup";

// Values of kCIAttributeClass
inline constexpr char kClassNumber[] = "NSNumber";
inline constexpr char kClassColor[] = "CIColor";
inline constexpr char kClassVector[] = "CIVector";
inline constexpr char kClassImage[] = "CIImage";
// Data and string inputs get a class but no kCIAttributeType, because their factories leave the
// type empty.
inline constexpr char kClassData[] = "NSData";
inline constexpr char kClassAffineTransform[] = "NSAffineTransform";
inline constexpr char kClassString[] = "NSString";

// Values of kCIAttributeType
inline constexpr char kCIAttributeTypeTime[] = "CIAttributeTypeTime";
// What FilterInput::number uses when the caller names no type; another type leaves the class at
// kClassNumber.
inline constexpr char kCIAttributeTypeScalar[] = "CIAttributeTypeScalar";
inline constexpr char kCIAttributeTypeDistance[] = "CIAttributeTypeDistance";
inline constexpr char kCIAttributeTypeAngle[] = "CIAttributeTypeAngle";
inline constexpr char kCIAttributeTypeBoolean[] = "CIAttributeTypeBoolean";
inline constexpr char kCIAttributeTypeInteger[] = "CIAttributeTypeInteger";
inline constexpr char kCIAttributeTypeCount[] = "CIAttributeTypeCount";
inline constexpr char kCIAttributeTypePosition[] = "CIAttributeTypePosition";
inline constexpr char kCIAttributeTypeOffset[] = "CIAttributeTypeOffset";
inline constexpr char kCIAttributeTypePosition3[] = "CIAttributeTypePosition3";
inline constexpr char kCIAttributeTypeRectangle[] = "CIAttributeTypeRectangle";
inline constexpr char kCIAttributeTypeColor[] = "CIAttributeTypeColor";
inline constexpr char kCIAttributeTypeOpaqueColor[] = "CIAttributeTypeOpaqueColor";
inline constexpr char kCIAttributeTypeTransform[] = "CIAttributeTypeTransform";
inline constexpr char kCIAttributeTypeImage[] = "CIAttributeTypeImage";
inline constexpr char kCIAttributeTypeGradient[] = "CIAttributeTypeGradient";

// Category values
inline constexpr char kCICategoryDistortionEffect[] = "CICategoryDistortionEffect";
inline constexpr char kCICategoryGeometryAdjustment[] = "CICategoryGeometryAdjustment";
inline constexpr char kCICategoryCompositeOperation[] = "CICategoryCompositeOperation";
inline constexpr char kCICategoryHalftoneEffect[] = "CICategoryHalftoneEffect";
inline constexpr char kCICategoryColorAdjustment[] = "CICategoryColorAdjustment";
inline constexpr char kCICategoryColorEffect[] = "CICategoryColorEffect";
inline constexpr char kCICategoryTransition[] = "CICategoryTransition";
inline constexpr char kCICategoryTileEffect[] = "CICategoryTileEffect";
inline constexpr char kCICategoryGenerator[] = "CICategoryGenerator";
inline constexpr char kCICategoryReduction[] = "CICategoryReduction";
inline constexpr char kCICategoryGradient[] = "CICategoryGradient";
inline constexpr char kCICategoryStylize[] = "CICategoryStylize";
inline constexpr char kCICategorySharpen[] = "CICategorySharpen";
inline constexpr char kCICategoryBlur[] = "CICategoryBlur";
inline constexpr char kCICategoryVideo[] = "CICategoryVideo";
inline constexpr char kCICategoryStillImage[] = "CICategoryStillImage";
inline constexpr char kCICategoryInterlaced[] = "CICategoryInterlaced";
inline constexpr char kCICategoryNonSquarePixels[] = "CICategoryNonSquarePixels";
inline constexpr char kCICategoryHighDynamicRange[] = "CICategoryHighDynamicRange";
inline constexpr char kCICategoryBuiltIn[] = "CICategoryBuiltIn";

// Standard input and output keys
inline constexpr char kCIInputImageKey[] = "inputImage";
// The input keys share the prefix "input", by which the default inputKeys() finds inputs in
// customAttributes() when none are declared.
inline constexpr char kCIInputBackgroundImageKey[] = "inputBackgroundImage";
inline constexpr char kCIInputMaskImageKey[] = "inputMaskImage";
// Filter::outputKeys() returns the same text as a literal, so the two spellings have to stay
// equal.
inline constexpr char kCIOutputImageKey[] = "outputImage";
