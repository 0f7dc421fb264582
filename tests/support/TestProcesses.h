#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace vesk::test {

// "<program> (exit <code>): <standard error>", for failure messages about a helper process.
QString describeProcess(QProcess& process);

// Starts `dbus-daemon` with `arguments` (it is told to stay in the foreground and print its address) and waits
// for the address. None with `failure` set when the daemon did not start or printed nothing in time.
std::optional<QString> startBusDaemon(QProcess& process, const QStringList& arguments,
                                      std::chrono::milliseconds timeout, QString& failure);

// Asks a helper process to end, and kills it when it does not within `grace`.
void stopProcess(QProcess* process, int graceMs = 5000);

}  // namespace vesk::test
