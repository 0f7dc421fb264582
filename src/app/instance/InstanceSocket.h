#pragma once

#include <QString>

class QLocalServer;

namespace vesk {

// Listens on a local socket at `path` with a deep backlog, so that a burst of launches waits in the kernel while
// the instance is busy instead of being refused. Replaces whatever file lies at the path: only the holder of the
// instance lock calls it. The socket is for this user alone. False with `error` filled on failure.
bool listenOnInstanceSocket(QLocalServer& server, const QString& path, QString& error);

}  // namespace vesk
