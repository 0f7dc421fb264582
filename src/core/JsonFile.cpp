#include "core/JsonFile.h"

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

void writeBytes(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw JsonFileError(QStringLiteral("Could not create the folder for %1.").arg(info.fileName()));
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
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly))
        throw JsonFileError(QStringLiteral("Could not read %1: %2").arg(name, file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();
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
