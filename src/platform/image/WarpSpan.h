#pragma once

#include "KernelArgument.h"

// One run of output pixels handed to a warp kernel: for pixels x … x + count − 1 of row y,
// the function writes the source position of each pixel's centre (x + i + 0.5, y + 0.5)
// into positions[2i], positions[2i + 1]. The engine then samples the input there
// bilinearly. arguments[0] is the input image; the rest follow in order.
struct WarpSpan {
    int x = 0, y = 0, count = 0;
    double *positions = nullptr;
    const KernelArgument *arguments = nullptr;
    int argumentCount = 0;

    double number(int i) const { return i >= 0 && i < argumentCount ? arguments[i].number() : 0.0; }
    Vector vector(int i) const { return i >= 0 && i < argumentCount ? arguments[i].vector() : Vector(); }
};
