#include "screenrecording/ScreenRecordingTakeFolder.h"

#include "core/AppPaths.h"
#include "core/Error.h"

#include <QDir>
#include <QFile>

namespace vesk::ScreenRecordingTakeFolder {

QString ensure()
{
    const QString root = AppPaths::cacheRoot();
    const QString folder = QDir(root).filePath(QStringLiteral("ScreenRecordingTakes"));
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (root.isEmpty() || !AppPaths::ensureFolder(folder) || !QFile::setPermissions(folder, ownerOnly))
        throw Error(QStringLiteral("The private folder for the recording could not be created."));
    return folder;
}

}  // namespace vesk::ScreenRecordingTakeFolder
