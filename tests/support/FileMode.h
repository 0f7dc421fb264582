#pragma once

#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace vesk::test {

inline constexpr int kPrivateFolderMode = 0700;
inline constexpr int kPrivateFileMode = 0600;

// The permission bits of a file or folder itself (a link is not followed); -1 when it does not exist.
inline int fileMode(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

}  // namespace vesk::test
