// From an HTTP status and its body to the sentence the user sees.
#include "ServiceTestSupport.h"

#include "service/VeskRecorderEndpoints.h"

namespace vesk {
namespace {

using Kind = VeskRecorderError::Kind;
using test::ScriptedResponse;

const QString unavailable = QStringLiteral(
    "Vesk is temporarily unavailable (server timeout). This usually means the web app or database is having issues — "
    "try again in a few minutes.");
const QString infrastructure = QStringLiteral("Server timeout — Vesk may be having infrastructure issues.");
const QByteArray validUsage =
    R"({"tier":"free","period":"2025-03","duration_seconds":3600,"limits":{"max_duration_seconds_per_month":3600},
        "remaining":{"duration_seconds":0}})";

struct StatusCase {
    int status;
    QByteArray body;
    Kind kind;
    QString sentence;
    bool carriesUsage = false;
};

class StatusTest : public test::ServiceTest {};

TEST_F(StatusTest, EveryStatusOutsideSuccessBecomesItsSentence)
{
    const QString htmlPage = QStringLiteral("<!DOCTYPE html><html><body><h1>Internal Server Error</h1></body></html>");
    const std::vector<StatusCase> cases = {
        {400, R"({"error":"Title is too long."})", Kind::validation, "Title is too long."},
        {400, "", Kind::validation, "Request validation failed."},
        {401, "", Kind::unauthorized, "Invalid token — regenerate in Vesk personal settings (Desktop recorder)."},
        {401, R"({"error":"UnAuthorized"})", Kind::unauthorized,
         "Invalid token — regenerate in Vesk personal settings (Desktop recorder)."},
        {401, R"({"error":"Token revoked"})", Kind::unauthorizedDetail,
         "Vesk rejected the API token (Token revoked). Regenerate in Vesk personal settings."},
        {402, "", Kind::validation, "Videos plan limit reached."},
        {402, R"({"message":"Upgrade to record more videos."})", Kind::validation, "Upgrade to record more videos."},
        {404, R"({"error":"Route missing"})", Kind::server,
         "Vesk error (404): Recorder API not found on this server. Deploy the latest Vesk web app (usage, workspaces, "
         "transcribe-session routes) or check your API base URL in Settings."},
        {409, R"({"message":"Already synced"})", Kind::server, "Vesk error (409): Already synced"},
        {409, "", Kind::server, "Vesk error (409): Unexpected response from Vesk."},
        {429, R"({"usage":)" + validUsage + R"(,"error":"You used this month's minutes."})", Kind::usageLimit,
         "You used this month's minutes.", true},
        {429, R"({"usage":{"tier":"free"},"message":"Limit"})", Kind::usageLimit, "Limit"},
        {429, "", Kind::usageLimit, "Monthly recording limit reached."},
        {500, htmlPage.toUtf8(), Kind::server, "Vesk error (500): Unexpected response from Vesk."},
        {500, "Task timed out after 10.01 seconds", Kind::server, "Vesk error (500): " + infrastructure},
        {500, R"({"error":""})", Kind::server, "Vesk error (500): "},
        {502, R"({"error":"ignored"})", Kind::serverUnavailable, unavailable},
        {503, R"({"error":"Speech service key missing"})", Kind::notConfigured, "Speech service key missing"},
        {503, "", Kind::notConfigured, "Transcription not configured on server."},
        {504, "<html>gateway</html>", Kind::serverUnavailable, unavailable},
        {418, "\xff\xfe\xfd", Kind::server, "Vesk error (418): Unexpected response from Vesk."},
        {500, QByteArray(4 * 1024 * 1024, 'e'), Kind::server,
         "Vesk error (500): " + QString(200, QLatin1Char('e')) + QChar(0x2026)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.body.left(60).toStdString());
        server.respondOnce("GET", VeskRecorderEndpoints::usage, ScriptedResponse::json(c.status, c.body));
        const auto error = test::recorderErrorOf(api.fetchUsage(base(), test::testToken));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->description(), c.sentence);
        EXPECT_EQ(error->usage().has_value(), c.carriesUsage);
        if (c.kind == Kind::server || c.kind == Kind::serverUnavailable) {
            EXPECT_EQ(error->status(), c.status);
        }
    }
}

TEST_F(StatusTest, TheUsageOfALimitAnswerTravelsWithTheError)
{
    server.respond("GET", VeskRecorderEndpoints::usage,
                   ScriptedResponse::json(429, R"({"error":"Limit reached","usage":)" + validUsage + "}"));
    const auto error = test::recorderErrorOf(api.fetchUsage(base(), test::testToken));
    ASSERT_TRUE(error.has_value() && error->usage().has_value());
    EXPECT_EQ(error->usage()->remaining.duration_seconds, 0);
    EXPECT_EQ(error->usage()->limits.max_duration_seconds_per_month, 3600);
    EXPECT_EQ(error->description(), QStringLiteral("Limit reached"));
}

TEST(StatusMappingTest, EverySuccessStatusPasses)
{
    for (const int status : {200, 201, 204, 299})
        EXPECT_NO_THROW(VeskRecorderAPI::checkStatus(VeskHTTPResponse{status, {}, {}}, "{\"error\":\"x\"}")) << status;
    for (const int status : {100, 199, 300, 600})
        EXPECT_THROW(VeskRecorderAPI::checkStatus(VeskHTTPResponse{status, {}, {}}, {}), VeskRecorderError) << status;
}

TEST(StatusMappingTest, ServerMessagePrefersTextFieldsAndRefusesPages)
{
    struct Case {
        QByteArray body;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {R"({"error":"  Broken \n","message":"other"})", QStringLiteral("Broken")},
        {R"({"error":42,"message":"From message"})", QStringLiteral("From message")},
        {R"({"error":""})", QString()},
        {R"({"error":"   "})", QString()},
        {R"(  {"detail":"x"}  )", QStringLiteral(R"({"detail":"x"})")},
        {R"(["error"])", QStringLiteral(R"(["error"])")},
        {"  plain words \r\n", QStringLiteral("plain words")},
        {" \n\t ", std::nullopt},
        {"<!doctype html><p>x</p>", std::nullopt},
        {"<html><body>x</body></html>", std::nullopt},
        {"Error page follows <!DOCTYPE html>", std::nullopt},
        {"<HTML>shouting</HTML>", QStringLiteral("<HTML>shouting</HTML>")},
        {"\xc3\x28 not UTF-8", std::nullopt},
        {R"({"message":"Deployment not found"})", infrastructure},
        {"FUNCTION_INVOCATION_TIMEOUT iad1::abc", infrastructure},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VeskRecorderAPI::serverMessage(c.body), c.message) << c.body.toStdString();
}

TEST(StatusMappingTest, CleaningCutsLongMessagesAtUserPerceivedCharacters)
{
    const QString a200(200, QLatin1Char('a'));
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");  // one character, four UTF-16 units
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QString families;
    for (int i = 0; i < 200; ++i)
        families += family;
    struct Case {
        QString text;
        QString cleaned;
    };
    const Case cases[] = {
        {QStringLiteral("  short \n"), QStringLiteral("short")},
        {a200, a200},
        {a200 + QStringLiteral("b"), a200 + QChar(0x2026)},
        {QString(250, QLatin1Char('x')), QString(200, QLatin1Char('x')) + QChar(0x2026)},
        {QString(199, QLatin1Char('a')) + thumbs + QStringLiteral("tail"),
         QString(199, QLatin1Char('a')) + thumbs + QChar(0x2026)},
        {families, families},
        {families + QStringLiteral("!"), families + QChar(0x2026)},
        {QStringLiteral("The DEPLOYMENT is paused"), infrastructure},
        {QStringLiteral("function_invocation_timeout") + QString(300, QLatin1Char('z')), infrastructure},
        {QStringLiteral("Task Timed Out"), infrastructure},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VeskRecorderAPI::cleanServerMessage(c.text), c.cleaned) << c.text.left(40).toStdString();
    }
}

}  // namespace
}  // namespace vesk
