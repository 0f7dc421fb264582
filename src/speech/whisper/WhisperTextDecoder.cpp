#include "speech/whisper/WhisperTextDecoder.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/TensorOps.h"
#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperModel.h"

#include <algorithm>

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
    for (auto* v : {&x, &normed, &q, &keys, &values, &attended, &projected})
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
    const Step step{this, {tokens.constData(), static_cast<std::size_t>(tokens.size())}, logitRows};
    run({&step, 1}, m_scratch);
    return m_logits;
}

void WhisperTextDecoder::advanceTogether(std::span<const Step> steps)
{
    if (steps.empty())
        return;
    for (const Step& step : steps) {
        if (&step.decoder->m_model != &steps.front().decoder->m_model || &step.decoder->m_pool != &steps.front().decoder->m_pool)
            throw WhisperRecognitionError(QStringLiteral("Decoders of different models cannot take a step together."));
    }
    std::int64_t rows = 0;
    std::int64_t logitRows = 0;
    for (const Step& step : steps) {
        rows += std::ssize(step.tokens);
        logitRows += std::ssize(step.logitRows);
    }
    if (steps.size() > 1 && (rows > TensorOps::vectorRows || logitRows > TensorOps::vectorRows))
        throw WhisperRecognitionError(QStringLiteral("Too many tokens for one step of several decoders."));
    run(steps, steps.front().decoder->m_scratch);
}

void WhisperTextDecoder::checkAndEmbed(std::span<const int> tokens, float* rows, std::vector<float>& work) const
{
    const auto& d = m_model.dimensions();
    const auto& weights = m_model.decoder();
    const int width = d.modelWidth;
    if (m_length + static_cast<std::int64_t>(tokens.size()) > d.textContext)
        throw WhisperRecognitionError(QStringLiteral("The decoded text is longer than the speech model's context."));
    const HalfKernels& kernels = HalfPrecision::kernels();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const int token = tokens[i];
        if (token < 0 || token >= d.vocabularySize)
            throw WhisperRecognitionError(QStringLiteral("The token %1 lies outside the speech model's vocabulary.").arg(token));
        float* row = rows + static_cast<std::int64_t>(i) * width;
        kernels.widen(weights.tokenEmbedding + static_cast<std::int64_t>(token) * width, row, width);
        kernels.widen(weights.positions + (m_length + static_cast<std::int64_t>(i)) * width, work.data(), width);
        for (int c = 0; c < width; ++c)
            row[c] += work[static_cast<std::size_t>(c)];
    }
}

void WhisperTextDecoder::storeKeysAndValues(std::size_t layer, const float* keys, const float* values, std::int64_t count)
{
    const std::int64_t width = m_model.dimensions().modelWidth;
    const auto cached = static_cast<std::size_t>((m_length + count) * width);
    if (m_selfKeys[layer].size() < cached) {
        m_selfKeys[layer].resize(cached);
        m_selfValues[layer].resize(cached);
    }
    std::copy_n(keys, count * width, m_selfKeys[layer].data() + m_length * width);
    std::copy_n(values, count * width, m_selfValues[layer].data() + m_length * width);
}

TensorOps::AttentionShape WhisperTextDecoder::selfAttentionShape(std::int64_t queries) const
{
    const auto& d = m_model.dimensions();
    TensorOps::AttentionShape self;
    self.queries = queries;
    self.keys = m_length + queries;
    self.heads = d.decoderHeads;
    self.headDim = d.modelWidth / d.decoderHeads;
    self.qStride = d.modelWidth;
    self.kvStride = d.modelWidth;
    self.causalOffset = m_length;
    return self;
}

TensorOps::AttentionShape WhisperTextDecoder::crossAttentionShape(std::int64_t queries) const
{
    TensorOps::AttentionShape cross = selfAttentionShape(queries);
    cross.keys = m_audioPositions;
    cross.kvStride = cross.headDim;
    cross.kvHeadStride = m_audioPositions * cross.headDim;
    cross.causalOffset = -1;
    return cross;
}

// The products, normalisations and additions of a call see all of its rows at once, so they read each weight once
// for every decoder in it; attention is each decoder's own, over its own caches and audio. Every row comes out as
// it would in a call of its decoder alone: the kernels compute each row by itself.
void WhisperTextDecoder::run(std::span<const Step> steps, Scratch& scratch)
{
    const WhisperTextDecoder& first = *steps.front().decoder;
    const auto& d = first.m_model.dimensions();
    const auto& weights = first.m_model.decoder();
    ComputePool& pool = first.m_pool;
    const int width = d.modelWidth;
    std::int64_t n = 0;
    std::int64_t logitCount = 0;
    auto& [x, normed, q, keys, values, attended, projected, hidden, picked, logits, firstRows] = scratch;
    firstRows.clear();
    for (const Step& s : steps) {
        firstRows.push_back(n);
        n += static_cast<std::int64_t>(s.tokens.size());
        logitCount += static_cast<std::int64_t>(s.logitRows.size());
        for (const int offset : s.logitRows) {
            if (offset < 0 || offset >= static_cast<std::int64_t>(s.tokens.size()))
                throw WhisperRecognitionError(QStringLiteral("Logits were asked for a token that was not run."));
        }
    }

    scratch.resize(static_cast<std::size_t>(n), static_cast<std::size_t>(width), static_cast<std::size_t>(d.decoderFfn));
    for (std::size_t i = 0; i < steps.size(); ++i)
        steps[i].decoder->checkAndEmbed(steps[i].tokens, x.data() + firstRows[i] * width, projected);

    const std::size_t size = static_cast<std::size_t>(n) * width;
    for (std::size_t l = 0; l < weights.layers.size(); ++l) {
        const DecoderLayerWeights& layer = weights.layers[l];
        TensorOps::layerNorm(pool, x.data(), n, layer.selfAttentionNorm, normed.data());
        TensorOps::linearGroup(pool, normed.data(), n,
                               {{layer.selfAttention.query, q.data()},
                                {layer.selfAttention.key, keys.data()},
                                {layer.selfAttention.value, values.data()}});
        for (std::size_t i = 0; i < steps.size(); ++i) {
            WhisperTextDecoder& decoder = *steps[i].decoder;
            const auto count = static_cast<std::int64_t>(steps[i].tokens.size());
            const std::int64_t offset = firstRows[i] * width;
            decoder.storeKeysAndValues(l, keys.data() + offset, values.data() + offset, count);
            TensorOps::attention(pool, decoder.selfAttentionShape(count), q.data() + offset, decoder.m_selfKeys[l].data(),
                                 decoder.m_selfValues[l].data(), attended.data() + offset);
        }
        TensorOps::linear(pool, attended.data(), n, layer.selfAttention.output, projected.data());
        TensorOps::add(pool, x.data(), projected.data(), static_cast<std::int64_t>(size));

        TensorOps::layerNorm(pool, x.data(), n, layer.crossAttentionNorm, normed.data());
        TensorOps::linear(pool, normed.data(), n, layer.crossAttention.query, q.data());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const WhisperTextDecoder& decoder = *steps[i].decoder;
            const std::int64_t offset = firstRows[i] * width;
            TensorOps::attention(pool, decoder.crossAttentionShape(static_cast<std::int64_t>(steps[i].tokens.size())), q.data() + offset,
                                 decoder.m_crossKeys[l].data(), decoder.m_crossValues[l].data(), attended.data() + offset);
        }
        TensorOps::linear(pool, attended.data(), n, layer.crossAttention.output, projected.data());
        TensorOps::add(pool, x.data(), projected.data(), static_cast<std::int64_t>(size));

        TensorOps::feedForward(pool, x.data(), n, layer.feedForward, normed.data(), hidden.data());
    }

    picked.resize(static_cast<std::size_t>(logitCount) * width);
    std::int64_t r = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].decoder->m_length += static_cast<int>(steps[i].tokens.size());
        for (const int offset : steps[i].logitRows)
            std::copy_n(x.data() + (firstRows[i] + offset) * width, width, picked.data() + r++ * width);
    }
    TensorOps::layerNorm(pool, picked.data(), logitCount, weights.finalNorm, picked.data());
    logits.resize(static_cast<std::size_t>(logitCount) * d.vocabularySize);
    const LinearWeights projection{nullptr, nullptr, width, d.vocabularySize, weights.outputProjection};
    TensorOps::linear(pool, picked.data(), logitCount, projection, logits.data());
    if (steps.size() == 1) {
        steps.front().decoder->m_logits.swap(logits);  // all of them are its own
        return;
    }
    r = 0;
    for (const Step& s : steps) {
        const auto rows = static_cast<std::int64_t>(s.logitRows.size());
        s.decoder->m_logits.assign(logits.begin() + r * d.vocabularySize, logits.begin() + (r + rows) * d.vocabularySize);
        r += rows;
    }
}

double WhisperTextDecoder::floatingPointOperationsPerToken(const WhisperModel& model, std::int64_t positions, int length)
{
    const auto& d = model.dimensions();
    const double w = d.modelWidth;
    const double perLayer = 2.0 * (6 * w * w + 2 * w * d.decoderFfn) + 2.0 * 2 * w * (length + positions);
    return d.decoderLayers * perLayer + 2.0 * w * d.vocabularySize;
}

}  // namespace vesk
