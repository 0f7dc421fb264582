#include "WhisperTestAudio.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/TensorOps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace vesk;
using test::randomValues;

namespace {

struct Layer {
    std::vector<float> weight, bias;
    LinearWeights weights;

    Layer(int in, int out, bool withBias, std::uint32_t seed)
        : weight(randomValues(static_cast<std::size_t>(in) * out, seed)), bias(withBias ? randomValues(out, seed + 1) : std::vector<float>{})
    {
        weights = {weight.data(), withBias ? bias.data() : nullptr, in, out};
    }

    // x · weightᵀ + bias in double precision.
    std::vector<double> apply(const std::vector<float>& x, int rows) const
    {
        const int in = weights.in, out = weights.out;
        std::vector<double> y(static_cast<std::size_t>(rows) * out);
        for (int r = 0; r < rows; ++r) {
            for (int o = 0; o < out; ++o) {
                double sum = bias.empty() ? 0.0 : bias[o];
                for (int i = 0; i < in; ++i)
                    sum += static_cast<double>(x[static_cast<std::size_t>(r) * in + i]) * weight[static_cast<std::size_t>(o) * in + i];
                y[static_cast<std::size_t>(r) * out + o] = sum;
            }
        }
        return y;
    }
};

double worstDifference(const std::vector<float>& actual, const std::vector<double>& expected)
{
    EXPECT_EQ(actual.size(), expected.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
        worst = std::max(worst, std::abs(actual[i] - expected[i]));
    return worst;
}

// Head h of one query's attention over the first `visible` keys ([keys × width] rows), in double precision with a
// plain soft-max: out[0 … headDim) receives it.
void referenceAttention(const float* query, const std::vector<float>& k, const std::vector<float>& v, std::int64_t visible, int h,
                        int headDim, int width, double* out)
{
    std::vector<double> scores(static_cast<std::size_t>(visible));
    double top = -1e300;
    for (std::int64_t p = 0; p < visible; ++p) {
        double dot = 0.0;
        for (int i = 0; i < headDim; ++i)
            dot += static_cast<double>(query[h * headDim + i]) * k[static_cast<std::size_t>(p * width + h * headDim + i)];
        scores[static_cast<std::size_t>(p)] = dot / std::sqrt(static_cast<double>(headDim));
        top = std::max(top, scores[static_cast<std::size_t>(p)]);
    }
    double sum = 0.0;
    for (double& s : scores)
        sum += (s = std::exp(s - top));
    for (std::int64_t p = 0; p < visible; ++p)
        for (int i = 0; i < headDim; ++i)
            out[i] += scores[static_cast<std::size_t>(p)] / sum * v[static_cast<std::size_t>(p * width + h * headDim + i)];
}

}  // namespace

TEST(ComputePool, EveryIndexRunsExactlyOnce)
{
    struct Case {
        int threads;
        std::int64_t count;
        std::int64_t grain;
    };
    for (const Case& c : {Case{1, 100, 1}, Case{2, 1, 1}, Case{3, 7, 1}, Case{4, 1000, 1}, Case{4, 1000, 300}, Case{8, 9, 2},
                          Case{8, 100000, 16}}) {
        ComputePool pool(c.threads);
        // Many loops back to back, as a decoder step runs them.
        for (int round = 0; round < 50; ++round) {
            std::vector<std::atomic<int>> seen(static_cast<std::size_t>(c.count));
            pool.parallelFor(c.count, c.grain, [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t i = begin; i < end; ++i)
                    seen[static_cast<std::size_t>(i)].fetch_add(1);
            });
            std::int64_t wrong = 0;
            for (const auto& s : seen)
                wrong += s.load() == 1 ? 0 : 1;
            ASSERT_EQ(wrong, 0) << c.threads << " threads, " << c.count << " items, round " << round;
        }
    }
}

TEST(ComputePool, ALoopStartedInsideABodyRunsOnThatThread)
{
    ComputePool pool(4);
    std::atomic<int> inner{0};
    std::atomic<int> elsewhere{0};
    pool.parallelFor(8, 1, [&](std::int64_t begin, std::int64_t end) {
        const auto self = std::this_thread::get_id();
        for (std::int64_t i = begin; i < end; ++i) {
            pool.parallelFor(100, 1, [&](std::int64_t b, std::int64_t e) {
                inner.fetch_add(static_cast<int>(e - b));
                elsewhere.fetch_add(std::this_thread::get_id() == self ? 0 : 1);
            });
        }
    });
    EXPECT_EQ(inner.load(), 800);
    EXPECT_EQ(elsewhere.load(), 0);
}

// With as many occupants as threads, every loop runs on the thread that starts it, also when two threads start
// loops at once; once an occupant leaves, the pool shares loops out again.
TEST(ComputePool, AFullyOccupiedPoolRunsEachLoopOnItsCallersThread)
{
    ComputePool pool(3);
    const auto runsOnCaller = [&pool] {
        const auto self = std::this_thread::get_id();
        std::atomic<int> elsewhere{0};
        for (int round = 0; round < 20; ++round) {
            pool.parallelFor(3000, 1, [&](std::int64_t, std::int64_t) {
                elsewhere.fetch_add(std::this_thread::get_id() == self ? 0 : 1);
                std::this_thread::yield();
            });
        }
        return elsewhere.load() == 0;
    };
    {
        std::vector<std::unique_ptr<ComputePool::Occupant>> occupants;
        for (int i = 0; i < pool.threadCount(); ++i)
            occupants.push_back(std::make_unique<ComputePool::Occupant>(pool));
        bool otherOnCaller = false;
        std::thread other([&] { otherOnCaller = runsOnCaller(); });
        EXPECT_TRUE(runsOnCaller());
        other.join();
        EXPECT_TRUE(otherOnCaller);
    }
    const ComputePool::Occupant alone(pool);
    // Thousands of pieces that each give up the core: the pool's threads take some of them, once a busy machine
    // lets them run. Bounded only so that a fault ends the test.
    bool shared = false;
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!shared && std::chrono::steady_clock::now() < giveUpAt)
        shared = !runsOnCaller();
    EXPECT_TRUE(shared);
}

TEST(TensorOps, GroupedProductsMatchAPlainProductAtEveryRowCountAndThreadCount)
{
    // Three layers of uneven widths, one without bias and one followed by GELU; the rows cover both the
    // row-at-a-time path and the blocked one.
    constexpr int in = 40;
    const Layer a(in, 50, true, 1), b(in, 13, false, 3), c(in, 77, true, 5);
    for (int threads : {1, 3, 8}) {
        ComputePool pool(threads);
        for (int rows : {1, 2, 4, 5, 70}) {
            const auto x = randomValues(static_cast<std::size_t>(rows) * in, 9);
            std::vector<float> ya(static_cast<std::size_t>(rows) * 50), yb(static_cast<std::size_t>(rows) * 13),
                yc(static_cast<std::size_t>(rows) * 77);
            TensorOps::linearGroup(pool, x.data(), rows, {{a.weights, ya.data()}, {b.weights, yb.data()}, {c.weights, yc.data(), true}});
            auto expectedC = c.apply(x, rows);
            for (double& v : expectedC)
                v = 0.5 * v * (1.0 + std::erf(v / std::sqrt(2.0)));
            EXPECT_LT(worstDifference(ya, a.apply(x, rows)), 1e-4) << rows << " rows, " << threads << " threads";
            EXPECT_LT(worstDifference(yb, b.apply(x, rows)), 1e-4) << rows << " rows, " << threads << " threads";
            EXPECT_LT(worstDifference(yc, expectedC), 1e-4) << rows << " rows, " << threads << " threads";
        }
    }
}

TEST(TensorOps, ManyQueryAttentionMatchesAPlainSoftmaxAcrossBlocksOfKeys)
{
    constexpr int heads = 3;
    constexpr int headDim = 8;
    constexpr int width = heads * headDim;
    struct Case {
        std::int64_t queries, keys, causalOffset;
    };
    // Several blocks of queries and of keys, with and without causal masking: early queries of a causal block see
    // no key of a later block at all, and a prompt after many tokens sees almost every key.
    for (const Case& c : {Case{300, 300, -1}, Case{130, 700, -1}, Case{300, 300, 0}, Case{4, 600, 596}, Case{20, 40, 20}}) {
        const auto q = randomValues(static_cast<std::size_t>(c.queries) * width, 21);
        auto k = randomValues(static_cast<std::size_t>(c.keys) * width, 22);
        const auto v = randomValues(static_cast<std::size_t>(c.keys) * width, 23);
        // Later keys score ever higher, so a row's maximum keeps growing from block to block and what was
        // gathered before must be scaled down each time.
        for (std::int64_t p = 0; p < c.keys; ++p)
            for (int i = 0; i < width; ++i)
                k[static_cast<std::size_t>(p * width + i)] *= 1.0f + 6.0f * static_cast<float>(p) / static_cast<float>(c.keys);
        std::vector<double> expected(static_cast<std::size_t>(c.queries) * width);
        for (std::int64_t r = 0; r < c.queries; ++r) {
            const std::int64_t visible = c.causalOffset < 0 ? c.keys : std::min(c.keys, c.causalOffset + r + 1);
            for (int h = 0; h < heads; ++h)
                referenceAttention(q.data() + r * width, k, v, visible, h, headDim, width, expected.data() + r * width + h * headDim);
        }
        for (int threads : {1, 3}) {
            ComputePool pool(threads);
            TensorOps::AttentionShape shape;
            shape.queries = c.queries;
            shape.keys = c.keys;
            shape.heads = heads;
            shape.headDim = headDim;
            shape.qStride = width;
            shape.kvStride = width;
            shape.causalOffset = c.causalOffset;
            std::vector<float> out(expected.size());
            TensorOps::attention(pool, shape, q.data(), k.data(), v.data(), out.data());
            EXPECT_LT(worstDifference(out, expected), 1e-5)
                << c.queries << " queries, " << c.keys << " keys, offset " << c.causalOffset << ", " << threads << " threads";
        }
    }
}

TEST(TensorOps, OneQueryAttentionMatchesAPlainSoftmaxInBothCacheLayouts)
{
    constexpr int heads = 3;
    constexpr int headDim = 8;
    constexpr int width = heads * headDim;
    // The longest is enough work to be shared out over the pool.
    for (std::int64_t keys : {1, 63, 64, 129, 1500, 50000}) {
        const auto q = randomValues(width, 11);
        // Row by row: [keys × width]; head by head: [heads × keys × headDim].
        const auto k = randomValues(static_cast<std::size_t>(keys) * width, 12);
        const auto v = randomValues(static_cast<std::size_t>(keys) * width, 13);
        std::vector<float> kHeads(k.size()), vHeads(v.size());
        for (int h = 0; h < heads; ++h) {
            for (std::int64_t p = 0; p < keys; ++p) {
                for (int i = 0; i < headDim; ++i) {
                    kHeads[static_cast<std::size_t>((h * keys + p) * headDim + i)] = k[static_cast<std::size_t>(p * width + h * headDim + i)];
                    vHeads[static_cast<std::size_t>((h * keys + p) * headDim + i)] = v[static_cast<std::size_t>(p * width + h * headDim + i)];
                }
            }
        }
        std::vector<double> expected(width);
        for (int h = 0; h < heads; ++h)
            referenceAttention(q.data(), k, v, keys, h, headDim, width, expected.data() + h * headDim);
        for (int threads : {1, 2, 8}) {
            ComputePool pool(threads);
            TensorOps::AttentionShape shape;
            shape.queries = 1;
            shape.keys = keys;
            shape.heads = heads;
            shape.headDim = headDim;
            shape.qStride = width;
            shape.kvStride = width;
            std::vector<float> rowLayout(width), headLayout(width);
            TensorOps::attention(pool, shape, q.data(), k.data(), v.data(), rowLayout.data());
            shape.kvStride = headDim;
            shape.kvHeadStride = keys * headDim;
            TensorOps::attention(pool, shape, q.data(), kHeads.data(), vHeads.data(), headLayout.data());
            EXPECT_LT(worstDifference(rowLayout, expected), 1e-5) << keys << " keys, " << threads << " threads";
            EXPECT_LT(worstDifference(headLayout, expected), 1e-5) << keys << " keys, " << threads << " threads";
        }
    }
}
