#include "speech/whisper/TensorOps.h"

#include "speech/whisper/ActivationMath.h"
#include "speech/whisper/Blas.h"
#include "speech/whisper/ComputePool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vesk::TensorOps {

namespace {

// Element-wise loops below this size are not worth waking the pool for.
constexpr std::int64_t elementGrain = 16384;
// Blocks of a matrix product: enough rows (or output columns) for the BLAS kernel to run at full speed.
constexpr std::int64_t rowGrain = 32;
constexpr std::int64_t columnGrain = 64;
// A float16 weight block is widened into float32 panels of about this many floats (1 MB) for the BLAS product:
// small enough to stay in a core's cache while the product packs it. Each panel is one BLAS call, which packs the
// block of x anew, one copied float for every `columns` multiply-adds: so a panel never has fewer than
// `shortestPanel` columns, even where the rows are long (the second layer of a feed-forward block), which measured
// faster than narrower panels that stay in cache.
constexpr std::int64_t panelFloats = std::int64_t{1} << 18;
constexpr std::int64_t shortestPanel = 256;
// Queries of one attention task, and keys of one step through them: together they bound the block of scores each
// thread holds, small enough to stay in a core's cache between the product that makes it and the one that uses it.
// Every task packs its head's keys and values anew for the products, so tasks hold as many queries as they may, at
// most `longestQueryBlock`; they are cut shorter, down to `shortestQueryBlock`, only until there are about
// `attentionTasksPerThread` tasks for each thread to even out the threads' shares.
constexpr std::int64_t longestQueryBlock = 512;
constexpr std::int64_t shortestQueryBlock = 128;
constexpr std::int64_t attentionTasksPerThread = 4;
constexpr std::int64_t keyBlock = 256;
// Attention with fewer multiply-adds than this runs on the calling thread.
constexpr double serialAttentionWork = 1 << 20;
// A matrix-vector product is cut into about this many pieces per thread, so that a thread the system pauses holds
// up only a small share; pieces keep at least this many output rows.
constexpr std::int64_t vectorPiecesPerThread = 4;
constexpr std::int64_t vectorPieceRows = 16;
// A single query's attention over many keys is cut into blocks of keys, about this many per thread over all heads,
// each at least this long.
constexpr std::int64_t keyBlocksPerThread = 4;
constexpr std::int64_t shortestKeyBlock = 64;
// Its cost is reading the keys and values, not the arithmetic: from this many multiply-adds (128 KB of keys) on,
// it is shared out.
constexpr double serialOneQueryWork = 1 << 15;

}  // namespace

namespace {

// Rows r0 … r1 and output columns c0 … c1 of one layer's product, over float16 weights: each row alone in
// registers (the matrix-vector kernel), or panels of weights widened for the BLAS product.
void halfProductBlock(const float* x, const LinearWeights& layer, float* y, std::int64_t r0, std::int64_t r1, std::int64_t c0,
                      std::int64_t c1)
{
    const int in = layer.in;
    const int out = layer.out;
    const Half* weights = layer.halfWeight + c0 * in;
    const HalfKernels& kernels = HalfPrecision::kernels();
    const std::int64_t n = c1 - c0;
    if (r1 - r0 <= vectorRows) {
        // The rows (the tokens of a step) share each read of the weights.
        kernels.rowDotsOfVectors(weights, in, n, in, x + r0 * in, r1 - r0, y + r0 * out + c0, out);
        if (layer.bias) {
            for (std::int64_t r = r0; r < r1; ++r) {
                float* row = y + r * out + c0;
                for (std::int64_t c = 0; c < n; ++c)
                    row[c] += layer.bias[c0 + c];
            }
        }
        return;
    }
    const std::int64_t columns = std::max(shortestPanel, panelFloats / in);
    thread_local std::vector<float> panel;
    panel.resize(static_cast<std::size_t>(std::min(columns, n) * in));
    const float beta = layer.bias ? 1.0f : 0.0f;
    for (std::int64_t p = 0; p < n; p += columns) {
        const std::int64_t width = std::min(columns, n - p);
        kernels.widen(weights + p * in, panel.data(), width * in);
        Blas::gemm(Blas::Transpose::yes, static_cast<int>(r1 - r0), static_cast<int>(width), in, 1.0f, x + r0 * in, in, panel.data(),
                   in, beta, y + r0 * out + c0 + p, out);
    }
}

// Rows r0 … r1 and output columns c0 … c1 of one layer's product.
void productBlock(const float* x, const LinearOutput& o, std::int64_t r0, std::int64_t r1, std::int64_t c0, std::int64_t c1)
{
    const LinearWeights& layer = o.layer;
    const int in = layer.in;
    const int out = layer.out;
    const int m = static_cast<int>(r1 - r0);
    const int n = static_cast<int>(c1 - c0);
    const float beta = layer.bias ? 1.0f : 0.0f;
    if (layer.bias) {
        for (std::int64_t r = r0; r < r1; ++r)
            std::copy(layer.bias + c0, layer.bias + c1, o.y + r * out + c0);
    }
    if (layer.halfWeight) {
        halfProductBlock(x, layer, o.y, r0, r1, c0, c1);
    } else if (m <= vectorRows) {
        // A matrix product would first copy the weights into packed form; for so few rows that costs more than
        // reading them once per row.
        const float* weights = layer.weight + c0 * in;
        for (std::int64_t r = r0; r < r1; ++r)
            Blas::gemv(Blas::Transpose::no, n, in, 1.0f, weights, in, x + r * in, beta, o.y + r * out + c0);
    } else {
        Blas::gemm(Blas::Transpose::yes, m, n, in, 1.0f, x + r0 * in, in, layer.weight + c0 * in, in, beta, o.y + r0 * out + c0, out);
    }
    if (o.gelu) {
        for (std::int64_t r = r0; r < r1; ++r)
            HalfPrecision::kernels().gelu(o.y + r * out + c0, n);
    }
}

// Rows r0 … r1 of the columns from … to of the layers' outputs laid side by side: a range may span two layers.
void productOfColumns(const float* x, std::initializer_list<LinearOutput> outputs, std::int64_t r0, std::int64_t r1, std::int64_t from,
                      std::int64_t to)
{
    std::int64_t offset = 0;
    for (const auto& o : outputs) {
        const std::int64_t c0 = std::max<std::int64_t>(0, from - offset);
        const std::int64_t c1 = std::min<std::int64_t>(o.layer.out, to - offset);
        if (c0 < c1)
            productBlock(x, o, r0, r1, c0, c1);
        offset += o.layer.out;
    }
}

// A decoder step reads every weight once and does little with it, so the time is what reading takes: the output
// rows of all layers together are cut into equal pieces (a piece may span two layers), which keeps every thread
// streaming until the loop ends.
void vectorProducts(ComputePool& pool, const float* x, std::int64_t rows, std::initializer_list<LinearOutput> outputs,
                    std::int64_t width)
{
    const std::int64_t pieces = std::clamp<std::int64_t>(width / vectorPieceRows, 1, pool.threadCount() * vectorPiecesPerThread);
    const std::int64_t step = (width + pieces - 1) / pieces;
    pool.parallelFor(pieces, 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t piece = begin; piece < end; ++piece) {
            const std::int64_t from = piece * step;
            const std::int64_t to = std::min(width, from + step);
            std::int64_t offset = 0;
            for (const auto& o : outputs) {
                const std::int64_t c0 = std::max<std::int64_t>(0, from - offset);
                const std::int64_t c1 = std::min<std::int64_t>(o.layer.out, to - offset);
                if (c0 < c1)
                    productBlock(x, o, 0, rows, c0, c1);
                offset += o.layer.out;
            }
        }
    });
}

}  // namespace

void linearGroup(ComputePool& pool, const float* x, std::int64_t rows, std::initializer_list<LinearOutput> outputs)
{
    std::int64_t width = 0;
    for (const auto& o : outputs)
        width += o.layer.out;
    if (rows <= vectorRows) {
        vectorProducts(pool, x, rows, outputs, width);
        return;
    }
    // About one tile per thread. A tile packs its block of x once per column block and its block of the weights
    // once per row block, so the split that copies least is the one minimising rowBlocks·width + columnBlocks·rows.
    const int threads = pool.threadCount();
    const auto cost = [&](int blocks) { return static_cast<double>(threads / blocks) * width + static_cast<double>(blocks) * rows; };
    int columnBlocks = threads;
    for (int c = 1; c <= threads; ++c) {
        if (threads % c == 0 && cost(c) < cost(columnBlocks))
            columnBlocks = c;
    }
    const int rowBlocks = threads / columnBlocks;
    const std::int64_t rowStep = std::max<std::int64_t>(rowGrain, (rows + rowBlocks - 1) / rowBlocks);
    const std::int64_t columnStep = std::max<std::int64_t>(columnGrain, (width + columnBlocks - 1) / columnBlocks);
    const std::int64_t rowTiles = (rows + rowStep - 1) / rowStep;
    const std::int64_t columnTiles = (width + columnStep - 1) / columnStep;
    // The columns are cut over the layers' outputs side by side, so every tile is the same work however the
    // widths of the layers divide: cut layer by layer, three projections of one width over four threads made six
    // tiles, and two threads had two tiles to the others' one.
    pool.parallelFor(rowTiles * columnTiles, 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t tile = begin; tile < end; ++tile) {
            const std::int64_t r0 = tile / columnTiles * rowStep;
            const std::int64_t from = tile % columnTiles * columnStep;
            productOfColumns(x, outputs, r0, std::min(rows, r0 + rowStep), from, std::min(width, from + columnStep));
        }
    });
}

void linear(ComputePool& pool, const float* x, std::int64_t rows, const LinearWeights& layer, float* y)
{
    linearGroup(pool, x, rows, {{layer, y}});
}

void layerNorm(ComputePool& pool, const float* x, std::int64_t rows, const LayerNormWeights& norm, float* y)
{
    const int dim = norm.dim;
    pool.parallelFor(rows, std::max<std::int64_t>(1, elementGrain / std::max(1, dim)), [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t r = b; r < e; ++r) {
            const float* in = x + r * dim;
            float* o = y + r * dim;
            double sum = 0.0;
            for (int i = 0; i < dim; ++i)
                sum += in[i];
            const float mean = static_cast<float>(sum / dim);
            double squares = 0.0;
            for (int i = 0; i < dim; ++i) {
                const float d = in[i] - mean;
                squares += static_cast<double>(d) * d;
            }
            const float inv = 1.0f / std::sqrt(static_cast<float>(squares / dim) + layerNormEpsilon);
            for (int i = 0; i < dim; ++i)
                o[i] = (in[i] - mean) * inv * norm.gamma[i] + norm.beta[i];
        }
    });
}

void feedForward(ComputePool& pool, float* x, std::int64_t rows, const FeedForwardWeights& block, float* normed, float* hidden)
{
    layerNorm(pool, x, rows, block.norm, normed);
    linearGroup(pool, normed, rows, {{block.fc1, hidden, true}});
    // The normalised copy is spent: it takes the block's output before that is added back.
    linear(pool, hidden, rows, block.fc2, normed);
    add(pool, x, normed, rows * block.fc2.out);
}

void add(ComputePool& pool, float* x, const float* y, std::int64_t count)
{
    pool.parallelFor(count, elementGrain, [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t i = b; i < e; ++i)
            x[i] += y[i];
    });
}

void add(ComputePool& pool, float* x, const Half* y, std::int64_t count)
{
    pool.parallelFor(count, elementGrain, [&](std::int64_t b, std::int64_t e) {
        thread_local std::vector<float> widened;
        widened.resize(static_cast<std::size_t>(e - b));
        HalfPrecision::kernels().widen(y + b, widened.data(), e - b);
        for (std::int64_t i = b; i < e; ++i)
            x[i] += widened[static_cast<std::size_t>(i - b)];
    });
}

float exponential(float x)
{
    return exponentialOf(x);
}

float errorFunction(float x)
{
    return errorFunctionOf(x);
}

void softmax(float* row, std::int64_t columns)
{
    const float top = *std::max_element(row, row + columns);
    for (std::int64_t c = 0; c < columns; ++c)
        row[c] = exponentialOf(row[c] - top);
    float sum = 0.0f;
    for (std::int64_t c = 0; c < columns; ++c)
        sum += row[c];
    const float inv = 1.0f / sum;
    for (std::int64_t c = 0; c < columns; ++c)
        row[c] *= inv;
}

namespace {

// The keys query `index` may look at: all of them, or in causal attention those up to its own position.
std::int64_t visibleKeys(const AttentionShape& s, std::int64_t index)
{
    return s.causalOffset < 0 ? s.keys : std::min<std::int64_t>(s.keys, s.causalOffset + index + 1);
}

}  // namespace

namespace {

// Where head `head`'s keys (or values) begin.
template <typename T>
const T* headStart(const AttentionShape& s, const T* kv, int head)
{
    return kv + static_cast<std::int64_t>(head) * (s.kvHeadStride > 0 ? s.kvHeadStride : s.headDim);
}

// One query per head against all keys, as a decoder step attends to a window's audio. The keys of each head are cut
// into blocks, so that all threads read the caches at once whatever the number of heads; each block yields its
// own maximum score, sum of exponentials and weighted sum of values, and the blocks of a head are then combined
// exactly as one soft-max over all keys would be.
// scores[i] = scale · keys_i · query and values' = Σ_i weights_i · values_i, over float32 caches (BLAS) or float16
// ones (the kernels, converting in registers).
void scoreKeys(const float* keys, std::int64_t stride, int count, int headDim, float scale, const float* query, float* scores)
{
    Blas::gemv(Blas::Transpose::no, count, headDim, scale, keys, static_cast<int>(stride), query, 0.0f, scores);
}

void scoreKeys(const Half* keys, std::int64_t stride, int count, int headDim, float scale, const float* query, float* scores)
{
    HalfPrecision::kernels().keyDots(keys, stride, count, headDim, query, scores);
    for (int i = 0; i < count; ++i)
        scores[i] *= scale;
}

void weighValues(const float* values, std::int64_t stride, int count, int headDim, const float* weights, float* out)
{
    Blas::gemv(Blas::Transpose::yes, count, headDim, 1.0f, values, static_cast<int>(stride), weights, 0.0f, out);
}

void weighValues(const Half* values, std::int64_t stride, int count, int headDim, const float* weights, float* out)
{
    HalfPrecision::kernels().weightedRowSum(values, stride, count, headDim, weights, out);
}

template <typename T>
void attendOneQuery(ComputePool& pool, const AttentionShape& s, const float* q, const T* k, const T* v, float* out)
{
    const float scale = 1.0f / std::sqrt(static_cast<float>(s.headDim));
    const std::int64_t wanted = (pool.threadCount() * keyBlocksPerThread + s.heads - 1) / s.heads;
    const std::int64_t blocks = std::clamp<std::int64_t>(wanted, 1, std::max<std::int64_t>(1, s.keys / shortestKeyBlock));
    const std::int64_t blockKeys = (s.keys + blocks - 1) / blocks;
    // Per block: the maximum, the sum of exponentials, then headDim weighted values.
    const std::int64_t partialSize = 2 + s.headDim;
    // Kept per calling thread; the pool's threads reach it through this pointer, not by its name.
    thread_local std::vector<float> partialStore;
    partialStore.resize(static_cast<std::size_t>(s.heads * blocks * partialSize));
    float* const partials = partialStore.data();
    const double work = static_cast<double>(s.heads) * s.keys * s.headDim;
    const std::int64_t tasks = s.heads * blocks;
    pool.parallelFor(tasks, work < serialOneQueryWork ? tasks : 1, [&](std::int64_t begin, std::int64_t end) {
        thread_local std::vector<float> scores;
        scores.resize(static_cast<std::size_t>(blockKeys));
        for (std::int64_t task = begin; task < end; ++task) {
            const int head = static_cast<int>(task / blocks);
            const std::int64_t first = (task % blocks) * blockKeys;
            const int count = static_cast<int>(std::max<std::int64_t>(0, std::min(blockKeys, s.keys - first)));
            float* partial = partials + task * partialSize;
            if (count == 0) {
                partial[0] = -std::numeric_limits<float>::infinity();
                partial[1] = 0.0f;
                std::fill(partial + 2, partial + partialSize, 0.0f);
                continue;
            }
            const T* keys = headStart(s, k, head) + first * s.kvStride;
            const T* values = headStart(s, v, head) + first * s.kvStride;
            scoreKeys(keys, s.kvStride, count, s.headDim, scale, q + static_cast<std::int64_t>(head) * s.headDim, scores.data());
            const HalfKernels& kernels = HalfPrecision::kernels();
            const float top = kernels.largest(scores.data(), count);
            partial[0] = top;
            partial[1] = kernels.exponentiate(scores.data(), count, top);
            weighValues(values, s.kvStride, count, s.headDim, scores.data(), partial + 2);
        }
    });
    for (int head = 0; head < s.heads; ++head) {
        const float* first = partials + static_cast<std::int64_t>(head) * blocks * partialSize;
        float top = -std::numeric_limits<float>::infinity();
        for (std::int64_t b = 0; b < blocks; ++b)
            top = std::max(top, first[b * partialSize]);
        float* result = out + static_cast<std::int64_t>(head) * s.headDim;
        std::fill(result, result + s.headDim, 0.0f);
        float sum = 0.0f;
        for (std::int64_t b = 0; b < blocks; ++b) {
            const float* partial = first + b * partialSize;
            const float weight = exponentialOf(partial[0] - top);
            sum += weight * partial[1];
            for (int i = 0; i < s.headDim; ++i)
                result[i] += weight * partial[2 + i];
        }
        const float inv = 1.0f / sum;
        for (int i = 0; i < s.headDim; ++i)
            result[i] *= inv;
    }
}

}  // namespace

// One head's attention for `rows` queries from `first` on, a block of keys at a time: each block's scores are
// exponentiated against the running maximum of their query's row and their weighted values added in; when a row's
// maximum grows, what the row has gathered so far is scaled down to match. The sums of exponentials divide at the
// end; where one block holds all the keys a row sees, the scores are normalised before the values are weighed
// instead, as a plain soft-max would do. A row of scores over all keys is never held.
void attendBlocked(const AttentionShape& s, std::int64_t first, int rows, float scale, const float* query, const float* keysOfHead,
                   const float* valuesOfHead, float* result)
{
    thread_local std::vector<float> scores, top, total;
    scores.resize(static_cast<std::size_t>(rows * keyBlock));
    top.assign(static_cast<std::size_t>(rows), -std::numeric_limits<float>::infinity());
    total.assign(static_cast<std::size_t>(rows), 0.0f);
    const std::int64_t outStride = static_cast<std::int64_t>(s.heads) * s.headDim;
    const int stride = static_cast<int>(s.kvStride);
    // The last query of the block sees the most keys.
    const std::int64_t seen = visibleKeys(s, first + rows - 1);
    const bool oneBlock = seen <= keyBlock;
    const HalfKernels& kernels = HalfPrecision::kernels();
    for (std::int64_t k0 = 0; k0 < seen; k0 += keyBlock) {
        const int width = static_cast<int>(std::min(keyBlock, seen - k0));
        // scores[rows × width] = scale · q_h · k_hᵀ over this block's keys
        Blas::gemm(Blas::Transpose::yes, rows, width, s.headDim, scale, query, static_cast<int>(s.qStride), keysOfHead + k0 * s.kvStride,
                   stride, 0.0f, scores.data(), width);
        for (int i = 0; i < rows; ++i) {
            float* row = scores.data() + static_cast<std::int64_t>(i) * width;
            const auto visible = static_cast<int>(std::clamp<std::int64_t>(visibleKeys(s, first + i) - k0, 0, width));
            const std::size_t r = static_cast<std::size_t>(i);
            if (visible > 0) {
                const float grown = std::max(top[r], kernels.largest(row, visible));
                const float sum = kernels.exponentiate(row, visible, grown);
                if (oneBlock) {
                    const float inv = 1.0f / sum;
                    for (int c = 0; c < visible; ++c)
                        row[c] *= inv;
                }
                const float shrink = exponentialOf(top[r] - grown);
                total[r] = total[r] * shrink + sum;
                top[r] = grown;
                if (k0 > 0) {
                    float* gathered = result + i * outStride;
                    for (int d = 0; d < s.headDim; ++d)
                        gathered[d] *= shrink;
                }
            }
            std::fill(row + visible, row + width, 0.0f);
        }
        // out_h[rows × headDim] (+)= scores · v_h over this block's values
        Blas::gemm(Blas::Transpose::no, rows, s.headDim, width, 1.0f, scores.data(), width, valuesOfHead + k0 * s.kvStride, stride,
                   k0 == 0 ? 0.0f : 1.0f, result, static_cast<int>(outStride));
    }
    for (int i = 0; i < rows && !oneBlock; ++i) {
        float* gathered = result + i * outStride;
        const float inv = 1.0f / total[static_cast<std::size_t>(i)];
        for (int d = 0; d < s.headDim; ++d)
            gathered[d] *= inv;
    }
}

void attention(ComputePool& pool, const AttentionShape& s, const float* q, const float* k, const float* v, float* out)
{
    if (s.queries == 1 && s.causalOffset < 0) {
        attendOneQuery(pool, s, q, k, v, out);
        return;
    }
    const float scale = 1.0f / std::sqrt(static_cast<float>(s.headDim));
    const int keys = static_cast<int>(s.keys);
    const std::int64_t outStride = static_cast<std::int64_t>(s.heads) * s.headDim;
    std::int64_t blocks = (s.queries + longestQueryBlock - 1) / longestQueryBlock;
    while (s.heads * blocks < attentionTasksPerThread * pool.threadCount() && s.queries / (blocks + 1) >= shortestQueryBlock)
        ++blocks;
    const std::int64_t queryBlock = (s.queries + blocks - 1) / blocks;
    const std::int64_t tasks = s.heads * blocks;
    // One task per head and block of queries; each holds its own block of scores. A decoder step's attention over
    // its own few tokens is too small to share out.
    const double work = static_cast<double>(s.heads) * s.queries * s.keys * s.headDim;
    pool.parallelFor(tasks, work < serialAttentionWork ? tasks : 1, [&](std::int64_t begin, std::int64_t end) {
        thread_local std::vector<float> scores;
        for (std::int64_t task = begin; task < end; ++task) {
            const int head = static_cast<int>(task / blocks);
            const std::int64_t column = static_cast<std::int64_t>(head) * s.headDim;
            const std::int64_t first = (task % blocks) * queryBlock;
            const int rows = static_cast<int>(std::min(queryBlock, s.queries - first));
            const float* query = q + first * s.qStride + column;
            const float* keysOfHead = headStart(s, k, head);
            const float* valuesOfHead = headStart(s, v, head);
            float* result = out + first * outStride + column;
            const int stride = static_cast<int>(s.kvStride);
            if (rows == 1) {
                // A decoder step: matrix-vector products read the keys and values in place instead of packing them.
                scores.resize(static_cast<std::size_t>(keys));
                Blas::gemv(Blas::Transpose::no, keys, s.headDim, scale, keysOfHead, stride, query, 0.0f, scores.data());
                softmax(scores.data(), visibleKeys(s, first));
                std::fill(scores.begin() + visibleKeys(s, first), scores.end(), 0.0f);
                Blas::gemv(Blas::Transpose::yes, keys, s.headDim, 1.0f, valuesOfHead, stride, scores.data(), 0.0f, result);
                continue;
            }
            attendBlocked(s, first, rows, scale, query, keysOfHead, valuesOfHead, result);
        }
    });
}

void attention(ComputePool& pool, const AttentionShape& s, const float* q, const Half* k, const Half* v, float* out)
{
    if (s.queries == 1 && s.causalOffset < 0) {
        attendOneQuery(pool, s, q, k, v, out);
        return;
    }
    // Several queries at once (a prompt) are rare and compute-bound: widened once, the caches go through the
    // blocked products above.
    // Kept per calling thread, so that a prompt after every window allocates nothing; wholly overwritten before it
    // is read. The pool's threads reach it through these pointers, not by its name.
    const std::int64_t extent = s.kvHeadStride > 0 ? s.kvHeadStride * s.heads : s.keys * s.kvStride;
    thread_local std::vector<float> keyStore, valueStore;
    keyStore.resize(static_cast<std::size_t>(extent));
    valueStore.resize(static_cast<std::size_t>(extent));
    float* const keys = keyStore.data();
    float* const values = valueStore.data();
    pool.parallelFor(extent, elementGrain, [&](std::int64_t b, std::int64_t e) {
        HalfPrecision::kernels().widen(k + b, keys + b, e - b);
        HalfPrecision::kernels().widen(v + b, values + b, e - b);
    });
    attention(pool, s, q, keys, values, out);
}

}  // namespace vesk::TensorOps
