#pragma once

#include "service/VeskJson.h"

#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// One line of a synced meeting transcript.
struct VeskSyncSegment {
    QString speaker;
    QString text;
    std::optional<qint64> start_ms;

    QJsonObject toJsonObject() const;
};

// A meeting transcript sent to the service. Dates are texts made by the caller.
struct VeskSyncPayload {
    QString content;
    std::optional<QString> title;
    std::optional<QString> recorded_at;
    std::optional<qint64> duration_seconds;
    std::optional<QString> meeting_date;
    std::optional<QString> client_id;
    std::optional<QString> deal_id;
    std::optional<QString> account_id;
    std::optional<QList<VeskSyncSegment>> segments;

    QJsonObject toJsonObject() const;
};

struct VeskSyncResponse {
    QString id;
    QString account_id;
    QString created_at;
    std::optional<QString> detail_path;

    static VeskSyncResponse read(const VeskJsonReader& json);
};

}  // namespace vesk
