#include "FakeLogind.h"

#include "EventLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vesk::test {

namespace {
constexpr auto startTimeout = std::chrono::seconds(15);
}

FakeLogind::FakeLogind() : m_connectionName(QStringLiteral("vesk-fake-logind")) {}

FakeLogind::~FakeLogind()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
    for (int fd : std::as_const(m_readEnds))
        ::close(fd);
    if (m_bus && m_bus->state() != QProcess::NotRunning) {
        m_bus->kill();
        m_bus->waitForFinished();
    }
}

bool FakeLogind::start()
{
    m_bus = std::make_unique<QProcess>();
    m_bus->start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                  QStringLiteral("--address=unix:tmpdir=") + m_dir.path()});
    if (!m_bus->waitForStarted()) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_bus->errorString();
        return false;
    }
    if (!waitUntil([this] { return m_bus->canReadLine() || m_bus->state() != QProcess::Running; }, startTimeout)
        || !m_bus->canReadLine()) {
        m_error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(m_bus->readAllStandardError());
        return false;
    }
    const QString address = QString::fromLocal8Bit(m_bus->readLine()).trimmed();
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toLocal8Bit());
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    if (!bus.isConnected()) {
        m_error = QStringLiteral("cannot connect to the private system bus: ") + bus.lastError().message();
        return false;
    }
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        m_error = QStringLiteral("cannot register org.freedesktop.login1: ") + bus.lastError().message();
        return false;
    }
    return true;
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who, const QString& why,
                                            const QString& mode)
{
    m_requests.append({what, who, why, mode});
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    m_readEnds.append(ends[0]);
    QDBusUnixFileDescriptor answer(ends[1]);  // keeps its own duplicate until the reply is sent
    ::close(ends[1]);
    return answer;
}

int FakeLogind::heldCount() const
{
    int held = 0;
    for (int fd : m_readEnds) {
        pollfd probe{fd, POLLIN, 0};
        // A pipe whose write ends are all closed reads as hung up.
        if (::poll(&probe, 1, 0) == 0 || !(probe.revents & POLLHUP))
            ++held;
    }
    return held;
}

}  // namespace vesk::test
