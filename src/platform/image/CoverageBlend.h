#pragma once

#include "Geometry.h"
#include "Image.h"

#include <functional>
#include <memory>

// Two images blended by a coverage the caller works out row by row (a drawn shape placed
// its own way): `inside` where the coverage is 1, `outside` where it is 0, and
// inside · w + outside · (1 − w) in between, w clamped to [0, 1], as CIBlendWithAlphaMask
// mixes them by a mask's alpha. Each image is evaluated only over the runs of a row where it
// shows, so a shape that splits a frame costs about one image a pixel rather than two and
// a picture of the mask. Runs of one image shorter than a few pixels are blended with the
// rest of their neighbourhood, which gives the same bits (a weight of 0 or 1 keeps one image
// exactly).
struct Coverage {
    // w of pixels x … x + count − 1 of row y: a pure function of the pixel.
    std::function<void(int x, int y, int count, float *w)> row;
};

// Null when an image or the coverage is missing; an empty extent gives an empty image.
Image imageByBlendingWithCoverage(const Image &inside, const Image &outside, const Rect &extent,
                                  std::shared_ptr<const Coverage> coverage);
