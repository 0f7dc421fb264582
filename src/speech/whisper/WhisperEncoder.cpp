#include "speech/whisper/WhisperEncoder.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/TensorOps.h"
#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperModel.h"

namespace vesk::WhisperEncoder {

namespace {

// Lays out the three neighbouring input rows of every output position side by side, in the [channel × tap]
// order of the stored kernels, so that a convolution of width 3 becomes one matrix product. Taps that fall
// outside the input read zero (the convolutions pad by one).
std::vector<float> unfold(ComputePool& pool, const float* input, std::int64_t inputRows, int channels, std::int64_t outputRows, int stride)
{
    std::vector<float> columns(static_cast<std::size_t>(outputRows) * channels * 3);
    pool.parallelFor(outputRows, 8, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t t = begin; t < end; ++t) {
            float* out = columns.data() + t * channels * 3;
            for (int tap = 0; tap < 3; ++tap) {
                const std::int64_t source = t * stride + tap - 1;
                const bool inside = source >= 0 && source < inputRows;
                const float* row = input + source * channels;
                for (int c = 0; c < channels; ++c)
                    out[c * 3 + tap] = inside ? row[c] : 0.0f;
            }
        }
    });
    return columns;
}

}  // namespace

std::vector<float> encode(const WhisperModel& model, ComputePool& pool, const std::vector<float>& features, int frames)
{
    const auto& dims = model.dimensions();
    const auto& weights = model.encoder();
    if (frames < 2 || frames % 2 != 0 || frames > 2 * dims.audioContext
        || features.size() != static_cast<std::size_t>(frames) * dims.melBins)
        throw WhisperRecognitionError(QStringLiteral("The audio features do not fit the speech model's encoder."));
    const int width = dims.modelWidth;
    const std::int64_t positions = frames / 2;

    std::vector<float> convolved(static_cast<std::size_t>(frames) * width);
    {
        const auto columns = unfold(pool, features.data(), frames, dims.melBins, frames, 1);
        TensorOps::linear(pool, columns.data(), frames, weights.conv1, convolved.data());
        TensorOps::gelu(pool, convolved.data(), static_cast<std::int64_t>(convolved.size()));
    }
    std::vector<float> x(static_cast<std::size_t>(positions) * width);
    {
        const auto columns = unfold(pool, convolved.data(), frames, width, positions, 2);
        TensorOps::linear(pool, columns.data(), positions, weights.conv2, x.data());
        TensorOps::gelu(pool, x.data(), static_cast<std::int64_t>(x.size()));
        TensorOps::add(pool, x.data(), weights.positions, static_cast<std::int64_t>(x.size()));
    }
    convolved = {};

    const std::size_t stateSize = static_cast<std::size_t>(positions) * width;
    // Buffers are reused once their content is spent: the normalised input holds the attention's output, the
    // queries the projections that are added back.
    std::vector<float> normed(stateSize), q(stateSize), k(stateSize), v(stateSize);
    std::vector<float> hidden(static_cast<std::size_t>(positions) * dims.encoderFfn);
    TensorOps::AttentionShape shape;
    shape.queries = positions;
    shape.keys = positions;
    shape.heads = dims.encoderHeads;
    shape.headDim = width / dims.encoderHeads;
    shape.qStride = width;
    shape.kvStride = width;

    for (const EncoderLayerWeights& layer : weights.layers) {
        TensorOps::layerNorm(pool, x.data(), positions, layer.attentionNorm, normed.data());
        TensorOps::linearGroup(pool, normed.data(), positions,
                               {{layer.attention.query, q.data()}, {layer.attention.key, k.data()}, {layer.attention.value, v.data()}});
        TensorOps::attention(pool, shape, q.data(), k.data(), v.data(), normed.data());
        TensorOps::linear(pool, normed.data(), positions, layer.attention.output, q.data());
        TensorOps::add(pool, x.data(), q.data(), static_cast<std::int64_t>(stateSize));

        TensorOps::feedForward(pool, x.data(), positions, layer.feedForward, normed.data(), hidden.data());
    }
    TensorOps::layerNorm(pool, x.data(), positions, weights.finalNorm, x.data());
    return x;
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
