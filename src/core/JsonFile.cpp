#include "core/JsonFile.h"

#include "core/AppPaths.h"
#include "core/PrivateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vesk {

JsonFileError::JsonFileError(const QString& description, QString movedAsideTo)
    : Error(description), m_movedAsideTo(std::move(movedAsideTo))
{
}

namespace JsonFile {

namespace {

QFileInfo jsonFileWithFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!AppPaths::ensureFolder(info.absolutePath()))
        throw JsonFileError(QStringLiteral("Could not create the folder for %1.").arg(info.fileName()));
    return info;
}

}  // namespace

void writeBytes(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info = jsonFileWithFolder(path);
    QString error;
    if (!PrivateFile::write(path, bytes, &error))
        throw JsonFileError(QStringLiteral("Could not write %1: %2").arg(info.fileName(), error));
}

void writeSharedBytes(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info = jsonFileWithFolder(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw JsonFileError(QStringLiteral("Could not write %1: %2").arg(info.fileName(), file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw JsonFileError(QStringLiteral("Could not write %1: %2").arg(info.fileName(), file.errorString()));
}

void write(const QString& path, const QJsonDocument& document, QJsonDocument::JsonFormat format)
{
    writeBytes(path, document.toJson(format));
}

QString moveAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target))
        return {};
    return target;
}

std::optional<QJsonDocument> read(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    const QString name = info.fileName();
    const std::optional<QByteArray> read = PrivateFile::read(path);
    if (!read)
        throw JsonFileError(QStringLiteral("Could not read %1: it is not a plain file that can be read.").arg(name));
    const QByteArray& bytes = *read;
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || document.isNull()) {
        const QString aside = moveAside(path);
        throw JsonFileError(QStringLiteral("%1 is damaged (%2); it was kept as %3.")
                                .arg(name, parseError.errorString(), QFileInfo(aside).fileName()),
                            aside);
    }
    return document;
}

}  // namespace JsonFile
}  // namespace vesk
