// Saves what the X display named by DISPLAY shows, the whole screen, as the PNG file named by its one argument.
// The desktop tests take their pictures with it, for people reviewing what a user sees. Started without an
// argument it stays on the display and saves a picture for each file name read from standard input, answering
// "picture ok" or "picture failed" a line each: a state that lasts a moment is caught without the start of a
// program in between.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

bool saveScreen(const QString& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
    return !shot.isNull() && shot.save(path);
}

}  // namespace

int main(int argc, char** argv)
{
    // The picture is of the X display, whatever platform the calling tests use for themselves.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [<file.png>]\n", argv[0]);
        return 2;
    }
    if (argc == 1) {
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
            std::string line;
            if (!std::getline(std::cin, line)) {
                app.quit();
                return;
            }
            std::printf(saveScreen(QString::fromStdString(line)) ? "picture ok\n" : "picture failed\n");
            std::fflush(stdout);
        });
        std::printf("ready\n");
        std::fflush(stdout);
        return app.exec();
    }
    if (!saveScreen(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
