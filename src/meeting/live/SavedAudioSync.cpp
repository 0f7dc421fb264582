#include "meeting/live/SavedAudioSync.h"

#include <QFileInfo>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace vesk {

namespace {

std::mutex watcherLock;
SavedAudioSync::Watcher* syncWatcher = nullptr;  // guarded by watcherLock

// Told under the lock, so that a watcher cleared is never told afterwards.
void told(const QString& path)
{
    std::lock_guard guard(watcherLock);
    if (syncWatcher)
        syncWatcher->synced(path);
}

// A link at the place is not followed, as no write of ours follows one.
void syncPath(const QString& path, int flags, int (*sync)(int))
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    sync(fd);
    ::close(fd);
    told(path);
}

}  // namespace

SavedAudioSync::SavedAudioSync(QString file) : m_file(std::move(file)) {}

SavedAudioSync::Due SavedAudioSync::appended(qint64 samples, bool created)
{
    m_unsyncedSamples += samples;
    Due due;
    // A new file's name is in the folder's own data: without it a cut could leave the synced audio unreachable.
    due.folder = created;
    if (m_unsyncedSamples >= intervalSamples) {
        due.file = true;
        m_unsyncedSamples = 0;
    }
    return due;
}

SavedAudioSync::Due SavedAudioSync::rest()
{
    Due due;
    due.file = m_unsyncedSamples > 0;
    m_unsyncedSamples = 0;
    return due;
}

void SavedAudioSync::carryOut(Due due) const
{
    if (due.folder)
        syncPath(QFileInfo(m_file).absolutePath(), O_RDONLY | O_DIRECTORY, ::fsync);
    if (due.file)
        syncPath(m_file, O_WRONLY, ::fdatasync);
}

void SavedAudioSync::setWatcher(Watcher* watcher)
{
    std::lock_guard guard(watcherLock);
    syncWatcher = watcher;
}

}  // namespace vesk
