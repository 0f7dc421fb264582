#include "TinyWhisperCheckpoint.h"
#include "WhisperTestAudio.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/HalfKernels.h"
#include "speech/whisper/SafeTensorsWriter.h"
#include "speech/whisper/SharedWhisperModels.h"
#include "speech/whisper/WhisperEncoder.h"
#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperModelArranger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using vesk::test::TinyWhisperCheckpoint;

namespace {

QString writeVariant(const QTemporaryDir& dir, const test::TinyWhisperShape& shape = {})
{
    return TinyWhisperCheckpoint(shape).writeVariant(dir.filePath("checkpoint"), dir.filePath("models"), "tiny");
}

// Rewrites a tensor file keeping every tensor but `drop`.
void dropTensor(const QString& path, const QString& drop)
{
    std::vector<std::pair<SafeTensorsWriter::Entry, std::vector<float>>> kept;
    {
        SafeTensorsFile file(path);
        for (const QString& name : file.names()) {
            if (name == drop)
                continue;
            const auto& info = file.info(name);
            const float* values = file.floats(name, info.shape);
            std::size_t count = 1;
            for (auto d : info.shape)
                count *= static_cast<std::size_t>(d);
            kept.push_back({{name, TensorType::f32, info.shape}, std::vector<float>(values, values + count)});
        }
    }
    std::vector<SafeTensorsWriter::Entry> entries;
    for (const auto& k : kept)
        entries.push_back(k.first);
    SafeTensorsWriter writer(path, entries);
    for (const auto& k : kept)
        writer.appendFloats(k.second);
    writer.commit();
}

void truncateFile(const QString& path, qint64 keep)
{
    QFile file(path);
    ASSERT_TRUE(file.resize(keep));
}

void editConfig(const QString& path, const char* key, const QJsonValue& value)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    config.insert(QLatin1String(key), value);
    test::writeJson(path, config);
}

// The same change in both halves' configurations, so that they still describe one model.
void editBothConfigs(const QString& variant, const char* key, const QJsonValue& value)
{
    for (const char* config : {"AudioEncoder.mlmodelc/config.json", "TextDecoder.mlmodelc/config.json"})
        editConfig(QDir(variant).filePath(config), key, value);
}

struct Damage {
    const char* name;
    std::function<void(const QString& variant)> apply;
    const char* fileNamed;  // relative to the variant folder
    const char* text;
};

class BrokenModelFolder : public ::testing::TestWithParam<Damage> {};

}  // namespace

TEST(WhisperModel, LoadsTheArrangedComponents)
{
    QTemporaryDir dir;
    test::TinyWhisperShape shape;
    shape.multilingual = true;
    const QString folder = writeVariant(dir, shape);
    for (const char* component : {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc", "TextDecoder.mlmodelc"})
        EXPECT_TRUE(QFileInfo(QDir(folder).filePath(component)).isDir()) << component;
    // The split files hold only their own half of the tensors.
    SafeTensorsFile encoderFile(QDir(folder).filePath("AudioEncoder.mlmodelc/model.safetensors"));
    EXPECT_TRUE(encoderFile.contains("model.encoder.conv1.weight"));
    EXPECT_FALSE(encoderFile.contains("model.decoder.embed_tokens.weight"));

    const auto model = WhisperModel::load(folder);
    const TinyWhisperCheckpoint checkpoint(shape);
    EXPECT_EQ(model->dimensions().modelWidth, shape.width);
    EXPECT_EQ(model->dimensions().vocabularySize, checkpoint.vocabularySize());
    EXPECT_TRUE(model->isMultilingual());
    EXPECT_EQ(model->languageToken("fr"), checkpoint.id("<|fr|>"));
    EXPECT_EQ(model->languageToken("xx"), std::nullopt);
    EXPECT_EQ(model->specials().startOfTranscript, checkpoint.id("<|startoftranscript|>"));
    EXPECT_EQ(model->decoder().outputProjection, model->decoder().tokenEmbedding);
    EXPECT_EQ(model->frontEnd().settings().windowFrames(), 3000);
}

// Recognisers of one folder share its model; a folder whose checkpoint was replaced while the old model is still in
// use gives the new one.
TEST(WhisperModel, SharedLoadsGiveOneModelPerFolderAsItsFilesAreNow)
{
    QTemporaryDir dir;
    const QString folder = writeVariant(dir);
    const auto first = SharedWhisperModels::load(folder);
    EXPECT_EQ(SharedWhisperModels::load(folder), first);
    EXPECT_EQ(SharedWhisperModels::load(folder + QStringLiteral("/.")), first);

    QTemporaryDir otherDir;
    EXPECT_NE(SharedWhisperModels::load(writeVariant(otherDir)), first);

    ASSERT_TRUE(QDir(folder).removeRecursively());
    test::TinyWhisperShape wider;
    wider.width = 2 * first->dimensions().modelWidth;
    ASSERT_EQ(writeVariant(dir, wider), folder);
    const auto replaced = SharedWhisperModels::load(folder);
    EXPECT_NE(replaced, first);
    EXPECT_EQ(replaced->dimensions().modelWidth, wider.width);
    EXPECT_EQ(SharedWhisperModels::load(folder), replaced);
}

TEST(WhisperModel, HalfPrecisionCheckpointsEncodeLikeTheirFullPrecisionOriginal)
{
    QTemporaryDir dir;
    const auto features = std::vector<float>(64 * 80, 0.25f);
    ComputePool pool(2);
    std::vector<std::vector<float>> outputs;
    for (TensorType type : {TensorType::f32, TensorType::f16, TensorType::bf16}) {
        test::TinyWhisperShape shape;
        shape.weightType = type;
        QTemporaryDir variantDir;
        // The float32 checkpoint's biases and norms (kept in float32 at load) get the values the float16 one stores.
        const auto roundVectors = [](const QString&, const std::vector<std::int64_t>& dims, std::vector<float>& values) {
            if (dims.size() == 1) {
                for (float& v : values)
                    v = HalfPrecision::toFloat(HalfPrecision::fromFloat(v));
            }
        };
        const auto model = WhisperModel::load(TinyWhisperCheckpoint(shape).writeVariant(
            variantDir.filePath("checkpoint"), variantDir.filePath("models"), "tiny",
            type == TensorType::f32 ? TinyWhisperCheckpoint::Adjust(roundVectors) : TinyWhisperCheckpoint::Adjust()));
        // The matrices are held in float16 whatever the checkpoint's type.
        const auto& layer = model->encoder().layers.front().attention.query;
        EXPECT_NE(layer.halfWeight, nullptr);
        EXPECT_EQ(layer.weight, nullptr);
        outputs.push_back(WhisperEncoder::encode(*model, pool, features, 64));
    }
    // A float32 checkpoint's matrices are narrowed at load exactly as the float16 one's were written (to the
    // nearest), so the two models are the same model.
    EXPECT_EQ(outputs[1], outputs[0]);
    double worst = 0.0;
    for (std::size_t i = 0; i < outputs[0].size(); ++i)
        worst = std::max(worst, static_cast<double>(std::abs(outputs[2][i] - outputs[0][i])));
    // bfloat16 keeps 8 significant bits, half precision 11; the normalised outputs are of unit size.
    EXPECT_LT(worst, 0.15);
    EXPECT_GT(worst, 0.0) << "the bfloat16 weights should differ a little";
}

TEST_P(BrokenModelFolder, FailsCreationWithAnErrorNamingTheFile)
{
    QTemporaryDir dir;
    const QString folder = writeVariant(dir);
    GetParam().apply(folder);
    const QString named = QDir(folder).filePath(QLatin1String(GetParam().fileNamed));
    for (bool readWeights : {true, false}) {
        try {
            if (readWeights)
                WhisperModel::load(folder);
            else
                WhisperModel::verify(folder);
            FAIL() << GetParam().name << " was accepted";
        } catch (const WhisperModelError& error) {
            EXPECT_TRUE(error.description().contains(named)) << error.description().toStdString();
            EXPECT_TRUE(error.description().contains(QLatin1String(GetParam().text))) << error.description().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenModelFolder,
    ::testing::Values(
        Damage{"no_encoder", [](const QString& f) { QDir(QDir(f).filePath("AudioEncoder.mlmodelc")).removeRecursively(); },
               "AudioEncoder.mlmodelc", "missing"},
        Damage{"no_weights", [](const QString& f) { QFile::remove(QDir(f).filePath("TextDecoder.mlmodelc/model.safetensors")); },
               "TextDecoder.mlmodelc/model.safetensors", "missing"},
        Damage{"tensor_missing",
               [](const QString& f) { dropTensor(QDir(f).filePath("AudioEncoder.mlmodelc/model.safetensors"), "model.encoder.layers.1.fc2.bias"); },
               "AudioEncoder.mlmodelc/model.safetensors", "model.encoder.layers.1.fc2.bias"},
        Damage{"wrong_shape",
               [](const QString& f) { editBothConfigs(f, "encoder_ffn_dim", 65); },
               "AudioEncoder.mlmodelc/model.safetensors", "[64, 32]"},
        Damage{"truncated_weights",
               [](const QString& f) {
                   const QString path = QDir(f).filePath("TextDecoder.mlmodelc/model.safetensors");
                   truncateFile(path, QFileInfo(path).size() - 100);
               },
               "TextDecoder.mlmodelc/model.safetensors", "truncated"},
        Damage{"corrupt_config", [](const QString& f) { truncateFile(QDir(f).filePath("TextDecoder.mlmodelc/config.json"), 10); },
               "TextDecoder.mlmodelc/config.json", "not valid JSON"},
        Damage{"no_tokenizer", [](const QString& f) { QFile::remove(QDir(f).filePath("TextDecoder.mlmodelc/vocab.json")); },
               "TextDecoder.mlmodelc/vocab.json", "missing"},
        Damage{"no_filter_bank", [](const QString& f) { QFile::remove(QDir(f).filePath("MelSpectrogram.mlmodelc/mel_filters.safetensors")); },
               "MelSpectrogram.mlmodelc/mel_filters.safetensors", "missing"},
        Damage{"huge_width",
               [](const QString& f) { editBothConfigs(f, "d_model", 1e30); },
               "TextDecoder.mlmodelc/config.json", "d_model"},
        Damage{"fractional_vocabulary",
               [](const QString& f) { editConfig(QDir(f).filePath("TextDecoder.mlmodelc/config.json"), "vocab_size", 100.5); },
               "TextDecoder.mlmodelc/config.json", "vocab_size"},
        Damage{"token_id_past_the_vocabulary",
               [](const QString& f) { test::writeJson(QDir(f).filePath("TextDecoder.mlmodelc/vocab.json"), QJsonObject{{"a", 2147483646}}); },
               "TextDecoder.mlmodelc/vocab.json", "no valid id"},
        Damage{"mismatched_halves",
               [](const QString& f) { editConfig(QDir(f).filePath("AudioEncoder.mlmodelc/config.json"), "encoder_layers", 3); },
               "AudioEncoder.mlmodelc/config.json", "another model"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WhisperModelArranger, RefusesACheckpointWithoutTokenizerOrWeights)
{
    QTemporaryDir dir;
    const QString checkpoint = dir.filePath("checkpoint");
    TinyWhisperCheckpoint().writeCheckpoint(checkpoint);
    QFile::remove(QDir(checkpoint).filePath("model.safetensors"));
    EXPECT_THROW(WhisperModelArranger::arrange(checkpoint, dir.filePath("out1")), WhisperModelError);
    for (const char* name : {"vocab.json", "merges.txt"})
        QFile::remove(QDir(checkpoint).filePath(name));
    try {
        WhisperModelArranger::arrange(checkpoint, dir.filePath("out2"));
        FAIL();
    } catch (const WhisperModelError& error) {
        EXPECT_TRUE(error.description().contains("tokenizer")) << error.description().toStdString();
    }
}
