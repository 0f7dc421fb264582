#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeWebService.h"
#include "SecretServiceKeychain.h"
#include "SecretServiceSession.h"
#include "TestHome.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "platform/SecretStore.h"
#include "service/VeskConnectAuth.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;
namespace Keys = vesk::SettingsKeys;

namespace {

const QString kExchangePath = "/api/recorder/connect/exchange";

// Stands in for the browser: records what the program asked the desktop to open.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    BrowserStandIn()
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~BrowserStandIn() override
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

std::optional<QString> pendingState()
{
    return SettingsStore::stringValue(Keys::connectPendingState);
}

class VeskConnectAuthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start()) << "the local web service could not start";
        AppSettings::setApiBaseURL(service.baseUrl().toString());
    }

    // Begins a sign-in and gives the state the browser was sent with.
    QString begin()
    {
        const qsizetype before = browser.opened.size();
        VeskConnectAuth::beginSignIn(AppSettings::apiBaseURL());
        if (browser.opened.size() != before + 1)
            return {};
        return QUrlQuery(browser.opened.last()).queryItemValue("state");
    }

    QUrl callback(const QString& code, const QString& state) const
    {
        return QUrl("veskassistant://connect?code=" + code + "&state=" + state);
    }

    void answer(int status, const QByteArray& body)
    {
        service.respond("POST", kExchangePath, test::ScriptedResponse::json(status, body));
    }

    QString failureOf(QCoro::Task<QString> task)
    {
        try {
            const QString token = test::runTask(std::move(task));
            return "<succeeded with a token of " + QString::number(token.size()) + " characters>";
        } catch (const Error& error) {
            return error.description();
        }
    }

    test::TestHome home;
    test::FakeWebService service;
    BrowserStandIn browser;
};

}  // namespace

TEST_F(VeskConnectAuthTest, BeginningStoresANewStateAndOpensTheConnectPage)
{
    const QString first = begin();
    EXPECT_TRUE(QRegularExpression("\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\z").match(first).hasMatch())
        << first.toStdString();
    EXPECT_EQ(pendingState(), first);
    EXPECT_EQ(browser.opened.last(), QUrl(service.baseUrl().toString() + "/connect/desktop-recorder?state=" + first));

    const QString second = begin();
    EXPECT_NE(second, first);
    EXPECT_EQ(pendingState(), second);

    // Blanks around the base are trimmed; a base that does not form a URL opens nothing but keeps the state.
    EXPECT_TRUE(VeskConnectAuth::beginSignIn("  https://vesk.example  ").opened);
    EXPECT_EQ(browser.opened.last().toString(QUrl::RemoveQuery), "https://vesk.example/connect/desktop-recorder");
    const qsizetype opened = browser.opened.size();
    for (const char* unusable : {"not a url", ""}) {
        const VeskConnectAuth::SignInPage page = VeskConnectAuth::beginSignIn(unusable);
        EXPECT_FALSE(page.opened) << unusable;
        EXPECT_FALSE(page.address.has_value()) << unusable;
    }
    EXPECT_EQ(browser.opened.size(), opened);
    EXPECT_TRUE(pendingState().has_value());
}

TEST_F(VeskConnectAuthTest, MalformedCallbacksAreRefusedBeforeAnythingIsSent)
{
    const QString state = begin();
    answer(200, R"({"token": "vesk_never"})");
    const QString invalid = "Invalid Vesk connect URL.";
    const QString missing = "Vesk did not return connect credentials.";
    const QString mismatch = "Sign-in session mismatch. Try signing in again from the app.";
    const struct {
        QString url;
        QString message;
    } cases[] = {
        {"otherapp://connect?code=c&state=" + state, invalid},
        {"https://connect?code=c&state=" + state, invalid},
        {"veskassistant://disconnect?code=c&state=" + state, invalid},
        {"veskassistant:connect?code=c&state=" + state, invalid},
        {"connect?code=c&state=" + state, invalid},
        {"veskassistant://connect", missing},
        {"veskassistant://connect?", missing},
        {"veskassistant://connect?code=&state=" + state, missing},
        {"veskassistant://connect?code&state=" + state, missing},
        {"veskassistant://connect?code=c", missing},
        {"veskassistant://connect?code=c&state=", missing},
        {"veskassistant://connect?Code=c&state=" + state, missing},
        {"veskassistant://connect?code=c&state=" + state.toLower(), mismatch},
        {"veskassistant://connect?code=c&state=00000000-0000-0000-0000-000000000000", mismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(VeskConnectAuth::handleCallback(QUrl(c.url))), c.message) << c.url.toStdString();
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(pendingState(), state);

    // Without a sign-in in progress every callback is a mismatch.
    SettingsStore::remove(Keys::connectPendingState);
    EXPECT_EQ(failureOf(VeskConnectAuth::handleCallback(callback("c", state))), mismatch);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(VeskConnectAuthTest, ExchangesTheCodeForATrimmedToken)
{
    const QString state = begin();
    answer(200, "{\"token\": \" \\n vesk_abc123 \\t\"}");
    const QUrl url("VESKASSISTANT://CONNECT/ignored/path?code=first%2Bcode&code=second&state=" + state + "&x=y#frag");
    EXPECT_EQ(test::runTask(VeskConnectAuth::handleCallback(url)), "vesk_abc123");
    EXPECT_FALSE(pendingState().has_value());

    ASSERT_EQ(service.requests().size(), 1);
    const test::RecordedRequest request = service.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kExchangePath);
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_TRUE(request.header("authorization").isEmpty());
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body, (QJsonObject{{"code", "first+code"}, {"state", state}}));

    // The former identity's scheme and token prefix are accepted too.
    const QString again = begin();
    answer(200, R"({"token": "dovi_legacy"})");
    EXPECT_EQ(test::runTask(VeskConnectAuth::handleCallback(QUrl("doviassistant://connect?code=c&state=" + again))),
              "dovi_legacy");
}

TEST_F(VeskConnectAuthTest, FailedExchangesGiveTheServicesMessageAndKeepTheSignIn)
{
    const struct {
        int status;
        QByteArray body;
        QString message;
    } cases[] = {
        {201, R"({"token": "vesk_created"})", "Could not complete sign-in."},
        {201, R"({"token": "vesk_created", "error": "Use 200"})", "Use 200"},
        {400, R"({"error": "The code has expired."})", "The code has expired."},
        {400, R"({"error": ""})", ""},
        {403, R"({"error": 42})", "Could not complete sign-in."},
        {500, "<html>oops</html>", "Could not complete sign-in."},
        {200, R"({"token": "VESK_SHOUTED"})", "Vesk returned an invalid token."},
        {200, R"({"token": "vesk"})", "Vesk returned an invalid token."},
        {200, R"({"token": "  "})", "Vesk returned an invalid token."},
        {200, R"({"error": "no token"})", "The sign-in answer from Vesk could not be read: it holds no token."},
        {200, "not json", "The sign-in answer from Vesk could not be read: it holds no token."},
    };
    const QString state = begin();
    for (const auto& c : cases) {
        answer(c.status, c.body);
        EXPECT_EQ(failureOf(VeskConnectAuth::handleCallback(callback("c", state))), c.message) << c.body.constData();
        EXPECT_EQ(pendingState(), state);
    }
    // The same callback succeeds once the service does, and only once.
    answer(200, R"({"token": "vesk_ok"})");
    EXPECT_EQ(test::runTask(VeskConnectAuth::handleCallback(callback("c", state))), "vesk_ok");
    EXPECT_EQ(failureOf(VeskConnectAuth::handleCallback(callback("c", state))),
              "Sign-in session mismatch. Try signing in again from the app.");
}

TEST_F(VeskConnectAuthTest, TransportFailuresAndTimeOutsArePassedOn)
{
    const QString state = begin();
    // A port nobody listens on: the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 refusingPort = closed.serverPort();
    closed.close();
    AppSettings::setApiBaseURL(QString("http://127.0.0.1:%1").arg(refusingPort));
    try {
        test::runTask(VeskConnectAuth::handleCallback(callback("c", state)));
        ADD_FAILURE() << "a refused connection must fail";
    } catch (const VeskConnectError& error) {
        ADD_FAILURE() << "a transport failure is not a sign-in error: " << error.description().toStdString();
    } catch (const Error& error) {
        EXPECT_FALSE(error.description().isEmpty());
    }
    EXPECT_EQ(pendingState(), state);

    AppSettings::setApiBaseURL(service.baseUrl().toString());
    test::FakeClock clock;
    test::ScriptedResponse silent;
    silent.stall = true;
    service.respondOnce("POST", kExchangePath, silent);
    auto task = VeskConnectAuth::handleCallback(callback("c", state));
    ASSERT_TRUE(test::waitUntil([&] { return service.requests().size() == 1; }));
    test::settle();  // the client has seen its last bytes go out before the silence starts
    clock.advance(59s);
    test::settle();
    clock.advance(1s);
    EXPECT_THROW(test::runTask(std::move(task)), TimeoutError);
    EXPECT_EQ(pendingState(), state);
}

TEST_F(VeskConnectAuthTest, TheExchangeNeitherFollowsRedirectsNorReachesTheServiceTwice)
{
    // The code and state go to the configured service only: a redirect to another host is an answer like any
    // other, and the other host sees nothing, whatever the redirect's kind.
    test::FakeWebService elsewhere;
    ASSERT_TRUE(elsewhere.start()) << "a second fake web service could not listen on 127.0.0.1";
    elsewhere.respond("POST", kExchangePath, test::ScriptedResponse::json(200, R"({"token":"vesk_elsewhere"})"));
    const QString state = begin();
    for (const int status : {301, 302, 303, 307, 308}) {
        test::ScriptedResponse redirect;
        redirect.status = status;
        redirect.headers = {{"Location", (elsewhere.baseUrl().toString() + kExchangePath).toUtf8()}};
        service.respondOnce("POST", kExchangePath, redirect);
        EXPECT_EQ(failureOf(VeskConnectAuth::handleCallback(callback("c", state))), "Could not complete sign-in.")
            << status;
    }
    test::settle();
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    // A connection dropped after the request was read is not sent again: the one-time code was used up.
    service.clearRequests();
    test::ScriptedResponse drop;
    drop.closeWithoutAnswer = true;
    service.respondOnce("POST", kExchangePath, drop);
    answer(200, R"({"token": "vesk_second_try"})");
    EXPECT_EQ(failureOf(VeskConnectAuth::handleCallback(callback("c", state))),
              "The connection to the server closed before it answered. The request was not sent again, so that it "
              "cannot take effect twice.");
    test::settle();
    EXPECT_EQ(service.requests().size(), 1);
    EXPECT_EQ(pendingState(), state);
}

TEST_F(VeskConnectAuthTest, AStateYieldsOneTokenOnly)
{
    // Two callbacks of one sign-in at the same time: both reach the service, one token is accepted.
    const QString state = begin();
    answer(200, R"({"token": "vesk_once"})");
    auto first = VeskConnectAuth::handleCallback(callback("a", state));
    auto second = VeskConnectAuth::handleCallback(callback("b", state));
    QStringList outcomes{failureOf(std::move(first)), failureOf(std::move(second))};
    outcomes.sort();
    EXPECT_EQ(outcomes, (QStringList{"<succeeded with a token of 9 characters>",
                                     "Sign-in session mismatch. Try signing in again from the app."}));

    // A sign-in begun again while an exchange runs makes the earlier one's answer void.
    const QString earlier = begin();
    auto stale = VeskConnectAuth::handleCallback(callback("c", earlier));
    const QString latest = begin();
    EXPECT_EQ(failureOf(std::move(stale)), "Sign-in session mismatch. Try signing in again from the app.");
    EXPECT_EQ(pendingState(), latest);
}

// The whole round as the application runs it: the browser is sent to the connect page, the service calls back,
// the code is exchanged and the token goes into the real Secret Service.
TEST_F(VeskConnectAuthTest, SignInRoundStoresTheTokenInTheSecretService)
{
    test::SecretServiceSession* secrets = test::SecretServiceSession::instance();
    ASSERT_TRUE(secrets && secrets->isRunning()) << (secrets ? secrets->failure().toStdString() : "not installed");
    test::useSecretServiceKeychain();

    const QString state = begin();
    ASSERT_FALSE(state.isEmpty());
    service.setHandler([&](const test::RecordedRequest& request) -> std::optional<test::ScriptedResponse> {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        if (request.path != kExchangePath || body.value("code") != "one-time-code" || body.value("state") != state)
            return test::ScriptedResponse::json(400, R"({"error": "Unknown code."})");
        return test::ScriptedResponse::json(200, R"({"token": "vesk_round_trip"})");
    });

    const QString token = test::runTask(VeskConnectAuth::handleCallback(callback("one-time-code", state)));
    test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, token));
    test::runTask(Keychain::removeFormerAPITokens());
    EXPECT_EQ(test::runTask(Keychain::loadAPIToken()), QString("vesk_round_trip"));
    EXPECT_FALSE(pendingState().has_value());
    test::runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
}

#include "VeskConnectAuthTests.moc"
