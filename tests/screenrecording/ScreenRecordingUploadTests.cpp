#include "DecodedTake.h"
#include "EventLoop.h"
#include "FakeScreenCapture.h"
#include "FakeWebService.h"
#include "PhasePrinter.h"
#include "QtPrinters.h"
#include "TakeMaker.h"
#include "TestHome.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "platform/TakeTrimmer.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "screenrecording/ScreenRecordingTakeFolder.h"
#include "screenrecording/ScreenRecordingUpload.h"
#include "service/BunnyTUSUploader.h"
#include "service/VeskRecorderAPI.h"
#include "LinuxBackends.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <limits>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::ScriptedResponse;

const QByteArray kWorkspaces =
    R"([{"id":"ws-1","slug":"w","name":"Work","space_type":"work"},{"id":"ws-9","slug":"h","name":"Home","space_type":"personal"}])";
const QByteArray kAccess = R"({"account_id":"ws-1","video_count":1,"can_create":true})";
const QByteArray kComplete =
    R"({"video_id":"vid-1","status":"ready","public_share_enabled":true,"watch_url":"https://watch.example/v/vid-1","embed_ready":true})";
const QString kWatch = QStringLiteral("https://watch.example/v/vid-1");

// The phases as a reader compares them: fractions to four places.
QStringList shown(const QList<ScreenRecordingPhase>& phases)
{
    QStringList out;
    for (const ScreenRecordingPhase& phase : phases) {
        if (phase.kind() == ScreenRecordingPhase::Case::uploading)
            out.append(QString::number(phase.fraction(), 'f', 4));
        else
            out.append(phase == ScreenRecordingPhase::done(QUrl(kWatch), "vid-1") ? "done" : "other");
    }
    return out;
}

QJsonObject bodyOf(const test::RecordedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The web service, the video host and the signed storage, all on one local fake service, and a session with a
// saved take open in its editor.
class ScreenRecordingUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(web.start()) << "the local web service could not start";
        const QString base = web.baseUrl().toString();
        web.respond("GET", "/api/recorder/workspaces", ScriptedResponse::json(200, kWorkspaces));
        web.respond("GET", "/api/recorder/videos/access", ScriptedResponse::json(200, kAccess));
        answerCreateUpload(base);
        ScriptedResponse created;
        created.status = 201;
        created.headers = {{"Location", "/tus/bunny-1"}, {"Tus-Resumable", "1.0.0"}};
        web.respond("POST", "/tus", created);
        setMasterReply(QStringLiteral(R"({"path":"m/vid-1","signedUrl":"%1/store/video?sig=a",
            "micSignedUrl":"%1/store/mic?sig=b","systemSignedUrl":"%1/store/system?sig=c"})").arg(base));
        web.respond("POST", "/api/recorder/videos/vid-1/complete", ScriptedResponse::json(200, kComplete));
        web.setHandler([this](const test::RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (request.method == "PATCH") {
                ScriptedResponse accepted;
                accepted.status = patchStatus;
                const qint64 end = request.header("upload-offset").toLongLong() + request.body.size();
                accepted.headers = {{"Upload-Offset", QByteArray::number(end)}, {"Tus-Resumable", "1.0.0"}};
                uploadedCopy += request.body;
                return accepted;
            }
            if (request.method == "PUT") {
                ScriptedResponse stored;
                stored.status = putStatus.value(request.path, 200);
                return stored;
            }
            return std::nullopt;
        });
        session = std::make_unique<ScreenRecordingSession>(ScreenRecordingPlatform{
            &recorder, &probe, &clicks, nullptr, &api, nullptr, &test::linuxTakeTrimmer()});
        QObject::connect(session.get(), &ScreenRecordingSession::phaseChanged, [this] { phases.append(session->phase()); });
    }

    void TearDown() override
    {
        // A workspace request a test left under way ends now, so that no request outlives the test's service.
        for (QNetworkReply* reply : network.findChildren<QNetworkReply*>())
            reply->abort();
        test::settle();
    }

    // The service's answer to a new upload: the video host at `hostBase`.
    void answerCreateUpload(const QString& hostBase)
    {
        web.respond("POST", "/api/recorder/videos/create-upload",
                    ScriptedResponse::json(200, QStringLiteral(R"({"video_id":"vid-1","bunny_video_id":"bunny-1",
                        "signature":"sig","expiry":1767225600,"tus_endpoint":"%1/tus","library_id":"lib-7"})")
                                                    .arg(hostBase).toUtf8()));
    }

    void setMasterReply(const QString& body)
    {
        web.respond("POST", "/api/recorder/videos/vid-1/master", ScriptedResponse::json(200, body.toUtf8()));
    }

    // Saves `file` as a take and opens it, with the workspaces loaded.
    void openTake(const QString& file, double duration, const QString& title = QStringLiteral("Demo"))
    {
        const ScreenRecordingDraft draft = ScreenRecordingDraft::importTake(file, title, duration, QString(), std::nullopt);
        test::runTask(session->preparePermissions());
        session->openDraft(draft);
        ASSERT_TRUE(test::waitUntil([&] { return session->selectedWorkspaceID().has_value(); }));
        ASSERT_EQ(session->selectedWorkspaceID(), std::optional<QString>("ws-1"));
        recording = *session->recordedFileURL();
        QFile take(recording);
        ASSERT_TRUE(take.open(QIODevice::ReadOnly));
        recordingBytes = take.readAll();
        phases.clear();
        web.clearRequests();
    }

    // A file of random bytes: an upload of the whole take never opens it as a video.
    QString randomFile(const QString& name, qint64 size)
    {
        const QString path = home.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QList<quint32> words((size + 3) / 4);
        QRandomGenerator::global()->fillRange(words.data(), words.size());
        file.write(reinterpret_cast<const char*>(words.constData()), size);
        return path;
    }

    QString realTake()
    {
        test::TakeContent content;
        content.colourAt = [](double at) { return at < 2.0 ? QColor(Qt::red) : at < 4.0 ? QColor(Qt::green) : QColor(Qt::blue); };
        return test::writeTake(home.path() + "/source.mp4", content);
    }

    // "METHOD path" of every request since the take was opened.
    QStringList calls() const
    {
        QStringList out;
        for (const test::RecordedRequest& request : web.requests())
            out.append(QString::fromLatin1(request.method) + " " + request.path);
        return out;
    }

    std::optional<test::RecordedRequest> request(const QByteArray& method, const QString& path) const
    {
        for (const test::RecordedRequest& r : web.requests())
            if (r.method == method && r.path == path)
                return r;
        return std::nullopt;
    }

    QStringList trimmedCopiesLeft() const
    {
        return QDir(ScreenRecordingTakeFolder::ensure()).entryList({QStringLiteral("vesk-trim-*")}, QDir::Files);
    }

    test::TestHome home;
    test::FakeWebService web;
    QNetworkAccessManager network;
    std::optional<QString> token = QStringLiteral("tok-1");
    // An address where nothing answers, in place of the web service's.
    std::optional<QString> unreachableBase;
    // The token is copied first (the await rule, core/Async.h: a member named in `co_return`).
    VeskRecorderAPI api{&network,
                        [this]() -> QCoro::Task<std::optional<QString>> {
                            const std::optional<QString> stored = token;
                            co_return stored;
                        },
                        [this] { return unreachableBase.value_or(web.baseUrl().toString()); }};
    test::FakeScreenCaptureRecorder recorder;
    test::FakeMediaFileProbe probe;
    test::FakeClickMonitor clicks;
    std::unique_ptr<ScreenRecordingSession> session;
    QList<ScreenRecordingPhase> phases;
    int patchStatus = 204;
    QHash<QString, int> putStatus;
    QByteArray uploadedCopy;
    QString recording;
    QByteArray recordingBytes;
};

TEST_F(ScreenRecordingUploadTest, ATrimmedTakeGoesToTheHostAndTheFullRecordingToStorage)
{
    const QString source = realTake();
    ASSERT_FALSE(source.isEmpty());
    openTake(source, 6.0);
    session->setTrimRange(2.0, 4.0);
    test::runTask(session->upload());

    EXPECT_EQ(session->phase(), ScreenRecordingPhase::done(QUrl(kWatch), "vid-1"));
    EXPECT_EQ(calls(), (QStringList{"GET /api/recorder/videos/access", "POST /api/recorder/videos/create-upload",
                                    "POST /tus", "PATCH /tus/bunny-1", "POST /api/recorder/videos/vid-1/master",
                                    "PUT /store/video", "POST /api/recorder/videos/vid-1/complete"}));
    EXPECT_EQ(shown(phases), (QStringList{"0.0000", "0.8500", "0.9300", "done"}));

    const auto access = request("GET", "/api/recorder/videos/access");
    ASSERT_TRUE(access);
    EXPECT_EQ(access->query.queryItemValue("account_id"), "ws-1");
    EXPECT_EQ(access->header("authorization"), "Bearer tok-1");

    const QJsonObject create = bodyOf(*request("POST", "/api/recorder/videos/create-upload"));
    EXPECT_EQ(create.value("account_id").toString(), "ws-1");
    EXPECT_EQ(create.value("title").toString(), "Demo");
    EXPECT_TRUE(QRegularExpression("^vesk-trim-[0-9A-F-]{36}\\.mp4$").match(create.value("original_filename").toString()).hasMatch())
        << create.value("original_filename").toString().toStdString();
    EXPECT_EQ(create.value("duration_seconds").toInteger(), 2);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(create.value("recorded_at").toString()).hasMatch());

    // The host received the cut: the two green seconds.
    const QString copy = home.path() + "/received.mp4";
    QFile received(copy);
    ASSERT_TRUE(received.open(QIODevice::WriteOnly));
    received.write(uploadedCopy);
    received.close();
    EXPECT_EQ(test::decodeTake(copy).pictures, QList<test::CentreColour>(10, test::CentreColour::green));

    const QJsonObject master = bodyOf(*request("POST", "/api/recorder/videos/vid-1/master"));
    EXPECT_EQ(master.value("contentType").toString(), "video/mp4");
    EXPECT_EQ(master.value("byteSize").toInteger(), recordingBytes.size());
    EXPECT_EQ(master.value("durationMs").toInteger(), 6000);
    EXPECT_FALSE(master.value("includeMicAudio").toBool());
    EXPECT_FALSE(master.value("includeSystemAudio").toBool());
    EXPECT_EQ(master.value("clicks").toArray(), QJsonArray());
    EXPECT_FALSE(master.contains("transcriptPlainText"));

    const auto stored = request("PUT", "/store/video");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->body, recordingBytes) << "the full recording, not the cut";
    EXPECT_EQ(stored->header("content-type"), "video/mp4");
    EXPECT_TRUE(stored->header("authorization").isEmpty()) << "the signed address needs no token of ours";
    EXPECT_EQ(stored->query.queryItemValue("sig"), "a");

    EXPECT_TRUE(session->drafts().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(recording));
    EXPECT_EQ(trimmedCopiesLeft(), QStringList());
    EXPECT_EQ(session->activeDraftID(), std::nullopt);
    EXPECT_EQ(session->recordedFileURL(), std::nullopt);
    EXPECT_EQ(session->uploadNotice(), std::nullopt);
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::lastWorkspaceID), std::optional<QString>("ws-1"));
}

TEST_F(ScreenRecordingUploadTest, AWholeTakeIsSentUncutWithProgressPerChunkAndItsSideFiles)
{
    const qint64 size = 2 * BunnyTUSUploader::chunkSize + 1234;
    openTake(randomFile("whole.mp4", size), 40.0, QStringLiteral("   "));
    const QString mic = QFileInfo(recording).dir().filePath(QFileInfo(recording).completeBaseName() + ".mic.m4a");
    const QString system = QFileInfo(recording).dir().filePath(QFileInfo(recording).completeBaseName() + ".system.m4a");
    for (const QString& side : {mic, system}) {
        QFile file(side);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(side.toUtf8());
    }
    // Opened again, so that the side files beside it are found.
    session->openDraft(session->drafts().first());
    phases.clear();
    web.clearRequests();
    test::runTask(session->upload());

    const double first = double(BunnyTUSUploader::chunkSize) / double(size) * 0.85;
    const double second = double(2 * BunnyTUSUploader::chunkSize) / double(size) * 0.85;
    EXPECT_EQ(shown(phases), (QStringList{"0.0000", QString::number(first, 'f', 4), QString::number(second, 'f', 4),
                                          "0.8500", "0.9300", "done"}));
    EXPECT_EQ(uploadedCopy, recordingBytes) << "the recording itself went to the host";
    const QJsonObject create = bodyOf(*request("POST", "/api/recorder/videos/create-upload"));
    EXPECT_EQ(create.value("title").toString(), "Screen recording") << "a blank title";
    EXPECT_EQ(create.value("original_filename").toString(), QFileInfo(recording).fileName());
    const QByteArray metadata = request("POST", "/tus")->header("upload-metadata");
    EXPECT_TRUE(metadata.startsWith("filename " + QByteArray("   ").toBase64() + ",")) << "the host gets the title as typed";

    const QJsonObject master = bodyOf(*request("POST", "/api/recorder/videos/vid-1/master"));
    EXPECT_TRUE(master.value("includeMicAudio").toBool());
    EXPECT_TRUE(master.value("includeSystemAudio").toBool());
    EXPECT_EQ(request("PUT", "/store/mic")->body, mic.toUtf8());
    EXPECT_EQ(request("PUT", "/store/mic")->header("content-type"), "audio/mp4");
    EXPECT_EQ(request("PUT", "/store/system")->body, system.toUtf8());
    EXPECT_TRUE(session->drafts().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(mic)) << "side files are not the upload's to remove";
}

struct FailureCase {
    const char* step;
    std::function<void()> arrange;
    QString message;
    bool workspaceRemembered;
};

TEST_F(ScreenRecordingUploadTest, EachFailingStepEndsInFailedWithItsSentenceAndKeepsTheTake)
{
    const auto answer = [this](const QByteArray& method, const QString& path, int status, const QByteArray& body) {
        return [=, this] { web.respondOnce(method, path, ScriptedResponse::json(status, body)); };
    };
    const FailureCase cases[] = {
        {"access 500", answer("GET", "/api/recorder/videos/access", 500, R"({"error":"Database down"})"),
         "Vesk error (500): Database down", false},
        {"access 402 without a message", answer("GET", "/api/recorder/videos/access", 402, ""),
         "Videos plan limit reached.", false},
        {"access refused with a reason", answer("GET", "/api/recorder/videos/access", 200,
                                                R"({"account_id":"ws-1","video_count":5,"max_videos":5,"can_create":false,"reason":"Five videos is the limit."})"),
         "Five videos is the limit.", false},
        {"access refused without a reason", answer("GET", "/api/recorder/videos/access", 200,
                                                   R"({"account_id":"ws-1","video_count":5,"can_create":false})"),
         "Videos plan limit reached.", false},
        {"access answer unreadable", answer("GET", "/api/recorder/videos/access", 200, "<html>"), QString(), false},
        {"create 402 with a message", answer("POST", "/api/recorder/videos/create-upload", 402, R"({"error":"Upgrade to upload more."})"),
         "Upgrade to upload more.", false},
        {"create 500", answer("POST", "/api/recorder/videos/create-upload", 500, R"({"error":"Nope"})"),
         "Vesk error (500): Nope", false},
        {"tus creation 500", answer("POST", "/tus", 500, ""), "Upload failed (500): ", false},
        {"tus data 500", [this] { patchStatus = 500; },
         "Upload failed (500): ", false},
        {"complete 500", answer("POST", "/api/recorder/videos/vid-1/complete", 500, R"({"error":"Not finished"})"),
         "Vesk error (500): Not finished", false},
        {"watch address not a web address", answer("POST", "/api/recorder/videos/vid-1/complete", 200,
                                                   R"({"video_id":"vid-1","status":"ready","public_share_enabled":true,"watch_url":"file:///etc/passwd","embed_ready":true})"),
         "Upload finished but watch URL was invalid.", true},
        {"watch address empty", answer("POST", "/api/recorder/videos/vid-1/complete", 200,
                                       R"({"video_id":"vid-1","status":"ready","public_share_enabled":true,"watch_url":"","embed_ready":true})"),
         "Upload finished but watch URL was invalid.", true},
    };
    const QString source = realTake();
    ASSERT_FALSE(source.isEmpty());
    openTake(source, 6.0);
    for (const FailureCase& c : cases) {
        SettingsStore::remove(SettingsKeys::lastWorkspaceID);
        patchStatus = 204;
        session->openDraft(session->drafts().first());
        session->setTrimRange(2.0, 4.0);
        c.arrange();
        test::runTask(session->upload());
        ASSERT_EQ(session->phase().kind(), ScreenRecordingPhase::Case::failed) << c.step;
        if (!c.message.isNull()) {
            EXPECT_EQ(session->phase().message(), c.message) << c.step;
        } else {
            EXPECT_FALSE(session->phase().message().isEmpty()) << c.step;
        }
        EXPECT_EQ(session->drafts().size(), 1) << c.step;
        EXPECT_TRUE(QFileInfo::exists(recording)) << c.step;
        EXPECT_EQ(session->recordedFileURL(), std::optional<QString>(recording)) << c.step << ": the take stays open";
        EXPECT_EQ(trimmedCopiesLeft(), QStringList()) << c.step;
        EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::lastWorkspaceID).has_value(), c.workspaceRemembered) << c.step;
    }
}

struct MasterCase {
    const char* name;
    QString masterReply;  // empty: a 500 answer
    QHash<QString, int> putStatus;
    bool micFile;
    QStringList puts;
};

TEST_F(ScreenRecordingUploadTest, AFailedMasterUploadStillFinishesButKeepsTheSavedTake)
{
    const QString base = web.baseUrl().toString();
    const MasterCase cases[] = {
        {"master announcement 500", QString(), {}, false, {}},
        {"a signed address in clear to another computer",
         R"({"path":"m","signedUrl":"http://storage.example/video?sig=a"})", {}, false, {}},
        {"a signed address that is not a web address", R"({"path":"m","signedUrl":"file:///tmp/x"})", {}, false, {}},
        {"storage refuses the video", QStringLiteral(R"({"path":"m","signedUrl":"%1/store/video"})").arg(base),
         {{"/store/video", 500}}, false, {"PUT /store/video"}},
        {"storage refuses the microphone file",
         QStringLiteral(R"({"path":"m","signedUrl":"%1/store/video","micSignedUrl":"%1/store/mic","systemSignedUrl":"%1/store/system"})").arg(base),
         {{"/store/mic", 403}}, true, {"PUT /store/video", "PUT /store/mic"}},
    };
    openTake(randomFile("take.mp4", 4096), 12.0);
    for (const MasterCase& c : cases) {
        // Each case uploads a take of its own, saved anew.
        const ScreenRecordingDraft draft = ScreenRecordingDraft::importTake(randomFile("again.mp4", 4096), "Demo", 12.0, QString(), "ws-1");
        session->openDraft(draft);
        const QString take = *session->recordedFileURL();
        if (c.micFile) {
            QFile mic(QFileInfo(take).dir().filePath(QFileInfo(take).completeBaseName() + ".mic.m4a"));
            ASSERT_TRUE(mic.open(QIODevice::WriteOnly));
            mic.write("mic");
            mic.close();
            session->openDraft(draft);
        }
        if (c.masterReply.isEmpty())
            web.respondOnce("POST", "/api/recorder/videos/vid-1/master", ScriptedResponse::json(500, R"({"error":"x"})"));
        else
            web.respondOnce("POST", "/api/recorder/videos/vid-1/master", ScriptedResponse::json(200, c.masterReply.toUtf8()));
        putStatus = c.putStatus;
        web.clearRequests();
        test::runTask(session->upload());
        EXPECT_EQ(session->phase(), ScreenRecordingPhase::done(QUrl(kWatch), "vid-1")) << c.name;
        ASSERT_TRUE(session->uploadNotice().has_value()) << c.name;
        EXPECT_TRUE(QFileInfo::exists(take)) << c.name << ": the only full recording stays";
        EXPECT_TRUE(std::any_of(session->drafts().begin(), session->drafts().end(),
                                [&](const ScreenRecordingDraft& d) { return d.id == draft.id; })) << c.name;
        QStringList puts;
        for (const QString& call : calls())
            if (call.startsWith("PUT "))
                puts.append(call);
        EXPECT_EQ(puts, c.puts) << c.name;
        EXPECT_EQ(calls().last(), "POST /api/recorder/videos/vid-1/complete") << c.name;
    }
}

struct PreconditionCase {
    const char* name;
    bool recording;
    bool signedIn;
    bool workspace;
    QString message;
};

TEST_F(ScreenRecordingUploadTest, PreconditionsAreCheckedInOrderAfterTheTitleIsSaved)
{
    const PreconditionCase cases[] = {
        {"not signed in", true, false, false, "Sign in to Vesk before uploading."},
        {"no workspace", true, true, false, "Choose a workspace."},
        {"no recording", false, false, false, "No recording to upload."},
    };
    openTake(randomFile("take.mp4", 4096), 5.0);
    // No workspace comes back, so that none is chosen behind the test's back.
    web.respond("GET", "/api/recorder/workspaces", ScriptedResponse::json(200, "[]"));
    const ScreenRecordingDraft draft = session->drafts().first();
    for (const PreconditionCase& c : cases) {
        session->openDraft(draft);
        session->setSelectedWorkspaceID(c.workspace ? std::optional<QString>("ws-1") : std::nullopt);
        token = c.signedIn ? std::optional<QString>("tok-1") : std::nullopt;
        session->setTitle(QString("Edited ") + c.name);
        if (!c.recording)
            session->deleteDraft(draft);
        web.clearRequests();
        test::runTask(session->upload());
        EXPECT_EQ(session->phase(), ScreenRecordingPhase::failed(c.message)) << c.name;
        // Nothing is sent but, without a workspace, the list asked for once more before the user is told to
        // choose one (the list that opening the take asked for may still arrive after the requests were cleared).
        const QStringList sent = calls();
        EXPECT_EQ(sent.count("GET /api/recorder/workspaces"), sent.size()) << c.name << ": " << sent.join(", ").toStdString();
        if (c.signedIn && c.recording) {
            EXPECT_FALSE(sent.isEmpty()) << c.name;
        }
        if (c.recording) {
            EXPECT_EQ(ScreenRecordingDraft::loadDrafts().first().title, QString("Edited ") + c.name) << c.name;
        }
    }
}

// A take opened while the service is out of reach has no workspace to choose: the upload says that the service
// cannot be reached (the real cause), not "Choose a workspace.", and the take stays open with its title.
TEST_F(ScreenRecordingUploadTest, AnUploadThatCannotReachTheServiceSaysSo)
{
    unreachableBase = test::refusingBaseUrl();
    ASSERT_FALSE(unreachableBase->isEmpty()) << "no loopback port could be taken";
    const ScreenRecordingDraft draft =
        ScreenRecordingDraft::importTake(randomFile("take.mp4", 4096), QStringLiteral("Demo"), 5.0, QString(), std::nullopt);
    test::runTask(session->preparePermissions());
    session->openDraft(draft);
    test::settle();
    ASSERT_FALSE(session->selectedWorkspaceID().has_value());
    test::runTask(session->upload());
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::failed(QStringLiteral("Vesk can't be reached.")));
    EXPECT_TRUE(session->recordedFileURL().has_value()) << "the take was closed";

    // Back in reach, the same take uploads: the list arrives with the next attempt.
    unreachableBase.reset();
    test::runTask(session->upload());
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::done(QUrl(kWatch), "vid-1"));
}

// The service lost between opening the take and uploading it: the editor says so in the program's sentence, not in
// the platform's words. The video host is not the service: a host out of reach keeps a sentence of its own.
TEST_F(ScreenRecordingUploadTest, AnUploadThatLosesTheServiceSaysSoAndTheVideoHostKeepsItsOwnSentence)
{
    const QString refusing = test::refusingBaseUrl();
    ASSERT_FALSE(refusing.isEmpty()) << "no loopback port could be taken";
    const QString unreachable = QStringLiteral("Vesk can't be reached.");
    openTake(randomFile("take.mp4", 4096), 5.0);
    const struct {
        const char* name;
        bool serviceAway;
        bool hostAway;
    } cases[] = {{"the service", true, false}, {"the video host", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.serviceAway)
            unreachableBase = refusing;
        if (c.hostAway)
            answerCreateUpload(refusing);
        test::runTask(session->upload());
        ASSERT_EQ(session->phase().kind(), ScreenRecordingPhase::Case::failed);
        const QString said = session->phase().message();
        EXPECT_EQ(said == unreachable, c.serviceAway) << said.toStdString();
        EXPECT_FALSE(said.isEmpty());
        unreachableBase.reset();
    }
}

TEST_F(ScreenRecordingUploadTest, ASecondUploadWhileOneRunsIsRefused)
{
    openTake(randomFile("take.mp4", 4096), 5.0);
    ScriptedResponse slow = ScriptedResponse::json(200, kAccess);
    slow.delay = 300ms;
    web.respondOnce("GET", "/api/recorder/videos/access", slow);
    bool firstDone = false;
    [](ScreenRecordingSession& s, bool& done) -> QCoro::Task<> {
        auto uploading = s.upload();
        co_await uploading;
        done = true;
    }(*session, firstDone);
    ASSERT_TRUE(test::waitUntil([&] { return session->phase().kind() == ScreenRecordingPhase::Case::uploading; }));
    test::runTask(session->upload());
    EXPECT_EQ(session->phase().kind(), ScreenRecordingPhase::Case::uploading) << "the second press changed nothing";
    ASSERT_TRUE(test::waitUntil([&] { return firstDone; }, 30s));
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::done(QUrl(kWatch), "vid-1"));
    EXPECT_EQ(calls().count("POST /api/recorder/videos/create-upload"), 1);
}

TEST_F(ScreenRecordingUploadTest, TheMasterBodyCarriesTheTranscriptUnlessItIsTheFailureNoteAndAtLeastOneSecond)
{
    struct Case {
        const char* name;
        QString transcript;
        double duration;
        std::optional<QString> sent;
        qint64 durationMs;
    };
    const Case cases[] = {
        {"a transcript", "  Hello there.\n", 0.4, "Hello there.", 1000},
        {"the failure note", "(Transcript unavailable: Speech recognition is unavailable right now.)", 2.5, std::nullopt, 2500},
        {"only white space", " \n ", 61.25, std::nullopt, 61250},
    };
    for (const Case& c : cases) {
        ScreenRecordingMasterTake take;
        take.recording = randomFile("m.mp4", 777);
        take.transcriptText = c.transcript;
        take.duration = c.duration;
        take.clicks = {{120.0, 0.5, 0.25}};
        const QJsonObject body = ScreenRecordingMasterUpload::body(take);
        EXPECT_EQ(body.contains("transcriptPlainText"), c.sent.has_value()) << c.name;
        if (c.sent) {
            EXPECT_EQ(body.value("transcriptPlainText").toString(), *c.sent) << c.name;
        }
        EXPECT_EQ(body.value("durationMs").toInteger(), c.durationMs) << c.name;
        EXPECT_EQ(body.value("byteSize").toInteger(), 777) << c.name;
        EXPECT_EQ(body.value("clicks").toArray(), QJsonArray({QJsonObject{{"tMs", 120.0}, {"x", 0.5}, {"y", 0.25}}})) << c.name;
    }
    ScreenRecordingMasterTake missing;
    missing.recording = home.path() + "/gone.mp4";
    EXPECT_FALSE(ScreenRecordingMasterUpload::body(missing).contains("byteSize"));

    ScreenRecordingUploadTake take;
    take.trimStart = 3.0;
    take.trimEnd = 3.5;
    take.title = "  Demo ";
    EXPECT_EQ(ScreenRecordingUpload::createPayload(take, "/x/y.mp4").duration_seconds, 1) << "shorter than a second";
    EXPECT_EQ(ScreenRecordingUpload::createPayload(take, "/x/y.mp4").title, "  Demo ") << "a title with words goes as typed";
}

// A length from a draft or from the file that is not finite, or whose milliseconds do not fit a 64-bit count, is
// refused with one sentence rather than announced as a nonsense count.
TEST_F(ScreenRecordingUploadTest, ATakeWhoseLengthCannotBeCountedInMillisecondsIsRefusedRatherThanAnnounced)
{
    const QString refusal = QString::fromUtf8(ScreenRecordingMasterUpload::unreadableLengthMessage);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // 2^63 ms, the first count that does not fit, as seconds.
    constexpr double firstUncounted = 9223372036854775.808;
    const auto refused = [&](const auto& announce) {
        try {
            const qint64 announced = announce();
            ADD_FAILURE() << "announced as " << announced;
        } catch (const Error& error) {
            EXPECT_EQ(error.description(), refusal);
        }
    };

    for (const double seconds : {nan, infinity, -infinity, 1e16, 1e19, -1e19, firstUncounted, -9.3e15}) {
        SCOPED_TRACE(seconds);
        ScreenRecordingMasterTake master;
        master.recording = randomFile("n.mp4", 64);
        master.duration = seconds;
        refused([&] { return ScreenRecordingMasterUpload::body(master).value("durationMs").toInteger(); });
    }

    const struct {
        const char* name;
        double start;
        double end;
    } trims[] = {
        {"not a number", 0.0, nan},
        {"infinite", 0.0, infinity},
        {"minus infinite", 0.0, -infinity},
        {"an end past the count", 0.0, 1e16},
        {"an end past the count in seconds", 0.0, 1e19},
        {"an end at the first count that does not fit", 0.0, firstUncounted},
        {"a start below the count", -1e19, 10.0},
        {"a start not a number", nan, 10.0},
        {"both ends past the count, no length between them", 1e19, 1e19},
        {"ends that count, a length between them that does not", -5e15, 5e15},
    };
    for (const auto& trim : trims) {
        SCOPED_TRACE(trim.name);
        ScreenRecordingUploadTake take;
        take.trimStart = trim.start;
        take.trimEnd = trim.end;
        refused([&] { return ScreenRecordingUpload::createPayload(take, "/x/y.mp4").duration_seconds.value_or(-1); });
    }

    // The longest lengths that do count are announced as they are.
    ScreenRecordingMasterTake longest;
    longest.recording = randomFile("l.mp4", 64);
    longest.duration = 9.2e15;
    EXPECT_EQ(ScreenRecordingMasterUpload::body(longest).value("durationMs").toInteger(), 9200000000000000000);
    ScreenRecordingUploadTake take;
    take.trimStart = -4e15;
    take.trimEnd = 5e15;
    EXPECT_EQ(ScreenRecordingUpload::createPayload(take, "/x/y.mp4").duration_seconds, 9000000000000000);
}

TEST_F(ScreenRecordingUploadTest, OnlyWorkspacesThatHoldVideosAreOfferedAndTheChoiceFollowsItsRules)
{
    const QByteArray mixed = R"([{"id":"p","slug":"p","name":"Mine","space_type":"personal"},
        {"id":"b1","slug":"b1","name":"One","space_type":"business"},{"id":"b2","slug":"b2","name":"Two","space_type":"business"}])";
    struct Case {
        const char* name;
        QByteArray reply;
        std::optional<QString> remembered;
        std::optional<QString> selected;
        QStringList offered;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {"the first that holds videos", mixed, std::nullopt, std::nullopt, {"b1", "b2"}, "b1"},
        {"the remembered one, even when gone", mixed, "gone", std::nullopt, {"b1", "b2"}, "gone"},
        {"a choice made stays", mixed, "gone", "mine", {"b1", "b2"}, "mine"},
        {"types match exactly", R"([{"id":"w","slug":"w","name":"W","space_type":"Work"},{"id":"r","slug":"r","name":"R","space_type":"property"}])",
         std::nullopt, std::nullopt, {"r"}, "r"},
        {"nothing to offer", "[]", std::nullopt, std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        ScreenRecordingSession fresh(ScreenRecordingPlatform{&recorder, &probe, nullptr, nullptr, &api, nullptr, nullptr});
        if (c.remembered)
            SettingsStore::setValue(SettingsKeys::lastWorkspaceID, *c.remembered);
        else
            SettingsStore::remove(SettingsKeys::lastWorkspaceID);
        fresh.setSelectedWorkspaceID(c.selected);
        web.respond("GET", "/api/recorder/workspaces", ScriptedResponse::json(200, c.reply));
        test::runTask(fresh.loadWorkspaces());
        QStringList offered;
        for (const VeskWorkspace& workspace : fresh.workspaces())
            offered.append(workspace.id);
        EXPECT_EQ(offered, c.offered) << c.name;
        EXPECT_EQ(fresh.selectedWorkspaceID(), c.chosen) << c.name;
    }

    // A failing request, or no account, changes nothing.
    SettingsStore::remove(SettingsKeys::lastWorkspaceID);
    web.respond("GET", "/api/recorder/workspaces", ScriptedResponse::json(200, mixed));
    test::runTask(session->loadWorkspaces());
    ASSERT_EQ(session->workspaces().size(), 2);
    session->setSelectedWorkspaceID(std::nullopt);
    web.respond("GET", "/api/recorder/workspaces", ScriptedResponse::json(500, R"({"error":"down"})"));
    test::runTask(session->loadWorkspaces());
    EXPECT_EQ(session->workspaces().size(), 2);
    EXPECT_EQ(session->selectedWorkspaceID(), std::nullopt);
    token.reset();
    web.respond("GET", "/api/recorder/workspaces", ScriptedResponse::json(200, "[]"));
    web.clearRequests();
    test::runTask(session->loadWorkspaces());
    EXPECT_EQ(session->workspaces().size(), 2);
    EXPECT_TRUE(calls().isEmpty()) << "nothing is asked without an account";
}

}  // namespace
}  // namespace vesk
