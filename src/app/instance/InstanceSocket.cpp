#include "app/instance/InstanceSocket.h"

#include <QFile>
#include <QLocalServer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vesk {

namespace {

// Launches that arrive while the instance is busy queue here; the kernel caps it at its own limit (somaxconn).
constexpr int kListenBacklog = 1024;
constexpr int kPendingConnections = 1024;

}  // namespace

bool listenOnInstanceSocket(QLocalServer& server, const QString& path, QString& error)
{
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (file.size() >= qsizetype(sizeof address.sun_path)) {
        error = QStringLiteral("the socket path is too long");
        return false;
    }
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::unlink(file.constData());
    // Private before anyone can connect; the peer check on each connection holds where the folder is not.
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(file.constData(), 0600) != 0 || ::listen(descriptor, kListenBacklog) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(descriptor);
        return false;
    }
    server.setMaxPendingConnections(kPendingConnections);
    if (!server.listen(qintptr(descriptor))) {
        error = server.errorString();
        ::close(descriptor);
        return false;
    }
    return true;
}

}  // namespace vesk
