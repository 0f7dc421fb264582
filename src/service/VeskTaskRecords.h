#pragma once

#include "service/VeskJson.h"

#include <QString>
#include <optional>

namespace vesk {

// A task to create in a workspace.
struct VeskCreateTaskPayload {
    QString title;
    QString account_id;
    std::optional<QString> due_date;
    std::optional<QString> priority;
    std::optional<QString> notes;
    std::optional<QString> client_id;

    QJsonObject toJsonObject() const;
};

struct VeskCreateTaskResponse {
    QString id;
    QString account_id;
    std::optional<QString> detail_path;

    static VeskCreateTaskResponse read(const VeskJsonReader& json);
};

}  // namespace vesk
