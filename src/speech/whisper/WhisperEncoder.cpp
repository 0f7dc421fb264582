#include "speech/whisper/WhisperEncoder.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/TensorOps.h"
#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperModel.h"

#include <algorithm>
#include <utility>

namespace vesk::WhisperEncoder {

namespace {

// Lays out the three neighbouring input rows of every output position side by side, in the [channel × tap]
// order of the stored kernels, so that a convolution of width 3 becomes one matrix product. Taps that fall
// outside the input read zero (the convolutions pad by one).
void unfold(ComputePool& pool, const float* input, std::int64_t inputRows, int channels, std::int64_t outputRows, int stride,
            float* columns)
{
    pool.parallelFor(outputRows, 8, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t t = begin; t < end; ++t) {
            float* out = columns + t * channels * 3;
            for (int tap = 0; tap < 3; ++tap) {
                const std::int64_t source = t * stride + tap - 1;
                const bool inside = source >= 0 && source < inputRows;
                const float* row = input + source * channels;
                for (int c = 0; c < channels; ++c)
                    out[c * 3 + tap] = inside ? row[c] : 0.0f;
            }
        }
    });
}

// Sized for this call; the content is left as it is, to be overwritten.
float* sized(std::vector<float>& buffer, std::int64_t count)
{
    buffer.resize(static_cast<std::size_t>(count));
    return buffer.data();
}

}  // namespace

std::vector<float> encode(const WhisperModel& model, ComputePool& pool, const std::vector<float>& features, int frames)
{
    Workspace workspace;
    encode(model, pool, features, frames, workspace);
    return std::move(workspace.states);
}

const std::vector<float>& encode(const WhisperModel& model, ComputePool& pool, const std::vector<float>& features, int frames,
                                 Workspace& workspace, const std::stop_token& stop)
{
    const auto& dims = model.dimensions();
    const auto& weights = model.encoder();
    if (frames < 2 || frames % 2 != 0 || frames > 2 * dims.audioContext
        || features.size() != static_cast<std::size_t>(frames) * dims.melBins)
        throw WhisperRecognitionError(QStringLiteral("The audio features do not fit the speech model's encoder."));
    const int width = dims.modelWidth;
    const std::int64_t positions = frames / 2;
    const std::int64_t stateSize = positions * width;

    // The convolutions' arrays are spent before the first layer fills the feed-forward's hidden array, so they
    // live in that one: the peak stays what the layers need.
    const std::int64_t convolvedSize = std::int64_t{frames} * width;
    const std::int64_t columnsSize = std::max(std::int64_t{frames} * dims.melBins, positions * width) * 3;
    float* const hidden = sized(workspace.hidden, std::max(positions * dims.encoderFfn, convolvedSize + columnsSize));
    float* const convolved = hidden;
    float* const columns = hidden + convolvedSize;
    unfold(pool, features.data(), frames, dims.melBins, frames, 1, columns);
    TensorOps::linearGroup(pool, columns, frames, {{weights.conv1, convolved, true}});
    float* const x = sized(workspace.states, stateSize);
    unfold(pool, convolved, frames, width, positions, 2, columns);
    TensorOps::linearGroup(pool, columns, positions, {{weights.conv2, x, true}});
    TensorOps::add(pool, x, weights.positions, stateSize);

    // Buffers are reused once their content is spent: the normalised input holds the attention's output, the
    // queries the projections that are added back.
    float* const normed = sized(workspace.normed, stateSize);
    float* const q = sized(workspace.q, stateSize);
    float* const k = sized(workspace.k, stateSize);
    float* const v = sized(workspace.v, stateSize);
    TensorOps::AttentionShape shape;
    shape.queries = positions;
    shape.keys = positions;
    shape.heads = dims.encoderHeads;
    shape.headDim = width / dims.encoderHeads;
    shape.qStride = width;
    shape.kvStride = width;

    for (const EncoderLayerWeights& layer : weights.layers) {
        WhisperRecognitionAbandoned::throwIf(stop);
        TensorOps::layerNorm(pool, x, positions, layer.attentionNorm, normed);
        TensorOps::linearGroup(pool, normed, positions, {{layer.attention.query, q}, {layer.attention.key, k}, {layer.attention.value, v}});
        TensorOps::attention(pool, shape, q, k, v, normed);
        TensorOps::linear(pool, normed, positions, layer.attention.output, q);
        TensorOps::add(pool, x, q, stateSize);

        TensorOps::feedForward(pool, x, positions, layer.feedForward, normed, hidden);
    }
    TensorOps::layerNorm(pool, x, positions, weights.finalNorm, x);
    return workspace.states;
}

double floatingPointOperations(const WhisperModel& model, int frames)
{
    const auto& d = model.dimensions();
    const double t = frames / 2.0;
    const double w = d.modelWidth;
    const double conv = 2.0 * frames * w * d.melBins * 3 + 2.0 * t * w * w * 3;
    const double projections = 2.0 * t * 4 * w * w;
    const double attention = 2.0 * 2 * t * t * w;
    const double mlp = 2.0 * t * 2 * w * d.encoderFfn;
    return conv + d.encoderLayers * (projections + attention + mlp);
}

}  // namespace vesk::WhisperEncoder
