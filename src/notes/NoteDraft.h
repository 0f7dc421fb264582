#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vesk {

// The one unsaved note on disk: the panel's text exactly as typed, the chosen client and workspace, and whether
// dictated text went into it.
struct NoteDraft {
    QString content;
    std::optional<QString> clientId;
    std::optional<QString> accountId;
    bool usedSpokenInput = false;
    QDateTime updatedAt;

    QJsonObject toJson() const;
    // None when a required key is missing or has the wrong type.
    static std::optional<NoteDraft> fromJson(const QJsonObject& object);

    bool operator==(const NoteDraft&) const = default;
};

}  // namespace vesk
