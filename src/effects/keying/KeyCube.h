#pragma once

#include <QByteArray>
#include <QVariantMap>

// The colour cube the hue keys share: every colour of an n-cube (red fastest, then green,
// then blue) classified by hue, saturation and value.
namespace KeyCube {

enum Mode { Key = 0, Accent = 1 };

// Fills `buffer` with an n-cube of premultiplied entries and returns true; the layout
// follows the buffer's length: n³·4 bytes (each component ·255·alpha, truncated) or n³·16
// (four floats). Any other length returns false and writes nothing; n = 0 returns true.
// A colour lies in the range when its hue is within `width` of `centre` (both in radians;
// the distance is taken round the colour circle, so a band about red reaches both sides of
// 0), |S − saturationTarget| ≤ saturationTolerance and |V − valueTarget| ≤ valueTolerance.
// Key: alpha 0 inside, 1 outside. Accent: the colour inside, its grey 0.299R + 0.587G +
// 0.114B outside, alpha 1. Any other mode: every colour as it is, alpha 1.
bool fillHueRangeCube(QByteArray &buffer, int n, int mode, float centre, float width, float saturationTarget,
                      float saturationTolerance, float valueTarget, float valueTolerance);

// The attribute dictionary of the two cube effects: kind 0 "Chroma Key", kind 1 "Color
// Accent" (any other kind an empty display name), filter name "ChromaKeyImageFilter" for
// every kind, five categories and the nine inputs with their bounds and the kind's defaults.
QVariantMap keyCubeAttributes(int kind);

// The cube dimension an effect uses for the number it holds: 0 when the key is off (the
// number as an integer is 0 or less), else clamped to 2…64.
int usedDimension(double inputCubeDimension);

// Degrees → radians as the effects pass angles to fillHueRangeCube.
float radians(double degrees);

} // namespace KeyCube
