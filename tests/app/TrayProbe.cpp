// A program for the tray-host test: sets the tray item up for a real meeting session on the display it is given
// and reports, one line at a time on standard output, the icon's geometry once a tray host embeds it and the
// popover's geometry whenever it opens or closes.
#include "app/tray/MenuBarController.h"
#include "app/tray/MenuBarPopover.h"
#include "meeting/session/TranscriptionSession.h"
#include "platform/AudioSystem.h"
#include "LinuxBackends.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>

namespace {

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString rectText(const QRect& r)
{
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    vesk::TranscriptionSession session(nullptr, nullptr, vesk::test::linuxAudio(), vesk::test::linuxSleepInhibitor());
    vesk::MenuBarController& controller = vesk::MenuBarController::shared();
    controller.setup(session, {});
    say(QStringLiteral("ready tray=%1").arg(controller.trayAvailable() ? 1 : 0));

    QRect lastIcon;
    bool popoverShown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QRect icon = controller.statusItem()->geometry();
        if (icon.isValid() && !icon.isEmpty() && icon != lastIcon) {
            lastIcon = icon;
            say(QStringLiteral("icon ") + rectText(icon));
        }
        if (controller.isPopoverShown() != popoverShown) {
            popoverShown = controller.isPopoverShown();
            say(popoverShown ? QStringLiteral("popover ") + rectText(controller.popover()->frameGeometry())
                             : QStringLiteral("popover-closed"));
        }
    });
    poll.start(100);
    return app.exec();
}
