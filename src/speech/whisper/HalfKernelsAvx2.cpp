// Compiled with AVX2, FMA and F16C (see CMakeLists.txt); called only where the processor has them.
#include "speech/whisper/HalfKernelLoops.h"
#include "speech/whisper/HalfKernelSets.h"

#include <immintrin.h>

namespace vesk {

namespace {

struct Avx2 {
    using Vector = __m256;
    static constexpr std::int64_t lanes = 8;
    static constexpr int accumulators = 8;  // of the 16 registers; the rest hold the broadcast and the loads
    static Vector zero() { return _mm256_setzero_ps(); }
    static Vector load(const float* f) { return _mm256_loadu_ps(f); }
    static void store(float* f, Vector v) { _mm256_storeu_ps(f, v); }
    static Vector widen(const Half* h) { return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h))); }
    static void narrow(Half* h, Vector v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    }
    static Vector fma(Vector a, Vector b, Vector c) { return _mm256_fmadd_ps(a, b, c); }
    static Vector add(Vector a, Vector b) { return _mm256_add_ps(a, b); }
    static Vector broadcast(float f) { return _mm256_set1_ps(f); }
    static float sum(Vector v)
    {
        __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
        s = _mm_add_ps(s, _mm_movehl_ps(s, s));
        s = _mm_add_ss(s, _mm_movehdup_ps(s));
        return _mm_cvtss_f32(s);
    }
    // Halves, then pairs and single lanes of all eight registers added side by side; the lanes come out in the order
    // the steps leave them (row 2k + j in place 4j + k), which one permutation restores.
    static Vector sumEach(const Vector* v)
    {
        Vector halves[4], pairs[2];
        for (int i = 0; i < 4; ++i)
            halves[i] = _mm256_add_ps(_mm256_permute2f128_ps(v[2 * i], v[2 * i + 1], 0x20), _mm256_permute2f128_ps(v[2 * i], v[2 * i + 1], 0x31));
        for (int i = 0; i < 2; ++i)
            pairs[i] = _mm256_add_ps(_mm256_unpacklo_ps(halves[2 * i], halves[2 * i + 1]), _mm256_unpackhi_ps(halves[2 * i], halves[2 * i + 1]));
        const __m256d a = _mm256_castps_pd(pairs[0]);
        const __m256d b = _mm256_castps_pd(pairs[1]);
        const Vector lanesSummed = _mm256_add_ps(_mm256_castpd_ps(_mm256_unpacklo_pd(a, b)), _mm256_castpd_ps(_mm256_unpackhi_pd(a, b)));
        return _mm256_permutevar8x32_ps(lanesSummed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }
};

}  // namespace

const HalfKernels HalfKernelSets::avx2 = HalfLoops<Avx2>::set("avx2");

}  // namespace vesk
