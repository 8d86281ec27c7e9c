#include "cpu_features.h"

// Whether the processor can run the AVX paths; never in a build without the
// vector paths.
static bool cpu_has_avx()
{
#if OSTREL_SSE2
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

bool cpu_use_avx = cpu_has_avx();

int cpu_select_avx(int enable)
{
    cpu_use_avx = enable && cpu_has_avx();
    return cpu_use_avx;
}
