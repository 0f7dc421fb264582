#include "core/AppPaths.h"

#include "core/AppIdentity.h"

#include <QDir>
#include <QProcessEnvironment>

namespace vesk::AppPaths {

namespace {

// Read the XDG variables ourselves rather than through QStandardPaths, whose answers are cached per process and
// would ignore a test's temporary home set after start-up.
QString xdgFolder(const char* variable, const char* fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome));
}

}  // namespace

QString genericDataRoot() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
QString genericCacheRoot() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }
QString configRoot() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

QString dataRoot() { return genericDataRoot() + QLatin1Char('/') + QLatin1String(AppIdentity::dataFolderName); }
QString modelsRoot() { return genericDataRoot() + QLatin1Char('/') + QLatin1String(AppIdentity::modelsFolderName); }
QString cacheRoot() { return genericCacheRoot() + QLatin1Char('/') + QLatin1String(AppIdentity::dataFolderName); }

bool ensureFolder(const QString& path)
{
    return QDir().mkpath(path);
}

}  // namespace vesk::AppPaths
