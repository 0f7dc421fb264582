// The whole browser sign-in round on this desktop: the browser's callback starts a second launch of the
// program with the callback URL; that launch hands the URL to the running instance, which exchanges the code
// with the web service and keeps the token in the real Secret Service.
#include "AppTestSupport.h"
#include "EventLoop.h"
#include "GuiHeartbeat.h"
#include "FakeWebService.h"
#include "SecretServiceSession.h"
#include "TestHome.h"
#include "XvfbServer.h"
#include "app/mainwindow/MainWindowNavigation.h"
#include "app/mainwindow/MainWindowView.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "meeting/session/TranscriptionSession.h"
#include "platform/AudioSystem.h"
#include "LinuxBackends.h"
#include "SecretServiceKeychain.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::applicationBinary;

namespace {

[[maybe_unused]] test::SecretServiceSession* const secretService = test::SecretServiceSession::install();
[[maybe_unused]] SecretServiceStore* const secretServiceKeychain = test::useSecretServiceKeychain();

bool instanceListens(const QString& socket)
{
    QLocalSocket probe;
    probe.connectToServer(socket);
    const bool connected = probe.waitForConnected(100);
    probe.abort();
    return connected;
}

}  // namespace

TEST(SignInRound, CallbackUrlFromASecondLaunchSignsTheRunningInstanceIn)
{
    ASSERT_TRUE(secretService && secretService->isRunning()) << "no Secret Service for the test";
    test::TestHome home;
    test::FakeWebService service;
    ASSERT_TRUE(service.start());
    service.respond("POST", "/api/recorder/connect/exchange",
                    test::ScriptedResponse::json(200, R"({"token":"vesk_round_trip_token"})"));
    test::runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));

    const QString state = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    AppSettings::setApiBaseURL(service.baseUrl().toString());
    SettingsStore::setValue(SettingsKeys::connectPendingState, state);

    const QString socket = home.path() + "/instance.socket";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VESK_INSTANCE_SOCKET", socket);
    QProcess running;
    running.setProcessEnvironment(env);
    running.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    running.start(applicationBinary(), {});
    ASSERT_TRUE(running.waitForStarted(5000));
    ASSERT_TRUE(test::waitUntil([&] { return instanceListens(socket); })) << "the application did not start listening";

    QProcess callback;
    callback.setProcessEnvironment(env);
    callback.start(applicationBinary(), {"veskassistant://connect?code=one-time-c0de&state=" + state});
    ASSERT_TRUE(callback.waitForFinished(10000));
    EXPECT_EQ(callback.exitCode(), 0);

    // Generous: on a loaded machine the keyring's first write creates its collection.
    ASSERT_TRUE(test::waitUntil([&] {
        return test::runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)) == QString("vesk_round_trip_token");
    }, std::chrono::seconds(45))) << "the token never reached the Secret Service; exchange requests seen: "
                                  << service.requests().size();
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(requests[0].body).object();
    EXPECT_EQ(body.value("code").toString(), "one-time-c0de");
    EXPECT_EQ(body.value("state").toString(), state);
    // The state is used up by the successful exchange.
    EXPECT_FALSE(SettingsStore::stringValue(SettingsKeys::connectPendingState).has_value());

    running.terminate();
    running.waitForFinished(5000);
    test::runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
}

// A keyring that does not answer, stopped or locked, must not hold the window back: it shows at once while the
// GUI thread keeps running, and its account footer settles on the store's answer (a locked item reads as absent).
TEST(MainWindow, ShowsAtOnceWhileTheKeyringIsSlowOrLocked)
{
    ASSERT_TRUE(secretService && secretService->isRunning());
    test::TestHome home;
    test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, "vesk_window_token"));
    const struct {
        const char* name;
        bool lock;
        bool signedIn;
    } cases[] = {{"stopped keyring", false, true}, {"locked keyring", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lock) {
            ASSERT_TRUE(secretService->lockDefaultCollection()) << secretService->failure().toStdString();
        } else {
            secretService->pauseKeyring();
        }

        test::GuiHeartbeat heartbeat;
        TranscriptionSession session(nullptr, nullptr, test::linuxAudio(), test::linuxSleepInhibitor());
        MainWindowNavigation navigation;
        MainWindowServices services;
        services.session = &session;
        services.navigation = &navigation;
        MainWindowView window(services);
        window.show();
        EXPECT_TRUE(window.isVisible());
        if (!c.lock) {
            EXPECT_TRUE(session.account().isCheckingSignIn());
            test::waitUntil([] { return false; }, std::chrono::milliseconds(1000));
            EXPECT_TRUE(session.account().isCheckingSignIn()) << "a stopped keyring cannot have answered";
            secretService->resumeKeyring();
        }
        ASSERT_TRUE(test::waitUntil([&] { return !session.account().isCheckingSignIn(); }, std::chrono::seconds(45)));
        EXPECT_TRUE(heartbeat.keptBeating()) << "longest pause of the GUI thread: " << heartbeat.longestGapMs() << " ms";
        // The footer is rebuilt on each change; the widgets it replaced go at the next turn of the loop.
        ASSERT_TRUE(test::waitUntil([&] {
            const auto* connected = window.accountFooter()->findChild<QLabel*>("connectedLabel");
            const auto* signIn = window.accountFooter()->findChild<QPushButton*>("footerSignIn");
            return c.signedIn ? connected && !signIn : signIn && !connected;
        })) << "the footer did not settle on " << (c.signedIn ? "signed in" : "signed out");
        if (c.lock) {
            ASSERT_TRUE(secretService->unlockDefaultCollection()) << secretService->failure().toStdString();
        }
    }
    test::runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
}

TEST(Application, ShowsItsWindowWhileTheKeyringDoesNotAnswer)
{
    ASSERT_TRUE(secretService && secretService->isRunning());
    test::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.start()) << qPrintable(xvfb.error());
    test::TestHome home;
    const QProcessEnvironment env = test::desktopEnvironment(xvfb, home);
    secretService->pauseKeyring();
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(applicationBinary(), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    // The keyring takes 20 s per unanswered call and start-up reads it up to four times: the window must not wait.
    const QByteArray windows = test::waitForMainWindow(xvfb);
    secretService->resumeKeyring();
    EXPECT_FALSE(windows.isEmpty()) << "no window while the keyring was stopped; stderr: "
                                              << app.readAllStandardError().constData();
    app.terminate();
    app.waitForFinished(5000);
}
