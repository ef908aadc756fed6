#pragma once

// Converts premultiplied RGBA floats between colour spaces: unpremultiply, decode the
// source curve, change primaries, map between HDR and SDR, encode, premultiply. This is
// the program's one HDR↔SDR mapping: readers, writers, renderers and the display call it.
//
// HDR → SDR: HDR light is scaled so that 203 cd/m² becomes SDR white, then the brightest
// channel is rolled off above 0.8 by an extended Reinhard curve that reaches 1.0 at the
// HDR peak (1000 cd/m²), keeping hue. SDR → HDR puts SDR white at 203 cd/m², no expansion.

#include "ColorSpace.h"

#include <cstddef>
#include <memory>

class ColorConverter
{
public:
    // The identity where the values go across as they are (ColorSpace::convertsAsItIs): a
    // null `from` or `to` (no colour management), equal spaces, sRGB and Rec. 709.
    ColorConverter(ColorSpaceRef from, ColorSpaceRef to);
    ~ColorConverter();
    ColorConverter(const ColorConverter &) = delete;
    ColorConverter &operator=(const ColorConverter &) = delete;

    bool isIdentity() const { return !m_impl; }

    // In place, `pixelCount` RGBA quadruples. Identity leaves the values untouched. Large
    // counts are spread over the worker threads; the result does not depend on it.
    void convertPremultiplied(float *rgba, size_t pixelCount) const;
    // In place, straight (unpremultiplied) colour.
    void convertUnpremultiplied(float *rgba, size_t pixelCount) const;
    // Where each channel converts on its own (no change of primaries, SDR to SDR): what
    // convertPremultiplied makes of the 8-bit code v (the value v / 255) in an opaque pixel,
    // for v = 0 … 255, bit for bit; null for any other conversion and for the identity.
    // Pictures of 8-bit pixels look their opaque pixels up instead of converting them.
    const float *opaqueCodeTable() const;

    // The HDR → SDR highlight curve on relative light (1.0 = SDR white), exposed for tests.
    static double toneMapHDRToSDR(double relative);

    // HLG and PQ to an SDR space run as vector code, the widest the processor has
    // (AVX-512, AVX2, else SSE2); converters made while it is narrowed or off take the
    // narrower code or the curve tables: for tests of every path, and benches.
    enum class VectorCode { Widest, AVX2, Off };
    static VectorCode vectorCode();
    static void setVectorCode(VectorCode code);

private:
    void convertPremultipliedRange(float *rgba, size_t pixelCount) const;
    void convertUnpremultipliedRange(float *rgba, size_t pixelCount) const;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
