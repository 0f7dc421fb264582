#pragma once

#include <QString>

namespace vesk {

// Marks a folder as in use by a living process: an exclusive advisory lock (an open-file-description lock) on a
// file inside it, which the kernel drops when the process ends, however it ends. Work that fills a folder over
// minutes (a download, a fetch) holds one from just after making the folder until it is done; whatever sweeps such
// folders asks `inUse` first. Where the file system refuses locks, a folder's age stands in for the lock.
class FolderLock {
public:
    enum class Probe {
        held,     // a living process holds the folder's lock
        free,     // nobody holds it (or the folder has no lock file)
        refused,  // the file system cannot say: it refuses locks, or the file cannot be opened
    };

    // The file inside the folder that carries the lock.
    static constexpr auto fileName = ".in-use";

    // Takes the lock of `folder`, which must exist. Where it cannot be taken the object holds nothing and the work
    // goes on: the folder is then protected by its age alone.
    explicit FolderLock(const QString& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool holds() const { return m_descriptor >= 0; }

    static Probe probe(const QString& folder);
    // Whether a sweep must leave `folder` alone: its lock is held, it changed less than a minute ago (its maker may
    // not have taken the lock yet), or its file system refuses locks and it changed less than a day ago.
    static bool inUse(const QString& folder);

private:
    int m_descriptor = -1;
};

}  // namespace vesk
