#pragma once

// Sixteen floats at a time with AVX-512, rounding as the plain loops over arrays round: each
// product and each sum rounded on its own. GCC treats the plain multiply and add intrinsics as
// vector arithmetic and fuses them into one multiply-add wherever the target has one, as every
// AVX-512 processor does (one rounding fewer, a last bit apart from the same loop run eight or
// four values at a time); the forms with a rounding operand are kept as written. The full
// masks stand in for the plain forms, whose intrinsics start from a register GCC 12 reports
// as used uninitialised once inlined. Callers are built for "avx512f" and run only where
// `wide::available()` says so.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define OMBREL_HAVE_WIDE_FLOATS 1

namespace wide {

inline bool available()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

constexpr __mmask16 kAll = 0xFFFF;

[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 mul(__m512 a, __m512 b)
{
    return _mm512_maskz_mul_round_ps(kAll, a, b, _MM_FROUND_CUR_DIRECTION);
}
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 add(__m512 a, __m512 b)
{
    return _mm512_maskz_add_round_ps(kAll, a, b, _MM_FROUND_CUR_DIRECTION);
}
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 sub(__m512 a, __m512 b)
{
    return _mm512_maskz_sub_round_ps(kAll, a, b, _MM_FROUND_CUR_DIRECTION);
}

} // namespace wide
#endif
