#pragma once

#include "platform/SpeechRecognizer.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <memory>

namespace vesk {
class WhisperRecognizer;
}

namespace vesk::bench {

// What one engine's recogniser did.
struct RecognitionStats {
    int calls = 0;
    int tokens = 0;
    // Time with at least one call running: calls that wait for each other on one recogniser count once.
    double busySeconds = 0.0;
    double audioSeconds = 0.0;  // audio recognised, a live chunk's overlap with the previous one included
    int inFlight = 0;
    std::chrono::steady_clock::time_point busySince;
    QString error;

    // The busy time up to now, a stretch still running included.
    double busySecondsSoFar() const
    {
        const auto running = inFlight > 0 ? std::chrono::steady_clock::now() - busySince : std::chrono::steady_clock::duration{};
        return busySeconds + std::chrono::duration<double>(running).count();
    }
};

// The real recogniser with the engine's own options except the decoding length: random weights never choose the
// end of text, so each call decodes what speech of the audio's length gives. Conversational English runs at about
// 150 words a minute and Whisper's English vocabulary spends about 1.2 tokens on a word: 3 tokens per second, the
// upper end of what speech gives, so the figures err on the slow side; one more step stands for the end of text,
// which real decoding also pays for. It times every call. With `forceFullWindow` every call encodes the full 30 s
// window whatever its caller asked for: the live path as it ran before its context was fitted, for comparison.
class PinnedLengthRecognizer final : public SpeechRecognizer {
public:
    static constexpr double tokensPerSecondOfSpeech = 3.0;
    static constexpr int endOfTextSteps = 1;

    PinnedLengthRecognizer(std::shared_ptr<WhisperRecognizer> inner, bool forceFullWindow, RecognitionStats& stats);

    static int tokensFor(qsizetype samples);

    QCoro::Task<QList<RecognitionResult>> transcribe(QVector<float> samples, RecognitionOptions options) override;
    const SpeechTokenizer* tokenizer() const override;

private:
    std::shared_ptr<WhisperRecognizer> m_inner;
    bool m_forceFullWindow;
    RecognitionStats& m_stats;
};

// The real factory at `threads`, whose recognisers are pinned as above.
std::shared_ptr<SpeechRecognizerFactory> pinnedLengthFactory(int threads, bool forceFullWindow, RecognitionStats& stats);

}  // namespace vesk::bench
