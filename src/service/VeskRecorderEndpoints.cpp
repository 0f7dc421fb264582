#include "service/VeskRecorderEndpoints.h"

#include <QUrl>

namespace vesk::VeskRecorderEndpoints {

namespace {

QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString videoPath(const QString& videoId, const char* action)
{
    return QStringLiteral("/api/recorder/videos/") + encoded(videoId) + QLatin1Char('/') + QLatin1StringView(action);
}

}  // namespace

QString clients(const QString& workspaceId)
{
    return QStringLiteral("/api/recorder/clients?account_id=") + encoded(workspaceId);
}

QString recentNotes(const QString& workspaceId)
{
    QString path = QStringLiteral("/api/recorder/notes?limit=") + QString::number(recentNotesLimit);
    if (!workspaceId.isEmpty())
        path += QStringLiteral("&account_id=") + encoded(workspaceId);
    return path;
}

QString videoAccess(const QString& workspaceId)
{
    return QStringLiteral("/api/recorder/videos/access?account_id=") + encoded(workspaceId);
}

QString videoMaster(const QString& videoId)
{
    return videoPath(videoId, "master");
}

QString videoComplete(const QString& videoId)
{
    return videoPath(videoId, "complete");
}

}  // namespace vesk::VeskRecorderEndpoints
