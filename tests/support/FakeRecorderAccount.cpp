#include "FakeRecorderAccount.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::test::FakeRecorderAccount {

QByteArray syncAnswer(const QString& id, const std::optional<QString>& path)
{
    QJsonObject record{{"id", id}, {"account_id", workWorkspaceID}, {"created_at", "2026-03-02T10:05:00.000Z"}};
    if (path)
        record.insert("detail_path", *path);
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

void serve(FakeWebService& web)
{
    const QJsonArray workspaces{
        QJsonObject{{"id", workWorkspaceID}, {"slug", "acme-work"}, {"name", "Work"}, {"space_type", "work"}},
        QJsonObject{{"id", personalWorkspaceID}, {"slug", "me"}, {"name", "Personal"}, {"space_type", "personal"}},
    };
    web.respond("GET", QStringLiteral("/api/recorder/workspaces"),
                ScriptedResponse::json(200, QJsonDocument(workspaces).toJson(QJsonDocument::Compact)));
    const QJsonArray clients{QJsonObject{{"id", clientID}, {"name", clientName}, {"email", clientEmail}}};
    web.respond("GET", QStringLiteral("/api/recorder/clients"),
                ScriptedResponse::json(200, QJsonDocument(clients).toJson(QJsonDocument::Compact)));
    const QJsonObject usage{{"tier", "free"}, {"period", "2026-03"}, {"duration_seconds", 600},
                            {"remaining", QJsonObject{{"duration_seconds", 2400}}},
                            {"limits", QJsonObject{{"max_duration_seconds_per_month", 3000}}}};
    web.respond("GET", usagePath, ScriptedResponse::json(200, QJsonDocument(usage).toJson(QJsonDocument::Compact)));

    web.respond("POST", syncPath, ScriptedResponse::json(201, syncAnswer(recordID, detailPath)));
}

}  // namespace vesk::test::FakeRecorderAccount
