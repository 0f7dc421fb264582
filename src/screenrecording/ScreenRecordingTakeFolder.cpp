#include "screenrecording/ScreenRecordingTakeFolder.h"

#include "core/AppPaths.h"
#include "core/Error.h"

#include <QDir>

namespace vesk::ScreenRecordingTakeFolder {

QString ensure()
{
    const QString root = AppPaths::cacheRoot();
    const QString folder = QDir(root).filePath(QStringLiteral("ScreenRecordingTakes"));
    // Below the cache folder of ours, so created private.
    if (root.isEmpty() || !AppPaths::ensureFolder(folder))
        throw Error(QStringLiteral("The private folder for the recording could not be created."));
    return folder;
}

}  // namespace vesk::ScreenRecordingTakeFolder
