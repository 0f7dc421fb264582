#pragma once

// The loops of the vector kernel sets, written once over a register type. Included only by the files compiled for
// one instruction set each (HalfKernelsAvx2.cpp, HalfKernelsAvx512.cpp); everything here has internal linkage, so
// each of those files keeps its own copy built with its own flags.

#include "speech/whisper/HalfKernels.h"

#include <cstdint>

namespace vesk {
namespace {

// Lanes: floats per register. Each set provides zero, load (floats), widen (float16 → floats), store, narrow,
// fma (a·b + c), broadcast and sum (of all lanes, in a fixed order).
template <typename Set>
struct HalfLoops {
    using V = typename Set::Vector;
    static constexpr std::int64_t lanes = Set::lanes;
    // Rows of a matrix-vector product that share each load of the vector: four streams in flight keep one core's
    // memory requests busy, and the accumulators fit the register file.
    static constexpr std::int64_t rowsAtOnce = 4;

    static void widen(const Half* h, float* f, std::int64_t count)
    {
        std::int64_t i = 0;
        for (; i + lanes <= count; i += lanes)
            Set::store(f + i, Set::widen(h + i));
        for (; i < count; ++i)
            f[i] = HalfPrecision::toFloat(h[i]);
    }

    static void narrow(const float* f, Half* h, std::int64_t count)
    {
        std::int64_t i = 0;
        for (; i + lanes <= count; i += lanes)
            Set::narrow(h + i, Set::load(f + i));
        for (; i < count; ++i)
            h[i] = HalfPrecision::fromFloat(f[i]);
    }

    // `count` rows at once (1 … rowsAtOnce). Every row is summed the same way whichever group it falls in: two
    // accumulators over alternate blocks, then the lanes, then the tail in order; so a row's result does not
    // depend on how the rows were cut among threads.
    template <int count>
    static void dots(const Half* m, std::int64_t stride, std::int64_t columns, const float* x, float* y)
    {
        V even[count], odd[count];
        for (int k = 0; k < count; ++k)
            even[k] = odd[k] = Set::zero();
        std::int64_t c = 0;
        for (; c + 2 * lanes <= columns; c += 2 * lanes) {
            const V x0 = Set::load(x + c);
            const V x1 = Set::load(x + c + lanes);
            for (int k = 0; k < count; ++k) {
                even[k] = Set::fma(Set::widen(m + k * stride + c), x0, even[k]);
                odd[k] = Set::fma(Set::widen(m + k * stride + c + lanes), x1, odd[k]);
            }
        }
        if (c + lanes <= columns) {
            const V x0 = Set::load(x + c);
            for (int k = 0; k < count; ++k)
                even[k] = Set::fma(Set::widen(m + k * stride + c), x0, even[k]);
            c += lanes;
        }
        for (int k = 0; k < count; ++k) {
            float sum = Set::sum(Set::add(even[k], odd[k]));
            for (std::int64_t t = c; t < columns; ++t)
                sum += HalfPrecision::toFloat(m[k * stride + t]) * x[t];
            y[k] = sum;
        }
    }

    static void rowDots(const Half* m, std::int64_t stride, std::int64_t rows, std::int64_t columns, const float* x, float* y)
    {
        std::int64_t r = 0;
        for (; r + rowsAtOnce <= rows; r += rowsAtOnce)
            dots<rowsAtOnce>(m + r * stride, stride, columns, x, y + r);
        for (; r < rows; ++r)
            dots<1>(m + r * stride, stride, columns, x, y + r);
    }

    // Up to `blocks` registers of columns at once, each row's weight broadcast to them.
    template <int blocks>
    static void weightedColumns(const Half* m, std::int64_t stride, std::int64_t rows, const float* p, float* y)
    {
        V sums[blocks];
        for (int b = 0; b < blocks; ++b)
            sums[b] = Set::zero();
        for (std::int64_t r = 0; r < rows; ++r) {
            const V weight = Set::broadcast(p[r]);
            for (int b = 0; b < blocks; ++b)
                sums[b] = Set::fma(Set::widen(m + r * stride + b * lanes), weight, sums[b]);
        }
        for (int b = 0; b < blocks; ++b)
            Set::store(y + b * lanes, sums[b]);
    }

    static void weightedRowSum(const Half* m, std::int64_t stride, std::int64_t rows, std::int64_t columns, const float* p, float* y)
    {
        constexpr int wide = Set::accumulators;
        std::int64_t c = 0;
        for (; c + wide * lanes <= columns; c += wide * lanes)
            weightedColumns<wide>(m + c, stride, rows, p, y + c);
        for (; c + lanes <= columns; c += lanes)
            weightedColumns<1>(m + c, stride, rows, p, y + c);
        for (; c < columns; ++c) {
            float sum = 0.0f;
            for (std::int64_t r = 0; r < rows; ++r)
                sum += p[r] * HalfPrecision::toFloat(m[r * stride + c]);
            y[c] = sum;
        }
    }

    static constexpr HalfKernels set(const char* name) { return {name, widen, narrow, rowDots, weightedRowSum}; }
};

}  // namespace
}  // namespace vesk
