#pragma once

#include "service/VeskJson.h"

#include <QString>
#include <optional>

namespace vesk {

// One dictated snippet for the dictation history on the service.
struct VeskDictationPayload {
    QString text;
    QString created_at;
    std::optional<QString> account_id;
    bool paste_mode = false;

    QJsonObject toJsonObject() const;
};

struct VeskDictationResponse {
    QString id;
    QString created_at;

    static VeskDictationResponse read(const VeskJsonReader& json);
};

}  // namespace vesk
