#pragma once

// The exponential, error function and GELU of the recogniser, branch-free and call-free so that loops over them
// vectorise. Included by the portable code and by the files compiled for one instruction set each; everything here
// has internal linkage, so each of those files keeps its own copy built with its own flags.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>

namespace vesk {
namespace {

// e^x = 2^n · e^f with n = round(x·log2 e) and |f| ≤ ln2/2; e^f from its Taylor polynomial of degree 7, 2^n written
// straight into the exponent bits.
inline float exponentialOf(float x)
{
    constexpr float log2e = 1.44269504088896341f;
    // ln 2 in two parts, the first exact in few bits, so n · ln 2 loses nothing for any n that can occur.
    constexpr float ln2High = 0.693359375f;
    constexpr float ln2Low = -2.12194440e-4f;
    constexpr float lowest = -87.0f;  // below this e^x is under the smallest normal float; it is taken as 0
    constexpr float roundingShift = 12582912.0f;  // 1.5 · 2^23: adding and subtracting it rounds to an integer
    constexpr float highest = 88.0f;
    const float clamped = std::min(std::max(x, lowest), highest);
    const float n = (clamped * log2e + roundingShift) - roundingShift;
    const float f = (clamped - n * ln2High) - n * ln2Low;
    float p = 1.0f / 5040.0f;
    p = p * f + 1.0f / 720.0f;
    p = p * f + 1.0f / 120.0f;
    p = p * f + 1.0f / 24.0f;
    p = p * f + 1.0f / 6.0f;
    p = p * f + 0.5f;
    p = p * f + 1.0f;
    p = p * f + 1.0f;
    const std::int32_t bits = (static_cast<std::int32_t>(n) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return x < lowest ? 0.0f : p * scale;
}

// The error function after Abramowitz and Stegun 7.1.26 (1.5e-7 absolute, below 5e-7 in floats), on the
// exponential above.
inline float errorFunctionOf(float x)
{
    const float a = std::abs(x);
    const float t = 1.0f / (1.0f + 0.3275911f * a);
    float p = 1.061405429f;
    p = p * t - 1.453152027f;
    p = p * t + 1.421413741f;
    p = p * t - 0.284496736f;
    p = p * t + 0.254829592f;
    const float y = 1.0f - p * t * exponentialOf(-a * a);
    return std::copysign(y, x);
}

// The exact (error-function) GELU.
inline float geluOf(float x)
{
    constexpr float invSqrt2 = 0.70710678118654752f;
    return 0.5f * x * (1.0f + errorFunctionOf(x * invSqrt2));
}

// The row loops of the attention's soft-max and of GELU, over independent lanes so that they vectorise without
// reordering anything a compiler may not reorder; the lanes are then combined in a fixed order, so a result
// depends on the row alone.
struct ActivationLoops {
    static constexpr int lanes = 16;

    static float largest(const float* x, std::int64_t count)
    {
        float tops[lanes];
        std::fill(tops, tops + lanes, -INFINITY);
        std::int64_t i = 0;
        for (; i + lanes <= count; i += lanes) {
            for (int l = 0; l < lanes; ++l)
                tops[l] = std::max(tops[l], x[i + l]);
        }
        for (; i < count; ++i)
            tops[0] = std::max(tops[0], x[i]);
        float top = tops[0];
        for (int l = 1; l < lanes; ++l)
            top = std::max(top, tops[l]);
        return top;
    }

    static float exponentiate(float* x, std::int64_t count, float top)
    {
        float sums[lanes] = {};
        std::int64_t i = 0;
        for (; i + lanes <= count; i += lanes) {
            for (int l = 0; l < lanes; ++l) {
                const float e = exponentialOf(x[i + l] - top);
                x[i + l] = e;
                sums[l] += e;
            }
        }
        for (; i < count; ++i) {
            x[i] = exponentialOf(x[i] - top);
            sums[0] += x[i];
        }
        float sum = 0.0f;
        for (float s : sums)
            sum += s;
        return sum;
    }

    static void gelu(float* x, std::int64_t count)
    {
        for (std::int64_t i = 0; i < count; ++i)
            x[i] = geluOf(x[i]);
    }
};

}  // namespace
}  // namespace vesk
