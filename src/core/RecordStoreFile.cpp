#include "core/RecordStoreFile.h"

#include "core/AppPaths.h"
#include "core/Error.h"
#include "core/JsonFile.h"
#include "core/PrivateFile.h"

#include <QDir>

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
    std::optional<QByteArray> bytes = PrivateFile::read(path);
    if (!bytes || bytes->isEmpty())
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

bool writeArray(const QString& path, const QJsonArray& array, QString* error)
{
    try {
        JsonFile::writeBytes(path, QJsonDocument(array).toJson(QJsonDocument::Compact));
        return true;
    } catch (const Error& failure) {
        // The former file stays.
        if (error)
            *error = failure.description();
        return false;
    }
}

}  // namespace vesk::RecordStoreFile
