#include "speech/whisper/TensorOps.h"

#include "speech/whisper/ComputePool.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::TensorOps {

namespace {

// Element-wise loops below this size are not worth waking the pool for.
constexpr std::int64_t elementGrain = 16384;

}  // namespace

void linear(const float* x, std::int64_t rows, const LinearWeights& layer, float* y)
{
    const float beta = layer.bias ? 1.0f : 0.0f;
    if (layer.bias) {
        for (std::int64_t r = 0; r < rows; ++r)
            std::copy_n(layer.bias, layer.out, y + r * layer.out);
    }
    if (rows == 1) {
        cblas_sgemv(CblasRowMajor, CblasNoTrans, layer.out, layer.in, 1.0f, layer.weight, layer.in, x, 1, beta, y, 1);
        return;
    }
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(rows), layer.out, layer.in, 1.0f, x,
                layer.in, layer.weight, layer.in, beta, y, layer.out);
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

void gelu(ComputePool& pool, float* x, std::int64_t count)
{
    constexpr float invSqrt2 = 0.70710678118654752f;
    pool.parallelFor(count, elementGrain, [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t i = b; i < e; ++i)
            x[i] = 0.5f * x[i] * (1.0f + std::erf(x[i] * invSqrt2));
    });
}

void add(ComputePool& pool, float* x, const float* y, std::int64_t count)
{
    pool.parallelFor(count, elementGrain, [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t i = b; i < e; ++i)
            x[i] += y[i];
    });
}

void softmaxRows(ComputePool& pool, float* x, std::int64_t rows, std::int64_t columns)
{
    pool.parallelFor(rows, std::max<std::int64_t>(1, elementGrain / std::max<std::int64_t>(1, columns)),
                     [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t r = b; r < e; ++r) {
            float* row = x + r * columns;
            const float top = *std::max_element(row, row + columns);
            float sum = 0.0f;
            for (std::int64_t c = 0; c < columns; ++c) {
                row[c] = std::exp(row[c] - top);
                sum += row[c];
            }
            const float inv = 1.0f / sum;
            for (std::int64_t c = 0; c < columns; ++c)
                row[c] *= inv;
        }
    });
}

std::int64_t attentionScratchSize(const AttentionShape& shape)
{
    return shape.queries * shape.keys;
}

void attention(ComputePool& pool, const AttentionShape& s, const float* q, const float* k, const float* v,
               float* scratch, float* out)
{
    const float scale = 1.0f / std::sqrt(static_cast<float>(s.headDim));
    const int queries = static_cast<int>(s.queries);
    const int keys = static_cast<int>(s.keys);
    const std::int64_t outStride = static_cast<std::int64_t>(s.heads) * s.headDim;
    for (int h = 0; h < s.heads; ++h) {
        const std::int64_t column = static_cast<std::int64_t>(h) * s.headDim;
        // scores[queries × keys] = scale · q_h · k_hᵀ
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, queries, keys, s.headDim, scale, q + column,
                    static_cast<int>(s.qStride), k + column, static_cast<int>(s.kvStride), 0.0f, scratch, keys);
        if (s.causalOffset >= 0) {
            constexpr float hidden = -std::numeric_limits<float>::infinity();
            for (int i = 0; i < queries; ++i) {
                const std::int64_t visible = s.causalOffset + i + 1;
                for (std::int64_t j = visible; j < keys; ++j)
                    scratch[static_cast<std::int64_t>(i) * keys + j] = hidden;
            }
        }
        softmaxRows(pool, scratch, queries, keys);
        // out_h[queries × headDim] = scores · v_h
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, queries, s.headDim, keys, 1.0f, scratch, keys,
                    v + column, static_cast<int>(s.kvStride), 0.0f, out + column, static_cast<int>(outStride));
    }
}

}  // namespace vesk::TensorOps
