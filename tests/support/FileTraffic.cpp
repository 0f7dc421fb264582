#include "FileTraffic.h"

#include "core/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

namespace vesk::test {

namespace {

QString folderAndName(const QString& path)
{
    const QFileInfo file(path);
    return file.dir().dirName() + QLatin1Char('/') + file.fileName();
}

}  // namespace

FileTraffic::FileTraffic(const QStringList& watchedFolders)
    : m_notifications(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_notifications < 0)
        throw std::runtime_error("no inotify instance");
    for (const QString& folder : watchedFolders)
        if (::inotify_add_watch(m_notifications, QFile::encodeName(folder).constData(), IN_OPEN) < 0)
            throw std::runtime_error("a folder could not be watched: " + folder.toStdString());
    PrivateFile::setWriteRefusal([this](const QString& path) {
        const std::lock_guard lock(m_lock);
        m_writes.append(folderAndName(path));
        return 0;
    });
}

FileTraffic::~FileTraffic()
{
    PrivateFile::setWriteRefusal({});
    ::close(m_notifications);
}

QStringList FileTraffic::writes() const
{
    const std::lock_guard lock(m_lock);
    return m_writes;
}

int FileTraffic::opens(const QString& fileName)
{
    takeNotifications();
    return int(m_opened.count(fileName));
}

void FileTraffic::clear()
{
    takeNotifications();
    const std::lock_guard lock(m_lock);
    m_writes.clear();
    m_opened.clear();
}

// The kernel queues a notification as the open happens, so every open made before this call is read here.
void FileTraffic::takeNotifications()
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(m_notifications, buffer, sizeof buffer);
        if (length <= 0)
            return;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0)
                m_opened.append(QString::fromLocal8Bit(event->name));
            at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
        }
    }
}

}  // namespace vesk::test
