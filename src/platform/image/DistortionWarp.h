#pragma once

#include "Geometry.h"
#include "Image.h"
#include "SamplerView.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Bounds of a set of points; unlike Rect, a single point or a segment is a valid box.
struct Bounds {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;

    static Bounds of(const Rect &r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }
    bool isEmpty() const { return !(x0 <= x1) || !(y0 <= y1); }
    void add(double x, double y)
    {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    void add(const Bounds &b)
    {
        if (!b.isEmpty())
            add(b.x0, b.y0), add(b.x1, b.y1);
    }
    Bounds grownBy(double d) const { return isEmpty() ? *this : Bounds{x0 - d, y0 - d, x1 + d, y1 + d}; }
    Bounds intersected(const Bounds &b) const
    {
        return {std::max(x0, b.x0), std::max(y0, b.y0), std::min(x1, b.x1), std::min(y1, b.y1)};
    }
};

// A warp whose source region moves and grows from place to place (twirls, lenses, bumps, the
// steps of a zoom blur), rendered by tiles: each tile reads only the part of its input that its
// own pixels map from, and a tile the warp leaves alone is the input's own pixels, read
// straight into the output without resampling. A small distortion of a large frame then costs
// little more than a copy of the frame, and a large one what its own area costs.
//
// Each output pixel is the mean of `taps` bilinear samples of the input (transparent off it)
// at the positions `map` gives it; a plain warp has one.
struct DistortionMap {
    enum class Reach { Identity, Nothing, Region };
    struct Sources {
        Reach reach = Reach::Region;
        Bounds region; // Region: every position the pixels sample lies inside
    };

    int taps = 1;
    // Positions sampled for the pixel centres (x + i + 0.5, y + 0.5), i < count: `taps` (x, y)
    // pairs per pixel, one pixel after another. A pure function of the pixel.
    std::function<void(int x, int y, int count, double *positions)> map;
    // What the pixels whose centres lie in `centres` read. Identity: each is its own input
    // pixel (and `map` gives exactly its own centre); Nothing: they are transparent; Region:
    // bounds of every position they sample. The renderer reads no more of the input than this,
    // so it must hold for every pixel, not just for most.
    std::function<Sources(const Bounds &centres)> sources;
    // Optional, in place of `map` and the engine's sampling, for maps that can do better by
    // themselves (a scaling reads whole rows): the `count` output pixels of row y from x on,
    // read from `view`, which covers at least what `sources` asked for. A pure function of
    // the pixel, like `map`.
    std::function<void(const SamplerView &view, int x, int y, int count, float *out)> row;
    // Renders the input once per render, over what the whole extent reads, and samples every
    // tile from that, for warps whose tiles each read many times their own area wherever they
    // are cut (a strong twirl shears every tile along an arc): the input is then computed
    // once rather than once per tile that reads it.
    bool readsInputOnce = false;
    // Bounds of the pixel centres the map moves (every other one reads its own pixel): what
    // is held of the input for readsInputOnce is what these pixels read.
    Bounds moving{-1e300, -1e300, 1e300, 1e300};
    // Optional, in place of `map`, for a map that is affine: the position read for the pixel
    // centre (x, y) is (a·x + c·y + tx, b·x + d·y + ty). The renderer then works the
    // positions out as it samples them, with no list of positions, and fetches the input
    // ahead of its reads along the row (a shrunk or turned picture reads the input far apart).
    struct Affine {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    };
    std::optional<Affine> affine;
};

// The input warped by `map` over `extent` (transparent outside it). A null input or map gives a
// null image, an empty extent an empty image.
//
// A tile's input region is bounded: where even a tile of a few pixels would read more than
// 2^21 input pixels (only absurd parameters spread one pixel's samples that far), the tile is
// transparent.
Image imageByApplyingDistortion(const Image &input, const Rect &extent, std::shared_ptr<const DistortionMap> map);

// a·w + b·(1 − w) over `extent`, each of a and b transparent off its own pixels: the same
// pixels as the "mix" kernel gives, in a form a warp can see through. A warp by a map of
// positions that reads this mix with its edges repeated outwards, where a and b are 8-bit BGRA
// pixel buffers read without colour conversion, mixes a and b once per render into 16 bits a
// channel instead of rendering the mix as floats, and reads that: within half a 65535th of
// the float mix (a bilinear read weighs its pixels to one, so its reads stay as close), and a
// tap reads two runs of 16 bytes where it would read four 16-byte pixels of a rendered mix.
Image imageByMixingForWarp(const Image &a, const Image &b, double w, const Rect &extent);

class ImageNode;
class RenderPass;

// The frame of a node that is an 8-bit BGRA pixel buffer read as it is (its domain the whole
// buffer, no colour conversion in the pass), or of a node with no pixels (a null top). False
// for any other node.
struct EightBitFrame {
    const uint8_t *top = nullptr; // memory row 0, image row h − 1
    ptrdiff_t bytesPerRow = 0;
    int w = 0, h = 0;
};
bool eightBitFrameOf(const RenderPass &pass, const ImageNode &node, EightBitFrame &frame);

// Bounds of where the radial and turning warps send a tile, as DistortionMap::sources needs.
namespace distortion {

// Distances and angles about c of the points of a box. The angles (radians) run from a0 to a1
// unwrapped; allAngles when c lies in the box.
struct Polar {
    double dmin = 0, dmax = 0, a0 = 0, a1 = 0;
    bool allAngles = true;
};
Polar polar(const Bounds &box, double cx, double cy);

// Bounds of the annular sector about c between radii r0 ≤ r1 and angles a0 … a1 (all of the
// annulus when the angles span a whole turn).
Bounds sector(double cx, double cy, double r0, double r1, double a0, double a1);

// Bounds of the box scaled about c by every factor between k0 and k1.
Bounds scaled(const Bounds &box, double cx, double cy, double k0, double k1);

} // namespace distortion
