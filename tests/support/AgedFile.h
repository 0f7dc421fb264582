#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <fcntl.h>
#include <sys/stat.h>

namespace vesk::test {

// Sets the modification time of a file, or of a link itself, `secondsAgo` back; false when it cannot.
inline bool setAge(const QString& path, qint64 secondsAgo)
{
    const timespec then{time_t(QDateTime::currentSecsSinceEpoch() - secondsAgo), 0};
    const timespec times[2] = {then, then};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Writes a file holding `bytes` (its folder made first), last modified `secondsAgo` back; false when it cannot.
inline bool writeAgedFile(const QString& path, qint64 secondsAgo, const QByteArray& bytes = "[]")
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    file.close();
    return written && setAge(path, secondsAgo);
}

// Every hidden folder below `root` (at any depth) last changed `secondsAgo` back, as what an earlier run of the
// program left looks to a later one; false when one cannot be set.
inline bool ageHiddenFoldersBelow(const QString& root, qint64 secondsAgo)
{
    QStringList folders;
    QDirIterator walk(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString folder = walk.next();
        if (QFileInfo(folder).fileName().startsWith(QLatin1Char('.')))
            folders << folder;
    }
    bool all = true;
    for (const QString& folder : folders)
        all = setAge(folder, secondsAgo) && all;
    return all;
}

}  // namespace vesk::test
