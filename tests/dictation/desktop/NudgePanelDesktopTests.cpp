// The typing nudge's panel on a real X server under openbox, which composites nothing: the panel runs in a child
// process on that server (this program runs offscreen) and reports what the screen shows at its corners.
#include "ChildRole.h"
#include "EventLoop.h"
#include "LineProtocolProcess.h"
#include "LinuxBackends.h"
#include "ManagedDesktopTest.h"
#include "WindowCorners.h"
#include "XvfbServer.h"
#include "dictation/desktop/DictationTypingNudgeController.h"
#include "programs/LineCommands.h"
#include "widgets/FloatingPanel.h"

#include <QApplication>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const QString nudgeRole = QStringLiteral("typing-nudge-on-x");

// The child: shows the nudge and answers "ready <window>"; for each "corners" line, "corners composited=<0|1>"
// and the colours at the panel's corners and its left edge.
int runNudge()
{
    // The panel takes its shape from the desktop's windows, which the program chooses as here.
    FloatingPanel::setDesktopWindows(&test::linuxWindows());
    DictationTypingNudgeController controller;
    controller.show(QStringLiteral("Right Alt"), [] {}, [] {});
    test::onEachInputLine(*qApp, [&](const QByteArray& line) {
        if (line != "corners")
            return;
        test::answer(QStringLiteral("corners composited=%1 %2")
                         .arg(int(test::linuxWindows().isCompositing()))
                         .arg(test::windowCornerColours(controller.panel()).join(QLatin1Char(' ')))
                         .toUtf8());
    });
    test::answer("ready " + QByteArray::number(controller.panel()->winId()));
    return QApplication::exec();
}

[[maybe_unused]] const bool nudgeRegistered = test::registerChildRole(nudgeRole, runNudge);

using NudgePanelDesktopTest = test::ManagedDesktopTest;

TEST_F(NudgePanelDesktopTest, WithoutACompositorThePanelHasNoBlackCorners)
{
    test::LineProtocolProcess nudge;
    const std::optional<QByteArray> ready =
        nudge.start(QCoreApplication::applicationFilePath(), childOnDesktop(nudgeRole), "ready");
    ASSERT_TRUE(ready.has_value()) << nudge.error().toStdString();

    // Once drawn, every corner shows the panel's own background, as its edge does; a transparent
    // pixel, which nothing blends here, would read black.
    QString corners;
    const bool square = test::waitUntil([&] {
        const std::optional<QByteArray> line = nudge.request("corners", "corners");
        corners = line ? QString::fromUtf8(*line).trimmed() : QString();
        const QStringList colours = corners.section(QLatin1Char(' '), 1).split(QLatin1Char(' '));
        return colours.size() == 5 && !colours.contains(QStringLiteral("#000000"))
               && colours.count(colours.last()) == 5;
    }, 15s);
    EXPECT_TRUE(corners.startsWith(QStringLiteral("composited=0"))) << corners.toStdString();
    EXPECT_TRUE(square) << "corners unlike the panel: " << corners.toStdString();
    nudge.stop();
}

}  // namespace
