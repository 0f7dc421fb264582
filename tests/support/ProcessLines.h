#pragma once

#include <QProcess>
#include <QString>
#include <chrono>

namespace vesk::test {

// The next line of `process`'s standard output that starts with `prefix`, trimmed; empty when none came within
// `bound` (real time) or the process ended first. Lines before it are consumed.
QString awaitProcessLine(QProcess& process, const QString& prefix, std::chrono::milliseconds bound);

}  // namespace vesk::test
