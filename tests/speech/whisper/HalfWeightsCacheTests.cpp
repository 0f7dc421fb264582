#include "TinyWhisperCheckpoint.h"

#include "speech/whisper/HalfWeightsCache.h"
#include "speech/whisper/SafeTensorsFile.h"
#include "speech/whisper/WhisperModel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace vesk;
using vesk::test::TinyWhisperCheckpoint;

namespace {

constexpr auto encoderWeights = "AudioEncoder.mlmodelc/model.safetensors";
constexpr auto decoderWeights = "TextDecoder.mlmodelc/model.safetensors";

std::int64_t elementCount(const std::vector<std::int64_t>& shape)
{
    std::int64_t count = 1;
    for (auto d : shape)
        count *= d;
    return count;
}

// Every matrix the cache beside `sourcePath` holds is the source's own narrowing, and the cache holds all of them.
void expectCacheMatchesSource(const QString& sourcePath)
{
    SafeTensorsFile source(sourcePath);
    SafeTensorsFile cache(HalfWeightsCache::pathFor(sourcePath));
    int held = 0;
    std::int64_t bytes = 0;
    for (const QString& name : source.names()) {
        const TensorInfo& info = source.info(name);
        if (!HalfWeightsCache::holds(info))
            continue;
        ++held;
        bytes += elementCount(info.shape) * std::int64_t(sizeof(Half));
        ASSERT_TRUE(cache.contains(name)) << name.toStdString();
        EXPECT_EQ(std::memcmp(cache.halves(name, info.shape), source.halves(name, info.shape),
                              static_cast<std::size_t>(elementCount(info.shape)) * sizeof(Half)),
                  0)
            << name.toStdString();
    }
    EXPECT_GT(held, 0);
    EXPECT_EQ(cache.names().size(), held);
    EXPECT_EQ(cache.size(), cache.dataOffset() + bytes) << "nothing but the held matrices";
}

// The loaded model's matrices are the narrowing of the checkpoint as it is on disk now.
void expectModelHoldsSource(const WhisperModel& model, const QString& folder)
{
    SafeTensorsFile encoder(QDir(folder).filePath(encoderWeights));
    SafeTensorsFile decoder(QDir(folder).filePath(decoderWeights));
    const auto same = [](SafeTensorsFile& file, const char* name, const Half* held) {
        const auto& shape = file.info(name).shape;
        EXPECT_EQ(std::memcmp(held, file.halves(name, shape), static_cast<std::size_t>(elementCount(shape)) * sizeof(Half)), 0) << name;
    };
    same(encoder, "model.encoder.conv1.weight", model.encoder().conv1.halfWeight);
    same(encoder, "model.encoder.layers.1.fc2.weight", model.encoder().layers[1].feedForward.fc2.halfWeight);
    same(decoder, "model.decoder.embed_tokens.weight", model.decoder().tokenEmbedding);
    same(decoder, "model.decoder.layers.0.encoder_attn.q_proj.weight", model.decoder().layers[0].crossAttention.query.halfWeight);
}

struct CacheDamage {
    const char* name;
    // Applied to the variant folder after a first load has written the caches.
    std::function<void(const QString& folder, const QString& cache)> apply;
};

class HalfWeightsCacheDamage : public ::testing::TestWithParam<CacheDamage> {};

}  // namespace

TEST(HalfWeightsCache, TheFirstLoadWritesACacheOfTheSourcesNarrowingAndLaterLoadsGiveTheSameModel)
{
    QTemporaryDir dir;
    const QString folder = TinyWhisperCheckpoint().writeVariant(dir.filePath("checkpoint"), dir.filePath("models"), "tiny");
    for (const char* file : {encoderWeights, decoderWeights})
        ASSERT_FALSE(QFile::exists(HalfWeightsCache::pathFor(QDir(folder).filePath(file))));

    const auto first = WhisperModel::load(folder);
    for (const char* file : {encoderWeights, decoderWeights}) {
        const QString source = QDir(folder).filePath(file);
        EXPECT_EQ(QFileInfo(HalfWeightsCache::pathFor(source)).dir(), QFileInfo(source).dir()) << "beside its checkpoint";
        expectCacheMatchesSource(source);
    }
    const QDateTime written = QFileInfo(HalfWeightsCache::pathFor(QDir(folder).filePath(encoderWeights))).lastModified();

    const auto second = WhisperModel::load(folder);
    expectModelHoldsSource(*second, folder);
    EXPECT_EQ(QFileInfo(HalfWeightsCache::pathFor(QDir(folder).filePath(encoderWeights))).lastModified(), written)
        << "a cache that matches is used, not written again";
}

TEST_P(HalfWeightsCacheDamage, IsWrittenAfreshFromTheCheckpointAsItIsNow)
{
    QTemporaryDir dir;
    const QString folder = TinyWhisperCheckpoint().writeVariant(dir.filePath("checkpoint"), dir.filePath("models"), "tiny");
    WhisperModel::load(folder);
    const QString source = QDir(folder).filePath(encoderWeights);
    GetParam().apply(folder, HalfWeightsCache::pathFor(source));

    const auto model = WhisperModel::load(folder);
    expectModelHoldsSource(*model, folder);
    expectCacheMatchesSource(source);
    expectCacheMatchesSource(QDir(folder).filePath(decoderWeights));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HalfWeightsCacheDamage,
    ::testing::Values(
        CacheDamage{"truncated", [](const QString&, const QString& cache) { QFile(cache).resize(QFileInfo(cache).size() - 100); }},
        CacheDamage{"cut_to_the_header", [](const QString&, const QString& cache) { QFile(cache).resize(64); }},
        CacheDamage{"empty", [](const QString&, const QString& cache) { QFile(cache).resize(0); }},
        CacheDamage{"garbage_header",
                    [](const QString&, const QString& cache) {
                        QFile file(cache);
                        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                        file.seek(12);
                        file.write(QByteArray(40, 'x'));
                    }},
        CacheDamage{"padded",
                    [](const QString&, const QString& cache) {
                        QFile file(cache);
                        ASSERT_TRUE(file.open(QIODevice::Append));
                        file.write(QByteArray(4096, '\0'));
                    }},
        CacheDamage{"removed", [](const QString&, const QString& cache) { QFile::remove(cache); }},
        // Another checkpoint of the same shapes: same size and header, other values, written later.
        CacheDamage{"source_replaced",
                    [](const QString& folder, const QString&) {
                        QTemporaryDir other;
                        test::TinyWhisperShape shape;
                        shape.seed = 7;
                        const QString replacement = TinyWhisperCheckpoint(shape).writeVariant(other.filePath("checkpoint"),
                                                                                             other.filePath("models"), "tiny");
                        const QString source = QDir(folder).filePath(encoderWeights);
                        const QDateTime before = QFileInfo(source).lastModified();
                        ASSERT_TRUE(QFile::remove(source));
                        ASSERT_TRUE(QFile::copy(QDir(replacement).filePath(encoderWeights), source));
                        QFile file(source);
                        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                        ASSERT_TRUE(file.setFileTime(before.addSecs(5), QFileDevice::FileModificationTime));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HalfWeightsCache, AModelLoadsFromItsCheckpointWhereNoCacheCanBeWritten)
{
    QTemporaryDir dir;
    const QString folder = TinyWhisperCheckpoint().writeVariant(dir.filePath("checkpoint"), dir.filePath("models"), "tiny");
    // A folder in the cache's place: nothing can be written there and nothing read from it.
    const QString blocked = HalfWeightsCache::pathFor(QDir(folder).filePath(encoderWeights));
    ASSERT_TRUE(QDir().mkpath(blocked));

    const auto model = WhisperModel::load(folder);
    expectModelHoldsSource(*model, folder);
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_TRUE(QDir(blocked).isEmpty());
}

TEST(HalfWeightsCache, AFloat16CheckpointIsUsedInPlaceWithoutACache)
{
    QTemporaryDir dir;
    test::TinyWhisperShape shape;
    shape.weightType = TensorType::f16;
    const QString folder = TinyWhisperCheckpoint(shape).writeVariant(dir.filePath("checkpoint"), dir.filePath("models"), "tiny");
    const auto model = WhisperModel::load(folder);
    expectModelHoldsSource(*model, folder);
    for (const char* file : {encoderWeights, decoderWeights})
        EXPECT_FALSE(QFile::exists(HalfWeightsCache::pathFor(QDir(folder).filePath(file)))) << file;
}
