#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vesk {

// A quick note, typed or spoken, as the note capture session builds it. A plain value: whoever sends or stores
// it reads the fields and keeps no reference to it.
struct Note {
    enum class Source { typed, spoken };

    QString content;
    std::optional<QString> clientId;
    std::optional<QString> projectId;
    QDateTime createdAt;
    Source source = Source::typed;
    std::optional<QString> accountId;  // the workspace
};

}  // namespace vesk
