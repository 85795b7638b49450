/*
 * Clears the upper vector halves when a VectorStateReset goes out of scope, on x86 processors that
 * have AVX.
 */
#include "model/numbers/VectorStateReset.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Call only after processorHasAvx: without AVX the instruction is illegal.
__attribute__((target("avx"))) void zeroUpperVectorHalves()
{
    _mm256_zeroupper();
}

bool processorHasAvx()
{
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx;
}
#endif

} // namespace

VectorStateReset::~VectorStateReset()
{
#if defined(__x86_64__) || defined(__i386__)
    if (processorHasAvx())
        zeroUpperVectorHalves();
#endif
}
