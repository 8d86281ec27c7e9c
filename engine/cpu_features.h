// Run-time choice between the SSE2 and the AVX encodings of the vector code
// paths (the synthesis filter's matrixing and windowing, the Layer III
// IMDCT). Both encodings give identical samples.
#pragma once

// True where the processor has AVX (the default) unless cpu_select_avx(0)
// turned it off; always false in a build without the vector paths.
extern bool cpu_use_avx;

// Uses the AVX paths when `enable` is set and the processor has AVX, else the
// SSE2 ones. Returns 1 when the AVX paths are in use.
int cpu_select_avx(int enable);
