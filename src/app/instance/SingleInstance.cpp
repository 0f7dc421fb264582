#include "app/instance/SingleInstance.h"

#include "app/instance/InstanceLock.h"
#include "app/instance/InstanceSocket.h"
#include "core/AppIdentity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk {

namespace {
// Arguments are a handful of URLs; anything larger is not ours.
constexpr qint64 maxMessageBytes = 64 * 1024;
// Between two tries to reach a primary that is not listening yet or whose backlog is full.
constexpr int retryPauseMs = 50;

// Whether the process at the other end of a connected local socket runs as this user. The socket's folder and
// mode already keep others out; this holds also where they do not (a folder given from outside, a socket file
// another user made first), so that a callback URL with its one-time code never goes to, or comes from, another
// user's process.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const int descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return false;
    return credentials.uid == getuid();
}
}  // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    // The socket goes while the lock is still held, so it never removes the socket of a primary that follows.
    delete m_server;
}

QString SingleInstance::defaultSocketPath()
{
    // Qt checks that the runtime folder belongs to this user and is private, or makes a private one; it gives
    // nothing when neither works. A shared folder such as /tmp is never used: whoever made the socket first would
    // receive every callback URL.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/%1.socket").arg(QLatin1String(AppIdentity::bundleIdentifier));
}

QByteArray SingleInstance::encode(const QStringList& arguments)
{
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> SingleInstance::decode(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        arguments.append(value.toString());
    }
    return arguments;
}

bool SingleInstance::listen()
{
    if (m_socketPath.isEmpty()) {
        qWarning("No private runtime folder for the instance socket; running without hand-off from later launches.");
        return true;
    }
    m_lock = std::make_unique<InstanceLock>(m_socketPath + QStringLiteral(".lock"));
    switch (m_lock->tryAcquire()) {
    case InstanceLock::State::acquired:
        break;
    case InstanceLock::State::heldByThisUser:
        return false;
    case InstanceLock::State::heldByAnotherUser:
        qWarning("The instance lock %s belongs to another user; running without hand-off from later launches.",
                 qPrintable(m_lock->path()));
        return true;
    case InstanceLock::State::unavailable:
        qWarning("Could not open the instance lock %s; running without hand-off from later launches.",
                 qPrintable(m_lock->path()));
        return true;
    }
    // The lock is ours: whatever lies at the socket path was left by an instance that ended.
    m_server = new QLocalServer(this);
    QString error;
    if (!listenOnInstanceSocket(*m_server, m_socketPath, error)) {
        qWarning("Could not listen on %s: %s", qPrintable(m_socketPath), qPrintable(error));
        return true;  // run anyway; only the hand-off is lost
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            if (!peerIsThisUser(*socket)) {
                qWarning("Refused a hand-off from a process of another user.");
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() > maxMessageBytes)
                    socket->abort();
            });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                socket->deleteLater();
                if (buffer->size() > maxMessageBytes)
                    return;
                if (auto arguments = decode(*buffer))
                    emit argumentsReceived(*arguments);
            });
        }
    });
    return true;
}

bool SingleInstance::sendToPrimary(const QString& socketPath, const QStringList& arguments, int timeoutMs)
{
    if (socketPath.isEmpty())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    // The primary may not listen yet, or may be too busy to take the connection; it is asked again, never
    // replaced.
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(int(std::min<qint64>(connectTryMs, deadline.remainingTime()))))
            break;
        socket.abort();
        if (deadline.hasExpired()) {
            qWarning("The running instance did not answer at %s; the arguments were not handed over.",
                     qPrintable(socketPath));
            return false;
        }
        QThread::msleep(retryPauseMs);
    }
    if (!peerIsThisUser(socket)) {
        qWarning("The instance socket %s is held by another user; the arguments were not handed over.",
                 qPrintable(socketPath));
        socket.abort();
        return false;
    }
    // Once connected the bytes wait in the socket until the primary reads them, stopped or not.
    socket.write(encode(arguments));
    if (!socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), connectTryMs))))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(std::max<qint64>(deadline.remainingTime(), connectTryMs)));
    return true;
}

}  // namespace vesk
