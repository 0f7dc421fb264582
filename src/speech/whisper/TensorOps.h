#pragma once

#include "speech/whisper/HalfKernels.h"

#include <cstdint>
#include <initializer_list>

namespace vesk {

class ComputePool;

// Weights of one fully connected layer in the checkpoint's layout: [out × in], row-major, in float32 (`weight`)
// or, for the model's own layers, float16 (`halfWeight`, used when set); `bias` may be null (the key projections
// of the attention blocks have none).
struct LinearWeights {
    const float* weight = nullptr;
    const float* bias = nullptr;
    int in = 0;
    int out = 0;
    const Half* halfWeight = nullptr;
};

struct LayerNormWeights {
    const float* gamma = nullptr;
    const float* beta = nullptr;
    int dim = 0;
};

// The position-wise block of a transformer layer: normalisation, a wide layer with GELU, and back.
struct FeedForwardWeights {
    LayerNormWeights norm;
    LinearWeights fc1, fc2;
};

// The operations of the transformer, on row-major [rows × columns] float arrays. All parallel work is spread over
// the pool: a matrix product is cut into blocks of rows (or of output columns when there are few rows) and each
// block is one single-threaded CBLAS call, so the BLAS library's own threads never compete with the pool's.
namespace TensorOps {

inline constexpr float layerNormEpsilon = 1e-5f;
// Up to this many rows, a product is computed one row at a time (matrix-vector products): each row's sums run in
// the same order however many rows there are.
inline constexpr int vectorRows = 4;

// y[rows × out] = x[rows × in] · weightᵀ + bias.
void linear(ComputePool& pool, const float* x, std::int64_t rows, const LinearWeights& layer, float* y);

// Several layers over the same input in one parallel loop (the query, key and value projections of a step). With
// `gelu`, each block of the output goes through GELU as soon as it is computed, while it is still in cache.
struct LinearOutput {
    const LinearWeights& layer;
    float* y;
    bool gelu = false;
};
void linearGroup(ComputePool& pool, const float* x, std::int64_t rows, std::initializer_list<LinearOutput> outputs);

// y = normalise each row of x, then scale and shift. x and y may be the same array.
void layerNorm(ComputePool& pool, const float* x, std::int64_t rows, const LayerNormWeights& norm, float* y);

// x += fc2(GELU(fc1(norm(x)))) for `rows` rows. `normed` holds rows × width floats, `hidden` rows × fc1.out.
void feedForward(ComputePool& pool, float* x, std::int64_t rows, const FeedForwardWeights& block, float* normed, float* hidden);

// x += y, element-wise.
void add(ComputePool& pool, float* x, const float* y, std::int64_t count);
void add(ComputePool& pool, float* x, const Half* y, std::int64_t count);

// Multi-head scaled dot-product attention. q holds `queries` rows, k and v hold `keys` rows; each row has
// heads × headDim values, read with the given row strides; a head's keys and values begin `kvHeadStride` floats
// after the previous head's (0: headDim, heads side by side in each row; positions × headDim: head after head).
// out receives [queries × heads·headDim]. With `causalOffset` ≥ 0, query i may look at keys 0 … causalOffset + i
// only (the decoder's own tokens).
struct AttentionShape {
    std::int64_t queries = 0;
    std::int64_t keys = 0;
    int heads = 0;
    int headDim = 0;
    std::int64_t qStride = 0;
    std::int64_t kvStride = 0;
    std::int64_t kvHeadStride = 0;
    std::int64_t causalOffset = -1;
};
void attention(ComputePool& pool, const AttentionShape& shape, const float* q, const float* k, const float* v, float* out);
// The same over float16 keys and values.
void attention(ComputePool& pool, const AttentionShape& shape, const float* q, const Half* k, const Half* v, float* out);

// Soft-max of one row in place.
void softmax(float* row, std::int64_t columns);

// e^x to within 5e-7 relative for x in [-87, 88]; 0 below, e^88 above.
float exponential(float x);
// erf(x) to within 5e-7 absolute.
float errorFunction(float x);

}  // namespace TensorOps
}  // namespace vesk
