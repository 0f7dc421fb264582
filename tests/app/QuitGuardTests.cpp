#include "AppShellBus.h"
#include "Artefacts.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeLogind.h"
#include "WidgetFit.h"
#include "app/QuitGuard.h"
#include "app/QuitProgressWindow.h"
#include "app/WorkInProgress.h"
#include "core/Error.h"
#include "core/Wakeup.h"
#include "platform/linux/LinuxSessionEndMonitor.h"

#include <QCoroSignal>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <csignal>
#include <stdexcept>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// Work in progress as the test scripts it; `events` records the order of what happened.
class ScriptedWork final : public WorkInProgress {
public:
    enum class Ending { atOnce, whenReleased, withError, withException };

    bool hasWorkToFinish() const override { return hasWork; }
    QCoro::Task<> finishWork() override
    {
        events << "finish started";
        if (ending == Ending::withError)
            throw Error("The disk is full.");
        if (ending == Ending::withException)
            throw std::runtime_error("out of memory");
        if (ending != Ending::atOnce) {
            auto wakeup = release;  // shared: outlives a guard that gave up waiting
            if (!wakeup->hasFired())
                co_await qCoro(wakeup.get(), &Wakeup::fired);
        }
        events << "finish done";
    }
    void giveUp() override { events << "gave up"; }

    bool hasWork = true;
    Ending ending = Ending::atOnce;
    std::shared_ptr<Wakeup> release = std::make_shared<Wakeup>();
    QStringList events;
};

TEST(QuitGuard, QuitsOnceAfterTheWorkIsFinishedOrHasFailed)
{
    struct Case {
        const char* name;
        bool hasWork;
        ScriptedWork::Ending ending;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing to finish", false, ScriptedWork::Ending::atOnce, {"quit"}},
        {"work that finishes", true, ScriptedWork::Ending::atOnce, {"finish started", "finish done", "quit"}},
        // The program leaves without the work: it is given up as after a time-out.
        {"work that fails", true, ScriptedWork::Ending::withError, {"finish started", "gave up", "quit"}},
        {"work that throws", true, ScriptedWork::Ending::withException, {"finish started", "gave up", "quit"}},
    };
    for (const Case& c : cases) {
        test::FakeClock clock;
        ScriptedWork work;
        work.hasWork = c.hasWork;
        work.ending = c.ending;
        QuitGuard guard(work, [&] { work.events << "quit"; });
        guard.requestQuit();
        guard.requestQuit();
        test::settle();
        EXPECT_EQ(work.events.join(", ").toStdString(), c.expected.join(", ").toStdString()) << c.name;
        EXPECT_TRUE(guard.isQuitting()) << c.name;
    }
}

TEST(QuitGuard, WaitsForTheWorkAndStartsItOnlyOnce)
{
    test::FakeClock clock;
    ScriptedWork work;
    work.ending = ScriptedWork::Ending::whenReleased;
    QuitGuard guard(work, [&] { work.events << "quit"; });
    QSignalSpy quitting(&guard, &QuitGuard::quittingChanged);
    guard.requestQuit();
    test::settle();
    clock.advance(QuitGuard::kFinishWorkLimit - 1ms);
    guard.requestQuit();  // a second Quit while saving
    test::settle();
    EXPECT_EQ(work.events, QStringList{"finish started"});
    work.release->fire();
    test::settle();
    EXPECT_EQ(work.events, (QStringList{"finish started", "finish done", "quit"}));
    EXPECT_EQ(quitting.size(), 1);
}

// A quit that waits for a meeting says so in a window of its own until the work is saved; a quit with nothing to
// finish shows nothing.
TEST(QuitGuard, AWindowSaysTheMeetingIsFinishingWhileTheQuitWaits)
{
    test::FakeClock clock;
    for (const bool hasWork : {true, false}) {
        ScriptedWork work;
        work.hasWork = hasWork;
        work.ending = ScriptedWork::Ending::whenReleased;
        QuitGuard guard(work, [&] { work.events << "quit"; });
        QuitProgressWindow window(guard, work);
        EXPECT_FALSE(window.isVisible());
        guard.requestQuit();
        test::settle();
        EXPECT_EQ(window.isVisible(), hasWork) << "work to finish: " << hasWork;
        if (!hasWork)
            continue;
        EXPECT_FALSE(work.events.contains("quit"));
        const auto* message = window.findChild<QLabel*>("quitProgressMessage");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), QString::fromUtf8("Finishing the meeting\u2026"));
        const QStringList faults = test::widgetsThatDoNotFit(window);
        EXPECT_TRUE(faults.isEmpty()) << test::fitReport(faults).toStdString();
        test::saveArtefact(window, QStringLiteral("walk"), QStringLiteral("quit-progress-while-recording"));
        work.release->fire();
        test::settle();
        EXPECT_TRUE(work.events.contains("quit"));
        EXPECT_FALSE(window.isVisible()) << "the window outlived the wait";
    }
}

TEST(QuitGuard, QuitsAnywayWhenTheWorkOutlastsTheLimit)
{
    test::FakeClock clock;
    ScriptedWork work;
    work.ending = ScriptedWork::Ending::whenReleased;
    QuitGuard guard(work, [&] { work.events << "quit"; });
    guard.requestQuit();
    test::settle();
    clock.advance(QuitGuard::kFinishWorkLimit - 1ms);
    test::settle();
    EXPECT_EQ(work.events, QStringList{"finish started"});
    clock.advance(1ms);
    test::settle();
    EXPECT_EQ(work.events, (QStringList{"finish started", "gave up", "quit"}));
    // Work that ends after the guard gave up on it does not quit a second time; ending it here also keeps it from
    // outliving the test.
    work.release->fire();
    test::settle();
    EXPECT_EQ(work.events, (QStringList{"finish started", "gave up", "quit", "finish done"}));
}

TEST(QuitGuard, ATerminationSignalSavesTheWorkBeforeQuitting)
{
    ScriptedWork work;
    work.ending = ScriptedWork::Ending::whenReleased;
    bool quit = false;
    {
        LinuxSessionEndMonitor monitor{QDBusConnection(QString())};  // no system bus: signals only
        QuitGuard guard(work, [&] { quit = true; });
        guard.watch(monitor);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(test::waitUntil([&] { return work.events.contains("finish started"); }, 20s))
            << "the signal was not noticed";
        EXPECT_FALSE(quit);
        work.release->fire();
        EXPECT_TRUE(test::waitUntil([&] { return quit; }, 20s));
    }
    struct sigaction restored = {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &restored), 0);
    EXPECT_EQ(restored.sa_handler, SIG_DFL) << "the former handler is put back";
}

TEST(QuitGuard, ASystemShutdownIsHeldOffUntilTheWorkIsSaved)
{
    ASSERT_TRUE(test::appShellBus().isRunning()) << "no private session bus";
    test::FakeLogind logind(test::appShellBus().address(), "fake-logind");
    ASSERT_TRUE(logind.start()) << logind.failure().toStdString();
    const QString clientName = "session-end-client";
    QDBusConnection bus = QDBusConnection::connectToBus(test::appShellBus().address(), clientName);
    ASSERT_TRUE(bus.isConnected());
    {
        ScriptedWork work;
        work.ending = ScriptedWork::Ending::whenReleased;
        bool quit = false;
        LinuxSessionEndMonitor monitor(bus);
        QSignalSpy taken(&monitor, &LinuxSessionEndMonitor::shutdownDelayTaken);
        QuitGuard guard(work, [&] { quit = true; });
        guard.watch(monitor);
        ASSERT_TRUE(test::waitUntil([&] { return taken.size() == 1; }, 20s)) << "no delay lock was taken";
        EXPECT_EQ(logind.inhibitCalls(),
                  QStringList{"shutdown|Vesk Assistant|Saving a meeting or dictation in progress|delay"});
        EXPECT_TRUE(logind.isInhibited());

        logind.prepareForShutdown(true);
        ASSERT_TRUE(test::waitUntil([&] { return work.events.contains("finish started"); }, 20s));
        EXPECT_TRUE(logind.isInhibited()) << "the lock went before the work was saved";
        EXPECT_FALSE(quit);
        work.release->fire();
        ASSERT_TRUE(test::waitUntil([&] { return quit; }, 20s));
        EXPECT_FALSE(logind.isInhibited()) << "the shutdown is still held off";

        logind.prepareForShutdown(false);  // called off: the next shutdown is held off again
        ASSERT_TRUE(test::waitUntil([&] { return taken.size() == 2; }, 20s));
        EXPECT_TRUE(logind.isInhibited());
    }
    QDBusConnection::disconnectFromBus(clientName);
}

}  // namespace
