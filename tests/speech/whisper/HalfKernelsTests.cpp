#include "WhisperTestAudio.h"

#include "speech/whisper/HalfKernels.h"
#include "speech/whisper/TensorOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace vesk;
using HalfPrecision::InstructionSet;

namespace {

struct NamedSet {
    InstructionSet set;
    const char* name;
};

// Every set the processor can run; one it lacks is reported, not silently passed over.
std::vector<const HalfKernels*> runnableSets()
{
    std::vector<const HalfKernels*> sets;
    for (const NamedSet& s : {NamedSet{InstructionSet::portable, "portable"}, NamedSet{InstructionSet::avx2, "avx2"},
                              NamedSet{InstructionSet::avx512, "avx512"}}) {
        if (const HalfKernels* k = HalfPrecision::kernelsFor(s.set))
            sets.push_back(k);
        else
            std::printf("[ note ] this processor lacks the %s kernels; they are not tested here\n", s.name);
    }
    return sets;
}

// Values in [-2, 2), rounded to float16.
std::vector<Half> randomHalves(std::size_t count, std::uint32_t seed)
{
    const auto values = test::randomValues(count, seed);
    std::vector<Half> halves(count);
    for (std::size_t i = 0; i < count; ++i)
        halves[i] = HalfPrecision::fromFloat(2.0f * values[i]);
    return halves;
}

float bitsToFloat(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The most that summing `terms` products in float32, in any order, can be off by: n·u·Σ|term| (u = 2^-24).
double roundingBound(std::int64_t terms, double magnitude)
{
    return static_cast<double>(terms + 1) * std::ldexp(1.0, -24) * magnitude;
}

// Column counts around every block width the sets use (8 and 16 lanes, four registers of a row at once, column
// blocks of four or eight registers), so each tail and each partial block runs, and the widest block more than once.
const std::vector<std::int64_t> columnCounts{1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 129};
// Row counts below, at and past the groups of 8 and 16 rows that keyDots takes at once.
const std::vector<std::int64_t> rowCounts{1, 3, 4, 5, 9, 16, 17, 33};

}  // namespace

TEST(HalfPrecision, RoundsToNearestEvenAndKeepsEveryFloat16Exactly)
{
    for (std::uint32_t h = 0; h < 0x10000; ++h) {
        const float f = HalfPrecision::toFloat(static_cast<Half>(h));
        if (std::isnan(f)) {
            EXPECT_TRUE(std::isnan(HalfPrecision::toFloat(HalfPrecision::fromFloat(f)))) << std::hex << h;
            continue;
        }
        ASSERT_EQ(HalfPrecision::fromFloat(f), h) << std::hex << h;
        // Halfway to the next float16 up in magnitude: ties go to the even one of the two.
        const std::uint32_t next = h + 1;
        if ((h & 0x7fffu) >= 0x7c00u || (next & 0x7fffu) > 0x7c00u)
            continue;
        const double upper = HalfPrecision::toFloat(static_cast<Half>(next));
        const double middle = (static_cast<double>(f) + upper) / 2.0;
        if (std::isinf(upper))
            continue;
        const Half even = (h & 1u) == 0 ? static_cast<Half>(h) : static_cast<Half>(next);
        ASSERT_EQ(HalfPrecision::fromFloat(static_cast<float>(middle)), even) << std::hex << h;
        // Just past the middle rounds away from h.
        const float above = std::nextafter(static_cast<float>(middle), static_cast<float>(upper));
        ASSERT_EQ(HalfPrecision::fromFloat(above), next) << std::hex << h;
    }
    EXPECT_EQ(HalfPrecision::fromFloat(65520.0f), 0x7c00);  // the first value that rounds past the largest float16
    EXPECT_EQ(HalfPrecision::fromFloat(-1e30f), 0xfc00);
    EXPECT_EQ(HalfPrecision::fromFloat(bitsToFloat(0x00000001u)), 0x0000);  // far below the smallest subnormal
}

TEST(HalfPrecision, TheChosenSetIsTheWidestThisProcessorRuns)
{
    const HalfKernels* expected = nullptr;
    for (InstructionSet set : {InstructionSet::avx512, InstructionSet::avx2, InstructionSet::portable}) {
        expected = HalfPrecision::kernelsFor(set);
        if (expected)
            break;
    }
    ASSERT_NE(expected, nullptr);
    EXPECT_STREQ(HalfPrecision::kernels().name, expected->name);
}

TEST(HalfKernels, WideningAndNarrowingMatchTheScalarConversionsBitForBit)
{
    // Random values of every magnitude, subnormals, ties, overflow, infinities and NaN.
    std::mt19937 random(7);
    std::vector<float> floats;
    for (int i = 0; i < 1000; ++i)
        floats.push_back(bitsToFloat(static_cast<std::uint32_t>(random())));
    for (float f : {0.0f, -0.0f, 65504.0f, 65520.0f, 1e-8f, 3e-5f, 1.0f + 1.0f / 2048.0f, std::numeric_limits<float>::infinity()})
        floats.push_back(f);
    for (const HalfKernels* k : runnableSets()) {
        SCOPED_TRACE(k->name);
        for (std::size_t count : {std::size_t{1}, std::size_t{15}, std::size_t{17}, floats.size()}) {
            std::vector<Half> narrowed(count);
            k->narrow(floats.data(), narrowed.data(), static_cast<std::int64_t>(count));
            for (std::size_t i = 0; i < count; ++i) {
                if (std::isnan(floats[i]))
                    EXPECT_TRUE(std::isnan(HalfPrecision::toFloat(narrowed[i])));
                else
                    ASSERT_EQ(narrowed[i], HalfPrecision::fromFloat(floats[i])) << floats[i];
            }
            std::vector<float> widened(count);
            k->widen(narrowed.data(), widened.data(), static_cast<std::int64_t>(count));
            for (std::size_t i = 0; i < count; ++i) {
                const float expected = HalfPrecision::toFloat(narrowed[i]);
                if (std::isnan(expected))
                    EXPECT_TRUE(std::isnan(widened[i]));
                else
                    ASSERT_EQ(widened[i], expected);
            }
        }
    }
}

TEST(HalfKernels, RowDotsAndWeightedRowSumsMatchDoublePrecisionOnEveryShape)
{
    for (const HalfKernels* k : runnableSets()) {
        SCOPED_TRACE(k->name);
        for (std::int64_t rows : rowCounts) {
            for (std::int64_t columns : columnCounts) {
                // A stride past the row's end, as a block of a wider matrix or one head's slice of a cache row is.
                const std::int64_t stride = columns + 3;
                const auto m = randomHalves(static_cast<std::size_t>(rows * stride), static_cast<std::uint32_t>(rows * 131 + columns));
                const auto x = test::randomValues(static_cast<std::size_t>(columns), 5);
                const auto p = test::randomValues(static_cast<std::size_t>(rows), 6);
                std::vector<float> dots(static_cast<std::size_t>(rows) + 1, 123.0f);
                std::vector<float> keyDots(dots.size(), 123.0f);
                std::vector<float> sums(static_cast<std::size_t>(columns) + 1, 123.0f);
                k->rowDots(m.data(), stride, rows, columns, x.data(), dots.data());
                k->keyDots(m.data(), stride, rows, columns, x.data(), keyDots.data());
                k->weightedRowSum(m.data(), stride, rows, columns, p.data(), sums.data());
                for (std::int64_t r = 0; r < rows; ++r) {
                    double expected = 0.0, magnitude = 0.0;
                    for (std::int64_t c = 0; c < columns; ++c) {
                        const double term = static_cast<double>(HalfPrecision::toFloat(m[static_cast<std::size_t>(r * stride + c)])) * x[static_cast<std::size_t>(c)];
                        expected += term;
                        magnitude += std::abs(term);
                    }
                    EXPECT_NEAR(dots[static_cast<std::size_t>(r)], expected, roundingBound(columns, magnitude)) << rows << "×" << columns << " row " << r;
                    EXPECT_NEAR(keyDots[static_cast<std::size_t>(r)], expected, roundingBound(columns, magnitude))
                        << rows << "×" << columns << " key " << r;
                }
                for (std::int64_t c = 0; c < columns; ++c) {
                    double expected = 0.0, magnitude = 0.0;
                    for (std::int64_t r = 0; r < rows; ++r) {
                        const double term = static_cast<double>(HalfPrecision::toFloat(m[static_cast<std::size_t>(r * stride + c)])) * p[static_cast<std::size_t>(r)];
                        expected += term;
                        magnitude += std::abs(term);
                    }
                    EXPECT_NEAR(sums[static_cast<std::size_t>(c)], expected, roundingBound(rows, magnitude)) << rows << "×" << columns << " column " << c;
                }
                // Nothing is written past the output.
                EXPECT_EQ(dots.back(), 123.0f);
                EXPECT_EQ(keyDots.back(), 123.0f);
                EXPECT_EQ(sums.back(), 123.0f);
            }
        }
    }
}

TEST(HalfKernels, ARowGivesTheSameSumWhicheverGroupOfRowsItIsComputedIn)
{
    // The decoder's products are cut among threads at arbitrary rows, and the attention's keys into blocks by the
    // thread count; a row must not change with the cut, or the tokens would depend on the thread count. Enough rows
    // for two full groups of keyDots and a partial one, and a column tail in every set.
    constexpr std::int64_t rows = 37, columns = 77;
    const auto m = randomHalves(static_cast<std::size_t>(rows * columns), 3);
    const auto x = test::randomValues(static_cast<std::size_t>(columns), 4);
    using Dots = void (*HalfKernels::*)(const Half*, std::int64_t, std::int64_t, std::int64_t, const float*, float*);
    for (const HalfKernels* k : runnableSets()) {
        for (Dots dots : {&HalfKernels::rowDots, &HalfKernels::keyDots}) {
            std::vector<float> whole(rows);
            (k->*dots)(m.data(), columns, rows, columns, x.data(), whole.data());
            for (std::int64_t first = 1; first < rows; ++first) {
                std::vector<float> part(static_cast<std::size_t>(rows - first));
                (k->*dots)(m.data() + first * columns, columns, rows - first, columns, x.data(), part.data());
                for (std::int64_t r = first; r < rows; ++r) {
                    ASSERT_EQ(part[static_cast<std::size_t>(r - first)], whole[static_cast<std::size_t>(r)])
                        << k->name << (dots == &HalfKernels::keyDots ? " keyDots" : " rowDots") << " from row " << first;
                }
            }
        }
    }
}

TEST(HalfKernels, AVectorGetsTheSameSumsWhicheverVectorsItIsComputedWith)
{
    // The tokens of one decoder step share each read of a weight row; a token's logits must be exactly the ones it
    // gets alone, or its text would depend on what ran beside it. Odd counts leave a vector without a partner, and
    // the output rows lie apart as a block of a wider layer's outputs does.
    constexpr std::int64_t rows = 9, gap = 5;
    for (const HalfKernels* k : runnableSets()) {
        for (std::int64_t columns : {std::int64_t{7}, std::int64_t{77}, std::int64_t{256}, std::int64_t{771}}) {
            const auto m = randomHalves(static_cast<std::size_t>(rows * columns), static_cast<std::uint32_t>(columns));
            for (std::int64_t vectors = 1; vectors <= 5; ++vectors) {
                const auto x = test::randomValues(static_cast<std::size_t>(vectors * columns), static_cast<std::uint32_t>(vectors));
                const std::int64_t yStride = rows + gap;
                std::vector<float> together(static_cast<std::size_t>(vectors * yStride), 123.0f);
                k->rowDotsOfVectors(m.data(), columns, rows, columns, x.data(), vectors, together.data(), yStride);
                for (std::int64_t v = 0; v < vectors; ++v) {
                    std::vector<float> alone(rows);
                    k->rowDots(m.data(), columns, rows, columns, x.data() + v * columns, alone.data());
                    for (std::int64_t r = 0; r < rows; ++r) {
                        ASSERT_EQ(together[static_cast<std::size_t>(v * yStride + r)], alone[static_cast<std::size_t>(r)])
                            << k->name << " " << columns << " columns, vector " << v << " of " << vectors << ", row " << r;
                    }
                    for (std::int64_t r = rows; r < yStride; ++r)
                        ASSERT_EQ(together[static_cast<std::size_t>(v * yStride + r)], 123.0f) << k->name << " wrote past vector " << v;
                }
            }
        }
    }
}

// Counts around the register widths, so that the vector loops, their tails and the lanes' own step all run.
const std::vector<std::int64_t> scoreCounts{1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 100, 1500};

TEST(HalfKernels, TheMaximumIsTheLargestValueWhereverItLies)
{
    for (const HalfKernels* k : runnableSets()) {
        for (std::int64_t count : scoreCounts) {
            auto x = test::randomValues(static_cast<std::size_t>(count), static_cast<std::uint32_t>(count));
            for (float& v : x)
                v -= 5.0f;  // all negative, so a maximum of 0 or of a lane left unset would show
            for (std::int64_t at : {std::int64_t{0}, count / 2, count - 1}) {
                auto placed = x;
                placed[static_cast<std::size_t>(at)] = 3.5f;
                EXPECT_EQ(k->largest(placed.data(), count), 3.5f) << k->name << " " << count << " values, largest at " << at;
            }
        }
    }
}

TEST(HalfKernels, ExponentialsMatchTheScalarExponentialAndReturnTheirSum)
{
    for (const HalfKernels* k : runnableSets()) {
        for (std::int64_t count : scoreCounts) {
            // Scores shifted by their maximum, as a soft-max does, reaching far below the point where e^x is taken
            // as 0.
            auto x = test::randomValues(static_cast<std::size_t>(count), static_cast<std::uint32_t>(count) + 7);
            for (float& v : x)
                v *= 100.0f;
            const float shift = *std::max_element(x.begin(), x.end());
            auto e = x;
            const float sum = k->exponentiate(e.data(), count, shift);
            double expectedSum = 0.0;
            for (std::int64_t i = 0; i < count; ++i) {
                const auto index = static_cast<std::size_t>(i);
                const float expected = TensorOps::exponential(x[index] - shift);
                if (x[index] - shift < -87.0f)
                    EXPECT_EQ(e[index], 0.0f) << k->name << " " << x[index];
                else
                    EXPECT_NEAR(e[index], expected, 1e-6f * expected) << k->name << " " << x[index];
                expectedSum += e[index];
            }
            EXPECT_NEAR(sum, expectedSum, 1e-6 * expectedSum + 1e-30) << k->name << " " << count << " values";
        }
    }
}

// The soft-max pieces and GELU of every set against the library's functions, over lengths around the vector width
// (tails included) and values from far below the exponential's range to well inside it.
TEST(HalfKernels, ActivationLoopsMatchTheLibraryOnEveryLength)
{
    for (const HalfKernels* k : runnableSets()) {
        for (std::int64_t count : {1, 7, 15, 16, 17, 33, 100, 256, 1500}) {
            std::vector<float> x(static_cast<std::size_t>(count));
            const auto random = test::randomValues(x.size(), static_cast<std::uint32_t>(count));
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] = 60.0f * random[i];  // [-60, 60)
            x[x.size() / 2] = -200.0f;     // e^(x - top) far under the smallest float, taken as 0 (so 2e-38 apart)
            float top = -std::numeric_limits<float>::infinity();
            for (float v : x)
                top = std::max(top, v);
            EXPECT_EQ(k->largest(x.data(), count), top) << k->name << " " << count;

            auto exponentials = x;
            const float sum = k->exponentiate(exponentials.data(), count, top);
            double expectedSum = 0.0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                const float shifted = x[i] - top;  // as the kernel rounds it
                const double expected = std::exp(static_cast<double>(shifted));
                expectedSum += expected;
                EXPECT_NEAR(exponentials[i], expected, 1e-6 * expected + 2e-38) << k->name << " " << count << " at " << i;
            }
            EXPECT_NEAR(sum, expectedSum, 1e-6 * expectedSum) << k->name << " " << count;

            auto gelus = x;
            for (std::size_t i = 0; i < x.size(); ++i)
                gelus[i] = x[i] / 20.0f;  // [-3, 3), where GELU bends
            const auto inputs = gelus;
            k->gelu(gelus.data(), count);
            for (std::size_t i = 0; i < x.size(); ++i) {
                const double v = inputs[i];
                EXPECT_NEAR(gelus[i], 0.5 * v * (1.0 + std::erf(v / std::sqrt(2.0))), 1e-6) << k->name << " " << count << " at " << i;
            }
        }
    }
}
