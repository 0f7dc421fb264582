#include "TinyWhisperCheckpoint.h"

#include "speech/whisper/SafeTensorsWriter.h"
#include "speech/whisper/WhisperModelArranger.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <qfloat16.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vesk::test {

namespace {

// Deterministic uniform noise (SplitMix64), fast enough to fill a full-size model.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : m_state(seed) {}
    float uniform()  // in [-1, 1)
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<float>(static_cast<double>(z >> 11) * 0x1.0p-53 * 2.0 - 1.0);
    }

private:
    std::uint64_t m_state;
};

std::uint64_t nameSeed(const QString& name, std::uint64_t seed)
{
    std::uint64_t h = 1469598103934665603ull ^ seed;
    for (QChar c : name)
        h = (h ^ c.unicode()) * 1099511628211ull;
    return h;
}

// What a tensor is filled with: normalisation gains around 1, biases and shifts small, everything else scaled to
// keep activations near unit size; the encoder's positions are the sinusoids the published model uses.
struct Fill {
    float centre = 0.0f;
    float spread = 0.0f;
};

Fill fillFor(const QString& name, const std::vector<std::int64_t>& shape)
{
    const bool isNorm = name.contains(QLatin1String("layer_norm"));
    if (isNorm && name.endsWith(QLatin1String(".weight")))
        return {1.0f, 0.1f};
    if (name.endsWith(QLatin1String(".bias")))
        return {0.0f, 0.05f};
    if (name.contains(QLatin1String("embed_")))
        return {0.0f, 0.5f};
    std::int64_t fanIn = 1;
    for (std::size_t i = 1; i < shape.size(); ++i)
        fanIn *= shape[i];
    return {0.0f, static_cast<float>(std::sqrt(3.0 / static_cast<double>(fanIn)))};
}

void sinusoids(std::vector<float>& values, std::int64_t positions, std::int64_t width)
{
    const std::int64_t half = width / 2;
    const double increment = std::log(10000.0) / static_cast<double>(half - 1);
    for (std::int64_t p = 0; p < positions; ++p) {
        for (std::int64_t i = 0; i < half; ++i) {
            const double angle = static_cast<double>(p) * std::exp(-increment * static_cast<double>(i));
            values[static_cast<std::size_t>(p * width + i)] = static_cast<float>(std::sin(angle));
            values[static_cast<std::size_t>(p * width + half + i)] = static_cast<float>(std::cos(angle));
        }
    }
}

void appendAs(SafeTensorsWriter& writer, TensorType type, const float* values, std::size_t count)
{
    if (type == TensorType::f32) {
        writer.append(reinterpret_cast<const char*>(values), static_cast<std::int64_t>(count * sizeof(float)));
        return;
    }
    std::vector<quint16> narrow(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (type == TensorType::f16) {
            const qfloat16 h(values[i]);
            std::memcpy(&narrow[i], &h, 2);
        } else {
            quint32 bits;
            std::memcpy(&bits, &values[i], 4);
            narrow[i] = static_cast<quint16>((bits + 0x8000u) >> 16);  // round to nearest
        }
    }
    writer.append(reinterpret_cast<const char*>(narrow.data()), static_cast<std::int64_t>(count * 2));
}

}  // namespace

void writeJson(const QString& path, const QJsonObject& object)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson()) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString TinyWhisperCheckpoint::byteToken(unsigned char byte)
{
    // Printable Latin-1 bytes stand for themselves; the others take 256, 257, … in byte order.
    const auto printable = [](int b) { return (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255); };
    if (printable(byte))
        return QString(QChar(byte));
    int rank = 0;
    for (int b = 0; b < byte; ++b)
        rank += printable(b) ? 0 : 1;
    return QString(QChar(256 + rank));
}

const std::vector<std::pair<QString, QString>>& TinyWhisperCheckpoint::merges()
{
    static const std::vector<std::pair<QString, QString>> list = {
        {QStringLiteral("Ġ"), QStringLiteral("t")},  {QStringLiteral("h"), QStringLiteral("e")},
        {QStringLiteral("Ġt"), QStringLiteral("he")}, {QStringLiteral("i"), QStringLiteral("n")},
        {QStringLiteral("Ġ"), QStringLiteral("a")},  {QStringLiteral("e"), QStringLiteral("r")},
        {QStringLiteral("o"), QStringLiteral("n")},  {QStringLiteral("Ġ"), QStringLiteral("c")},
        {QStringLiteral("a"), QStringLiteral("t")},  {QStringLiteral("Ġc"), QStringLiteral("at")},
        {QStringLiteral("Ġ"), QStringLiteral("s")},  {QStringLiteral("r"), QStringLiteral("e")},
    };
    return list;
}

QStringList TinyWhisperCheckpoint::languages()
{
    return {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("zh"), QStringLiteral("ja")};
}

TinyWhisperCheckpoint::TinyWhisperCheckpoint(TinyWhisperShape shape) : m_spec(shape)
{
    for (int b = 0; b < 256; ++b)
        m_tokens.push_back(byteToken(static_cast<unsigned char>(b)));
    for (const auto& [left, right] : merges())
        m_tokens.push_back(left + right);
    m_tokens.push_back(QStringLiteral("<|endoftext|>"));
    m_tokens.push_back(QStringLiteral("<|startoftranscript|>"));
    for (const QString& language : languages())
        m_tokens.push_back(QStringLiteral("<|%1|>").arg(language));
    for (const char* special : {"<|translate|>", "<|transcribe|>", "<|startoflm|>", "<|startofprev|>", "<|nospeech|>",
                                "<|notimestamps|>", "<|0.00|>", "<|0.02|>", "<|0.04|>"})
        m_tokens.push_back(QLatin1String(special));
}

int TinyWhisperCheckpoint::vocabularySize() const
{
    return std::max(m_spec.vocabularySize, tokenCount());
}

int TinyWhisperCheckpoint::id(const QString& token) const
{
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        if (m_tokens[i] == token)
            return static_cast<int>(i);
    }
    throw std::invalid_argument("unknown token " + token.toStdString());
}

QJsonObject TinyWhisperCheckpoint::config() const
{
    return {{"num_mel_bins", m_spec.melBins},         {"max_source_positions", m_spec.audioContext},
            {"d_model", m_spec.width},                {"encoder_layers", m_spec.encoderLayers},
            {"encoder_attention_heads", m_spec.encoderHeads}, {"encoder_ffn_dim", m_spec.encoderFfn},
            {"decoder_layers", m_spec.decoderLayers}, {"decoder_attention_heads", m_spec.decoderHeads},
            {"decoder_ffn_dim", m_spec.decoderFfn},   {"vocab_size", vocabularySize()},
            {"max_target_positions", m_spec.textContext}, {"activation_function", "gelu"},
            {"model_type", "whisper"}};
}

QJsonObject TinyWhisperCheckpoint::generationConfig() const
{
    QJsonObject languageIds;
    for (const QString& language : languages())
        languageIds.insert(QStringLiteral("<|%1|>").arg(language), id(QStringLiteral("<|%1|>").arg(language)));
    QJsonObject config{{"is_multilingual", m_spec.multilingual},
                       {"decoder_start_token_id", id(QStringLiteral("<|startoftranscript|>"))},
                       {"eos_token_id", id(QStringLiteral("<|endoftext|>"))},
                       {"no_timestamps_token_id", id(QStringLiteral("<|notimestamps|>"))},
                       {"max_length", m_spec.textContext}};
    if (m_spec.multilingual)
        config.insert(QStringLiteral("lang_to_id"), languageIds);
    return config;
}

QJsonObject TinyWhisperCheckpoint::preprocessorConfig(int melBins)
{
    return {{"feature_size", melBins}, {"sampling_rate", 16000}, {"hop_length", 160}, {"n_fft", 400},
            {"chunk_length", 30},      {"n_samples", 480000},    {"nb_max_frames", 3000}, {"padding_value", 0.0}};
}

std::vector<std::pair<QString, std::vector<std::int64_t>>> TinyWhisperCheckpoint::tensors() const
{
    const std::int64_t w = m_spec.width;
    std::vector<std::pair<QString, std::vector<std::int64_t>>> list;
    const auto add = [&](const QString& name, std::vector<std::int64_t> shape) { list.emplace_back(name, std::move(shape)); };
    const auto norm = [&](const QString& prefix) {
        add(prefix + ".weight", {w});
        add(prefix + ".bias", {w});
    };
    const auto attention = [&](const QString& prefix) {
        add(prefix + ".k_proj.weight", {w, w});
        add(prefix + ".v_proj.weight", {w, w});
        add(prefix + ".v_proj.bias", {w});
        add(prefix + ".q_proj.weight", {w, w});
        add(prefix + ".q_proj.bias", {w});
        add(prefix + ".out_proj.weight", {w, w});
        add(prefix + ".out_proj.bias", {w});
    };
    const auto mlp = [&](const QString& prefix, std::int64_t ffn) {
        add(prefix + "fc1.weight", {ffn, w});
        add(prefix + "fc1.bias", {ffn});
        add(prefix + "fc2.weight", {w, ffn});
        add(prefix + "fc2.bias", {w});
    };
    add("model.encoder.conv1.weight", {w, m_spec.melBins, 3});
    add("model.encoder.conv1.bias", {w});
    add("model.encoder.conv2.weight", {w, w, 3});
    add("model.encoder.conv2.bias", {w});
    add("model.encoder.embed_positions.weight", {m_spec.audioContext, w});
    for (int i = 0; i < m_spec.encoderLayers; ++i) {
        const QString layer = QStringLiteral("model.encoder.layers.%1.").arg(i);
        attention(layer + "self_attn");
        norm(layer + "self_attn_layer_norm");
        mlp(layer, m_spec.encoderFfn);
        norm(layer + "final_layer_norm");
    }
    norm("model.encoder.layer_norm");
    add("model.decoder.embed_tokens.weight", {vocabularySize(), w});
    add("model.decoder.embed_positions.weight", {m_spec.textContext, w});
    for (int i = 0; i < m_spec.decoderLayers; ++i) {
        const QString layer = QStringLiteral("model.decoder.layers.%1.").arg(i);
        attention(layer + "self_attn");
        norm(layer + "self_attn_layer_norm");
        attention(layer + "encoder_attn");
        norm(layer + "encoder_attn_layer_norm");
        mlp(layer, m_spec.decoderFfn);
        norm(layer + "final_layer_norm");
    }
    norm("model.decoder.layer_norm");
    return list;
}

void TinyWhisperCheckpoint::writeWeights(const QString& path, const Adjust& adjust) const
{
    const auto list = tensors();
    std::vector<SafeTensorsWriter::Entry> entries;
    for (const auto& [name, shape] : list)
        entries.push_back({name, m_spec.weightType, shape});
    SafeTensorsWriter writer(path, entries);
    constexpr std::size_t chunk = 1 << 20;
    std::vector<float> values;
    for (const auto& [name, shape] : list) {
        std::size_t count = 1;
        for (auto d : shape)
            count *= static_cast<std::size_t>(d);
        Noise noise(nameSeed(name, m_spec.seed));
        const Fill fill = fillFor(name, shape);
        const bool whole = adjust || name == QLatin1String("model.encoder.embed_positions.weight");
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = whole ? count : std::min(chunk, count - done);
            values.resize(n);
            for (float& v : values)
                v = fill.centre + fill.spread * noise.uniform();
            if (name == QLatin1String("model.encoder.embed_positions.weight"))
                sinusoids(values, shape[0], shape[1]);
            if (adjust)
                adjust(name, shape, values);
            appendAs(writer, m_spec.weightType, values.data(), n);
            done += n;
        }
    }
    writer.commit();
}

void TinyWhisperCheckpoint::writeTokenizer(const QString& folder) const
{
    const QDir dir(folder);
    const int firstSpecial = id(QStringLiteral("<|endoftext|>"));
    QJsonObject vocabulary, added;
    for (int i = 0; i < tokenCount(); ++i)
        (i < firstSpecial ? vocabulary : added).insert(m_tokens[static_cast<std::size_t>(i)], i);
    if (m_spec.combinedTokenizer) {
        QJsonArray mergeList, addedList;
        for (const auto& [left, right] : merges())
            mergeList.append(QJsonArray{left, right});
        for (auto it = added.begin(); it != added.end(); ++it)
            addedList.append(QJsonObject{{"id", it.value()}, {"content", it.key()}, {"special", true}});
        writeJson(dir.filePath("tokenizer.json"),
                  {{"added_tokens", addedList}, {"model", QJsonObject{{"type", "BPE"}, {"vocab", vocabulary}, {"merges", mergeList}}}});
        return;
    }
    writeJson(dir.filePath("vocab.json"), vocabulary);
    writeJson(dir.filePath("added_tokens.json"), added);
    QFile mergesFile(dir.filePath("merges.txt"));
    if (!mergesFile.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write merges.txt");
    QByteArray text = "#version: 0.2\n";
    for (const auto& [left, right] : merges())
        text += (left + QLatin1Char(' ') + right).toUtf8() + '\n';
    mergesFile.write(text);
}

void TinyWhisperCheckpoint::writeCheckpoint(const QString& folder, const Adjust& adjust) const
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    writeJson(dir.filePath("config.json"), config());
    writeJson(dir.filePath("generation_config.json"), generationConfig());
    writeJson(dir.filePath("preprocessor_config.json"), preprocessorConfig(m_spec.melBins));
    writeTokenizer(folder);
    writeWeights(dir.filePath("model.safetensors"), adjust);
}

QString TinyWhisperCheckpoint::writeVariant(const QString& scratch, const QString& root, const QString& variant,
                                            const Adjust& adjust) const
{
    writeCheckpoint(scratch, adjust);
    const QString folder = QDir(root).filePath(QStringLiteral("openai_whisper-") + variant);
    WhisperModelArranger::arrange(scratch, folder);
    return folder;
}

TinyWhisperCheckpoint::Adjust fixedLogits(int width, std::function<float(int token)> logitOf)
{
    return [width, logitOf = std::move(logitOf)](const QString& name, const std::vector<std::int64_t>& shape,
                                                  std::vector<float>& values) {
        if (name == QLatin1String("model.decoder.layer_norm.weight")) {
            std::fill(values.begin(), values.end(), 0.0f);
        } else if (name == QLatin1String("model.decoder.layer_norm.bias")) {
            std::fill(values.begin(), values.end(), 1.0f);
        } else if (name == QLatin1String("model.decoder.embed_tokens.weight")) {
            // Row · (1, …, 1) = logit.
            for (std::int64_t token = 0; token < shape[0]; ++token)
                std::fill_n(values.begin() + token * width, width, logitOf(static_cast<int>(token)) / static_cast<float>(width));
        }
    };
}

QString TinyWhisperCheckpoint::writeVariantEndingAtOnce(const QString& scratch, const QString& root,
                                                       const QString& variant) const
{
    const int endOfText = id(QStringLiteral("<|endoftext|>"));
    return writeVariant(scratch, root, variant,
                        fixedLogits(shape().width, [endOfText](int token) { return token == endOfText ? 10.0f : 0.0f; }));
}

RecognitionOptions fixedLengthOptions(int tokens, int endOfText)
{
    RecognitionOptions o;
    o.sampleLength = tokens;
    o.temperatureFallbackCount = 0;
    o.compressionRatioThreshold.reset();
    o.logProbThreshold.reset();
    o.firstTokenLogProbThreshold.reset();
    o.noSpeechThreshold.reset();
    o.suppressTokens = {endOfText};
    return o;
}

}  // namespace vesk::test
