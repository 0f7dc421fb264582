#pragma once

#include "speech/whisper/LogMelFrontEnd.h"
#include "speech/whisper/TensorOps.h"
#include "speech/whisper/WhisperHyperParameters.h"
#include "speech/whisper/WhisperTokenizer.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class SafeTensorsFile;

struct AttentionWeights {
    LinearWeights query, key, value, output;
};

struct EncoderLayerWeights {
    LayerNormWeights attentionNorm;
    AttentionWeights attention;
    FeedForwardWeights feedForward;
};

struct DecoderLayerWeights {
    LayerNormWeights selfAttentionNorm;
    AttentionWeights selfAttention;
    LayerNormWeights crossAttentionNorm;
    AttentionWeights crossAttention;
    FeedForwardWeights feedForward;
};

// The convolutions are stored [out × in × 3]; read as [out × in·3] they are plain fully connected layers over
// three neighbouring frames. Matrices and embeddings are kept in float16 (mapped from the cache a float32 checkpoint
// is narrowed into once, used in place from a float16 checkpoint), biases and normalisations in float32.
struct EncoderWeights {
    LinearWeights conv1, conv2;
    const Half* positions = nullptr;  // [audioContext × width]
    std::vector<EncoderLayerWeights> layers;
    LayerNormWeights finalNorm;
};

struct DecoderWeights {
    const Half* tokenEmbedding = nullptr;  // [vocabulary × width]
    const Half* positions = nullptr;       // [textContext × width]
    std::vector<DecoderLayerWeights> layers;
    LayerNormWeights finalNorm;
    const Half* outputProjection = nullptr;  // the token embedding itself unless the checkpoint unties it
};

// A loaded model variant: front end, weights, tokenizer and generation settings, read from the variant folder's
// three components. Immutable once loaded, so any number of transcriptions may read it at once.
class WhisperModel {
public:
    // Throws WhisperModelError naming the file at fault when a component, file or tensor is missing, malformed,
    // truncated or of the wrong shape.
    static std::shared_ptr<const WhisperModel> load(const QString& variantFolder);
    // The same checks as `load` (every file, tensor name and shape) without reading the weights, so a freshly
    // downloaded folder can be vetted before it is installed.
    static void verify(const QString& variantFolder);
    // Writes the float16 caches of a vetted folder's weights (see HalfWeightsCache), so that its first load maps
    // them rather than narrowing the checkpoint. Where they cannot be written, the first load tries again.
    static void prepareHalfCaches(const QString& variantFolder);
    ~WhisperModel();

    const QString& folder() const { return m_folder; }
    const WhisperHyperParameters& dimensions() const { return m_dimensions; }
    const LogMelFrontEnd& frontEnd() const { return *m_frontEnd; }
    const EncoderWeights& encoder() const { return m_encoder; }
    const DecoderWeights& decoder() const { return m_decoder; }
    const WhisperTokenizer& tokenizer() const { return *m_tokenizer; }
    const WhisperSpecialTokens& specials() const { return m_specials; }

    // English-only variants ("….en") take neither language nor task tokens.
    bool isMultilingual() const { return m_multilingual; }
    std::optional<int> languageToken(const QString& code) const;
    // (code, token) of every language the model knows, for language detection.
    const QList<QPair<QString, int>>& languages() const { return m_languages; }

private:
    WhisperModel() = default;
    static std::shared_ptr<WhisperModel> read(const QString& variantFolder, bool weights);
    void loadFrontEnd(const QString& component);
    void loadEncoder(const QString& component, bool weights);
    void loadDecoder(const QString& component, bool weights);
    void loadGenerationSettings(const QString& path);
    // The float16 cache of a weights file, kept with the model's files; null when checking only or when none.
    SafeTensorsFile* openHalfCache(SafeTensorsFile& file, bool weights);

    QString m_folder;
    WhisperHyperParameters m_dimensions;
    std::unique_ptr<LogMelFrontEnd> m_frontEnd;
    std::vector<std::unique_ptr<SafeTensorsFile>> m_files;
    EncoderWeights m_encoder;
    DecoderWeights m_decoder;
    std::unique_ptr<WhisperTokenizer> m_tokenizer;
    WhisperSpecialTokens m_specials;
    bool m_multilingual = false;
    QList<QPair<QString, int>> m_languages;
};

}  // namespace vesk
