#pragma once

// Small helpers for kernel functions, which receive premultiplied pixels.
namespace kernelmath {

// Straight colour of a premultiplied pixel (transparent pixels give black).
inline void unpremultiply(const float *in, float out[4])
{
    const float a = in[3];
    const float k = a > 0 ? 1.0f / a : 0.0f;
    out[0] = in[0] * k, out[1] = in[1] * k, out[2] = in[2] * k, out[3] = a;
}

inline void premultiply(const float in[4], float *out)
{
    const float a = in[3];
    out[0] = in[0] * a, out[1] = in[1] * a, out[2] = in[2] * a, out[3] = a;
}

inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Rec. 709 luma of encoded values.
inline float luma709(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

} // namespace kernelmath

// Hot pixel loops are also built for AVX2 where the compiler can, chosen once per process,
// so every strip runs the same code and the bits stay identical whatever the strip layout.
// No fused multiply-add: both versions round the same way.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OMBREL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define OMBREL_VECTOR_CLONES
#endif
