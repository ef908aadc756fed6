/*
 * Maps output pixels to source positions in place, one span at a time.
 */
#include "TinyPlanetWarp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void tinyPlanetWarp(const WarpSpan &span)
{
    const Vector size = span.vector(1);
    const double w = size.x(), h = size.y();
    const double zoom = span.number(2);
    const double planet = std::max(span.number(3), 0.001);
    const double fusion = std::clamp(span.number(5), 0.0, 0.9);
    const double turn = (1 - fusion) * w;
    const double radius = 2 * std::numbers::pi * zoom * std::min(w, h);
    const double cx = w / 2, cy = h / 2;
    for (int i = 0; i < span.count; ++i) {
        // The pair comes in as the output pixel centre and leaves as the source position, so both
        // offsets are taken before either is overwritten.
        double *p = span.positions + 2 * i;
        const double dx = p[0] - cx, dy = p[1] - cy;
        const double phi = std::atan2(dx, dy);
        // A zero radius would give 0/0 at the centre.
        const double alpha = radius > 0 ? 2 * std::atan(std::hypot(dx, dy) / radius) : std::numbers::pi;
        // With w = 1000 and fusion 0.2, a turn is 800; a pixel directly right of the centre has
        // phi = π/2 and reads x = 600.
        p[0] = turn * (0.5 + phi / (2 * std::numbers::pi));
        p[1] = h * alpha / (2 * planet);
    }
}
