#include "FakeLogind.h"

#include <QDBusMessage>

#include <fcntl.h>
#include <unistd.h>

namespace vesk::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

FakeLogind::FakeLogind(const QString& address, const QString& connectionName)
    : m_connectionName(connectionName), m_bus(QDBusConnection::connectToBus(address, connectionName))
{
}

FakeLogind::~FakeLogind()
{
    for (int fd : std::as_const(m_readEnds))
        ::close(fd);
    m_bus.unregisterObject(kPath);
    m_bus.unregisterService(kService);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeLogind::start()
{
    if (!m_bus.isConnected())
        m_failure = QStringLiteral("cannot connect to the bus: ") + m_bus.lastError().message();
    else if (!m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots))
        m_failure = QStringLiteral("cannot register the logind object");
    else if (!m_bus.registerService(kService))
        m_failure = QStringLiteral("cannot own org.freedesktop.login1: ") + m_bus.lastError().message();
    else
        return true;
    return false;
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who, const QString& why,
                                            const QString& mode)
{
    m_calls.append(QStringList{what, who, why, mode}.join(QLatin1Char('|')));
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("no pipe"));
        return {};
    }
    m_readEnds.append(ends[0]);
    QDBusUnixFileDescriptor lock(ends[1]);  // duplicates the descriptor
    ::close(ends[1]);
    return lock;
}

bool FakeLogind::isInhibited() const
{
    for (int fd : m_readEnds) {
        char byte;
        // EOF (0) once every write end is closed; EAGAIN while one is open.
        if (::read(fd, &byte, 1) != 0)
            return true;
    }
    return false;
}

void FakeLogind::prepareForShutdown(bool starting)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("PrepareForShutdown"));
    signal << starting;
    m_bus.send(signal);
}

}  // namespace vesk::test
