// The real program started on a real X server beside a running tray host: the meeting session, the tray item it
// sets up, the background start it runs (the signed-in session asks the web service for the calendar and the
// usage), the dictation feature and the main window all come up, and a termination signal ends the program
// through its quit guard (an orderly exit) instead of killing it.
#include "AgedFile.h"
#include "AppTestSupport.h"
#include "EventLoop.h"
#include "FakeWebService.h"
#include "ProcessLines.h"
#include "SecretServiceSession.h"
#include "TestHome.h"
#include "XvfbServer.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "core/AppPaths.h"
#include "service/VeskRecorderEndpoints.h"
#include "SecretServiceKeychain.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] test::SecretServiceSession* const secretService = test::SecretServiceSession::install();
[[maybe_unused]] SecretServiceStore* const secretServiceKeychain = test::useSecretServiceKeychain();

const QStringList trayerArguments = {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                                     "--SetDockType", "false", "--expand", "false"};

using test::OwnedProcess;

}  // namespace

// The requests the web service received for one endpoint.
qsizetype requestsFor(const test::FakeWebService& service, const char* path)
{
    qsizetype count = 0;
    for (const test::RecordedRequest& request : service.requests())
        count += request.path == QLatin1String(path) ? 1 : 0;
    return count;
}

TEST(ApplicationStart, BringsUpTheTrayDictationAndWindowAndQuitsThroughTheGuardOnSigterm)
{
    ASSERT_TRUE(secretService && secretService->isRunning()) << "no Secret Service for the test";
    test::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.start()) << qPrintable(xvfb.error());
    test::TestHome home;
    const QProcessEnvironment env = test::desktopEnvironment(xvfb, home);
    // Signed in against a web service of the test's own.
    test::FakeWebService service;
    ASSERT_TRUE(service.start());
    AppSettings::setApiBaseURL(service.baseUrl().toString());
    test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, "vesk_start_token"));

    OwnedProcess trayer;
    trayer.process.setProcessEnvironment(env);
    trayer.process.start("trayer", trayerArguments);
    ASSERT_TRUE(trayer.process.waitForStarted(10000)) << "the tray host did not start";
    const QByteArray panel = xvfb.searchWindows({"--name", "^panel$"}, 20000);
    ASSERT_FALSE(panel.isEmpty()) << "the tray host shows no panel";

    // A write killed before its rename left a temporary copy of a store two minutes ago: the start removes it,
    // and a name the writer never makes stays.
    const QString leftover = AppPaths::dataRoot() + QStringLiteral("/Notes/notes.json.tmp-k2v9q1x0");
    const QString notALeftover = AppPaths::dataRoot() + QStringLiteral("/Notes/notes.json.tmp-k2v9q1x0.txt");
    ASSERT_TRUE(test::writeAgedFile(leftover, 120));
    ASSERT_TRUE(test::writeAgedFile(notALeftover, 120));

    OwnedProcess app;
    app.process.setProcessEnvironment(env);
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.start(test::applicationBinary(), QStringList{});
    ASSERT_TRUE(app.process.waitForStarted(10000));

    // The dictation feature listens for its hotkey once the session has handed itself over.
    EXPECT_FALSE(test::awaitProcessLine(app.process, "DictationHotkey: Dictation hotkey tap started", 60s).isEmpty())
        << "the dictation hotkey never started";
    EXPECT_FALSE(test::waitForMainWindow(xvfb).isEmpty()) << "no visible main window";
    EXPECT_FALSE(QFileInfo::exists(leftover)) << "the start left a killed write's temporary file";
    EXPECT_TRUE(QFileInfo::exists(notALeftover));
    // The tray controller, set up once at the session's request, put its icon into the host's panel.
    const QString panelId = QString::fromLatin1(panel.split('\n').first());
    EXPECT_TRUE(test::waitUntil(
        [&] { return xvfb.run("xwininfo", {"-tree", "-id", panelId}).contains("\"Vesk Assistant\""); }, 30s))
        << "the tray icon was not embedded in the tray host";
    // The tray's set-up ran the session's background start: the calendar and the usage were asked for.
    EXPECT_TRUE(test::waitUntil([&] {
        return requestsFor(service, VeskRecorderEndpoints::calendarEvent) > 0
            && requestsFor(service, VeskRecorderEndpoints::usage) > 0;
    }, 60s)) << "the background start never reached the web service; requests: " << service.requests().size();

    app.process.terminate();
    ASSERT_TRUE(app.process.waitForFinished(30000)) << "the program did not end after SIGTERM";
    const QByteArray rest = app.process.readAll();
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << "SIGTERM killed the program: " << rest.constData();
    EXPECT_EQ(app.process.exitCode(), 0) << rest.constData();
    EXPECT_TRUE(rest.contains("SessionEnd: Asked to end by a signal")) << rest.constData();
    test::runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
}
