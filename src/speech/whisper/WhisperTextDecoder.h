#pragma once

#include "speech/whisper/HalfKernels.h"

#include <QList>
#include <cstdint>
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

    // FLOPs of one step of a single token at `length` tokens with `positions` audio states, for throughput figures.
    static double floatingPointOperationsPerToken(const WhisperModel& model, std::int64_t positions, int length);

private:
    // Working arrays of a call, kept from call to call: a step then allocates nothing.
    struct Scratch {
        std::vector<float> x, normed, q, attended, projected, hidden, picked, logits;
        void resize(std::size_t rows, std::size_t width, std::size_t hiddenWidth);
    };

    const WhisperModel& m_model;
    ComputePool& m_pool;
    std::int64_t m_audioPositions = 0;
    int m_length = 0;
    std::vector<std::vector<float>> m_selfKeys, m_selfValues;    // per layer [tokens run × width]
    // Per layer [heads × audio positions × head width], in float16: a head's keys (and values) are one contiguous
    // block that a step reads straight through, and every step reads all of them, so their size is step time.
    std::vector<std::vector<Half>> m_crossKeys, m_crossValues;
    Scratch m_scratch;
};

}  // namespace vesk
