#pragma once

#include <QDir>
#include <QString>

namespace vesk::ModelDownloadLayout {

// What a model download leaves beside the variant folder "<parent>/<name>" it installs, for whoever tidies after
// one that was cut short. The download works in a hidden staging folder "<parent>/.<name>.partial-XXXXXX": the
// files as fetched in "checkpoint", then the arranged copy "<name>", which one rename puts in place once it is
// complete. A copy already at the target waits as "<parent>/.<name>.replaced-<id>" until the new one is in place.
// The staging folder carries the download's FolderLock while it runs.
inline constexpr auto stagingMarker = ".partial-";
inline constexpr auto replacedMarker = ".replaced-";
inline constexpr auto fetchedFilesFolder = "checkpoint";

inline QString stagingPrefix(const QString& name)
{
    return QLatin1Char('.') + name + QLatin1String(stagingMarker);
}

inline QString replacedPrefix(const QString& name)
{
    return QLatin1Char('.') + name + QLatin1String(replacedMarker);
}

// The copy a staging folder holds once arranged (perhaps only part of it, when the arranging was cut short).
inline QString arrangedCopy(const QString& staging, const QString& name)
{
    return QDir(staging).filePath(name);
}

}  // namespace vesk::ModelDownloadLayout
