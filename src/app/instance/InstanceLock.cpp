#include "app/instance/InstanceLock.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

InstanceLock::~InstanceLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

InstanceLock::State InstanceLock::tryAcquire()
{
    if (m_descriptor >= 0)
        return State::acquired;
    const QByteArray file = QFile::encodeName(m_path);
    // Close-on-exec: a program this one starts must not keep the lock after this one ends.
    const int descriptor = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return State::unavailable;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_uid != ::getuid()) {
        ::close(descriptor);
        return State::heldByAnotherUser;
    }
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(descriptor);
        return State::heldByThisUser;
    }
    m_descriptor = descriptor;
    return State::acquired;
}

}  // namespace vesk
