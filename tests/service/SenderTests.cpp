// The request sender: credentials, URLs it refuses, transport failures and its time-outs.
#include "ServiceTestSupport.h"

#include "FakeClock.h"
#include "LogCapture.h"
#include "TestHome.h"
#include "config/AppSettings.h"
#include "service/VeskRecorderEndpoints.h"

#include <QSignalSpy>


namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::ScriptedResponse;

class SenderTest : public test::ServiceTest {};

TEST_F(SenderTest, CredentialsNeedANonBlankTokenAndReadTheBaseURLOnlyThen)
{
    struct Case {
        std::optional<QString> stored;
        std::optional<QString> token;  // none: no credentials
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral(" \n\t \r\n"), std::nullopt},
        {QStringLiteral("  abc123 \n"), QStringLiteral("abc123")},
        {QStringLiteral("tok en"), QStringLiteral("tok en")},
    };
    for (const auto& c : cases) {
        int baseReads = 0;
        const VeskRecorderAPI client(&network, test::tokenFrom([&] { return c.stored; }),
                                     [&] {
                                         ++baseReads;
                                         return QStringLiteral("https://vesk.example");
                                     });
        const auto credentials = test::runTask(client.apiCredentials());
        if (c.token) {
            ASSERT_TRUE(credentials.has_value()) << c.stored->toStdString();
            EXPECT_EQ(*credentials, (VeskAPICredentials{QStringLiteral("https://vesk.example"), *c.token}));
            EXPECT_EQ(baseReads, 1);
        } else {
            EXPECT_FALSE(credentials.has_value());
            EXPECT_EQ(baseReads, 0);
        }
    }
}

TEST_F(SenderTest, ATokenWithSurroundingBlanksIsSentTrimmed)
{
    storedToken = QStringLiteral("  \t") + test::testToken + QStringLiteral(" \n");
    server.respond("GET", VeskRecorderEndpoints::workspaces, ScriptedResponse::json(200, "[]"));
    const auto credentials = test::runTask(api.apiCredentials());
    ASSERT_TRUE(credentials.has_value());
    EXPECT_TRUE(test::runTask(api.fetchWorkspaces(credentials->baseURL, credentials->token)).isEmpty());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer " + test::testToken.toUtf8());
}

TEST_F(SenderTest, AChangedBaseURLSettingTakesEffectOnTheNextRequest)
{
    test::TestHome home;
    test::FakeWebService second;
    ASSERT_TRUE(second.start()) << "a second fake web service could not listen on 127.0.0.1";
    for (auto* service : {&server, &second})
        service->respond("GET", VeskRecorderEndpoints::workspaces, ScriptedResponse::json(200, "[]"));
    const VeskRecorderAPI client(&network, test::tokenFrom([] { return std::optional<QString>(test::testToken); }),
                                 &AppSettings::apiBaseURL);

    const auto fetchWithCurrentCredentials = [&] {
        const auto credentials = test::runTask(client.apiCredentials());
        ASSERT_TRUE(credentials.has_value());
        test::runTask(client.fetchWorkspaces(credentials->baseURL, credentials->token));
    };
    AppSettings::setApiBaseURL(server.baseUrl().toString() + QStringLiteral("/"));
    fetchWithCurrentCredentials();
    AppSettings::setApiBaseURL(second.baseUrl().toString());
    fetchWithCurrentCredentials();

    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(second.requests().size(), 1);
}

TEST_F(SenderTest, URLsThatCannotCarryTheTokenSafelyAreRefusedBeforeSending)
{
    const QString port = QString::number(server.port());
    const QString insecure = QStringLiteral(
        "The API token is only sent over https://. Change the API base URL in Settings to an https:// address (plain "
        "http:// works only for this computer).");
    const QString unreadable = QStringLiteral("Vesk returned a response we couldn't read.");
    struct Case {
        QString base;
        QString path;
        VeskRecorderError::Kind kind;
        QString sentence;
    };
    const Case cases[] = {
        {QStringLiteral("not a url"), QStringLiteral("/api/recorder/usage"), VeskRecorderError::Kind::invalidResponse,
         unreadable},
        {QString(), QStringLiteral("/api/recorder/usage"), VeskRecorderError::Kind::invalidResponse, unreadable},
        {QStringLiteral("http://127.0.0.1:") + port, QStringLiteral("/api/recorder/us age"),
         VeskRecorderError::Kind::invalidResponse, unreadable},
        {QStringLiteral("ftp://127.0.0.1:") + port, QStringLiteral("/api/recorder/usage"),
         VeskRecorderError::Kind::invalidResponse, unreadable},
        {QStringLiteral("file://"), QStringLiteral("/etc/hostname"), VeskRecorderError::Kind::invalidResponse,
         unreadable},
        // A path that would turn the base's host into user information and address another host.
        {QStringLiteral("http://localhost"), QStringLiteral("@127.0.0.1:") + port + QStringLiteral("/api/recorder/usage"),
         VeskRecorderError::Kind::invalidResponse, unreadable},
        {QStringLiteral("http://192.0.2.10"), QStringLiteral("/api/recorder/usage"), VeskRecorderError::Kind::network,
         insecure},
        {QStringLiteral("HTTP://vesk.example:8080"), QStringLiteral("/api/recorder/usage"),
         VeskRecorderError::Kind::network, insecure},
    };
    for (const auto& c : cases) {
        const auto error = test::recorderErrorOf(api.sendRequest(c.path, c.base, test::testToken, "GET"));
        ASSERT_TRUE(error.has_value()) << c.base.toStdString();
        EXPECT_EQ(error->kind(), c.kind) << c.base.toStdString();
        EXPECT_EQ(error->description(), c.sentence) << c.base.toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SenderTest, PlainHttpIsAcceptedForThisComputerByName)
{
    server.respond("GET", VeskRecorderEndpoints::workspaces, ScriptedResponse::json(200, "[]"));
    const QString localBase = QStringLiteral("http://localhost:") + QString::number(server.port());
    const VeskServiceReply reply =
        test::runTask(api.sendRequest(VeskRecorderEndpoints::workspaces, localBase, test::testToken, "GET"));
    EXPECT_EQ(reply.response.statusCode, 200);
    EXPECT_EQ(reply.body, "[]");
}

TEST_F(SenderTest, RedirectsAreNotFollowedAndReachTheStatusMapping)
{
    test::FakeWebService elsewhere;
    ASSERT_TRUE(elsewhere.start()) << "a second fake web service could not listen on 127.0.0.1";
    elsewhere.respond("GET", VeskRecorderEndpoints::workspaces, ScriptedResponse::json(200, "[]"));
    for (const int status : {301, 302, 307, 308}) {
        ScriptedResponse redirect;
        redirect.status = status;
        redirect.headers.append({"Location", elsewhere.baseUrl().toString().toUtf8() + "/api/recorder/workspaces"});
        server.respondOnce("GET", VeskRecorderEndpoints::workspaces, redirect);

        const auto error = test::recorderErrorOf(api.fetchWorkspaces(base(), test::testToken));
        ASSERT_TRUE(error.has_value()) << status;
        EXPECT_EQ(error->kind(), VeskRecorderError::Kind::server);
        EXPECT_EQ(error->status(), status);
        EXPECT_EQ(error->description(), QStringLiteral("Vesk error (%1): Unexpected response from Vesk.").arg(status));
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// Every failure of the transport but a time-out reads "Vesk can't be reached.", with the platform's words in the
// log only; a time-out keeps its server-time-out sentence. Each one tells the reachability that the service could
// not be reached, and any HTTP answer after it, an error status included, that it could. A request that may not
// go out twice, whose kept-alive connection the server closed before answering, keeps its own sentence and says
// nothing about the way to the service.
TEST_F(SenderTest, TransportFailuresSayTheServiceCannotBeReachedAndLogThePlatformsWords)
{
    const QString unreachable = QStringLiteral("Vesk can't be reached.");
    const QString timedOut = VeskRecorderError::serverUnavailable(504).description();
    const QString closedBeforeAnswer = QStringLiteral(
        "The connection to the server closed before it answered. The request was not sent again, so that it "
        "cannot take effect twice.");
    struct Case {
        const char* name;
        QString base;            // where the request goes
        QByteArray method;
        bool dropWithoutAnswer;  // the service takes the request and closes the connection
        bool stall;              // the service never answers
        VeskRecorderError::Kind kind;
        QString sentence;
        QString logged;    // the platform's words, in the log only; empty for none
        bool outOfReach;   // the reachability turns to "can't be reached"
    };
    const QString refusing = test::refusingBaseUrl();
    ASSERT_FALSE(refusing.isEmpty()) << "no loopback port could be taken";
    const Case cases[] = {
        {"refused", refusing, "GET", false, false, VeskRecorderError::Kind::network, unreachable,
         QStringLiteral("Connection refused"), true},
        {"reset", base(), "GET", true, false, VeskRecorderError::Kind::network, unreachable, QStringLiteral("closed"),
         true},
        {"host not found", QStringLiteral("https://vesk.invalid"), "GET", false, false,
         VeskRecorderError::Kind::network, unreachable, QStringLiteral("not found"), true},
        {"time-out", base(), "GET", false, true, VeskRecorderError::Kind::serverUnavailable, timedOut, QString(), true},
        {"closed before the answer to a POST", base(), "POST", true, false, VeskRecorderError::Kind::network,
         closedBeforeAnswer, QString(), false},
    };
    test::FakeClock clock;
    VeskServiceReachability reachability;
    const VeskRecorderAPI client(&network, test::tokenFrom([] { return std::optional<QString>(test::testToken); }),
                                 [this] { return base(); }, {}, &reachability);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An answer first, an error status: the service counts as reached. Its connection stays open for the next.
        server.respondOnce("GET", VeskRecorderEndpoints::usage, ScriptedResponse::json(500, "{}"));
        ASSERT_TRUE(test::recorderErrorOf(client.fetchUsage(base(), test::testToken)).has_value());
        EXPECT_FALSE(reachability.isUnreachable()) << "an HTTP answer did not count as reaching the service";

        ScriptedResponse failing;
        failing.closeWithoutAnswer = c.dropWithoutAnswer;
        failing.stall = c.stall;
        server.respond(c.method, VeskRecorderEndpoints::usage, failing);
        const test::LogCapture log(QStringLiteral("VeskRecorderAPI"));
        const QSignalSpy told(&reachability, &VeskServiceReachability::isUnreachableChanged);
        const std::optional<QByteArray> body =
            c.method == "GET" ? std::nullopt : std::optional<QByteArray>(QByteArrayLiteral("{}"));
        const auto pending =
            test::startTask(client.sendRequest(VeskRecorderEndpoints::usage, c.base, test::testToken, c.method, body));
        if (c.stall) {
            // The answer that came first, then the stalled request.
            ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 2; }))
                << "the request never reached the fake web service";
            clock.advance(VeskRecorderAPI::Timeouts{}.dataIdle);
        }
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; })) << "the request never ended";
        const auto error = test::recorderErrorIn(pending->error);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->description(), c.sentence);
        EXPECT_EQ(reachability.isUnreachable(), c.outOfReach)
            << (c.outOfReach ? "the failure did not count as the service out of reach"
                             : "the failure counted as the service out of reach");
        EXPECT_EQ(told.size(), c.outOfReach ? 1 : 0);
        if (!c.logged.isEmpty()) {
            const QStringList lines = log.texts();
            EXPECT_TRUE(lines.filter(c.logged, Qt::CaseInsensitive).size() == 1) << lines.join(" | ").toStdString();
            EXPECT_FALSE(error->description().contains(c.logged, Qt::CaseInsensitive));
        }
        server.respond(c.method, VeskRecorderEndpoints::usage, ScriptedResponse::json(200, "{}"));
        server.clearRequests();
    }
    // A request that never goes out says nothing about the service, either way.
    ASSERT_TRUE(test::recorderErrorOf(client.fetchUsage(QStringLiteral("not a url"), test::testToken)).has_value());
    EXPECT_FALSE(reachability.isUnreachable());
    ASSERT_TRUE(test::recorderErrorOf(client.fetchUsage(refusing, test::testToken)).has_value());
    ASSERT_TRUE(reachability.isUnreachable());
    ASSERT_TRUE(test::recorderErrorOf(client.fetchUsage(QStringLiteral("not a url"), test::testToken)).has_value());
    EXPECT_TRUE(reachability.isUnreachable());
}

// Two requests under way at once: the older stalls, the newer is answered, then the older times out. The way to the
// service was shown open by an answer that arrived after the older request went out, so its late failure does not
// turn the service to "can't be reached"; a request sent after that answer still can.
TEST_F(SenderTest, AFailureOfARequestOlderThanTheLastAnswerLeavesTheServiceReached)
{
    test::FakeClock clock;
    VeskServiceReachability reachability;
    const VeskRecorderAPI client(&network, test::tokenFrom([] { return std::optional<QString>(test::testToken); }),
                                 [this] { return base(); }, {}, &reachability);
    ScriptedResponse stalled;
    stalled.stall = true;
    server.respond("GET", VeskRecorderEndpoints::usage, stalled);
    server.respond("GET", VeskRecorderEndpoints::workspaces, ScriptedResponse::json(200, "[]"));

    const auto older = test::startTask(client.fetchUsage(base(), test::testToken));
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }))
        << "the older request never reached the fake web service";
    EXPECT_TRUE(test::runTask(client.fetchWorkspaces(base(), test::testToken)).isEmpty());
    EXPECT_FALSE(older->done) << "the stalled request ended before its time-out";

    const QSignalSpy told(&reachability, &VeskServiceReachability::isUnreachableChanged);
    clock.advance(VeskRecorderAPI::Timeouts{}.dataIdle);
    ASSERT_TRUE(test::waitUntil([&] { return older->done; })) << "the stalled request never timed out";
    const auto error = test::recorderErrorIn(older->error);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), VeskRecorderError::Kind::serverUnavailable);
    EXPECT_FALSE(reachability.isUnreachable()) << "a request older than the last answer turned the service unreachable";
    EXPECT_EQ(told.size(), 0);

    // The same stall, sent after that answer: its time-out counts.
    const auto newer = test::startTask(client.fetchUsage(base(), test::testToken));
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 3; }))
        << "the newer request never reached the fake web service";
    clock.advance(VeskRecorderAPI::Timeouts{}.dataIdle);
    ASSERT_TRUE(test::waitUntil([&] { return newer->done; })) << "the newer stalled request never timed out";
    EXPECT_TRUE(reachability.isUnreachable());
    EXPECT_EQ(told.size(), 1);
}

TEST_F(SenderTest, AConnectionDroppedWithoutAnswerIsANetworkFailure)
{
    ScriptedResponse drop;
    drop.closeWithoutAnswer = true;
    server.respond("GET", VeskRecorderEndpoints::usage, drop);
    const auto error = test::recorderErrorOf(api.fetchUsage(base(), test::testToken));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), VeskRecorderError::Kind::network);
    EXPECT_FALSE(error->description().isEmpty());
}

TEST_F(SenderTest, ARequestThatChangesSomethingReachesTheServerAtMostOnce)
{
    // A request on a kept-alive connection: the server reads it and drops the connection without answering, and an
    // answer waits behind it. Only a GET may go out again (it changes nothing); every other method fails once,
    // with a sentence that says why.
    const QString resendRefused = QStringLiteral(
        "The connection to the server closed before it answered. The request was not sent again, so that it "
        "cannot take effect twice.");
    const struct {
        QByteArray method;
        std::optional<QByteArray> body;
        bool mayResend;
    } cases[] = {
        {"POST", QByteArray(R"({"title":"Ship"})"), false},
        {"POST", QByteArray(), false},
        {"PUT", QByteArray(R"({"a":1})"), false},
        {"PATCH", QByteArray(R"({"a":2})"), false},
        {"DELETE", std::nullopt, false},
        {"GET", std::nullopt, true},
    };
    const QString path = VeskRecorderEndpoints::tasks;
    const QString opener = VeskRecorderEndpoints::usage;
    server.respond("GET", opener, ScriptedResponse::json(200, "{}"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        ASSERT_EQ(test::runTask(api.sendRequest(opener, base(), test::testToken, "GET")).response.statusCode, 200);
        server.clearRequests();
        ScriptedResponse drop;
        drop.closeWithoutAnswer = true;
        server.respondOnce(c.method, path, drop);
        server.respond(c.method, path, ScriptedResponse::json(200, "{}"));

        try {
            const VeskServiceReply reply = test::runTask(api.sendRequest(path, base(), test::testToken, c.method, c.body));
            EXPECT_TRUE(c.mayResend) << "a dropped request was sent again and answered";
            EXPECT_EQ(reply.response.statusCode, 200);
        } catch (const VeskRecorderError& error) {
            EXPECT_FALSE(c.mayResend) << error.description().toStdString();
            EXPECT_EQ(error.kind(), VeskRecorderError::Kind::network);
            EXPECT_EQ(error.description(), resendRefused) << "its own sentence was replaced";
        }
        test::settle();
        EXPECT_EQ(server.requests().size(), c.mayResend ? 2 : 1);
        if (!server.requests().isEmpty() && c.body) {
            EXPECT_EQ(server.requests().first().body, *c.body);
        }
    }
}

TEST_F(SenderTest, AStalledServerTimesOutAtTheFirstLimitReached)
{
    struct Case {
        const char* name;
        VeskRecorderAPI::Timeouts timeouts;
        std::chrono::milliseconds firesAfter;
    };
    const Case cases[] = {
        {"the usual limits: 20 s without data", {}, 20s},
        {"the whole exchange", {100s, 25s, 100s}, 25s},
        {"the request's own interval", {100s, 100s, 60s}, 60s},
    };
    ScriptedResponse stall;
    stall.stall = true;
    server.respond("GET", VeskRecorderEndpoints::usage, stall);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        const VeskRecorderAPI client(&network, test::tokenFrom([] { return std::optional<QString>(test::testToken); }),
                                     [this] { return base(); }, c.timeouts);
        server.clearRequests();
        const auto pending = test::startTask(client.fetchUsage(base(), test::testToken));
        ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }))
            << "the request never reached the fake web service";

        clock.advance(c.firesAfter - 1ms);
        test::settle();
        EXPECT_FALSE(pending->done);

        clock.advance(1ms);
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }));
        const auto error = test::recorderErrorIn(pending->error);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), VeskRecorderError::Kind::serverUnavailable);
        EXPECT_EQ(error->status(), 504);
        EXPECT_EQ(error->description(),
                  QStringLiteral("Vesk is temporarily unavailable (server timeout). This usually means the web app "
                                 "or database is having issues — try again in a few minutes."));
    }
}

TEST_F(SenderTest, AnAnswerBeforeTheLimitLeavesNoTimerBehind)
{
    test::FakeClock clock;
    server.respond("GET", VeskRecorderEndpoints::workspaces, ScriptedResponse::json(200, "[]"));
    EXPECT_TRUE(test::runTask(api.fetchWorkspaces(base(), test::testToken)).isEmpty());
    test::settle();
    EXPECT_EQ(clock.sleeperCount(), 0);
}

}  // namespace
}  // namespace vesk
