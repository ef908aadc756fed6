#pragma once

#include "KernelArgument.h"
#include "SamplerView.h"

#include <cstddef>

// One horizontal run of output pixels handed to a kernel's function: pixels x … x + count − 1
// of row y (integer pixel coordinates, centres at +0.5). Output: `count` premultiplied RGBA
// quadruples at `out`.
//
// Colour kernels: inputs[i] points at the `count` pixels of argument i sampled at the output
// positions (null when argument i is not a sampler). inputs[first sampler] may be `out`
// itself (the chain is evaluated in place), so a function must read a pixel's inputs
// before writing that pixel.
// General kernels: samplers[i] is a view of argument i's rendered region of interest
// (null when argument i is not a sampler); sample it anywhere.
struct KernelSpan {
    int x = 0, y = 0, count = 0;
    float *out = nullptr;
    const float *const *inputs = nullptr;
    const SamplerView *const *samplers = nullptr;
    const KernelArgument *arguments = nullptr;
    int argumentCount = 0;

    double number(int i) const { return i >= 0 && i < argumentCount ? arguments[i].number() : 0.0; }
    Vector vector(int i) const { return i >= 0 && i < argumentCount ? arguments[i].vector() : Vector(); }
    Color color(int i) const { return i >= 0 && i < argumentCount ? arguments[i].color() : Color(); }
};
