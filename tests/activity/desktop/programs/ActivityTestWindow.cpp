// A window of our own for the activity desktop tests: its class and title come from the environment (the title
// hex-encoded UTF-8, so that any text survives), and it says "ready" once it is on screen. Ends when its input
// closes.
#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication::setApplicationName(qEnvironmentVariable("VESK_TEST_WINDOW_CLASS", QStringLiteral("VeskTestWindow")));
    QApplication app(argc, argv);
    const QString title = QString::fromUtf8(QByteArray::fromHex(qgetenv("VESK_TEST_WINDOW_TITLE")));
    QLabel window(title);
    window.setWindowTitle(title);
    window.resize(320, 120);
    window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QApplication::quit();
    });
    QTimer::singleShot(0, &window, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
