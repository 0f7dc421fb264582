#pragma once

#include "platform/SpeechRecognizer.h"
#include "speech/whisper/LogMelFrontEnd.h"
#include "speech/whisper/WhisperDecodingPrompt.h"
#include "speech/whisper/WhisperEncoder.h"
#include "speech/whisper/WhisperTextDecoder.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesk {

class ComputePool;
class WhisperModel;
class WhisperStepPairing;

// What one window's decoding produced, with the figures the fallback and the silence test looked at.
struct WhisperWindowResult {
    QList<int> decoderInput;   // the prompt the accepted attempt started from
    QList<int> tokens;         // sampled text tokens (without the end of text)
    QString text;              // empty when the window was judged silent
    QString language;
    float avgLogProb = 0.0f;
    float firstTokenLogProb = 0.0f;
    float noSpeechProb = 0.0f;
    float compressionRatio = 0.0f;
    float temperature = 0.0f;  // of the accepted attempt
    int attempts = 0;
    bool silent = false;
    int encoderFrames = 0;     // mel frames the encoder saw

    RecognitionResult toRecognitionResult() const;
};

// Transcribes one window of at most 30 s: features, encoder, then decoding with temperature fallback. An attempt
// fails when its text compresses better than the compression-ratio threshold, when its average log-probability
// or its first token's log-probability lies below their thresholds; the next attempt raises the temperature by
// the increment, up to the fallback count. An attempt whose no-speech probability is above its threshold while its
// average log-probability is below the log-probability threshold is accepted as silence and yields no text.
class WhisperWindowTranscriber {
public:
    // Mel frames are rounded up to this many in a reduced context: whole blocks of 32 encoder positions (0.64 s),
    // so the attention and the matrix products never work on a ragged tail (an even number also keeps the
    // stride-2 convolution exact).
    static constexpr int reducedContextGranule = 64;
    // A reduced context encodes at least this many frames (0.5 s) of the window's silence padding after the audio.
    // Whisper only ever saw 30 s windows, where speech shorter than the window is followed by that padding: it is
    // how the model learns that the last word is complete, and without it the word at a chunk's edge tends to be
    // dropped or guessed. Half a second is the pause after which the live chunker itself takes speech to have
    // ended, so the model is shown the same cue; more only costs encoder time (a 3 s chunk grows by a sixth), and
    // the rounding to whole blocks adds up to 0.64 s more.
    static constexpr int reducedContextMarginFrames = 50;

    WhisperWindowTranscriber(const WhisperModel& model, ComputePool& pool);
    ~WhisperWindowTranscriber();

    WhisperWindowResult transcribe(const float* samples, std::int64_t count, const RecognitionOptions& options);

    // The mel frames the encoder sees for `count` samples: the full window, or in a reduced context the frames
    // that cover the audio and the margin, rounded up to the granule and never more than the full window.
    int encoderFrames(std::int64_t count, bool reducedContext) const;

private:
    struct Attempt;
    Attempt decodeAttempt(const WhisperDecodingPrompt& prompt, const RecognitionOptions& options, float temperature, int attempt);
    std::optional<int> chooseLanguage(const RecognitionOptions& options, QString& language);

    const WhisperModel& m_model;
    ComputePool& m_pool;
    WhisperTextDecoder m_decoder;
    // Shared by every transcriber of the model on the pool: their decoding steps at the same time run together.
    std::shared_ptr<WhisperStepPairing> m_pairing;
    // Working arrays kept from window to window, so that transcribing again allocates nothing large.
    LogMelFrontEnd::Workspace m_frontEndWork;
    WhisperEncoder::Workspace m_encoderWork;
    std::vector<float> m_promptLogits, m_logits;
    std::vector<int> m_controlTokens;  // never sampled: every special token but the end of text
    std::vector<int> m_blankTokens;    // " " and the end of text, kept from the first position by suppress-blank
};

}  // namespace vesk
