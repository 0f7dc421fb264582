#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace vesk::ModelCacheRepair {

// The compiled-model cache folders that a recogniser may fill, and their removal when a model fails to load
// because of a damaged cache or when the disk runs low.

inline constexpr auto cacheFolderName = "com.apple.e5rt.e5bundlecache";

// Candidate cache folders, first occurrence of a path kept. `userCaches` is the user's cache folder, or nothing
// when the system reports none (then only the home-based folder is listed).
QStringList cacheFolders(const std::optional<QString>& userCaches);
QStringList cacheFolders();

// Removes every cache folder that exists. True when none of them remains afterwards (including when none
// existed); false when a removal failed. Never throws.
bool clearCaches();

// Free bytes on the volume that holds the program's cache folder; the nearest existing parent is asked when the
// folder does not exist yet. Nothing when the volume cannot be queried.
std::optional<qint64> freeDiskBytes();

}  // namespace vesk::ModelCacheRepair
