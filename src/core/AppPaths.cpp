#include "core/AppPaths.h"

#include "core/AppIdentity.h"
#include "core/PrivateFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <functional>
#include <optional>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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

QString settingsRoot()
{
    return configRoot() + QLatin1Char('/') + QLatin1String(AppIdentity::dataFolderName);
}

QStringList ourRoots()
{
    return {dataRoot(), cacheRoot(), settingsRoot()};
}

// The root of ours that holds the path, or none for a folder shared with other programs.
std::optional<QString> ourRootOf(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    for (const QString& root : ourRoots()) {
        if (clean == root || clean.startsWith(root + QLatin1Char('/')))
            return root;
    }
    return std::nullopt;
}

// Visits each folder of ours and everything below it. A root that is a link is skipped, and a link below is
// visited but never entered.
void visitOurFiles(const std::function<void(const QString& path)>& visit)
{
    for (const QString& root : ourRoots()) {
        if (!QFileInfo(root).isDir() || QFileInfo(root).isSymLink())
            continue;
        visit(root);
        QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            visit(entries.next());
    }
}

// Makes the folder 0700 when missing and asked to; true when it is then a folder of this user, not a link, and
// private.
bool isOwnPrivateFolder(const QString& path, FallbackUse use)
{
    const QByteArray native = QFile::encodeName(path);
    if (use == FallbackUse::make && ::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    return ::lstat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
           && PrivateFile::makePrivate(path);
}

// A write names its temporary file only moments before the rename; a minute is far longer, so what is older was
// left by a write that was killed, never one under way (of this start or of a program still ending).
constexpr qint64 leftoverAgeSeconds = 60;

}  // namespace

QString genericDataRoot() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
QString genericCacheRoot() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }
QString configRoot() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

QString dataRoot() { return genericDataRoot() + QLatin1Char('/') + QLatin1String(AppIdentity::dataFolderName); }
QString modelsRoot() { return genericDataRoot() + QLatin1Char('/') + QLatin1String(AppIdentity::modelsFolderName); }
QString cacheRoot() { return genericCacheRoot() + QLatin1Char('/') + QLatin1String(AppIdentity::dataFolderName); }

QString shippedDataFolder()
{
    if (!QCoreApplication::instance())
        return {};
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/")
                           + QLatin1String(AppIdentity::shippedDataFolderName));
}

QStringList systemDataRoots()
{
    QString value = qEnvironmentVariable("XDG_DATA_DIRS");
    if (value.isEmpty())
        value = QStringLiteral("/usr/local/share:/usr/share");
    QStringList roots;
    for (const QString& root : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(root))
            roots << QDir::cleanPath(root);
    }
    return roots;
}

bool ensureFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    const std::optional<QString> root = ourRootOf(path);
    if (!root)
        return true;
    bool madePrivate = true;
    for (QString folder = QDir::cleanPath(QDir(path).absolutePath()); folder.size() >= root->size();
         folder = QFileInfo(folder).path()) {
        // A folder of ours the user moved elsewhere and left a link to: the link is theirs and stays as it is,
        // and what lies below it is still ours to make private.
        if (!QFileInfo(folder).isSymLink())
            madePrivate = PrivateFile::makePrivate(folder) && madePrivate;
    }
    return madePrivate;
}

std::optional<QString> privateFallbackFolder(const QString& name, FallbackUse use)
{
    // Qt gives the desktop's runtime folder only when it is the user's alone (owner and mode 0700, no link);
    // otherwise, and where none is set, it makes and gives "runtime-<user>" in the temporary folder, checked the
    // same way, and none when that fails too.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString ours = QDir(runtime).filePath(QLatin1String(AppIdentity::dataFolderName));
    const QString folder = QDir(ours).filePath(name);
    if (!isOwnPrivateFolder(ours, use) || !isOwnPrivateFolder(folder, use))
        return std::nullopt;
    return folder;
}

void tidyOurFiles(const QDateTime& now)
{
    const QDateTime modifiedBefore = now.addSecs(-leftoverAgeSeconds);
    visitOurFiles([&modifiedBefore](const QString& path) {
        if (!PrivateFile::removeStaleLeftover(path, modifiedBefore))
            PrivateFile::makePrivate(path);
    });
}

}  // namespace vesk::AppPaths
