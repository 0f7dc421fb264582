#pragma once

// The loops of the vector kernel sets, written once over a register type. Included only by the files compiled for
// one instruction set each (HalfKernelsAvx2.cpp, HalfKernelsAvx512.cpp); everything here has internal linkage, so
// each of those files keeps its own copy built with its own flags.

#include "speech/whisper/ActivationMath.h"
#include "speech/whisper/HalfKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vesk {
namespace {

// Lanes: floats per register. Each set provides zero, load (floats), widen (float16 → floats), store, narrow,
// fma (a·b + c), add, broadcast, sum (of all lanes, in a fixed order) and sumEach (lane k: the sum of register k's
// lanes, over `lanes` registers).
template <typename Set>
struct HalfLoops {
    using V = typename Set::Vector;
    static constexpr std::int64_t lanes = Set::lanes;
    // Consecutive blocks of a row go to independent accumulators, so that its additions overlap.
    static constexpr int dotAccumulators = 4;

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

    // One row against `count` vectors (x + v·columns), each its own accumulators over consecutive blocks, then
    // their sum, then the lanes, then the tail in order: every vector's result is the one it gets alone, and a
    // row's result depends on its own length only, not on the rows beside it or on how rows were cut among threads.
    template <int count>
    static void dots(const Half* row, std::int64_t columns, const float* x, float* out)
    {
        V sums[count][dotAccumulators];
        for (auto& vector : sums)
            for (V& s : vector)
                s = Set::zero();
        std::int64_t c = 0;
        for (; c + dotAccumulators * lanes <= columns; c += dotAccumulators * lanes) {
            for (int a = 0; a < dotAccumulators; ++a) {
                const V weights = Set::widen(row + c + a * lanes);
                for (int v = 0; v < count; ++v)
                    sums[v][a] = Set::fma(weights, Set::load(x + v * columns + c + a * lanes), sums[v][a]);
            }
        }
        for (; c + lanes <= columns; c += lanes) {
            const V weights = Set::widen(row + c);
            for (int v = 0; v < count; ++v)
                sums[v][0] = Set::fma(weights, Set::load(x + v * columns + c), sums[v][0]);
        }
        static_assert(dotAccumulators == 4, "the accumulators are added pairwise below");
        for (int v = 0; v < count; ++v) {
            const V* s = sums[v];
            float sum = Set::sum(Set::add(Set::add(s[0], s[1]), Set::add(s[2], s[3])));
            for (std::int64_t t = c; t < columns; ++t)
                sum += HalfPrecision::toFloat(row[t]) * x[v * columns + t];
            out[v] = sum;
        }
    }

    // Row after row, each read straight through. A block's rows lie one after another, so this is one stream that
    // the hardware prefetcher follows at the full read bandwidth. Several rows at once, sharing each load of the
    // vector, read only about half as fast: the prefetcher keeps up less well with the interleaved streams, and the
    // vector's loads, served by the first-level cache, were never the limit.
    static void rowDots(const Half* m, std::int64_t stride, std::int64_t rows, std::int64_t columns, const float* x, float* y)
    {
        for (std::int64_t r = 0; r < rows; ++r)
            dots<1>(m + r * stride, columns, x, y + r);
    }

    // The same stream of rows, each row widened once for a pair of vectors: the time is reading the rows, so two
    // vectors cost about what one does. (Four at once would need sixteen accumulators, all of AVX2's registers.)
    static void rowDotsOfVectors(const Half* m, std::int64_t stride, std::int64_t rows, std::int64_t columns, const float* x,
                                 std::int64_t vectors, float* y, std::int64_t yStride)
    {
        std::int64_t v = 0;
        for (; v + 2 <= vectors; v += 2) {
            for (std::int64_t r = 0; r < rows; ++r) {
                float pair[2];
                dots<2>(m + r * stride, columns, x + v * columns, pair);
                y[v * yStride + r] = pair[0];
                y[(v + 1) * yStride + r] = pair[1];
            }
        }
        if (v < vectors)
            rowDots(m, stride, rows, columns, x + v * columns, y + v * yStride);
    }

    // `count` rows (at most a register's lanes) of keyDots, each in its own register, their lanes then added all
    // at once by Set::sumEach; unused registers stay zero, so a row's sum does not depend on the rows beside it.
    template <bool full>
    static void keyGroup(const Half* m, std::int64_t stride, std::int64_t count, std::int64_t columns, const float* x, float* y)
    {
        const std::int64_t n = full ? lanes : count;
        V sums[lanes];
        for (V& s : sums)
            s = Set::zero();
        // Row after row, so that the group is read straight through.
        const std::int64_t vectorColumns = columns - columns % lanes;
        for (std::int64_t k = 0; k < n; ++k) {
            for (std::int64_t c = 0; c < vectorColumns; c += lanes)
                sums[k] = Set::fma(Set::widen(m + k * stride + c), Set::load(x + c), sums[k]);
        }
        const std::int64_t c = vectorColumns;
        alignas(64) float totals[lanes];
        Set::store(totals, Set::sumEach(sums));
        for (std::int64_t k = 0; k < n; ++k) {
            float sum = totals[k];
            for (std::int64_t t = c; t < columns; ++t)
                sum = std::fma(HalfPrecision::toFloat(m[k * stride + t]), x[t], sum);
            y[k] = sum;
        }
    }

    // Dots of many short rows (an attention head's keys): a register's lanes of rows at once, so that the sums of
    // all their lanes take a few shuffles per group instead of a reduction per row.
    static void keyDots(const Half* m, std::int64_t stride, std::int64_t rows, std::int64_t columns, const float* x, float* y)
    {
        std::int64_t r = 0;
        for (; r + lanes <= rows; r += lanes)
            keyGroup<true>(m + r * stride, stride, lanes, columns, x, y + r);
        if (r < rows)
            keyGroup<false>(m + r * stride, stride, rows - r, columns, x, y + r);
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

    static constexpr HalfKernels set(const char* name)
    {
        return {name, widen, narrow, rowDots, rowDotsOfVectors, weightedRowSum, keyDots, ActivationLoops::largest, ActivationLoops::exponentiate,
                ActivationLoops::gelu};
    }
};

}  // namespace
}  // namespace vesk
