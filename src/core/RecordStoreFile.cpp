#include "core/RecordStoreFile.h"

#include "core/AppPaths.h"
#include "core/Error.h"
#include "core/JsonFile.h"

#include <QDir>
#include <QFile>

namespace vesk::RecordStoreFile {

std::optional<QString> folder(const QString& name)
{
    const QString path = QDir(AppPaths::dataRoot()).filePath(name);
    if (!AppPaths::ensureFolder(path))
        return std::nullopt;
    return path;
}

std::optional<QByteArray> readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

void setAside(const QString& path)
{
    JsonFile::moveAside(path);
}

void keepDecodedRecords(const QString& path, const QJsonArray& decoded)
{
    if (!JsonFile::moveAside(path).isEmpty())
        writeArray(path, decoded);
}

void writeArray(const QString& path, const QJsonArray& array)
{
    try {
        JsonFile::writeBytes(path, QJsonDocument(array).toJson(QJsonDocument::Compact));
    } catch (const Error&) {
        // The former file stays.
    }
}

}  // namespace vesk::RecordStoreFile
