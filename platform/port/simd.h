#pragma once
// Whether the hand-written SSE2 paths are compiled. Each sits beside a portable path that gives
// the same results bit for bit, so a machine without SSE2 builds the portable one, and the CMake
// option MW_PORTABLE_ONLY leaves every vector path out so that the portable ones are built and
// tested on x86-64 as well.
//
// Use it as `#if MW_USE_SSE2()`. It is function-like so that a source testing it without this
// header fails to compile instead of quietly losing its vector path.
#if defined(__SSE2__) && !defined(MW_PORTABLE_ONLY)
#define MW_USE_SSE2() 1
#include <emmintrin.h>
#else
#define MW_USE_SSE2() 0
#endif

// AVX2 forms of the busiest loops are compiled beside the SSE2 ones, in functions with the avx2
// target attribute, and chosen at run time where the processor has AVX2. Use it as
// `#if MW_HAVE_AVX2_PATHS()`.
#if MW_USE_SSE2() && defined(__x86_64__) && defined(__GNUC__)
#define MW_HAVE_AVX2_PATHS() 1
#include <immintrin.h>
#else
#define MW_HAVE_AVX2_PATHS() 0
#endif
