#pragma once

#include "service/VeskJson.h"

#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// One quick note sent to the service; built from a `Note` by `VeskRecorderAPI::createNote`.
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
