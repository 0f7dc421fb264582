#pragma once

#include <QString>

namespace vesk {

// An exclusive lock on a file beside the instance socket (flock). The kernel drops it when the holding process
// ends, however it ends, so the lock says whether a primary instance lives without asking it anything.
class InstanceLock {
public:
    enum class State {
        acquired,            // this process holds the lock now
        heldByThisUser,      // a live process of this user holds it
        heldByAnotherUser,   // the file belongs to another user (a folder shared with others)
        unavailable,         // the file could not be opened or created
    };

    explicit InstanceLock(QString path) : m_path(std::move(path)) {}
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State tryAcquire();
    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_descriptor = -1;
};

}  // namespace vesk
