#pragma once

#include "platform/SpeechRecognizer.h"
#include "speech/whisper/SafeTensorsFile.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vesk::test {

// Sizes and form of a synthetic Whisper checkpoint with random weights, written in the public layout
// (config.json, model.safetensors, generation and preprocessor settings, tokenizer files).
struct TinyWhisperShape {
    int melBins = 80;
    int width = 32;
    int encoderLayers = 2;
    int encoderHeads = 4;
    int encoderFfn = 64;
    int decoderLayers = 2;
    int decoderHeads = 4;
    int decoderFfn = 64;
    int audioContext = 1500;
    int textContext = 448;
    int vocabularySize = 0;  // 0: exactly the tokenizer's tokens; more pads the embedding with rows no token spells
    bool multilingual = false;
    bool combinedTokenizer = false;  // tokenizer.json instead of vocab.json + merges.txt + added_tokens.json
    TensorType weightType = TensorType::f32;
    std::uint64_t seed = 1;
};

// Writes synthetic checkpoints. The vocabulary is the 256 byte tokens, a dozen merges and the special tokens
// (end of text, start of transcript, five languages, tasks, start of previous, no speech, no timestamps and a
// few timestamps), laid out in that order as in the published vocabularies.
class TinyWhisperCheckpoint {
public:
    // Called with each tensor's name and values (row-major) before it is written, so a test can shape the model.
    using Adjust = std::function<void(const QString& name, const std::vector<std::int64_t>& shape, std::vector<float>& values)>;

    explicit TinyWhisperCheckpoint(TinyWhisperShape shape = {});

    const TinyWhisperShape& shape() const { return m_spec; }
    int vocabularySize() const;
    int tokenCount() const { return static_cast<int>(m_tokens.size()); }
    int id(const QString& token) const;  // by spelling, e.g. "Ġthe", "<|endoftext|>"
    static QString byteToken(unsigned char byte);
    static const std::vector<std::pair<QString, QString>>& merges();
    static QStringList languages();

    // (name, shape) of every tensor, in file order.
    std::vector<std::pair<QString, std::vector<std::int64_t>>> tensors() const;

    void writeCheckpoint(const QString& folder, const Adjust& adjust = {}) const;
    // Writes the checkpoint into `scratch` and arranges it as "<root>/openai_whisper-<variant>"; returns that folder.
    QString writeVariant(const QString& scratch, const QString& root, const QString& variant, const Adjust& adjust = {}) const;
    // The same with a decoder that ends every text at once: the model loads and recognises, and every window comes
    // back empty.
    QString writeVariantEndingAtOnce(const QString& scratch, const QString& root, const QString& variant) const;

    QJsonObject config() const;
    QJsonObject generationConfig() const;
    static QJsonObject preprocessorConfig(int melBins);

private:
    void writeTokenizer(const QString& folder) const;
    void writeWeights(const QString& path, const Adjust& adjust) const;

    TinyWhisperShape m_spec;
    std::vector<QString> m_tokens;  // by id
};

// Makes the decoder's output independent of its input: the final normalisation emits a fixed vector and each
// token's embedding row is scaled along it, so every position's logits are exactly `logitOf(token)`.
TinyWhisperCheckpoint::Adjust fixedLogits(int width, std::function<float(int token)> logitOf);

void writeJson(const QString& path, const QJsonObject& object);

// Greedy decoding of exactly `tokens` tokens, one attempt and no quality thresholds: random weights end early or
// never, so the end of text is kept out.
RecognitionOptions fixedLengthOptions(int tokens, int endOfText);

}  // namespace vesk::test
