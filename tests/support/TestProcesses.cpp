#include "TestProcesses.h"

#include "EventLoop.h"
#include "ProcessLifetime.h"

namespace vesk::test {

QString describeProcess(QProcess& process)
{
    return QStringLiteral("%1 (exit %2): %3")
        .arg(process.program())
        .arg(process.exitCode())
        .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
}

std::optional<QString> startBusDaemon(QProcess& process, const QStringList& arguments,
                                      std::chrono::milliseconds timeout, QString& failure)
{
    endWithThisProcess(process);
    process.start(QStringLiteral("dbus-daemon"),
                  arguments + QStringList{QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    if (!process.waitForStarted()) {
        failure = QStringLiteral("dbus-daemon did not start: ") + process.errorString();
        return std::nullopt;
    }
    // The daemon prints its address once it listens.
    const bool printed = waitUntil([&process] { return process.canReadLine() || process.state() != QProcess::Running; },
                                   timeout);
    if (!printed || !process.canReadLine()) {
        failure = QStringLiteral("dbus-daemon gave no address: ") + describeProcess(process);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readLine()).trimmed();
}

void stopProcess(QProcess* process, int graceMs)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(graceMs)) {
        process->kill();
        process->waitForFinished(graceMs);
    }
}

}  // namespace vesk::test
