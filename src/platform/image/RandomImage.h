#pragma once

#include <cstdint>

// The values of the random generator's image: four in [0, 1) per pixel, from its integer
// position only, so the same at every render whatever the tiling or thread count. Effects
// that draw grain from it inline (rather than through a generator node, a resampling and a
// colour matrix) read the same values here.
namespace randomimage {

// A 32-bit integer hash with good avalanche (every input bit affects every output bit).
inline uint32_t mixBits(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

// What every pixel of row y mixes into its hash.
inline uint32_t rowKey(int y)
{
    return mixBits(uint32_t(y) * 0x9e3779b9U + 0x632be5abU);
}

// Pixels x0 … x0 + count − 1 of row y, four channels each, interleaved.
void randomRow(float *out, int x0, int count, int y);
// The same pixels' green and alpha only, each into its own plane.
void greenAndAlphaRow(float *green, float *alpha, int x0, int count, int y);

} // namespace randomimage
