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
    // Halves, then quarters, then pairs and single lanes of all sixteen registers added side by side; the lanes come
    // out in the order the steps leave them (row 4k + j in place 4j + k), which one permutation restores.
    static Vector sumEach(const Vector* v)
    {
        Vector halves[8], quarters[4], pairs[2];
        for (int i = 0; i < 8; ++i)
            halves[i] = _mm512_add_ps(_mm512_shuffle_f32x4(v[2 * i], v[2 * i + 1], 0x44), _mm512_shuffle_f32x4(v[2 * i], v[2 * i + 1], 0xee));
        for (int i = 0; i < 4; ++i)
            quarters[i] = _mm512_add_ps(_mm512_shuffle_f32x4(halves[2 * i], halves[2 * i + 1], 0x88),
                                        _mm512_shuffle_f32x4(halves[2 * i], halves[2 * i + 1], 0xdd));
        for (int i = 0; i < 2; ++i)
            pairs[i] = _mm512_add_ps(_mm512_unpacklo_ps(quarters[2 * i], quarters[2 * i + 1]), _mm512_unpackhi_ps(quarters[2 * i], quarters[2 * i + 1]));
        const __m512d a = _mm512_castps_pd(pairs[0]);
        const __m512d b = _mm512_castps_pd(pairs[1]);
        const Vector lanesSummed = _mm512_add_ps(_mm512_castpd_ps(_mm512_unpacklo_pd(a, b)), _mm512_castpd_ps(_mm512_unpackhi_pd(a, b)));
        return _mm512_permutexvar_ps(_mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15), lanesSummed);
    }
};

}  // namespace

const HalfKernels HalfKernelSets::avx512 = HalfLoops<Avx512>::set("avx512");

}  // namespace vesk
