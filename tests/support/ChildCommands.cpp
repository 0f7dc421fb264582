#include "ChildCommands.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace vesk::test {

void answerLine(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int serveCommands(const std::function<void(const QString& command)>& handle)
{
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &commands, [&] {
        char buffer[256];
        if (!std::fgets(buffer, sizeof buffer, stdin)) {
            commands.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        handle(QString::fromUtf8(buffer).trimmed());
    });
    return QCoreApplication::exec();
}

}  // namespace vesk::test
