#include "speech/whisper/WhisperCheckpointFiles.h"

#include "speech/whisper/WhisperError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace vesk::WhisperCheckpointFiles {

QString componentFolder(const QString& variantFolder, const char* component)
{
    const QDir folder(variantFolder);
    const QString compiled = folder.filePath(QLatin1String(component) + QLatin1String(compiledSuffix));
    if (QFileInfo(compiled).isDir())
        return compiled;
    const QString package = folder.filePath(QLatin1String(component) + QLatin1String(packageSuffix));
    if (QFileInfo(package).isDir())
        return package;
    return compiled;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        throw WhisperModelError(QStringLiteral("The model file %1 is missing.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw WhisperModelError(QStringLiteral("The model file %1 cannot be opened: %2").arg(path, file.errorString()));
    return file.readAll();
}

QJsonObject readJsonObject(const QString& path)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(readFile(path), &error);
    if (!document.isObject())
        throw WhisperModelError(QStringLiteral("The model file %1 is not valid JSON: %2").arg(path, error.errorString()));
    return document.object();
}

}  // namespace vesk::WhisperCheckpointFiles
