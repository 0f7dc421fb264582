#include "speech/models/ModelCacheRepair.h"

#include "core/AppIdentity.h"
#include "core/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace vesk::ModelCacheRepair {

namespace {

QString programCacheFolder(const QString& caches)
{
    return caches + QLatin1Char('/') + QLatin1String(AppIdentity::bundleIdentifier);
}

// The cache folder the system uses when XDG_CACHE_HOME is unset; listed even when the variable points elsewhere,
// because a recogniser started with another environment may have filled it.
QString homeCaches()
{
    return QDir::homePath() + QStringLiteral("/.cache");
}

}  // namespace

QStringList cacheFolders(const std::optional<QString>& userCaches)
{
    const QString name = QLatin1String(cacheFolderName);
    QStringList candidates;
    if (userCaches) {
        candidates << *userCaches + QLatin1Char('/') + name;
        candidates << programCacheFolder(*userCaches) + QLatin1Char('/') + name;
    }
    candidates << programCacheFolder(homeCaches()) + QLatin1Char('/') + name;
    QStringList unique;
    for (const QString& path : candidates) {
        const QString clean = QDir::cleanPath(path);
        if (!unique.contains(clean))
            unique << clean;
    }
    return unique;
}

QStringList cacheFolders()
{
    return cacheFolders(AppPaths::genericCacheRoot());
}

bool clearCaches()
{
    bool allGone = true;
    for (const QString& folder : cacheFolders()) {
        const QFileInfo info(folder);
        if (!info.exists() && !info.isSymLink())
            continue;
        // A folder is removed with everything below it; a file or link in its place is removed as well.
        const bool removed = (info.isDir() && !info.isSymLink()) ? QDir(folder).removeRecursively()
                                                                 : QFile::remove(folder);
        if (!removed)
            allGone = false;
    }
    return allGone;
}

std::optional<qint64> freeDiskBytes()
{
    // The program's cache folder may not exist before the first compile; its volume is that of the nearest
    // existing parent, so the low-disk clean-up still works on a fresh installation.
    QString probe = programCacheFolder(AppPaths::genericCacheRoot());
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            return std::nullopt;
        probe = parent;
    }
    const QStorageInfo volume(probe);
    if (!volume.isValid() || !volume.isReady())
        return std::nullopt;
    const qint64 available = volume.bytesAvailable();
    if (available < 0)
        return std::nullopt;
    return available;
}

}  // namespace vesk::ModelCacheRepair
