#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace vesk::AppPaths {

// Folders of the program. They follow the XDG variables (XDG_DATA_HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME), so a
// test that points those at a temporary home never touches the user's files. Nothing here creates a folder.
QString dataRoot();        // <data>/VeskAssistant
QString modelsRoot();      // <data>/OnDeviceModels
QString genericDataRoot(); // <data>
QString cacheRoot();       // <cache>/VeskAssistant
QString genericCacheRoot();// <cache>
QString configRoot();      // <config>

// The data that ships with the program: "<folder of the executable>/../share/vesk-assistant", both where it is
// installed and in the build tree, which is laid out the same way. Empty before the application object exists.
QString shippedDataFolder();
// The desktop's shared data folders (XDG_DATA_DIRS), where installed programs keep their desktop entries.
QStringList systemDataRoots();

// Creates the folder (and parents) when missing; returns false when it cannot. A folder of ours (at or below the
// data, cache or settings folder of the program) and those of ours above it are made private.
bool ensureFolder(const QString& path);

// Where a store of ours keeps its files when its folder below the data folder cannot be made or made private: the
// folder `name` inside our folder of the user's runtime folder, never the temporary folder that every user shares.
// The runtime folder is the desktop's (XDG_RUNTIME_DIR) when that is the user's alone; where the desktop sets none
// or one that is not, Qt makes "runtime-<user>" in the temporary folder (0700, the user's own) and uses that. Each
// of our two folders is made when missing (`make`), must be the user's own and no link, and is made 0700; none
// when that fails. `lookUp` makes nothing: for finding what fell back there earlier. The desktop's runtime folder
// goes at logout and with it whatever fell back there; the one in the temporary folder stays until the temporary
// folder is cleaned (at boot or by the system's periodic tidying).
enum class FallbackUse { make, lookUp };
std::optional<QString> privateFallbackFolder(const QString& name, FallbackUse use = FallbackUse::make);

// Tidies our folders at start, in one walk: makes every folder and file of ours private, for those that earlier
// versions created readable by others, and removes the temporary files that writes killed before their rename left
// ("<file>.tmp-<random>", see PrivateFile::write) once they are over a minute old. Links are neither changed,
// removed nor followed.
void tidyOurFiles(const QDateTime& now = QDateTime::currentDateTimeUtc());

}  // namespace vesk::AppPaths
