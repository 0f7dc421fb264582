#include "FileMode.h"
#include "TestHome.h"
#include "TinyWhisperCheckpoint.h"

#include "core/AppPaths.h"
#include "speech/whisper/HalfWeightsCache.h"
#include "speech/whisper/SafeTensorsFile.h"
#include "speech/whisper/WhisperModel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <optional>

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

std::optional<struct stat> statusOf(const QString& path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

bool later(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// File times come from a coarse clock: a change made within the same tick as the file's last one would leave its
// change time as it was. Waits until a file touched now in the same folder is stamped later than `path`'s change.
void waitForTheFileClockToPass(const QString& path)
{
    const auto changed = statusOf(path);
    ASSERT_TRUE(changed) << path.toStdString();
    const QString probe = QFileInfo(path).dir().filePath(QStringLiteral("clock-probe"));
    const QDeadlineTimer deadline(10000);
    for (;;) {
        QFile touched(probe);
        ASSERT_TRUE(touched.open(QIODevice::WriteOnly));
        touched.close();
        const auto now = statusOf(probe);
        ASSERT_TRUE(now);
        if (later(now->st_ctim, changed->st_ctim))
            break;
        ASSERT_FALSE(deadline.hasExpired()) << "the file clock did not move in 10 s";
        QThread::msleep(1);
    }
    QFile::remove(probe);
}

// Another checkpoint of the same shapes (same size and header, other values) written over the encoder's bytes in
// place, its modification time then set back with touch as a user or a copy tool can: the same file, the same
// size, the same modification time, other weights.
void rewriteInPlaceWithItsTimeSetBack(const QString& folder)
{
    const QString source = QDir(folder).filePath(encoderWeights);
    QTemporaryDir other;
    test::TinyWhisperShape shape;
    shape.seed = 7;
    const QString replacement =
        TinyWhisperCheckpoint(shape).writeVariant(other.filePath("checkpoint"), other.filePath("models"), "tiny");
    QFile from(QDir(replacement).filePath(encoderWeights));
    ASSERT_TRUE(from.open(QIODevice::ReadOnly));
    const QByteArray bytes = from.readAll();
    ASSERT_EQ(bytes.size(), QFileInfo(source).size());
    QFile original(source);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    ASSERT_NE(original.readAll(), bytes) << "the rewrite would change nothing";
    original.close();
    const auto before = statusOf(source);
    ASSERT_TRUE(before);
    waitForTheFileClockToPass(source);

    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const QString when = QStringLiteral("@%1.%2").arg(before->st_mtim.tv_sec).arg(before->st_mtim.tv_nsec, 9, 10, QLatin1Char('0'));
    ASSERT_EQ(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), when, source}), 0);

    const auto after = statusOf(source);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->st_ino, before->st_ino) << "rewritten in place";
    ASSERT_EQ(after->st_size, before->st_size);
    ASSERT_EQ(after->st_mtim.tv_sec, before->st_mtim.tv_sec) << "modification time set back";
    ASSERT_EQ(after->st_mtim.tv_nsec, before->st_mtim.tv_nsec) << "modification time set back";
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
                    }},
        CacheDamage{"source_rewritten_in_place_with_its_time_set_back",
                    [](const QString& folder, const QString&) { rewriteInPlaceWithItsTimeSetBack(folder); }}),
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

// What the program does at every start (the walk that makes our files private) leaves the installed checkpoints
// as they are, so the cache written at install is mapped by the first start and by the next, never narrowed again.
TEST(HalfWeightsCache, StartsInARowMapTheCacheWrittenAtInstall)
{
    test::TestHome home;
    QTemporaryDir scratch;
    const QString folder = TinyWhisperCheckpoint().writeVariant(
        scratch.filePath("checkpoint"), AppPaths::modelsRoot() + QStringLiteral("/models/openai/whisper"), "tiny");
    // Our own folders hold files the walk has to make private, as an earlier version left them.
    ASSERT_TRUE(QDir().mkpath(AppPaths::dataRoot() + QStringLiteral("/Recordings")));
    QFile old(AppPaths::dataRoot() + QStringLiteral("/Recordings/old.json"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    const auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(old.setPermissions(shared));
    QStringList sources;
    for (const char* file : {encoderWeights, decoderWeights}) {
        sources << QDir(folder).filePath(file);
        ASSERT_TRUE(QFile::setPermissions(sources.back(), shared)) << "as a download leaves it";
    }
    WhisperModel::prepareHalfCaches(folder);
    QList<struct stat> installed;
    for (const QString& source : sources) {
        const auto cache = statusOf(HalfWeightsCache::pathFor(source));
        ASSERT_TRUE(cache) << "written at install: " << source.toStdString();
        installed << *cache;
        // Any change to a checkpoint from here on shows in its change time.
        waitForTheFileClockToPass(source);
    }

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        AppPaths::tidyOurFiles();
        ASSERT_EQ(test::fileMode(old.fileName()), test::kPrivateFileMode) << "the walk ran";
        const auto model = WhisperModel::load(folder);
        expectModelHoldsSource(*model, folder);
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const auto cache = statusOf(HalfWeightsCache::pathFor(sources[i]));
            ASSERT_TRUE(cache);
            EXPECT_EQ(cache->st_ino, installed[i].st_ino) << "not written again: " << sources[i].toStdString();
            EXPECT_FALSE(later(cache->st_mtim, installed[i].st_mtim)) << sources[i].toStdString();
        }
    }
}
