#include "speech/whisper/WhisperModel.h"

#include "speech/whisper/HalfWeightsCache.h"
#include "speech/whisper/SafeTensorsFile.h"
#include "speech/whisper/WhisperCheckpointFiles.h"
#include "speech/whisper/WhisperError.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

namespace vesk {

namespace {

using Shape = std::vector<std::int64_t>;

// Reads named tensors of one file with the shapes the model needs, matrices from the file's float16 cache where it
// has one; when only checking, it reads no data and hands out null pointers.
class TensorReader {
public:
    TensorReader(SafeTensorsFile& file, SafeTensorsFile* halfCache, bool weights)
        : m_file(file), m_halfCache(halfCache), m_weights(weights) {}

    const float* tensor(const QString& name, const Shape& shape)
    {
        if (m_weights)
            return m_file.floats(name, shape);
        m_file.check(name, shape);
        return nullptr;
    }

    const Half* matrix(const QString& name, const Shape& shape)
    {
        m_file.check(name, shape);
        if (!m_weights)
            return nullptr;
        if (m_halfCache && HalfWeightsCache::holds(m_file.info(name)))
            return m_halfCache->halves(name, shape);
        return m_file.halves(name, shape);
    }

    LinearWeights linear(const QString& prefix, int in, int out, bool withBias = true)
    {
        LinearWeights w;
        w.in = in;
        w.out = out;
        w.halfWeight = matrix(prefix + QLatin1String(".weight"), {out, in});
        if (withBias)
            w.bias = tensor(prefix + QLatin1String(".bias"), {out});
        return w;
    }

    LinearWeights convolution(const QString& prefix, int in, int out)
    {
        LinearWeights w;
        w.in = in * 3;
        w.out = out;
        w.halfWeight = matrix(prefix + QLatin1String(".weight"), {out, in, 3});
        w.bias = tensor(prefix + QLatin1String(".bias"), {out});
        return w;
    }

    LayerNormWeights norm(const QString& prefix, int dim)
    {
        return {tensor(prefix + QLatin1String(".weight"), {dim}), tensor(prefix + QLatin1String(".bias"), {dim}), dim};
    }

    // "final_layer_norm", "fc1" and "fc2" of the layer whose names start with `layer`.
    FeedForwardWeights feedForward(const QString& layer, int width, int hidden)
    {
        return {norm(layer + QLatin1String("final_layer_norm"), width), linear(layer + QLatin1String("fc1"), width, hidden),
                linear(layer + QLatin1String("fc2"), hidden, width)};
    }

    AttentionWeights attention(const QString& prefix, int width)
    {
        AttentionWeights a;
        a.query = linear(prefix + QLatin1String(".q_proj"), width, width);
        a.key = linear(prefix + QLatin1String(".k_proj"), width, width, false);
        a.value = linear(prefix + QLatin1String(".v_proj"), width, width);
        a.output = linear(prefix + QLatin1String(".out_proj"), width, width);
        return a;
    }

private:
    SafeTensorsFile& m_file;
    SafeTensorsFile* m_halfCache;
    bool m_weights;
};

QString requireComponent(const QString& variantFolder, const char* component)
{
    const QString folder = WhisperCheckpointFiles::componentFolder(variantFolder, component);
    if (!QFileInfo(folder).isDir())
        throw WhisperModelError(QStringLiteral("The model component %1 is missing.").arg(folder));
    return folder;
}

QString fileIn(const QString& folder, const char* name)
{
    return QDir(folder).filePath(QLatin1String(name));
}

}  // namespace

WhisperModel::~WhisperModel() = default;

std::shared_ptr<const WhisperModel> WhisperModel::load(const QString& variantFolder)
{
    return read(variantFolder, true);
}

void WhisperModel::verify(const QString& variantFolder)
{
    read(variantFolder, false);
}

void WhisperModel::prepareHalfCaches(const QString& variantFolder)
{
    for (const char* component : {WhisperCheckpointFiles::encoderComponent, WhisperCheckpointFiles::decoderComponent}) {
        SafeTensorsFile file(fileIn(requireComponent(variantFolder, component), WhisperCheckpointFiles::weightsFile));
        HalfWeightsCache::open(file);
    }
}

std::shared_ptr<WhisperModel> WhisperModel::read(const QString& variantFolder, bool weights)
{
    if (!QFileInfo(variantFolder).isDir())
        throw WhisperModelError(QStringLiteral("The model folder %1 is missing.").arg(variantFolder));
    std::shared_ptr<WhisperModel> model(new WhisperModel);
    model->m_folder = variantFolder;
    const QString decoder = requireComponent(variantFolder, WhisperCheckpointFiles::decoderComponent);
    model->m_dimensions = WhisperHyperParameters::read(fileIn(decoder, WhisperCheckpointFiles::configFile));
    model->loadFrontEnd(requireComponent(variantFolder, WhisperCheckpointFiles::melComponent));
    model->loadEncoder(requireComponent(variantFolder, WhisperCheckpointFiles::encoderComponent), weights);
    model->loadDecoder(decoder, weights);
    for (auto& file : model->m_files)
        file->releaseConvertedSource();
    return model;
}

SafeTensorsFile* WhisperModel::openHalfCache(SafeTensorsFile& file, bool weights)
{
    if (!weights)
        return nullptr;
    auto cache = HalfWeightsCache::open(file);
    return cache ? m_files.emplace_back(std::move(cache)).get() : nullptr;
}

void WhisperModel::loadFrontEnd(const QString& component)
{
    const QString settingsPath = fileIn(component, WhisperCheckpointFiles::preprocessorConfigFile);
    const FrontEndSettings settings = FrontEndSettings::read(settingsPath);
    if (settings.melBins != m_dimensions.melBins || settings.windowFrames() != 2 * m_dimensions.audioContext)
        throw WhisperModelError(QStringLiteral("The front end in %1 does not fit the model's encoder.").arg(settingsPath));
    SafeTensorsFile filters(fileIn(component, WhisperCheckpointFiles::melFiltersFile));
    const float* bank = filters.floats(QLatin1String(WhisperCheckpointFiles::melFiltersTensor),
                                       {settings.melBins, settings.frequencyBins()});
    std::vector<float> copy(bank, bank + static_cast<std::size_t>(settings.melBins) * settings.frequencyBins());
    m_frontEnd = std::make_unique<LogMelFrontEnd>(settings, std::move(copy));
}

void WhisperModel::loadEncoder(const QString& component, bool weights)
{
    const QString configPath = fileIn(component, WhisperCheckpointFiles::configFile);
    if (!(WhisperHyperParameters::read(configPath) == m_dimensions))
        throw WhisperModelError(QStringLiteral("The model file %1 describes another model than the text decoder's.").arg(configPath));
    auto& file = *m_files.emplace_back(std::make_unique<SafeTensorsFile>(fileIn(component, WhisperCheckpointFiles::weightsFile)));
    TensorReader reader(file, openHalfCache(file, weights), weights);
    const auto& d = m_dimensions;
    const QString prefix = QLatin1String(WhisperCheckpointFiles::encoderTensorPrefix);
    m_encoder.conv1 = reader.convolution(prefix + QLatin1String("conv1"), d.melBins, d.modelWidth);
    m_encoder.conv2 = reader.convolution(prefix + QLatin1String("conv2"), d.modelWidth, d.modelWidth);
    m_encoder.positions = reader.matrix(prefix + QLatin1String("embed_positions.weight"), {d.audioContext, d.modelWidth});
    for (int i = 0; i < d.encoderLayers; ++i) {
        const QString layer = prefix + QStringLiteral("layers.%1.").arg(i);
        EncoderLayerWeights w;
        w.attentionNorm = reader.norm(layer + QLatin1String("self_attn_layer_norm"), d.modelWidth);
        w.attention = reader.attention(layer + QLatin1String("self_attn"), d.modelWidth);
        w.feedForward = reader.feedForward(layer, d.modelWidth, d.encoderFfn);
        m_encoder.layers.push_back(w);
    }
    m_encoder.finalNorm = reader.norm(prefix + QLatin1String("layer_norm"), d.modelWidth);
}

void WhisperModel::loadDecoder(const QString& component, bool weights)
{
    auto& file = *m_files.emplace_back(std::make_unique<SafeTensorsFile>(fileIn(component, WhisperCheckpointFiles::weightsFile)));
    TensorReader reader(file, openHalfCache(file, weights), weights);
    const auto& d = m_dimensions;
    const QString prefix = QLatin1String(WhisperCheckpointFiles::decoderTensorPrefix);
    m_decoder.tokenEmbedding = reader.matrix(prefix + QLatin1String("embed_tokens.weight"), {d.vocabularySize, d.modelWidth});
    m_decoder.positions = reader.matrix(prefix + QLatin1String("embed_positions.weight"), {d.textContext, d.modelWidth});
    for (int i = 0; i < d.decoderLayers; ++i) {
        const QString layer = prefix + QStringLiteral("layers.%1.").arg(i);
        DecoderLayerWeights w;
        w.selfAttentionNorm = reader.norm(layer + QLatin1String("self_attn_layer_norm"), d.modelWidth);
        w.selfAttention = reader.attention(layer + QLatin1String("self_attn"), d.modelWidth);
        w.crossAttentionNorm = reader.norm(layer + QLatin1String("encoder_attn_layer_norm"), d.modelWidth);
        w.crossAttention = reader.attention(layer + QLatin1String("encoder_attn"), d.modelWidth);
        w.feedForward = reader.feedForward(layer, d.modelWidth, d.decoderFfn);
        m_decoder.layers.push_back(w);
    }
    m_decoder.finalNorm = reader.norm(prefix + QLatin1String("layer_norm"), d.modelWidth);
    const QString untied = QLatin1String(WhisperCheckpointFiles::outputProjectionTensor);
    m_decoder.outputProjection = file.contains(untied) ? reader.matrix(untied, {d.vocabularySize, d.modelWidth})
                                                       : m_decoder.tokenEmbedding;

    m_tokenizer = WhisperTokenizer::load(component, d.vocabularySize);
    m_specials = WhisperSpecialTokens::find(*m_tokenizer, d.vocabularySize, component);
    loadGenerationSettings(fileIn(component, WhisperCheckpointFiles::generationConfigFile));
}

void WhisperModel::loadGenerationSettings(const QString& path)
{
    // The multilingual vocabularies are the ones with more than 51864 entries, which is what the published
    // generation settings record as "is_multilingual".
    constexpr int englishOnlyVocabulary = 51864;
    const QJsonObject settings = WhisperCheckpointFiles::readJsonObject(path);
    const QJsonValue flag = settings.value(QLatin1String("is_multilingual"));
    m_multilingual = flag.isBool() ? flag.toBool() : m_dimensions.vocabularySize > englishOnlyVocabulary;

    static const QRegularExpression languageToken(QStringLiteral(R"(^<\|([a-z]{2,3})\|>$)"));
    const auto addLanguage = [&](const QString& spelling, int id) {
        const auto match = languageToken.match(spelling);
        if (match.hasMatch() && id >= 0 && id < m_dimensions.vocabularySize)
            m_languages.append({match.captured(1), id});
    };
    const QJsonObject languages = settings.value(QLatin1String("lang_to_id")).toObject();
    for (auto it = languages.begin(); it != languages.end(); ++it)
        addLanguage(it.key(), it.value().toInt(-1));
    if (m_multilingual && m_languages.isEmpty())
        throw WhisperModelError(QStringLiteral("The model file %1 names no languages for a multilingual model.").arg(path));
    std::sort(m_languages.begin(), m_languages.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
}

std::optional<int> WhisperModel::languageToken(const QString& code) const
{
    for (const auto& [language, token] : m_languages) {
        if (language == code)
            return token;
    }
    return std::nullopt;
}

}  // namespace vesk
