// Run-time choice between the SSE2 and the AVX encodings of the vector code
// paths (the synthesis filter's matrixing and windowing, the Layer III
// IMDCT). Both encodings give identical samples.
#pragma once

// The hot loops (synthesis, Layer III IMDCT and alias reduction) use SSE2
// vectors where the target has them, and AVX encodings of them where the
// processor has it; OSTREL_NO_SIMD (the CMake option OSTREL_PLAIN_DSP) selects
// the plain C++ versions (same results within rounding).
#if defined(__SSE2__) && !defined(OSTREL_NO_SIMD)
#define OSTREL_SSE2 1
#else
#define OSTREL_SSE2 0
#endif

// True where the processor has AVX (the default) unless cpu_select_avx(0)
// turned it off; always false in a build without the vector paths.
extern bool cpu_use_avx;

// Uses the AVX paths when `enable` is set and the processor has AVX, else the
// SSE2 ones. Returns 1 when the AVX paths are in use.
int cpu_select_avx(int enable);
