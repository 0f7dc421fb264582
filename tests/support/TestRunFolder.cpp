#include "TestRunFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::test {

namespace {

constexpr auto kLockName = ".owner.lock";
constexpr auto kRunMarker = "-run-";

struct RunState {
    QString base;
    QString path;
    int lock = -1;
};

RunState& state()
{
    static RunState run;
    return run;
}

QString runPrefix()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QLatin1String(kRunMarker);
}

// Locks `folder`'s lock file; -1 when it is missing or another process holds it.
int tryLock(const QString& folder, bool create)
{
    const QByteArray file = QFile::encodeName(folder + u'/' + QLatin1String(kLockName));
    const int fd = ::open(file.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A run's folder takes its name only once locked (see enter), so an unlocked one is a dead run's. A folder whose
// lock file is missing is left alone: another sweep has removed that file and is removing the rest. Hidden folders
// (a run made and not yet named) are never swept: one is unlocked for a moment before its lock, and a run that
// dies in that moment leaves a folder with only its lock file behind, which costs less than a live run's folder
// removed.
void sweepDeadRuns(const QString& base)
{
    const QDir dir(base);
    const QStringList runs = dir.entryList({runPrefix() + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : runs) {
        const QString folder = dir.filePath(name);
        const int fd = tryLock(folder, false);
        if (fd < 0)
            continue;
        QDir(folder).removeRecursively();
        ::close(fd);
    }
}

}  // namespace

void TestRunFolder::enter(const QString& base)
{
    RunState& run = state();
    sweepDeadRuns(base);
    // The folder is made and locked under a hidden name and only then given the name sweeps look for: a run
    // starting beside this one must never find it unlocked, or it would take it for a dead run's and remove it.
    for (;;) {
        const QString name = runPrefix() + QStringLiteral("XXXXXX");
        QByteArray hidden = QFile::encodeName(base + QStringLiteral("/.") + name);
        if (::mkdtemp(hidden.data()) == nullptr)
            qFatal("TestRunFolder: could not make a folder in %s", qPrintable(base));
        // Others may pass through, as through the temporary folder itself, to reach a folder a test shares with
        // a process of another user; each folder inside stays private to its maker.
        ::chmod(hidden.constData(), 0711);
        const QString hiddenPath = QFile::decodeName(hidden);
        const int lock = tryLock(hiddenPath, true);
        if (lock < 0)
            qFatal("TestRunFolder: could not lock %s", hidden.constData());
        const QString path = base + u'/' + QFileInfo(hiddenPath).fileName().mid(1);
        const QByteArray named = QFile::encodeName(path);
        if (::renameat2(AT_FDCWD, hidden.constData(), AT_FDCWD, named.constData(), RENAME_NOREPLACE) != 0) {
            const int failure = errno;
            QDir(hiddenPath).removeRecursively();
            ::close(lock);
            if (failure == EEXIST)
                continue;
            qFatal("TestRunFolder: could not name %s: %s", named.constData(), std::strerror(failure));
        }
        run.base = base;
        run.path = path;
        run.lock = lock;
        qputenv("TMPDIR", named);
        return;
    }
}

QString TestRunFolder::path()
{
    return state().path;
}

QString TestRunFolder::base()
{
    return state().base;
}

void TestRunFolder::leave()
{
    RunState& run = state();
    if (run.path.isEmpty())
        return;
    QDir(run.path).removeRecursively();
    ::close(run.lock);
    qputenv("TMPDIR", QFile::encodeName(run.base));
    run = RunState{};
}

}  // namespace vesk::test
