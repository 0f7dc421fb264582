#include "screenrecording/ScreenRecordingClickFile.h"

#include "core/PrivateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::ScreenRecordingClickFile {

QString pathFor(const QString& video)
{
    const QFileInfo info(video);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".clicks.json"));
}

std::optional<QList<ScreenRecordingClickEvent>> read(const QString& video)
{
    const std::optional<QByteArray> bytes = PrivateFile::read(pathFor(video), maximumBytes);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    const QJsonValue clicks = document.object().value(QStringLiteral("clicks"));
    if (!document.isObject() || !clicks.isArray())
        return std::nullopt;
    const QJsonArray elements = clicks.toArray();
    QList<ScreenRecordingClickEvent> events;
    for (const QJsonValue& element : elements) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        const QJsonValue tMs = object.value(QStringLiteral("tMs"));
        const QJsonValue x = object.value(QStringLiteral("x"));
        const QJsonValue y = object.value(QStringLiteral("y"));
        if (tMs.isDouble() && x.isDouble() && y.isDouble())
            events.append({tMs.toDouble(), x.toDouble(), y.toDouble()});
    }
    return events;
}

}  // namespace vesk::ScreenRecordingClickFile
