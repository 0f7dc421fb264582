// The quit progress window on a real X server under openbox: a small message window that can be neither minimised
// nor maximised while the quit waits (openbox draws those buttons on every frame, so the window goes without one).
#include "ChildCommands.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "LineProtocolProcess.h"
#include "ManagedDesktopTest.h"
#include "XvfbServer.h"
#include "app/QuitGuard.h"
#include "app/QuitProgressWindow.h"
#include "app/WorkInProgress.h"
#include "core/Wakeup.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QtGlobal>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const QString quitWindowRole = QStringLiteral("quit-progress-on-x");

// Work that never ends within the test: the window stays up.
class EndlessWork final : public WorkInProgress {
public:
    bool hasWorkToFinish() const override { return true; }
    QCoro::Task<> finishWork() override { co_await qCoro(&m_never, &Wakeup::fired); }

private:
    Wakeup m_never;
};

// The child: requests a quit with work to finish and answers "ready <window>" once the progress window shows.
int runQuitWindow()
{
    EndlessWork work;
    QuitGuard guard(work, [] {});
    QuitProgressWindow window(guard, work);
    guard.requestQuit();
    if (!test::waitUntil([&] { return window.isVisible(); }, 10s))
        return 1;
    test::answerLine(QStringLiteral("ready %1").arg(window.winId()));
    return test::serveCommands([](const QString&) {});
}

[[maybe_unused]] const bool quitWindowRegistered = test::registerChildRole(quitWindowRole, runQuitWindow);

using QuitProgressWindowDesktopTest = test::ManagedDesktopTest;

TEST_F(QuitProgressWindowDesktopTest, TheWindowHasNeitherMinimiseNorMaximise)
{
    test::LineProtocolProcess child;
    const std::optional<QByteArray> ready =
        child.start(QCoreApplication::applicationFilePath(), childOnDesktop(quitWindowRole), "ready");
    ASSERT_TRUE(ready.has_value()) << child.error().toStdString();
    const QString window = QString::fromUtf8(*ready).trimmed();
    ASSERT_FALSE(window.isEmpty());

    // openbox publishes what it allows on a window it manages once it has taken the window on.
    QString allowed;
    ASSERT_TRUE(test::waitUntil([&] {
        allowed = QString::fromUtf8(server->run(QStringLiteral("xprop"),
                                                {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")}));
        return allowed.contains(QLatin1String("_NET_WM_ACTION_MOVE"));
    }, 15s)) << "openbox did not manage the window: " << allowed.toStdString();
    EXPECT_FALSE(allowed.contains(QLatin1String("_NET_WM_ACTION_MAXIMIZE"))) << allowed.toStdString();
    // No frame of the window manager's, so no title bar with a minimise button either.
    const QString extents = QString::fromUtf8(server->run(
        QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")}));
    EXPECT_TRUE(extents.contains(QLatin1String("= 0, 0, 0, 0"))) << extents.toStdString();
}

}  // namespace
