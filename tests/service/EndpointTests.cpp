// Every endpoint of the web service: what goes over the wire and what comes back.
#include "ServiceTestSupport.h"

#include "service/VeskRecorderEndpoints.h"

#include <QJsonDocument>
#include <QTimeZone>

namespace vesk {
namespace {

using test::runTask;
using test::ScriptedResponse;

using Call = std::function<QString(const VeskRecorderAPI&, const QString& base, const QString& token)>;

struct EndpointCase {
    const char* name;
    QByteArray method;
    QString rawPath;                              // as sent, percent-encoding kept
    QList<QPair<QString, QString>> query;         // decoded items, in order
    const char* requestBody;                      // nullptr: no body at all
    QByteArray responseBody;
    Call call;                                    // returns one field of the answer
    QString answerField;
};

const QString workspaceId = QStringLiteral("team a/b&c=d");
const QString videoId = QStringLiteral("vid/../x y");

std::vector<EndpointCase> endpointCases()
{
    return {
        {"usage", "GET", "/api/recorder/usage", {}, nullptr,
         R"({"tier":"free","period":"2025-03","duration_seconds":5,"limits":{"max_duration_seconds_per_month":60},
             "remaining":{"duration_seconds":55}})",
         [](auto& api, auto& b, auto& t) { return runTask(api.fetchUsage(b, t)).tier; }, "free"},
        {"calendar event", "GET", "/api/recorder/calendar-event", {}, nullptr, R"({"user_email":"me@example.com"})",
         [](auto& api, auto& b, auto& t) { return *runTask(api.fetchCalendarEvent(b, t)).user_email; },
         "me@example.com"},
        {"workspaces", "GET", "/api/recorder/workspaces", {}, nullptr,
         R"([{"id":"w1","slug":"home","name":"Home","space_type":"personal"},
             {"id":"w2","slug":"acme","name":"Acme","space_type":"work"}])",
         [](auto& api, auto& b, auto& t) { return runTask(api.fetchWorkspaces(b, t)).at(1).name; }, "Acme"},
        {"clients of a workspace", "GET", "/api/recorder/clients", {{"account_id", workspaceId}}, nullptr,
         R"([{"id":"c1","name":"Ann","email":null},{"id":"c2","name":"Bo","email":"bo@example.com"}])",
         [](auto& api, auto& b, auto& t) { return *runTask(api.fetchClients(workspaceId, b, t)).at(1).email; },
         "bo@example.com"},
        {"task", "POST", "/api/recorder/tasks", {},
         R"({"title":"Call Ann","account_id":"w1","notes":"  keep my blanks  ","priority":"high"})",
         R"({"id":"t1","account_id":"w1","detail_path":"/app/tasks/t1"})",
         [](auto& api, auto& b, auto& t) {
             VeskCreateTaskPayload p = test::taskPayload(QStringLiteral(" \tCall Ann \n"), QStringLiteral("w1"));
             p.notes = QStringLiteral("  keep my blanks  ");
             p.priority = QStringLiteral("high");
             return *runTask(api.createTask(p, b, t)).detail_path;
         },
         "/app/tasks/t1"},
        {"task with blank notes", "POST", "/api/recorder/tasks", {}, R"({"title":"Call","account_id":"w1"})",
         R"({"id":"t2","account_id":"w1"})",
         [](auto& api, auto& b, auto& t) {
             VeskCreateTaskPayload p = test::taskPayload(QStringLiteral("Call"), QStringLiteral("w1"));
             p.notes = QStringLiteral(" \n ");
             return runTask(api.createTask(p, b, t)).id;
         },
         "t2"},
        {"transcript sync", "POST", "/api/recorder/sync", {},
         R"({"content":"Me: hi","account_id":"w1","segments":[{"speaker":"Me","text":"  hi ","start_ms":1200}]})",
         R"({"id":"s1","account_id":"w1","created_at":"2025-03-04T09:00:00Z"})",
         [](auto& api, auto& b, auto& t) {
             VeskSyncPayload p = test::syncPayload(QStringLiteral("\n  Me: hi  \n"));
             p.account_id = QStringLiteral("w1");
             p.segments = QList<VeskSyncSegment>{{QStringLiteral("Me"), QStringLiteral("  hi "), 1200}};
             return runTask(api.syncTranscript(p, b, t)).created_at;
         },
         "2025-03-04T09:00:00Z"},
        {"note", "POST", "/api/recorder/notes", {},
         R"({"content":"Buy milk","source":"typed","created_at":"2025-03-04T09:05:03.007Z"})",
         R"({"id":"n1","detail_path":"/app/notes/n1"})",
         [](auto& api, auto& b, auto& t) {
             VeskNewNote note;
             note.content = QStringLiteral("  Buy milk\n");
             note.createdAt = QDateTime(QDate(2025, 3, 4), QTime(9, 5, 3, 7), Qt::UTC);
             return runTask(api.createNote(note, b, t)).id;
         },
         "n1"},
        {"spoken note of a workspace", "POST", "/api/recorder/notes", {},
         R"({"content":"Idea","client_id":"c1","project_id":"p1","source":"spoken",
             "created_at":"2025-03-04T09:05:03.007Z","account_id":"w1"})",
         R"({"id":"n2"})",
         [](auto& api, auto& b, auto& t) {
             VeskNewNote note;
             note.content = QStringLiteral("Idea");
             note.clientId = QStringLiteral("c1");
             note.projectId = QStringLiteral("p1");
             note.accountId = QStringLiteral("w1");
             note.source = VeskNewNote::Source::spoken;
             // A local time with an offset is sent as the same instant in UTC.
             note.createdAt = QDateTime(QDate(2025, 3, 4), QTime(11, 5, 3, 7), QTimeZone(2 * 3600));
             return runTask(api.createNote(note, b, t)).id;
         },
         "n2"},
        {"recent notes of every workspace", "GET", "/api/recorder/notes", {{"limit", "20"}}, nullptr,
         R"({"items":[]})",
         [](auto& api, auto& b, auto& t) {
             return QString::number(runTask(api.fetchRecentNotes(QString(), b, t)).items.size());
         },
         "0"},
        {"recent notes of one workspace", "GET", "/api/recorder/notes", {{"limit", "20"}, {"account_id", workspaceId}},
         nullptr,
         R"({"items":[{"id":"n1","title":"T","content":"C","account_id":"w","created_at":"a","updated_at":"b",
                       "detail_path":"/app/notes/n1"}]})",
         [](auto& api, auto& b, auto& t) { return runTask(api.fetchRecentNotes(workspaceId, b, t)).items.at(0).title; },
         "T"},
        {"today", "GET", "/api/recorder/today", {}, nullptr,
         R"({"date":"2025-03-04","planner_day_path":"/p","tasks_path":"/t","tasks_due_today":[],"overdue_tasks":[],
             "all_open_tasks":[]})",
         [](auto& api, auto& b, auto& t) { return runTask(api.fetchToday(b, t)).planner_day_path; }, "/p"},
        {"dictation", "POST", "/api/recorder/dictation", {},
         R"({"text":"hello","created_at":"2025-03-04T09:00:00Z","paste_mode":true})",
         R"({"id":"d1","created_at":"2025-03-04T09:00:01Z"})",
         [](auto& api, auto& b, auto& t) {
             const VeskDictationPayload p{QStringLiteral("hello"), QStringLiteral("2025-03-04T09:00:00Z"),
                                          std::nullopt, true};
             return runTask(api.uploadDictation(p, b, t)).id;
         },
         "d1"},
        {"activity", "POST", "/api/recorder/activity", {}, R"({"blocks":[]})", R"({"accepted":0})",
         [](auto& api, auto& b, auto& t) {
             return QString::fromUtf8(runTask(api.sendRequest(VeskRecorderEndpoints::activity, b, t, "POST",
                                                              QByteArray(R"({"blocks":[]})")))
                                          .body);
         },
         R"({"accepted":0})"},
        {"video access", "GET", "/api/recorder/videos/access", {{"account_id", workspaceId}}, nullptr,
         R"({"account_id":"w","video_count":2,"max_videos":3,"can_create":true})",
         [](auto& api, auto& b, auto& t) {
             return QString::number(*runTask(api.fetchVideoAccess(workspaceId, b, t)).max_videos);
         },
         "3"},
        {"video upload start", "POST", "/api/recorder/videos/create-upload", {},
         R"({"account_id":"w1","title":"Demo","original_filename":"demo.mp4","duration_seconds":93,
             "recorded_at":"2025-03-04T09:00:00Z"})",
         R"({"video_id":"v1","bunny_video_id":"b1","signature":"s","expiry":1,"tus_endpoint":"https://tus.example",
             "library_id":"7"})",
         [](auto& api, auto& b, auto& t) {
             const VeskVideoCreateUploadPayload p{QStringLiteral("w1"), QStringLiteral("Demo"),
                                                  QStringLiteral("demo.mp4"), 93,
                                                  QStringLiteral("2025-03-04T09:00:00Z")};
             return runTask(api.createVideoUpload(p, b, t)).tus_endpoint;
         },
         "https://tus.example"},
        {"master upload", "POST", "/api/recorder/videos/vid%2F..%2Fx%20y/master", {},
         R"({"has_mic":true,"has_system":false})", R"({"path":"p","signed_url":"https://storage.example/put"})",
         [](auto& api, auto& b, auto& t) {
             const QJsonObject body{{QStringLiteral("has_mic"), true}, {QStringLiteral("has_system"), false}};
             return runTask(api.requestMasterUpload(videoId, body, b, t)).signedUrl;
         },
         "https://storage.example/put"},
        {"upload completion", "POST", "/api/recorder/videos/vid%2F..%2Fx%20y/complete", {}, "{}",
         R"({"video_id":"v","status":"ready","public_share_enabled":true,"watch_url":"https://w","embed_ready":false})",
         [](auto& api, auto& b, auto& t) { return runTask(api.completeVideoUpload(videoId, b, t)).watch_url; },
         "https://w"},
    };
}

QJsonDocument parsed(const QByteArray& json)
{
    return QJsonDocument::fromJson(json);
}

class EndpointTest : public test::ServiceTest {};

TEST_F(EndpointTest, EveryEndpointSendsItsMethodPathHeadersAndBody)
{
    for (const auto& c : endpointCases()) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.setHandler([&](const test::RecordedRequest&) { return ScriptedResponse::json(200, c.responseBody); });

        try {
            EXPECT_EQ(c.call(api, base(), test::testToken), c.answerField);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "failed: " << error.what();
        }

        ASSERT_EQ(server.requests().size(), 1);
        const test::RecordedRequest request = server.requests().at(0);
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.rawPath, c.rawPath);
        EXPECT_EQ(request.query.queryItems(QUrl::FullyDecoded), c.query);
        EXPECT_EQ(request.header("Authorization"), "Bearer " + test::testToken.toUtf8());
        EXPECT_FALSE(request.headers.contains("accept"));
        if (c.requestBody) {
            EXPECT_EQ(request.header("Content-Type"), "application/json");
            EXPECT_EQ(parsed(request.body), parsed(c.requestBody)) << request.body.toStdString();
            EXPECT_FALSE(parsed(request.body).isNull()) << request.body.toStdString();
        } else {
            EXPECT_FALSE(request.headers.contains("content-type"));
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
}

struct PreCheckCase {
    const char* name;
    std::function<QCoro::Task<void>(const VeskRecorderAPI&, QString, QString)> call;
    VeskRecorderError::Kind kind;
    QString sentence;
};

TEST_F(EndpointTest, BlankTitlesNotesAndTranscriptsFailBeforeAnythingIsSent)
{
    const QString emptySentence = QStringLiteral("Transcript is empty — nothing to sync.");
    const std::vector<PreCheckCase> cases = {
        {"blank task title",
         [](const VeskRecorderAPI& api, QString b, QString t) -> QCoro::Task<void> {
             co_await api.createTask(test::taskPayload(QStringLiteral(" \n\t "), QStringLiteral("w")), b, t);
         },
         VeskRecorderError::Kind::validation, QStringLiteral("Task title is required.")},
        {"blank note",
         [](const VeskRecorderAPI& api, QString b, QString t) -> QCoro::Task<void> {
             VeskNewNote note;
             note.content = QStringLiteral("  \n");
             note.createdAt = QDateTime::currentDateTimeUtc();
             co_await api.createNote(note, b, t);
         },
         VeskRecorderError::Kind::emptyContent, emptySentence},
        {"blank transcript",
         [](const VeskRecorderAPI& api, QString b, QString t) -> QCoro::Task<void> {
             VeskSyncPayload p = test::syncPayload(QStringLiteral("\n \n"));
             p.segments = QList<VeskSyncSegment>{{QStringLiteral("Me"), QStringLiteral("hi"), std::nullopt}};
             co_await api.syncTranscript(p, b, t);
         },
         VeskRecorderError::Kind::emptyContent, emptySentence},
    };
    for (const auto& c : cases) {
        const auto error = test::recorderErrorOf(c.call(api, base(), test::testToken));
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->kind(), c.kind) << c.name;
        EXPECT_EQ(error->description(), c.sentence) << c.name;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(EndpointTest, SuccessfulAnswersThatDoNotReadFailWithTheReadingError)
{
    using Kind = VeskDecodingError::Kind;
    struct Case {
        QByteArray body;
        Kind kind;
        QString path;
    };
    const Case cases[] = {
        {R"({"tier":"t","period":"p","duration_seconds":1,"limits":{"max_duration_seconds_per_month":2}})",
         Kind::missingValue, QStringLiteral("remaining")},
        {R"({"tier":"t","period":"p","duration_seconds":"1","limits":{},"remaining":{}})", Kind::wrongType,
         QStringLiteral("duration_seconds")},
        {R"({"tier":"t",)", Kind::invalidJSON, QString()},
        {"", Kind::invalidJSON, QString()},
        // Large, but within what the client reads of an answer.
        {QByteArray(8 * 1024 * 1024, 'x'), Kind::invalidJSON, QString()},
        {"[" + QByteArray(8 * 1024 * 1024, ' ') + "]", Kind::wrongType, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.left(60).toStdString());
        server.respondOnce("GET", VeskRecorderEndpoints::usage, ScriptedResponse::json(200, c.body));
        try {
            runTask(api.fetchUsage(base(), test::testToken));
            ADD_FAILURE() << "the body was accepted";
        } catch (const VeskDecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.codingPath(), c.path);
        }
    }
}

TEST_F(EndpointTest, RequestsInFlightTogetherEachGetTheirOwnAnswer)
{
    // The first request is answered last, so answers arrive in the reverse order of the requests.
    ScriptedResponse slowToday = ScriptedResponse::json(
        200, R"({"date":"d","planner_day_path":"/slow","tasks_path":"/t","tasks_due_today":[],"overdue_tasks":[],
                 "all_open_tasks":[]})");
    slowToday.delay = std::chrono::milliseconds(150);
    server.respond("GET", VeskRecorderEndpoints::today, slowToday);
    server.respond("GET", VeskRecorderEndpoints::workspaces,
                   ScriptedResponse::json(200, R"([{"id":"w","slug":"s","name":"Fast","space_type":"work"}])"));

    const auto today = test::startTask(api.fetchToday(base(), test::testToken));
    const auto workspaces = test::startTask(api.fetchWorkspaces(base(), test::testToken));
    ASSERT_TRUE(test::waitUntil([&] { return today->done && workspaces->done; }));
    ASSERT_FALSE(today->error || workspaces->error);
    EXPECT_EQ(today->value->planner_day_path, QStringLiteral("/slow"));
    EXPECT_EQ(workspaces->value->at(0).name, QStringLiteral("Fast"));
}

}  // namespace
}  // namespace vesk
