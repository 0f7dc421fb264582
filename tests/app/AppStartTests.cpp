// The real program started on a real X server beside a running tray host: the meeting session, the tray item it
// sets up, the dictation feature and the main window all come up, and a termination signal ends the program
// through its quit guard (an orderly exit) instead of killing it.
#include "AppTestSupport.h"
#include "EventLoop.h"
#include "ProcessLines.h"
#include "SecretServiceSession.h"
#include "TestHome.h"
#include "XvfbServer.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] test::SecretServiceSession* const secretService = test::SecretServiceSession::install();

const QStringList trayerArguments = {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                                     "--SetDockType", "false", "--expand", "false"};

// Ends a helper process the test started, whatever happened to the test.
struct OwnedProcess {
    QProcess process;
    ~OwnedProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(5000);
    }
};

}  // namespace

TEST(ApplicationStart, BringsUpTheTrayDictationAndWindowAndQuitsThroughTheGuardOnSigterm)
{
    ASSERT_TRUE(secretService && secretService->isRunning()) << "no Secret Service for the test";
    test::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.start()) << qPrintable(xvfb.error());
    test::TestHome home;
    const QProcessEnvironment env = test::desktopEnvironment(xvfb, home);

    OwnedProcess trayer;
    trayer.process.setProcessEnvironment(env);
    trayer.process.start("trayer", trayerArguments);
    ASSERT_TRUE(trayer.process.waitForStarted(10000)) << "the tray host did not start";
    const QByteArray panel = xvfb.run("xdotool", {"search", "--sync", "--name", "^panel$"}, 20000).trimmed();
    ASSERT_FALSE(panel.isEmpty()) << "the tray host shows no panel";

    OwnedProcess app;
    app.process.setProcessEnvironment(env);
    app.process.setProcessChannelMode(QProcess::MergedChannels);
    app.process.start(test::applicationBinary(), QStringList{});
    ASSERT_TRUE(app.process.waitForStarted(10000));

    // The dictation feature listens for its hotkey once the session has handed itself over.
    EXPECT_FALSE(test::awaitProcessLine(app.process, "DictationHotkey: Dictation hotkey tap started", 60s).isEmpty())
        << "the dictation hotkey never started";
    const QByteArray windows =
        xvfb.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Vesk Assistant$"}, 20000);
    EXPECT_FALSE(windows.trimmed().isEmpty()) << "no visible main window";
    // The tray controller, set up once at the session's request, put its icon into the host's panel.
    const QString panelId = QString::fromLatin1(panel.split('\n').first());
    EXPECT_TRUE(test::waitUntil(
        [&] { return xvfb.run("xwininfo", {"-tree", "-id", panelId}).contains("\"Vesk Assistant\""); }, 30s))
        << "the tray icon was not embedded in the tray host";

    app.process.terminate();
    ASSERT_TRUE(app.process.waitForFinished(30000)) << "the program did not end after SIGTERM";
    const QByteArray rest = app.process.readAll();
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << "SIGTERM killed the program: " << rest.constData();
    EXPECT_EQ(app.process.exitCode(), 0) << rest.constData();
    EXPECT_TRUE(rest.contains("SessionEnd: Asked to end by a signal")) << rest.constData();
}
