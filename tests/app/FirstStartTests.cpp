// What a new user meets first, on a desktop like theirs: a 1440×900 screen under openbox, with a panel at the
// bottom that reserves its edge (trayer as a dock with a partial strut), and an empty home folder. The program's
// windows must lie inside the area the window manager leaves free, the model set-up must stay above the main
// window it belongs to and say what it is, the main window must come back where it was, and a second launch must
// bring the main window back to the front.
#include "AppTestSupport.h"
#include "DesktopProbe.h"
#include "EventLoop.h"
#include "OpenboxWindowManager.h"
#include "ProcessLines.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "XvfbServer.h"
#include "config/AppSettings.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

constexpr QSize screenSize{1440, 900};
constexpr int panelHeight = 24;
const QStringList bottomPanel = {"--edge", "bottom", "--align", "right", "--widthtype", "request", "--height",
                                 QString::number(panelHeight), "--SetDockType", "true", "--SetPartialStrut", "true",
                                 "--expand", "false"};
// The set-up names itself; Qt adds the program's name after a dash, as a desktop's window list shows it.
constexpr auto setupTitle = "On-device transcription setup \u2014 Vesk Assistant";
constexpr auto mainTitle = "Vesk Assistant";

using test::OwnedProcess;

class FirstStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.start(screenSize.width(), screenSize.height())) << qPrintable(xvfb.error());
        ASSERT_TRUE(windowManager.start()) << qPrintable(windowManager.error());
        // The panel comes once the window manager has published its work area: a dock mapped while openbox is
        // still starting may never have its strut taken off the work area.
        ASSERT_TRUE(test::waitUntil([&] { return !probe.workArea().isEmpty(); }, 30s))
            << "the window manager published no work area";
        panel.process.setProcessEnvironment(test::desktopEnvironment(xvfb, home));
        panel.process.start("trayer", bottomPanel);
        ASSERT_TRUE(panel.process.waitForStarted(10000)) << "the panel did not start";
        // The window manager leaves the panel's edge out of the work area once it manages the panel.
        ASSERT_TRUE(test::waitUntil([&] { return probe.workArea().height() == screenSize.height() - panelHeight; }, 30s))
            << "the panel reserved no edge; work area " << probe.workArea();
    }

    void startProgram(OwnedProcess& program)
    {
        program.process.setProcessEnvironment(test::desktopEnvironment(xvfb, home));
        program.process.setProcessChannelMode(QProcess::MergedChannels);
        program.process.start(test::applicationBinary(), QStringList{});
        ASSERT_TRUE(program.process.waitForStarted(10000));
    }

    std::optional<quint64> awaitWindow(const char* title)
    {
        std::optional<quint64> window;
        test::waitUntil([&] {
            window = probe.windowTitled(QString::fromUtf8(title));
            return window && probe.isViewable(*window);
        }, 60s);
        return window;
    }

    // Waits a while for the window manager to settle the window, then says whether its frame lies in the work area.
    bool staysInsideTheWorkArea(quint64 window)
    {
        return test::waitUntil([&] { return probe.workArea().contains(probe.frameRect(window)); }, 10s);
    }

    static void quit(OwnedProcess& program)
    {
        program.process.terminate();
        ASSERT_TRUE(program.process.waitForFinished(30000)) << "the program did not end after SIGTERM";
        EXPECT_EQ(program.process.exitCode(), 0) << program.process.readAll().constData();
    }

    test::TestHome home;
    test::XvfbServer xvfb;
    test::OpenboxWindowManager windowManager{xvfb};
    test::DesktopProbe probe{xvfb};
    OwnedProcess panel;
};

}  // namespace

TEST_F(FirstStart, WindowsOpenInsideTheFreeAreaWithTheSetUpAboveTheMainWindow)
{
    // Stored by an earlier run on a taller screen: it would run off the bottom of this one.
    AppSettings::setMainWindowGeometry(QRect(300, 335, 900, 700));
    OwnedProcess program;
    startProgram(program);
    const std::optional<quint64> main = awaitWindow(mainTitle);
    ASSERT_TRUE(main) << "no main window";
    const std::optional<quint64> setup = awaitWindow(setupTitle);
    ASSERT_TRUE(setup) << "no window titled \"" << setupTitle << "\" for the model set-up; the desktop shows "
                       << probe.titles().join(" | ").toStdString();

    EXPECT_TRUE(staysInsideTheWorkArea(*main)) << probe.frameRect(*main) << " outside " << probe.workArea();
    EXPECT_TRUE(staysInsideTheWorkArea(*setup)) << probe.frameRect(*setup) << " outside " << probe.workArea();
    EXPECT_EQ(probe.transientFor(*setup), main) << "the set-up is not transient for the main window";
    const QList<quint64> stacking = probe.stacking();
    EXPECT_GT(stacking.indexOf(*setup), stacking.indexOf(*main)) << "the set-up is stacked under the main window";
    EXPECT_FALSE(probe.screenshot(QStringLiteral("first-start")).isEmpty());
    quit(program);
}

TEST_F(FirstStart, MainWindowComesBackWhereItWasAndASecondLaunchBringsItForward)
{
    OwnedProcess program;
    startProgram(program);
    std::optional<quint64> main = awaitWindow(mainTitle);
    ASSERT_TRUE(main) << "no main window";
    ASSERT_TRUE(awaitWindow(setupTitle)) << "no model set-up";
    // The user moves and sizes the window, then quits.
    xvfb.run("xdotool", {"windowsize", QString::number(*main), "1000", "640"});
    xvfb.run("xdotool", {"windowmove", QString::number(*main), "120", "90"});
    QRect moved;
    ASSERT_TRUE(test::waitUntil([&] {
        moved = probe.clientRect(*main);
        return moved.size() == QSize(1000, 640) && moved.x() >= 120 && moved.x() < 140;
    }, 20s)) << "the window manager did not move the window: " << probe.clientRect(*main);
    // The program learns of the move through its own queue of window events: it has kept the place once it says so.
    EXPECT_TRUE(test::waitUntil([&] { return AppSettings::mainWindowGeometry() == moved; }, 20s))
        << "kept " << AppSettings::mainWindowGeometry().value_or(QRect()) << " instead of " << moved;
    quit(program);

    OwnedProcess again;
    startProgram(again);
    main = awaitWindow(mainTitle);
    ASSERT_TRUE(main) << "no main window after the restart";
    EXPECT_TRUE(test::waitUntil([&] { return probe.clientRect(*main) == moved; }, 20s))
        << probe.clientRect(*main) << " instead of " << moved;

    // Another application's window covers it; launching the program again brings the main window to the front.
    OwnedProcess cover;
    cover.process.setProcessEnvironment(test::desktopEnvironment(xvfb, home));
    cover.process.start("xmessage", {"-geometry", "1400x860+0+0", "covering"});
    ASSERT_TRUE(cover.process.waitForStarted(10000));
    const std::optional<quint64> covering = awaitWindow("xmessage");
    ASSERT_TRUE(covering) << "the covering window did not show";
    // The user clicks it: a window manager may stack a new window that did not take focus under the focused one.
    // On a busy desktop the manager may not have taken the new window on yet and ignores the click, so it is clicked
    // again until it is on top.
    ASSERT_TRUE(test::waitUntil([&] {
        xvfb.run("xdotool", {"windowactivate", QString::number(*covering)});
        const QList<quint64> stacking = probe.stacking();
        return stacking.indexOf(*covering) > stacking.indexOf(*main);
    }, 20s)) << "the covering window did not come above the main window";

    OwnedProcess second;
    startProgram(second);
    ASSERT_TRUE(second.process.waitForFinished(30000));
    EXPECT_EQ(second.process.exitCode(), 0) << "the second launch did not reach the running program";
    EXPECT_TRUE(test::waitUntil([&] {
        const QList<quint64> stacking = probe.stacking();
        return stacking.indexOf(*main) > stacking.indexOf(*covering);
    }, 20s)) << "the main window stayed under the other window";
    quit(again);
}
