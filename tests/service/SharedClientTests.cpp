// The process's client over the real Secret Service and the real settings store.
#include "ServiceTestSupport.h"

#include "SecretServiceSession.h"
#include "TestHome.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "core/NetworkSession.h"
#include "service/VeskRecorderError.h"
#include "service/VeskRecorderEndpoints.h"
#include "SecretServiceKeychain.h"

namespace vesk {
namespace {

// Started once for the whole program, before the first test.
[[maybe_unused]] test::SecretServiceSession* const secretService = test::SecretServiceSession::install();
[[maybe_unused]] SecretServiceStore* const secretServiceKeychain = test::useSecretServiceKeychain();

TEST(SharedClientTest, SendsTheStoredTokenToTheConfiguredBaseURLUntilSignOut)
{
    ASSERT_NE(secretService, nullptr) << "the Secret Service session was not installed";
    ASSERT_TRUE(secretService->isRunning()) << secretService->failure().toStdString();
    test::TestHome home;
    test::FakeWebService server;
    ASSERT_TRUE(server.start()) << "the fake web service could not listen on 127.0.0.1";
    server.respond("GET", VeskRecorderEndpoints::workspaces,
                   test::ScriptedResponse::json(200, R"([{"id":"w1","slug":"s","name":"Home","space_type":"personal"}])"));

    test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, QStringLiteral(" shared-token-1\n")));
    AppSettings::setApiBaseURL(server.baseUrl().toString());

    VeskRecorderAPI& client = VeskRecorderAPI::shared();
    EXPECT_EQ(&client, &VeskRecorderAPI::shared());
    const auto credentials = test::runTask(client.apiCredentials());
    ASSERT_TRUE(credentials.has_value());
    EXPECT_EQ(*credentials, (VeskAPICredentials{server.baseUrl().toString(), QStringLiteral("shared-token-1")}));

    const auto workspaces = test::runTask(client.fetchWorkspaces(credentials->baseURL, credentials->token));
    ASSERT_EQ(workspaces.size(), 1);
    EXPECT_EQ(workspaces.at(0).name, QStringLiteral("Home"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer shared-token-1");

    test::runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
    EXPECT_FALSE(test::runTask(client.apiCredentials()).has_value());
}

// At quit the program aborts the transfers still under way on the shared session: a caller waiting on one
// finishes with the failure instead of staying suspended.
TEST(SharedClientTest, AbortingTheTransfersEndsARequestThatGetsNoAnswer)
{
    test::FakeWebService server;
    ASSERT_TRUE(server.start());
    test::ScriptedResponse stalled;
    stalled.stall = true;
    server.respond("GET", VeskRecorderEndpoints::usage, stalled);

    bool ended = false;
    bool failed = false;
    const auto wait = [](bool& ended, bool& failed, QString base) -> QCoro::Task<> {
        const QString token = QStringLiteral("token");
        try {
            QCoro::Task<VeskUsageSummary> usage = VeskRecorderAPI::shared().fetchUsage(base, token);
            co_await usage;
        } catch (const VeskRecorderError&) {
            failed = true;
        }
        ended = true;
    };
    QCoro::Task<> request = wait(ended, failed, server.baseUrl().toString());
    ASSERT_TRUE(test::waitUntil([&] { return !server.requests().isEmpty(); })) << "the request never left";
    EXPECT_FALSE(ended);

    NetworkSession::abortTransfers();
    ASSERT_TRUE(test::waitUntil([&] { return ended; })) << "the waiting caller never finished";
    EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace vesk
