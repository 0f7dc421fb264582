#pragma once

#include "service/VeskJson.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// What the service is sent of a new quick note: the fields its sender fills in. The notes subsystem keeps its own
// `Note` and copies these fields from it, so that this client depends on nothing above it.
struct VeskNewNote {
    enum class Source { typed, spoken };

    QString content;
    std::optional<QString> clientId;
    std::optional<QString> projectId;
    QDateTime createdAt;
    Source source = Source::typed;
    std::optional<QString> accountId;  // the workspace
};

// One quick note as the service's JSON carries it; built from a `VeskNewNote` by `VeskRecorderAPI::createNote`.
struct VeskNotePayload {
    QString content;
    std::optional<QString> client_id;
    std::optional<QString> project_id;
    QString source;      // "typed" or "spoken"
    QString created_at;  // ISO-8601 in UTC with milliseconds
    std::optional<QString> account_id;

    QJsonObject toJsonObject() const;
};

struct VeskNoteResponse {
    QString id;
    std::optional<QString> detail_path;

    static VeskNoteResponse read(const VeskJsonReader& json);
};

// One note stored by the service, as the recent-notes list shows it.
struct VeskRemoteNote {
    QString id;
    QString title;
    QString content;
    QString account_id;
    QString created_at;
    QString updated_at;
    QString detail_path;

    static VeskRemoteNote read(const VeskJsonReader& json);
};

struct VeskNotesListResponse {
    QList<VeskRemoteNote> items;

    static VeskNotesListResponse read(const VeskJsonReader& json);
};

}  // namespace vesk
