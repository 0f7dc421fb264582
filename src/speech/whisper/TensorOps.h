#pragma once

#include <cstdint>

namespace vesk {

class ComputePool;

// Weights of one fully connected layer in the checkpoint's layout: `weight` is [out × in], row-major; `bias` may
// be null (the key projections of the attention blocks have none).
struct LinearWeights {
    const float* weight = nullptr;
    const float* bias = nullptr;
    int in = 0;
    int out = 0;
};

struct LayerNormWeights {
    const float* gamma = nullptr;
    const float* beta = nullptr;
    int dim = 0;
};

// The operations of the transformer, on row-major [rows × columns] float arrays. Matrix products go to CBLAS;
// the element-wise loops are spread over the pool.
namespace TensorOps {

inline constexpr float layerNormEpsilon = 1e-5f;

// y[rows × out] = x[rows × in] · weightᵀ + bias.
void linear(const float* x, std::int64_t rows, const LinearWeights& layer, float* y);

// y = normalise each row of x, then scale and shift. x and y may be the same array.
void layerNorm(ComputePool& pool, const float* x, std::int64_t rows, const LayerNormWeights& norm, float* y);

// The exact (error-function) GELU, in place.
void gelu(ComputePool& pool, float* x, std::int64_t count);

// x += y, element-wise.
void add(ComputePool& pool, float* x, const float* y, std::int64_t count);

// Multi-head scaled dot-product attention. q holds `queries` rows, k and v hold `keys` rows; each row has
// heads × headDim values, read with the given row strides. out receives [queries × heads·headDim].
// With `causalOffset` ≥ 0, query i may look at keys 0 … causalOffset + i only (the decoder's own tokens).
struct AttentionShape {
    std::int64_t queries = 0;
    std::int64_t keys = 0;
    int heads = 0;
    int headDim = 0;
    std::int64_t qStride = 0;
    std::int64_t kvStride = 0;
    std::int64_t causalOffset = -1;
};
void attention(ComputePool& pool, const AttentionShape& shape, const float* q, const float* k, const float* v,
               float* scratch, float* out);
// Size in floats of the scratch array `attention` needs for this shape.
std::int64_t attentionScratchSize(const AttentionShape& shape);

// Soft-max of each row of x in place (rows × columns).
void softmaxRows(ComputePool& pool, float* x, std::int64_t rows, std::int64_t columns);

}  // namespace TensorOps
}  // namespace vesk
