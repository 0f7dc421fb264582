#include "FakeLogind.h"

#include <fcntl.h>
#include <unistd.h>

namespace vesk::test {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindInterface = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

FakeLogind::FakeLogind(const QString& address, const QString& connectionName)
    : FakeDBusService(address, connectionName, kLogindService, kLogindPath)
{
}

FakeLogind::~FakeLogind()
{
    for (int fd : std::as_const(m_readEnds))
        ::close(fd);
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who, const QString& why,
                                            const QString& mode)
{
    m_calls.append(QStringList{what, who, why, mode}.join(QLatin1Char('|')));
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        sendErrorReply(QStringLiteral("no pipe"));
        return {};
    }
    m_readEnds.append(ends[0]);
    QDBusUnixFileDescriptor lock(ends[1]);  // holds its own duplicate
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
    sendSignal(kLogindInterface, QStringLiteral("PrepareForShutdown"), {starting});
}

}  // namespace vesk::test
