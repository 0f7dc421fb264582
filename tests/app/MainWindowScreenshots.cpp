// Opens the main window on the X display it is given, shows each section in turn and saves what the X server
// shows of the window as "<section>.png" in the folder named by its one argument. Run by the main window tests
// against a private Xvfb; the pictures are for people reviewing the window, the tests check they were taken.
#include "app/mainwindow/MainWindowNavigation.h"
#include "app/mainwindow/MainWindowView.h"
#include "platform/AudioSystem.h"
#include "meeting/session/TranscriptionSession.h"
#include "LinuxBackends.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {

void pause(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 2;
    }
    vesk::TranscriptionSession session(nullptr, nullptr, vesk::test::linuxAudio(), vesk::test::linuxSleepInhibitor());
    vesk::MainWindowNavigation navigation;
    vesk::MainWindowServices services;
    services.session = &session;
    services.navigation = &navigation;
    vesk::MainWindowView window(services);
    window.resize(vesk::MainWindowView::minimumContentSize);
    window.show();
    constexpr int kPaintMs = 400;
    for (vesk::MainWindowSection section : vesk::MainWindowSections::allCases()) {
        window.setSelection(section);
        pause(kPaintMs);
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        const QString path = folder.filePath(vesk::MainWindowSections::rawValue(section) + QStringLiteral(".png"));
        if (shot.isNull() || !shot.save(path)) {
            std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
