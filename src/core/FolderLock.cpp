#include "core/FolderLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace vesk {

namespace {

// Between making a folder and locking it lies a moment in which nothing marks it as in use.
constexpr std::chrono::seconds kYoungFolder = std::chrono::minutes(1);
// Without locks, a folder untouched this long is taken to be left by a process that ended.
constexpr std::chrono::seconds kUnlockableFolder = std::chrono::hours(24);

QByteArray lockPath(const QString& folder)
{
    return QFile::encodeName(QDir(folder).filePath(QLatin1String(FolderLock::fileName)));
}

struct flock wholeFile(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    return range;
}

int retried(int descriptor, int command, struct flock* range)
{
    int result = 0;
    do {
        result = ::fcntl(descriptor, command, range);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool refusesLocks(int error)
{
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

}  // namespace

FolderLock::FolderLock(const QString& folder)
{
    // Close-on-exec: a program this one starts must not keep the folder marked after this one ends.
    const int descriptor = ::open(lockPath(folder).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return;
    struct flock range = wholeFile(F_WRLCK);
    if (retried(descriptor, F_OFD_SETLK, &range) != 0) {
        ::close(descriptor);
        return;
    }
    m_descriptor = descriptor;
}

FolderLock::~FolderLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

FolderLock::Probe FolderLock::probe(const QString& folder)
{
    const int descriptor = ::open(lockPath(folder).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return errno == ENOENT ? Probe::free : Probe::refused;
    struct flock range = wholeFile(F_WRLCK);
    const int result = retried(descriptor, F_OFD_GETLK, &range);
    const int error = errno;
    ::close(descriptor);
    if (result != 0)
        return refusesLocks(error) ? Probe::refused : Probe::held;
    return range.l_type == F_UNLCK ? Probe::free : Probe::held;
}

bool FolderLock::inUse(const QString& folder)
{
    const QDateTime changed = QFileInfo(folder).lastModified();
    const qint64 age = changed.isValid() ? changed.secsTo(QDateTime::currentDateTimeUtc()) : 0;
    if (age < kYoungFolder.count())
        return true;
    switch (probe(folder)) {
    case Probe::held:
        return true;
    case Probe::refused:
        return age < kUnlockableFolder.count();
    case Probe::free:
        break;
    }
    return false;
}

}  // namespace vesk
