#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>

namespace vesk::test {

// What the program does to its files while it lives: every replacing write (the writer under every store tells it,
// in order, as "<folder name>/<file name>") and the opens of the files in the folders it watches (the kernel's
// notifications: each read of a store opens its file once). One lives at a time; it holds the writer's refusal
// hook, so none lives beside RefusedFileWrites.
class FileTraffic {
public:
    explicit FileTraffic(const QStringList& watchedFolders);
    ~FileTraffic();
    FileTraffic(const FileTraffic&) = delete;
    FileTraffic& operator=(const FileTraffic&) = delete;

    QStringList writes() const;
    // Opens of the file of that name in a watched folder so far.
    int opens(const QString& fileName);
    // Forgets what was seen so far.
    void clear();

private:
    void takeNotifications();

    int m_notifications = -1;
    mutable std::mutex m_lock;
    QStringList m_writes;
    QStringList m_opened;
};

}  // namespace vesk::test
