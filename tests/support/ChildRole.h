#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vesk::test {

// A test program can start itself again as a child that plays one part of a test (for example a process of
// another user) instead of running its tests. A part is registered by name from a static initialiser; the test
// main runs it when the program was started with VESK_TEST_ROLE naming it, and the program exits with its code.
using ChildRole = std::function<int()>;

bool registerChildRole(const QString& name, ChildRole role);
// The requested part's exit code; none when no part was asked for. An unknown part ends with code 70.
std::optional<int> runRequestedChildRole();

// Starts this program as a child playing `role` under another user id and group id (through `setpriv`), with
// `environment` added to its own. The child's output channels are kept for the test to read.
void startAsOtherUser(QProcess& child, const QString& role, uint userId,
                      const QList<QPair<QString, QString>>& environment = {});

// An unprivileged user id that is not this process's: the one for "nobody".
inline constexpr uint kOtherUserId = 65534;

}  // namespace vesk::test
