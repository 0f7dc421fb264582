#pragma once

#include <QString>
#include <functional>

namespace vesk::test {

// The child side of a LineProtocolProcess: writes one answer line to the standard output at once.
void answerLine(const QString& line);

// Runs the event loop, handing each command line read from the standard input (trimmed) to `handle`, until the
// input closes; returns the loop's exit code.
int serveCommands(const std::function<void(const QString& command)>& handle);

}  // namespace vesk::test
