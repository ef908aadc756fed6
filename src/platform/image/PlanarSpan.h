#pragma once

#include "KernelArgument.h"

// One horizontal run of pixels handed to a planar colour kernel: pixels x … x + count − 1 of
// row y, as straight (unpremultiplied) colours in four separate planes, changed in place.
// Alpha lies in [0, 1] on entry. Keeping each component in its own contiguous run lets a
// kernel's loop be plain arithmetic over arrays, which the compiler turns into vector code;
// the fused chain converts to and from interleaved premultiplied pixels once per run of
// planar kernels instead of once per kernel.
struct PlanarSpan {
    int x = 0, y = 0, count = 0;
    float *r = nullptr, *g = nullptr, *b = nullptr, *a = nullptr;
    const KernelArgument *arguments = nullptr;
    int argumentCount = 0;

    double number(int i) const { return i >= 0 && i < argumentCount ? arguments[i].number() : 0.0; }
    Vector vector(int i) const { return i >= 0 && i < argumentCount ? arguments[i].vector() : Vector(); }
    Color color(int i) const { return i >= 0 && i < argumentCount ? arguments[i].color() : Color(); }
};
