#pragma once

// The line protocol of the desktop test programs: one command a line on standard input, answers on standard
// output. Header-only: each program is a single source file.
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace vesk::test {

inline void answer(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Calls `handle` with every line read from standard input (trimmed); the application quits when input ends.
inline void onEachInputLine(QCoreApplication& app, std::function<void(const QByteArray&)> handle)
{
    auto input = std::make_shared<QFile>();
    input->open(stdin, QIODevice::ReadOnly);
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, input, handle = std::move(handle)] {
        const QByteArray line = input->readLine().trimmed();
        if (line.isEmpty() && input->atEnd()) {
            app.quit();
            return;
        }
        handle(line);
    });
}

}  // namespace vesk::test
