// The wire format: what each request record writes and what each response record accepts or refuses.
#include "ServiceTestSupport.h"
#include "service/VeskRecords.h"

#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace vesk {
namespace {

QJsonObject parsedObject(const char* json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

std::string text(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

struct EncodingCase {
    const char* name;
    std::function<QJsonObject()> write;
    const char* expected;
};

TEST(VeskRecordsTest, RequestRecordsWriteExactlyTheirPresentFields)
{
    const std::vector<EncodingCase> cases = {
        {"sync payload with content only", [] { return test::syncPayload(QStringLiteral("Hello")).toJsonObject(); },
         R"({"content":"Hello"})"},
        {"sync payload with an empty segment list",
         [] {
             VeskSyncPayload p = test::syncPayload(QStringLiteral("x"));
             p.segments = QList<VeskSyncSegment>{};
             return p.toJsonObject();
         },
         R"({"content":"x","segments":[]})"},
        {"sync payload with every field",
         [] {
             VeskSyncPayload p;
             p.content = QStringLiteral("Me: hi\nThem: hello");
             p.title = QStringLiteral("Weekly");
             p.recorded_at = QStringLiteral("2025-03-04T09:00:00Z");
             p.duration_seconds = 1800;
             p.meeting_date = QStringLiteral("2025-03-04");
             p.client_id = QStringLiteral("c1");
             p.deal_id = QStringLiteral("d1");
             p.account_id = QStringLiteral("w1");
             p.segments = QList<VeskSyncSegment>{{QStringLiteral("Me"), QStringLiteral("hi"), 0},
                                                 {QStringLiteral("Them"), QStringLiteral("hello"), std::nullopt}};
             return p.toJsonObject();
         },
         R"({"content":"Me: hi\nThem: hello","title":"Weekly","recorded_at":"2025-03-04T09:00:00Z",
             "duration_seconds":1800,"meeting_date":"2025-03-04","client_id":"c1","deal_id":"d1","account_id":"w1",
             "segments":[{"speaker":"Me","text":"hi","start_ms":0},{"speaker":"Them","text":"hello"}]})"},
        {"dictation payload without a workspace",
         [] {
             return VeskDictationPayload{QStringLiteral("note this"), QStringLiteral("2025-01-01T00:00:00Z"),
                                         std::nullopt, true}
                 .toJsonObject();
         },
         R"({"text":"note this","created_at":"2025-01-01T00:00:00Z","paste_mode":true})"},
        {"dictation payload with a workspace",
         [] {
             return VeskDictationPayload{QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("w"), false}
                 .toJsonObject();
         },
         R"({"text":"t","created_at":"d","account_id":"w","paste_mode":false})"},
        {"task payload with the required fields",
         [] { return test::taskPayload(QStringLiteral("Call"), QStringLiteral("w")).toJsonObject(); },
         R"({"title":"Call","account_id":"w"})"},
        {"task payload with every field",
         [] {
             return VeskCreateTaskPayload{QStringLiteral("Call"), QStringLiteral("w"), QStringLiteral("2025-03-05"),
                                          QStringLiteral("high"), QStringLiteral("about \"x\""), QStringLiteral("c")}
                 .toJsonObject();
         },
         R"({"title":"Call","account_id":"w","due_date":"2025-03-05","priority":"high","notes":"about \"x\"",
             "client_id":"c"})"},
        {"note payload without client, project or workspace",
         [] {
             VeskNotePayload p;
             p.content = QStringLiteral("Buy milk");
             p.source = QStringLiteral("typed");
             p.created_at = QStringLiteral("2025-03-04T09:05:03.007Z");
             return p.toJsonObject();
         },
         R"({"content":"Buy milk","source":"typed","created_at":"2025-03-04T09:05:03.007Z"})"},
        {"note payload with every field",
         [] {
             return VeskNotePayload{QStringLiteral("c"), QStringLiteral("cl"), QStringLiteral("pr"),
                                    QStringLiteral("spoken"), QStringLiteral("t"), QStringLiteral("w")}
                 .toJsonObject();
         },
         R"({"content":"c","client_id":"cl","project_id":"pr","source":"spoken","created_at":"t","account_id":"w"})"},
        {"video upload payload with the required fields",
         [] { return test::videoUploadPayload(QStringLiteral("w"), QStringLiteral("Demo")).toJsonObject(); },
         R"({"account_id":"w","title":"Demo"})"},
        {"video upload payload with every field",
         [] {
             return VeskVideoCreateUploadPayload{QStringLiteral("w"), QStringLiteral("Demo"),
                                                 QStringLiteral("demo.mp4"), 93, QStringLiteral("2025-03-04")}
                 .toJsonObject();
         },
         R"({"account_id":"w","title":"Demo","original_filename":"demo.mp4","duration_seconds":93,
             "recorded_at":"2025-03-04"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.write()), text(parsedObject(c.expected))) << c.name;
}

TEST(VeskRecordsTest, WrittenBodiesAreCompactAndIntegersStayExact)
{
    VeskSyncPayload p = test::syncPayload(QStringLiteral("x"));
    p.duration_seconds = 9007199254740993;  // 2^53 + 1: not representable as a double
    const QByteArray bytes = VeskJsonWriter::bytes(p.toJsonObject());
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains(' '));
    EXPECT_TRUE(bytes.contains("\"duration_seconds\":9007199254740993")) << bytes.toStdString();
}

TEST(VeskRecordsTest, UsageSummaryReadsNestedRecordsAndIgnoresUnknownKeys)
{
    const auto usage = VeskJsonReader::readBody<VeskUsageSummary>(
        R"({"tier":"pro","period":"2025-03","duration_seconds":3600,"extra":{"x":1},
            "limits":{"max_duration_seconds_per_month":36000,"other":true},"remaining":{"duration_seconds":-5}})");
    EXPECT_EQ(usage, (VeskUsageSummary{QStringLiteral("pro"), QStringLiteral("2025-03"), 3600, {36000}, {-5}}));
}

TEST(VeskRecordsTest, CalendarAttendeesMissingOrNullReadAsEmpty)
{
    const char* bodies[] = {
        R"({"title":"Standup","start":"2025-03-04T09:00:00Z","end":"2025-03-04T09:15:00Z"})",
        R"({"title":"Standup","start":"2025-03-04T09:00:00Z","end":"2025-03-04T09:15:00Z","attendees":null})",
    };
    for (const char* body : bodies) {
        const auto event = VeskJsonReader::readBody<VeskCalendarEvent>(body);
        EXPECT_TRUE(event.attendees.isEmpty()) << body;
        EXPECT_EQ(event.title, QStringLiteral("Standup"));
        EXPECT_FALSE(event.meeting_url.has_value());
    }
    const auto withPeople = VeskJsonReader::readBody<VeskCalendarEvent>(
        R"({"title":"T","start":"s","end":"e","meeting_url":"https://meet.example/x",
            "attendees":[{"name":"Ann","email":"ann@example.com"},{"name":"Bo","email":"bo@example.com"}]})");
    ASSERT_EQ(withPeople.attendees.size(), 2);
    EXPECT_EQ(withPeople.attendees[1], (VeskCalendarAttendee{QStringLiteral("Bo"), QStringLiteral("bo@example.com")}));
    EXPECT_EQ(withPeople.meeting_url, QStringLiteral("https://meet.example/x"));
}

TEST(VeskRecordsTest, CalendarResponseOfAnEmptyObjectHoldsNothing)
{
    const auto empty = VeskJsonReader::readBody<VeskCalendarEventResponse>("{}");
    EXPECT_FALSE(empty.connected || empty.event || empty.next_event || empty.upcoming_events || empty.user_email);

    const auto full = VeskJsonReader::readBody<VeskCalendarEventResponse>(
        R"({"connected":true,"event":null,"next_event":{"title":"N","start":"s","end":"e"},
            "upcoming_events":[{"title":"U","start":"s","end":"e","attendees":[]}],"user_email":"me@example.com"})");
    EXPECT_EQ(full.connected, true);
    EXPECT_FALSE(full.event.has_value());
    ASSERT_TRUE(full.next_event.has_value());
    EXPECT_EQ(full.next_event->title, QStringLiteral("N"));
    ASSERT_TRUE(full.upcoming_events.has_value());
    EXPECT_EQ(full.upcoming_events->size(), 1);
    EXPECT_EQ(full.user_email, QStringLiteral("me@example.com"));
}

TEST(VeskRecordsTest, MasterUploadTakesTheCamelCaseSignedUrlFirst)
{
    struct Case {
        const char* body;
        const char* signedUrl;
    };
    const Case cases[] = {
        {R"({"path":"p","signedUrl":"camel","signed_url":"snake"})", "camel"},
        {R"({"path":"p","signed_url":"snake"})", "snake"},
        {R"({"path":"p","signedUrl":null,"signed_url":"snake"})", "snake"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VeskJsonReader::readBody<VeskMasterUploadResponse>(c.body).signedUrl, QString::fromUtf8(c.signedUrl))
            << c.body;

    const auto full = VeskJsonReader::readBody<VeskMasterUploadResponse>(
        R"({"ok":true,"path":"v/1","signedUrl":"u","token":"t","bucket":"b","micSignedUrl":"m","systemSignedUrl":"s"})");
    EXPECT_EQ(full.ok, true);
    EXPECT_EQ(full.path, QStringLiteral("v/1"));
    EXPECT_EQ(full.micSignedUrl, QStringLiteral("m"));
    EXPECT_EQ(full.systemSignedUrl, QStringLiteral("s"));
}

TEST(VeskRecordsTest, OptionalNumbersAndIntegralDecimalsRead)
{
    const auto access = VeskJsonReader::readBody<VeskVideoAccessResponse>(
        R"({"account_id":"w","video_count":3.0,"can_create":false,"reason":"Plan limit"})");
    EXPECT_EQ(access.video_count, 3);
    EXPECT_FALSE(access.max_videos.has_value());
    EXPECT_FALSE(access.can_create);
    EXPECT_EQ(access.reason, QStringLiteral("Plan limit"));

    const auto upload = VeskJsonReader::readBody<VeskVideoCreateUploadResponse>(
        R"({"video_id":"v","bunny_video_id":"b","signature":"sig","expiry":1741078800,"tus_endpoint":"https://t",
            "library_id":"42"})");
    EXPECT_EQ(upload.expiry, 1741078800);
    EXPECT_FALSE(upload.upload_url.has_value());
    EXPECT_FALSE(upload.cdn_hostname.has_value());
}

TEST(VeskRecordsTest, TodayPayloadReadsItsThreeTaskLists)
{
    const auto today = VeskJsonReader::readBody<VeskTodayPayload>(
        R"({"date":"2025-03-04","planner_day_path":"/app/planner/2025-03-04","tasks_path":"/app/tasks",
            "tasks_due_today":[{"id":"1","title":"A","status":"open","priority":"high","overdue":false,
                                "due_date":"2025-03-04","workspace_name":"Home","account_id":"w"}],
            "overdue_tasks":[],"all_open_tasks":[{"id":"2","title":"B","status":"open","priority":"low",
                                                  "overdue":true,"detail_path":"/app/tasks/2"}]})");
    ASSERT_EQ(today.tasks_due_today.size(), 1);
    EXPECT_EQ(today.tasks_due_today[0].due_date, QStringLiteral("2025-03-04"));
    EXPECT_EQ(today.tasks_due_today[0].workspace_name, QStringLiteral("Home"));
    EXPECT_FALSE(today.tasks_due_today[0].client_name.has_value());
    EXPECT_TRUE(today.overdue_tasks.isEmpty());
    ASSERT_EQ(today.all_open_tasks.size(), 1);
    EXPECT_TRUE(today.all_open_tasks[0].overdue);
    EXPECT_EQ(today.all_open_tasks[0].detail_path, QStringLiteral("/app/tasks/2"));
}

struct FailureCase {
    const char* name;
    std::function<void(const QByteArray&)> read;
    QByteArray body;
    VeskDecodingError::Kind kind;
    const char* path;
};

template <typename T>
std::function<void(const QByteArray&)> reader()
{
    return [](const QByteArray& body) { VeskJsonReader::readBody<T>(body); };
}

template <typename T>
std::function<void(const QByteArray&)> listReader()
{
    return [](const QByteArray& body) { VeskJsonReader::readBodyList<T>(body); };
}

QByteArray deeplyNested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

TEST(VeskRecordsTest, MalformedOrIncompleteBodiesFailWithWhereTheyFailed)
{
    using Kind = VeskDecodingError::Kind;
    const QByteArray hugeText = QByteArray(8 * 1024 * 1024, 'x');
    const std::vector<FailureCase> cases = {
        {"calendar event without end", reader<VeskCalendarEvent>(), R"({"title":"t","start":"s"})", Kind::missingValue,
         "end"},
        {"malformed attendee list", reader<VeskCalendarEvent>(), R"({"title":"t","start":"s","end":"e","attendees":"x"})",
         Kind::wrongType, "attendees"},
        {"attendee without e-mail", reader<VeskCalendarEvent>(),
         R"({"title":"t","start":"s","end":"e","attendees":[{"name":"A"}]})", Kind::missingValue, "attendees[0].email"},
        {"nested event fails its response", reader<VeskCalendarEventResponse>(), R"({"next_event":{"title":"t"}})",
         Kind::missingValue, "next_event.start"},
        {"video access without can_create", reader<VeskVideoAccessResponse>(), R"({"account_id":"w","video_count":1})",
         Kind::missingValue, "can_create"},
        {"today task without overdue", reader<VeskTodayPayload>(),
         R"({"date":"d","planner_day_path":"p","tasks_path":"t","overdue_tasks":[],"all_open_tasks":[],
             "tasks_due_today":[{"id":"1","title":"A","status":"s","priority":"p"}]})",
         Kind::missingValue, "tasks_due_today[0].overdue"},
        {"usage without remaining", reader<VeskUsageSummary>(),
         R"({"tier":"t","period":"p","duration_seconds":1,"limits":{"max_duration_seconds_per_month":2}})",
         Kind::missingValue, "remaining"},
        {"usage count as text", reader<VeskUsageSummary>(),
         R"({"tier":"t","period":"p","duration_seconds":1,"limits":{"max_duration_seconds_per_month":2},
             "remaining":{"duration_seconds":"3"}})",
         Kind::wrongType, "remaining.duration_seconds"},
        {"fractional integer", reader<VeskVideoAccessResponse>(),
         R"({"account_id":"w","video_count":1.5,"can_create":true})", Kind::wrongType, "video_count"},
        {"integer beyond 64 bits", reader<VeskVideoAccessResponse>(),
         R"({"account_id":"w","video_count":1e300,"can_create":true})", Kind::wrongType, "video_count"},
        {"boolean as a number", reader<VeskVideoAccessResponse>(),
         R"({"account_id":"w","video_count":1,"can_create":1})", Kind::wrongType, "can_create"},
        {"required string as null", reader<VeskNoteResponse>(), R"({"id":null})", Kind::nullValue, "id"},
        {"required string as a number", reader<VeskSyncResponse>(),
         R"({"id":7,"account_id":"w","created_at":"c"})", Kind::wrongType, "id"},
        {"optional string of another type", reader<VeskCreateTaskResponse>(),
         R"({"id":"1","account_id":"w","detail_path":5})", Kind::wrongType, "detail_path"},
        {"master upload without any signed URL", reader<VeskMasterUploadResponse>(), R"({"path":"p"})",
         Kind::missingValue, "signed_url"},
        {"master upload signed URL of another type", reader<VeskMasterUploadResponse>(),
         R"({"path":"p","signedUrl":1,"signed_url":"s"})", Kind::wrongType, "signedUrl"},
        {"note in a list without detail_path", reader<VeskNotesListResponse>(),
         R"({"items":[{"id":"1","title":"t","content":"c","account_id":"w","created_at":"c","updated_at":"u"}]})",
         Kind::missingValue, "items[0].detail_path"},
        {"object where the list belongs", listReader<VeskWorkspace>(), R"({"id":"1"})", Kind::wrongType, ""},
        {"list where the object belongs", reader<VeskDictationResponse>(), R"([{"id":"1","created_at":"c"}])",
         Kind::wrongType, ""},
        {"list element that is not an object", listReader<VeskClientOption>(), R"([{"id":"1","name":"n"},3])",
         Kind::wrongType, "[1]"},
        {"truncated JSON", reader<VeskNoteResponse>(), R"({"id":"1")", Kind::invalidJSON, ""},
        {"empty body", reader<VeskNoteResponse>(), "", Kind::invalidJSON, ""},
        {"HTML page", reader<VeskUsageSummary>(), "<!DOCTYPE html><html><body>502</body></html>", Kind::invalidJSON, ""},
        {"huge text where a boolean belongs", reader<VeskVideoAccessResponse>(),
         R"({"account_id":"w","video_count":1,"can_create":")" + hugeText + R"("})", Kind::wrongType, "can_create"},
        {"huge unterminated text", reader<VeskNoteResponse>(), R"({"id":")" + hugeText, Kind::invalidJSON, ""},
        {"nesting deeper than any record", reader<VeskNoteResponse>(), deeplyNested(100000), Kind::invalidJSON, ""},
    };
    for (const auto& c : cases) {
        try {
            c.read(c.body);
            ADD_FAILURE() << c.name << ": read without failing";
        } catch (const VeskDecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            EXPECT_EQ(error.codingPath(), QString::fromUtf8(c.path)) << c.name;
            EXPECT_FALSE(error.description().isEmpty()) << c.name;
        }
    }
}

TEST(VeskRecordsTest, DecodingErrorSentencesNameTheField)
{
    const std::pair<QByteArray, QString> cases[] = {
        {R"({"title":"t","start":"s"})", QStringLiteral("Vesk's response couldn't be read: “end” is missing.")},
        {R"({"title":"t","start":"s","end":null})", QStringLiteral("Vesk's response couldn't be read: “end” is null.")},
        {R"({"title":"t","start":"s","end":1})",
         QStringLiteral("Vesk's response couldn't be read: “end” is not a string.")},
        {"[]", QStringLiteral("Vesk's response couldn't be read: the response is not an object.")},
    };
    for (const auto& [body, sentence] : cases) {
        try {
            VeskJsonReader::readBody<VeskCalendarEvent>(body);
            ADD_FAILURE() << body.toStdString();
        } catch (const VeskDecodingError& error) {
            EXPECT_EQ(error.description(), sentence);
        }
    }
}

}  // namespace
}  // namespace vesk
