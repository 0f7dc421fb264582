#pragma once

#include "speech/whisper/HalfKernels.h"
#include "speech/whisper/TensorOps.h"

#include <QList>
#include <cstdint>
#include <span>
#include <vector>

namespace vesk {

class ComputePool;
class WhisperModel;

// The text decoder of one transcription: token and position embeddings, causal self-attention whose keys and
// values are kept for the tokens already seen, cross-attention over one window's audio states (their keys and
// values are computed once per window), and the output projection tied to the token embedding.
class WhisperTextDecoder {
public:
    WhisperTextDecoder(const WhisperModel& model, ComputePool& pool);

    // Takes the audio states of a window ([positions × width]) and forgets every token.
    void setAudio(const std::vector<float>& audioStates, std::int64_t positions);

    // Forgets every token after the first `length` (a shared prompt can then be run once per attempt).
    void truncate(int length);
    int length() const { return m_length; }

    // Runs `tokens` after the ones already seen and returns the logits ([rows × vocabulary]) of the new tokens at
    // the offsets in `logitRows` (0 is the first new token); they stay valid until the next call. Throws
    // WhisperRecognitionError for a token outside the vocabulary or a sequence longer than the text context.
    const std::vector<float>& advance(const QList<int>& tokens, const std::vector<int>& logitRows);

    // The new tokens of several decoders of the same model on the same pool, run as one call: every weight is read
    // once for all of them, while each keeps its own tokens, caches and audio. Each decoder's logits (at its
    // `logitRows`) are then its `logits()`, exactly what its own `advance(tokens, logitRows)` would have given. That
    // holds while all their tokens, and all their logit rows, number at most TensorOps::vectorRows (products of so
    // few rows compute each row by itself); more throw WhisperRecognitionError, as does anything `advance` refuses.
    struct Step {
        WhisperTextDecoder* decoder = nullptr;
        std::span<const int> tokens;
        std::span<const int> logitRows;
    };
    static void advanceTogether(std::span<const Step> steps);
    const std::vector<float>& logits() const { return m_logits; }

    // FLOPs of one step of a single token at `length` tokens with `positions` audio states, for throughput figures.
    static double floatingPointOperationsPerToken(const WhisperModel& model, std::int64_t positions, int length);

private:
    // Working arrays of a call, kept from call to call: a step then allocates nothing. The rows of every decoder
    // in a call lie one after another.
    struct Scratch {
        std::vector<float> x, normed, q, keys, values, attended, projected, hidden, picked, logits;
        std::vector<std::int64_t> firstRows;  // of each decoder's tokens among the call's rows
        void resize(std::size_t rows, std::size_t width, std::size_t hiddenWidth);
    };
    static void run(std::span<const Step> steps, Scratch& scratch);
    void checkAndEmbed(std::span<const int> tokens, float* rows, std::vector<float>& work) const;
    void storeKeysAndValues(std::size_t layer, const float* keys, const float* values, std::int64_t count);
    TensorOps::AttentionShape selfAttentionShape(std::int64_t queries) const;
    TensorOps::AttentionShape crossAttentionShape(std::int64_t queries) const;

    const WhisperModel& m_model;
    ComputePool& m_pool;
    std::int64_t m_audioPositions = 0;
    int m_length = 0;
    std::vector<std::vector<float>> m_selfKeys, m_selfValues;    // per layer [tokens run × width]
    // Per layer [heads × audio positions × head width], in float16: a head's keys (and values) are one contiguous
    // block that a step reads straight through, and every step reads all of them, so their size is step time.
    std::vector<std::vector<Half>> m_crossKeys, m_crossValues;
    Scratch m_scratch;
    std::vector<float> m_logits;
};

}  // namespace vesk
