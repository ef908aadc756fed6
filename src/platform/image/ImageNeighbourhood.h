#pragma once

#include "Image.h"
#include "ImageNode.h"

#include <cmath>

// Engine-internal steps of the neighbourhood operations that filters build on: a picture made
// f times smaller and enlarged again, the way wide blurs work at a fraction of the cost.

// Where a bilinear resampling reads along one axis at a source position (pixel centres at
// +0.5): the pixel before the position and the weight of the one after it. False far outside
// the range of pixel indices.
inline bool bilinearPlace(double position, int &index, float &weight)
{
    const double f = position - 0.5, fl = std::floor(f);
    if (!(fl > -1e9 && fl < 1e9))
        return false;
    index = int(fl);
    weight = float(f - fl);
    return true;
}

// The mean of each f × f block of `node`, one pixel per block (block (X, Y) covers pixels
// fX … fX + f − 1, fY … fY + f − 1). Reads only what lies in the node's domain, a row of
// blocks at a time.
Image imageByBlockMeans(const NodeRef &node, int f);

// `node` blurred exactly as Image::imageByApplyingGaussianBlur blurs it and mixed with itself
// by a mask, as a blend with a mask would mix them: blur · w + node · (1 − w), w the mask's
// `channel` (1 green, 3 alpha) clamped to 0…1. The mask must hold one value along each row
// (a gradient from bottom to top): it is read in the column x = 0 only. For a tilt of focus,
// at about the cost of the blur alone. A null image where the blur would not be the exact
// one (σ not in (0, 16], or too small to blur) or the node is empty.
Image imageByBlendingGaussianBlurByRows(const NodeRef &node, double sigma, const NodeRef &mask, int channel);

// `node` enlarged f times, bilinearly, pixel centres aligned with the blocks of
// imageByBlockMeans (small pixel X's centre lands on the middle of block X).
Image imageByEnlarging(const NodeRef &node, int f);
