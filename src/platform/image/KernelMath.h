#pragma once

#include <cstddef>
#include <cstring>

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

// Rec. 709 luma weights, and the luma of encoded values.
inline constexpr double kLuma709Red = 0.2126, kLuma709Green = 0.7152, kLuma709Blue = 0.0722;
inline float luma709(float r, float g, float b)
{
    return float(kLuma709Red) * r + float(kLuma709Green) * g + float(kLuma709Blue) * b;
}

// Trilinear look-up in a d³ table of four-float entries (red fastest) at index coordinates
// `at`, each within 0 … d − 1 (the caller clamps). Each corner is one four-float load and
// the seven blends run on all four components at once.
inline void sampleCube(const float *cube, int d, const float at[3], float out[4])
{
    using F4 = float __attribute__((vector_size(16)));
    const auto load = [](const float *e) {
        F4 v;
        std::memcpy(&v, e, sizeof v);
        return v;
    };
    const auto lerp = [](F4 a, F4 b, float t) { return a + (b - a) * t; };
    const std::size_t stride[3] = {4, 4 * std::size_t(d), 4 * std::size_t(d) * std::size_t(d)};
    std::size_t base = 0, step[3];
    float t[3];
    for (int k = 0; k < 3; ++k) {
        const int lo = int(at[k]) < d - 1 ? int(at[k]) : d - 1;
        t[k] = at[k] - float(lo);
        base += std::size_t(lo) * stride[k];
        step[k] = lo < d - 1 ? stride[k] : 0;
    }
    const float *e = cube + base;
    const F4 c00 = lerp(load(e), load(e + step[0]), t[0]);
    const F4 c10 = lerp(load(e + step[1]), load(e + step[1] + step[0]), t[0]);
    const F4 c01 = lerp(load(e + step[2]), load(e + step[2] + step[0]), t[0]);
    const F4 c11 = lerp(load(e + step[2] + step[1]), load(e + step[2] + step[1] + step[0]), t[0]);
    const F4 o = lerp(lerp(c00, c10, t[1]), lerp(c01, c11, t[1]), t[2]);
    std::memcpy(out, &o, sizeof o);
}

} // namespace kernelmath

// Hot pixel loops are also built for AVX2 where the compiler can, chosen once per process,
// so every strip runs the same code and the bits stay identical whatever the strip layout.
// No fused multiply-add: both versions round the same way.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OMBREL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define OMBREL_VECTOR_CLONES
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Whether the processor runs the loops written for AVX2 by hand; asked once per process.
inline bool processorHasAvx2()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    }();
    return avx2;
}
#endif
