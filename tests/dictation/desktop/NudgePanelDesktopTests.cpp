// The typing nudge's panel on a real X server under openbox, which composites nothing: the panel runs in a child
// process on that server (this program runs offscreen) and reports what the screen shows at its corners.
#include "ChildRole.h"
#include "EventLoop.h"
#include "LineProtocolProcess.h"
#include "ManagedDesktopTest.h"
#include "XvfbServer.h"
#include "dictation/desktop/DictationTypingNudgeController.h"
#include "platform/DesktopCompositing.h"
#include "programs/LineCommands.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const QString nudgeRole = QStringLiteral("typing-nudge-on-x");

// The child: shows the nudge and answers "ready <window>"; for each "corners" line, "corners composited=<0|1>"
// and the colours at the panel's four corner pixels and one pixel inside the middle of its left edge.
int runNudge()
{
    DictationTypingNudgeController controller;
    controller.show(QStringLiteral("Right Alt"), [] {}, [] {});
    test::onEachInputLine(*qApp, [&](const QByteArray& line) {
        if (line != "corners")
            return;
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect frame = controller.panel()->frameGeometry();
        QStringList colours;
        for (const QPoint& at : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight(),
                                 QPoint(frame.left() + 1, frame.center().y())})
            colours.append(screen.pixelColor(at).name());
        test::answer(QStringLiteral("corners composited=%1 %2")
                         .arg(int(DesktopCompositing::isActive()))
                         .arg(colours.join(QLatin1Char(' ')))
                         .toUtf8());
    });
    test::answer("ready " + QByteArray::number(controller.panel()->winId()));
    return QApplication::exec();
}

[[maybe_unused]] const bool nudgeRegistered = test::registerChildRole(nudgeRole, runNudge);

using NudgePanelDesktopTest = test::ManagedDesktopTest;

TEST_F(NudgePanelDesktopTest, WithoutACompositorThePanelHasNoBlackCorners)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VESK_TEST_ROLE"), nudgeRole);
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    test::LineProtocolProcess nudge;
    const std::optional<QByteArray> ready = nudge.start(QCoreApplication::applicationFilePath(), environment, "ready");
    ASSERT_TRUE(ready.has_value()) << nudge.error().toStdString();

    // Once drawn, every corner shows the panel's own background, as the inside of its edge does; a transparent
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
