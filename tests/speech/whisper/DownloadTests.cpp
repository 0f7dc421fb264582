#include "AgedFile.h"
#include "EventLoop.h"
#include "FakeWebService.h"
#include "TinyWhisperCheckpoint.h"

#include "platform/ModelHostUnreachableError.h"
#include "speech/whisper/HalfWeightsCache.h"
#include "speech/whisper/SafeTensorsWriter.h"
#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperRecognizerFactory.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

using namespace vesk;
using vesk::test::FakeWebService;
using vesk::test::RecordedRequest;
using vesk::test::ScriptedResponse;
using vesk::test::TinyWhisperCheckpoint;

namespace {

constexpr auto checkpointPath = "/openai/whisper-tiny/resolve/main/";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

ScriptedResponse answer(const QByteArray& method, const QByteArray& body, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    ScriptedResponse r;
    r.headers = std::move(headers);
    r.headers.append({"Content-Length", QByteArray::number(body.size())});
    if (method == "GET")
        r.body = body;
    return r;
}

// The hub serves small files itself and sends the weights, as large files are, through a redirect to a second
// host that stores blobs by their SHA-256, announcing size and hash on the redirect.
class ModelHub {
public:
    using Override = std::function<std::optional<ScriptedResponse>(const RecordedRequest&)>;

    explicit ModelHub(QString checkpointFolder) : m_folder(std::move(checkpointFolder))
    {
        if (!m_hub.start() || !m_blobs.start())
            throw std::runtime_error("the local web services cannot listen");
        m_hub.setHandler([this](const RecordedRequest& request) { return serveHub(request); });
        m_blobs.setHandler([this](const RecordedRequest& request) { return serveBlob(request); });
    }

    void setOverride(Override o) { m_override = std::move(o); }
    void setWeightsHash(QByteArray hash) { m_weightsHash = std::move(hash); }
    QString endpoint() const { return m_hub.baseUrl().toString(); }
    QList<RecordedRequest> hubRequests() const { return m_hub.requests(); }
    QList<RecordedRequest> blobRequests() const { return m_blobs.requests(); }

private:
    std::optional<ScriptedResponse> serveHub(const RecordedRequest& request)
    {
        if (m_override) {
            if (auto r = m_override(request))
                return r;
        }
        if (!request.path.startsWith(QLatin1String(checkpointPath)))
            return std::nullopt;
        const QString name = request.path.mid(static_cast<int>(qstrlen(checkpointPath)));
        const QString path = QDir(m_folder).filePath(name);
        if (name.contains('/') || !QFileInfo::exists(path))
            return std::nullopt;
        const QByteArray bytes = readAll(path);
        if (name == QLatin1String("model.safetensors")) {
            ScriptedResponse redirect;
            redirect.status = 302;
            redirect.headers = {{"Location", m_blobs.baseUrl().toString().toUtf8() + "/blobs/" + sha256(bytes)},
                                {"X-Linked-Size", QByteArray::number(bytes.size())},
                                {"X-Linked-Etag", '"' + (m_weightsHash.isEmpty() ? sha256(bytes) : m_weightsHash) + '"'}};
            return redirect;
        }
        // A Git blob id is no content hash; the downloader must not try to check it.
        return answer(request.method, bytes, {{"ETag", "\"0123456789abcdef0123456789abcdef01234567\""}});
    }

    std::optional<ScriptedResponse> serveBlob(const RecordedRequest& request)
    {
        if (m_override) {
            if (auto r = m_override(request))
                return r;
        }
        return answer(request.method, readAll(QDir(m_folder).filePath("model.safetensors")));
    }

    QString m_folder;
    FakeWebService m_hub, m_blobs;
    Override m_override;
    QByteArray m_weightsHash;
};

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        TinyWhisperCheckpoint(shape()).writeCheckpoint(checkpointFolder());
        m_hub = std::make_unique<ModelHub>(checkpointFolder());
    }
    virtual test::TinyWhisperShape shape() const { return {}; }

    QString checkpointFolder() const { return m_dir.filePath("served"); }
    QString base() const { return m_dir.filePath("OnDeviceModels"); }
    QString variantParent() const { return QDir(base()).filePath("models/openai/whisper"); }
    QString variantFolder() const { return QDir(variantParent()).filePath("openai_whisper-tiny"); }

    QString download(std::optional<QString> token = std::nullopt)
    {
        WhisperRecognizerFactory factory(QUrl("https://unused.invalid"));
        return test::runTask(factory.download("tiny", base(), false, {"openai", "whisper"}, token, m_hub->endpoint(),
                                              [this](double f) { m_progress.append(f); }));
    }

    QStringList hiddenEntries() const
    {
        return QDir(variantParent()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\."));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ModelHub> m_hub;
    QList<double> m_progress;
};

class CombinedTokenizerDownloadTest : public DownloadTest {
protected:
    test::TinyWhisperShape shape() const override
    {
        test::TinyWhisperShape s;
        s.combinedTokenizer = true;
        return s;
    }
};

struct Failure {
    const char* name;
    std::function<void(ModelHub&, const QString& checkpoint)> arrange;
    const char* text;
    // The hub gave no answer at all: the views offer help with the connection for this kind only.
    bool hostUnreachable = false;
};

class FailedDownloadTest : public DownloadTest, public ::testing::WithParamInterface<Failure> {};

}  // namespace

TEST_F(DownloadTest, InstallsTheCheckpointAsAVariantFolderWithProgress)
{
    EXPECT_EQ(download("hub-secret"), variantFolder());
    const auto model = WhisperModel::load(variantFolder());
    EXPECT_EQ(model->dimensions().modelWidth, TinyWhisperCheckpoint().shape().width);
    EXPECT_TRUE(hiddenEntries().isEmpty()) << hiddenEntries().join(", ").toStdString();

    ASSERT_GE(m_progress.size(), 3);
    EXPECT_EQ(m_progress.first(), 0.0);
    EXPECT_EQ(m_progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(m_progress.begin(), m_progress.end()));

    // The token goes to the hub only; the blob host it redirects to never sees it, and is asked only for the
    // download itself (its signed addresses serve downloads only).
    for (const auto& request : m_hub->hubRequests())
        EXPECT_EQ(request.header("authorization"), "Bearer hub-secret") << request.path.toStdString();
    ASSERT_EQ(m_hub->blobRequests().size(), 1);
    EXPECT_EQ(m_hub->blobRequests().first().method, "GET");
    EXPECT_TRUE(m_hub->blobRequests().first().header("authorization").isEmpty());
}

TEST_F(DownloadTest, SweepsStagingLeftByAnEarlierRunAndReplacesABrokenVariant)
{
    ASSERT_TRUE(QDir().mkpath(QDir(variantParent()).filePath(".openai_whisper-tiny.partial-abc123/checkpoint")));
    // Left by a run that ended a while ago.
    ASSERT_TRUE(test::ageHiddenFoldersBelow(base(), 120));
    ASSERT_TRUE(QDir().mkpath(variantFolder()));
    QFile leftover(QDir(variantFolder()).filePath("leftover"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    download();
    EXPECT_TRUE(hiddenEntries().isEmpty()) << hiddenEntries().join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(QDir(variantFolder()).filePath("leftover")));
    EXPECT_NO_THROW(WhisperModel::load(variantFolder()));
}

TEST_F(DownloadTest, InstallsFloat16CachesThatGoWithTheModelWhenItIsReplaced)
{
    download();
    QStringList caches;
    for (const char* component : {"AudioEncoder.mlmodelc", "TextDecoder.mlmodelc"})
        caches << HalfWeightsCache::pathFor(QDir(variantFolder()).filePath(QLatin1String(component) + "/model.safetensors"));
    const auto identity = [](const QString& path) {
        struct stat status{};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? std::optional<ino_t>(status.st_ino) : std::nullopt;
    };
    QList<std::optional<ino_t>> installed;
    for (const QString& cache : caches) {
        installed << identity(cache);
        ASSERT_TRUE(installed.back()) << "written at install: " << cache.toStdString();
    }
    const QDateTime written = QFileInfo(caches.front()).lastModified();
    WhisperModel::load(variantFolder());
    EXPECT_EQ(QFileInfo(caches.front()).lastModified(), written) << "the first load maps what the install wrote";

    download();
    EXPECT_TRUE(hiddenEntries().isEmpty()) << hiddenEntries().join(", ").toStdString();
    for (qsizetype i = 0; i < caches.size(); ++i) {
        const auto now = identity(caches[i]);
        ASSERT_TRUE(now) << caches[i].toStdString();
        EXPECT_NE(now, installed[i]) << "the replaced model's cache went with it: " << caches[i].toStdString();
    }
    EXPECT_NO_THROW(WhisperModel::load(variantFolder()));
}

TEST_F(CombinedTokenizerDownloadTest, TakesTheCombinedTokenizerWhenTheSplitFilesAreAbsent)
{
    download();
    EXPECT_TRUE(QFile::exists(QDir(variantFolder()).filePath("TextDecoder.mlmodelc/tokenizer.json")));
    EXPECT_FALSE(QFile::exists(QDir(variantFolder()).filePath("TextDecoder.mlmodelc/vocab.json")));
    EXPECT_NO_THROW(WhisperModel::load(variantFolder()));
}

TEST_P(FailedDownloadTest, LeavesNothingHalfInstalled)
{
    // A working copy from before must survive a failed update untouched.
    ASSERT_TRUE(QDir().mkpath(variantFolder()));
    QFile marker(QDir(variantFolder()).filePath("marker"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    GetParam().arrange(*m_hub, checkpointFolder());
    try {
        download();
        FAIL() << GetParam().name << " succeeded";
    } catch (const Error& error) {
        EXPECT_TRUE(error.description().contains(QLatin1String(GetParam().text))) << error.description().toStdString();
        EXPECT_EQ(dynamic_cast<const ModelHostUnreachableError*>(&error) != nullptr, GetParam().hostUnreachable)
            << error.description().toStdString();
    }
    EXPECT_TRUE(QFile::exists(QDir(variantFolder()).filePath("marker")));
    EXPECT_EQ(QDir(variantFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"marker"});
    EXPECT_TRUE(hiddenEntries().isEmpty()) << hiddenEntries().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedDownloadTest,
    ::testing::Values(
        Failure{"interrupted_body",
                [](ModelHub& hub, const QString& checkpoint) {
                    const QByteArray weights = readAll(QDir(checkpoint).filePath("model.safetensors"));
                    hub.setOverride([weights](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
                        if (r.method != "GET" || !r.path.startsWith("/blobs/"))
                            return std::nullopt;
                        ScriptedResponse cut;
                        cut.headers = {{"Content-Length", QByteArray::number(weights.size())}};
                        cut.body = weights.left(weights.size() / 2);
                        return cut;
                    });
                },
                "model.safetensors"},
        Failure{"connection_dropped",
                [](ModelHub& hub, const QString&) {
                    hub.setOverride([](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
                        if (r.method != "GET" || !r.path.startsWith("/blobs/"))
                            return std::nullopt;
                        ScriptedResponse dropped;
                        dropped.closeWithoutAnswer = true;
                        return dropped;
                    });
                },
                "model.safetensors", true},
        Failure{"checksum_mismatch", [](ModelHub& hub, const QString&) { hub.setWeightsHash(QByteArray(64, 'a')); }, "checksum"},
        Failure{"missing_file",
                [](ModelHub&, const QString& checkpoint) { QFile::remove(QDir(checkpoint).filePath("preprocessor_config.json")); },
                "has no preprocessor_config.json"},
        Failure{"server_error",
                [](ModelHub& hub, const QString&) {
                    hub.setOverride([](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
                        if (!r.path.endsWith("generation_config.json"))
                            return std::nullopt;
                        return ScriptedResponse::json(503, "{}");
                    });
                },
                "503"},
        Failure{"weights_lack_a_tensor",
                [](ModelHub&, const QString& checkpoint) {
                    // A checkpoint whose weights are consistent but incomplete: the installed model would not load.
                    const QString path = QDir(checkpoint).filePath("model.safetensors");
                    SafeTensorsWriter writer(path, {{"model.encoder.conv1.bias", TensorType::f32, {32}}});
                    writer.appendFloats(std::vector<float>(32, 0.0f));
                    writer.commit();
                },
                "model.encoder.conv1.weight"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, ASecondDownloadLeavesTheFirstOnesStagingAlone)
{
    WhisperRecognizerFactory factory(QUrl("https://unused.invalid"));
    const auto start = [&] { return factory.download("tiny", base(), false, {"openai", "whisper"}, std::nullopt, m_hub->endpoint(), {}); };
    // Both start at once: the second begins by sweeping stale staging folders while the first one's is in use.
    auto first = start();
    auto second = start();
    EXPECT_EQ(test::runTask(std::move(second)), variantFolder());
    EXPECT_EQ(test::runTask(std::move(first)), variantFolder());
    EXPECT_NO_THROW(WhisperModel::load(variantFolder()));
    EXPECT_TRUE(hiddenEntries().isEmpty()) << hiddenEntries().join(", ").toStdString();
}
