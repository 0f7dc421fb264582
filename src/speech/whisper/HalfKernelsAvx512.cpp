// Compiled with AVX-512F and F16C (see CMakeLists.txt); called only where the processor has them.
#include "speech/whisper/HalfKernelLoops.h"
#include "speech/whisper/HalfKernelSets.h"

#include <immintrin.h>

namespace vesk {

namespace {

struct Avx512 {
    using Vector = __m512;
    static constexpr std::int64_t lanes = 16;
    static constexpr int accumulators = 4;  // a 64-wide attention head in one pass
    static Vector zero() { return _mm512_setzero_ps(); }
    static Vector load(const float* f) { return _mm512_loadu_ps(f); }
    static void store(float* f, Vector v) { _mm512_storeu_ps(f, v); }
    static Vector widen(const Half* h) { return _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h))); }
    static void narrow(Half* h, Vector v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(h), _mm512_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    }
    static Vector fma(Vector a, Vector b, Vector c) { return _mm512_fmadd_ps(a, b, c); }
    static Vector add(Vector a, Vector b) { return _mm512_add_ps(a, b); }
    static Vector broadcast(float f) { return _mm512_set1_ps(f); }
    static float sum(Vector v) { return _mm512_reduce_add_ps(v); }
};

}  // namespace

const HalfKernels HalfKernelSets::avx512 = HalfLoops<Avx512>::set("avx512");

}  // namespace vesk
