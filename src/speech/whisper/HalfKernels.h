#pragma once

#include <cstdint>

namespace vesk {

// IEEE 754 binary16 bits, the form the large weight matrices are kept in.
using Half = std::uint16_t;

// The loops that read float16 data, each converting in registers and accumulating in float32, and the element-wise
// loops of the activations. One set per instruction set, every set computing the same sums; the best the processor
// supports is chosen once, at run time, so one build runs on any x86-64 and on other architectures through the
// portable set.
struct HalfKernels {
    const char* name;
    // f[i] = h[i], exactly (every float16 is a float32).
    void (*widen)(const Half* h, float* f, std::int64_t count);
    // h[i] = f[i] rounded to nearest, ties to even.
    void (*narrow)(const float* f, Half* h, std::int64_t count);
    // y[r] = Σ_i m[r·stride + i] · x[i] for r < rows: a matrix-vector product over float16 rows.
    void (*rowDots)(const Half* m, std::int64_t stride, std::int64_t rows, std::int64_t columns, const float* x, float* y);
    // rowDots of `vectors` vectors laid one after another (x + v·columns), into y + v·yStride, each row read once
    // for all of them: every vector's sums are exactly the ones rowDots gives it alone.
    void (*rowDotsOfVectors)(const Half* m, std::int64_t stride, std::int64_t rows, std::int64_t columns, const float* x,
                             std::int64_t vectors, float* y, std::int64_t yStride);
    // y[c] = Σ_r p[r] · m[r·stride + c] for c < columns: the rows summed with weights.
    void (*weightedRowSum)(const Half* m, std::int64_t stride, std::int64_t rows, std::int64_t columns, const float* p,
                           float* y);
    // The same as rowDots, faster for many short rows (a few registers each, as attention keys are). A row's sum
    // depends on that row alone, not on the rows computed with it.
    void (*keyDots)(const Half* m, std::int64_t stride, std::int64_t rows, std::int64_t columns, const float* x, float* y);
    // The largest of x[0 … count).
    float (*largest)(const float* x, std::int64_t count);
    // x[i] = e^(x[i] - top); returns their sum.
    float (*exponentiate)(float* x, std::int64_t count, float top);
    // x[i] = GELU(x[i]), the exact (error-function) form.
    void (*gelu)(float* x, std::int64_t count);
};

namespace HalfPrecision {

enum class InstructionSet { portable, avx2, avx512 };

// The set this processor runs fastest.
const HalfKernels& kernels();
// A given set, or null where the processor (or this build's architecture) lacks it: for tests and measurements.
const HalfKernels* kernelsFor(InstructionSet set);

// Round to nearest, ties to even; beyond the largest float16 becomes infinity, NaN stays NaN.
Half fromFloat(float value);
float toFloat(Half value);

}  // namespace HalfPrecision
}  // namespace vesk
