#include "speech/whisper/WhisperTextDecoder.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/TensorOps.h"
#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperModel.h"

namespace vesk {

WhisperTextDecoder::WhisperTextDecoder(const WhisperModel& model, ComputePool& pool) : m_model(model), m_pool(pool)
{
    const auto& d = model.dimensions();
    // The caches grow with the tokens actually run; a short transcript never pays for the whole text context.
    m_selfKeys.resize(static_cast<std::size_t>(d.decoderLayers));
    m_selfValues.resize(static_cast<std::size_t>(d.decoderLayers));
    m_crossKeys.resize(static_cast<std::size_t>(d.decoderLayers));
    m_crossValues.resize(static_cast<std::size_t>(d.decoderLayers));
}

void WhisperTextDecoder::Scratch::resize(std::size_t rows, std::size_t width, std::size_t hiddenWidth)
{
    for (auto* v : {&x, &normed, &q, &attended, &projected})
        v->resize(rows * width);
    hidden.resize(rows * hiddenWidth);
}

void WhisperTextDecoder::setAudio(const std::vector<float>& audioStates, std::int64_t positions)
{
    const auto& d = m_model.dimensions();
    const auto& layers = m_model.decoder().layers;
    const int width = d.modelWidth;
    const int headDim = width / d.decoderHeads;
    const auto size = static_cast<std::size_t>(positions) * width;
    m_audioPositions = positions;
    const HalfKernels& kernels = HalfPrecision::kernels();
    // The projections come out position by position and are then regrouped head by head.
    std::vector<float> keys(size), values(size);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        TensorOps::linearGroup(m_pool, audioStates.data(), positions,
                               {{layers[i].crossAttention.key, keys.data()}, {layers[i].crossAttention.value, values.data()}});
        m_crossKeys[i].resize(size);
        m_crossValues[i].resize(size);
        m_pool.parallelFor(d.decoderHeads, 1, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t h = begin; h < end; ++h) {
                for (std::int64_t p = 0; p < positions; ++p) {
                    const std::int64_t from = p * width + h * headDim;
                    const std::int64_t to = (h * positions + p) * headDim;
                    kernels.narrow(keys.data() + from, m_crossKeys[i].data() + to, headDim);
                    kernels.narrow(values.data() + from, m_crossValues[i].data() + to, headDim);
                }
            }
        });
    }
    m_length = 0;
}

void WhisperTextDecoder::truncate(int length)
{
    m_length = std::clamp(length, 0, m_length);
}

const std::vector<float>& WhisperTextDecoder::advance(const QList<int>& tokens, const std::vector<int>& logitRows)
{
    const auto& d = m_model.dimensions();
    const auto& weights = m_model.decoder();
    const int width = d.modelWidth;
    const std::int64_t n = tokens.size();
    if (m_length + n > d.textContext)
        throw WhisperRecognitionError(QStringLiteral("The decoded text is longer than the speech model's context."));

    m_scratch.resize(static_cast<std::size_t>(n), static_cast<std::size_t>(width), static_cast<std::size_t>(d.decoderFfn));
    auto& [x, normed, q, attended, projected, hidden, picked, logits] = m_scratch;
    const HalfKernels& kernels = HalfPrecision::kernels();
    for (std::int64_t i = 0; i < n; ++i) {
        const int token = tokens[i];
        if (token < 0 || token >= d.vocabularySize)
            throw WhisperRecognitionError(QStringLiteral("The token %1 lies outside the speech model's vocabulary.").arg(token));
        float* row = x.data() + i * width;
        kernels.widen(weights.tokenEmbedding + static_cast<std::int64_t>(token) * width, row, width);
        kernels.widen(weights.positions + (m_length + i) * width, projected.data(), width);
        for (int c = 0; c < width; ++c)
            row[c] += projected[static_cast<std::size_t>(c)];
    }

    const std::size_t size = static_cast<std::size_t>(n) * width;
    TensorOps::AttentionShape self;
    self.queries = n;
    self.keys = m_length + n;
    self.heads = d.decoderHeads;
    self.headDim = width / d.decoderHeads;
    self.qStride = width;
    self.kvStride = width;
    self.causalOffset = m_length;
    TensorOps::AttentionShape cross = self;
    cross.keys = m_audioPositions;
    cross.kvStride = self.headDim;
    cross.kvHeadStride = m_audioPositions * self.headDim;
    cross.causalOffset = -1;

    const std::size_t cached = static_cast<std::size_t>(m_length + n) * width;
    for (std::size_t l = 0; l < weights.layers.size(); ++l) {
        const DecoderLayerWeights& layer = weights.layers[l];
        if (m_selfKeys[l].size() < cached) {
            m_selfKeys[l].resize(cached);
            m_selfValues[l].resize(cached);
        }
        float* keys = m_selfKeys[l].data();
        float* values = m_selfValues[l].data();
        TensorOps::layerNorm(m_pool, x.data(), n, layer.selfAttentionNorm, normed.data());
        TensorOps::linearGroup(m_pool, normed.data(), n,
                               {{layer.selfAttention.query, q.data()},
                                {layer.selfAttention.key, keys + static_cast<std::int64_t>(m_length) * width},
                                {layer.selfAttention.value, values + static_cast<std::int64_t>(m_length) * width}});
        TensorOps::attention(m_pool, self, q.data(), keys, values, attended.data());
        TensorOps::linear(m_pool, attended.data(), n, layer.selfAttention.output, projected.data());
        TensorOps::add(m_pool, x.data(), projected.data(), static_cast<std::int64_t>(size));

        TensorOps::layerNorm(m_pool, x.data(), n, layer.crossAttentionNorm, normed.data());
        TensorOps::linear(m_pool, normed.data(), n, layer.crossAttention.query, q.data());
        TensorOps::attention(m_pool, cross, q.data(), m_crossKeys[l].data(), m_crossValues[l].data(), attended.data());
        TensorOps::linear(m_pool, attended.data(), n, layer.crossAttention.output, projected.data());
        TensorOps::add(m_pool, x.data(), projected.data(), static_cast<std::int64_t>(size));

        TensorOps::feedForward(m_pool, x.data(), n, layer.feedForward, normed.data(), hidden.data());
    }
    m_length += static_cast<int>(n);

    const auto rows = static_cast<std::int64_t>(logitRows.size());
    picked.resize(static_cast<std::size_t>(rows) * width);
    for (std::int64_t r = 0; r < rows; ++r) {
        const int offset = logitRows[static_cast<std::size_t>(r)];
        if (offset < 0 || offset >= n)
            throw WhisperRecognitionError(QStringLiteral("Logits were asked for a token that was not run."));
        std::copy_n(x.data() + static_cast<std::int64_t>(offset) * width, width, picked.data() + r * width);
    }
    TensorOps::layerNorm(m_pool, picked.data(), rows, weights.finalNorm, picked.data());
    logits.resize(static_cast<std::size_t>(rows) * d.vocabularySize);
    const LinearWeights projection{nullptr, nullptr, width, d.vocabularySize, weights.outputProjection};
    TensorOps::linear(m_pool, picked.data(), rows, projection, logits.data());
    return logits;
}

double WhisperTextDecoder::floatingPointOperationsPerToken(const WhisperModel& model, std::int64_t positions, int length)
{
    const auto& d = model.dimensions();
    const double w = d.modelWidth;
    const double perLayer = 2.0 * (6 * w * w + 2 * w * d.decoderFfn) + 2.0 * 2 * w * (length + positions);
    return d.decoderLayers * perLayer + 2.0 * w * d.vocabularySize;
}

}  // namespace vesk
