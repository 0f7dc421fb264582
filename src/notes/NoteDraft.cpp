#include "notes/NoteDraft.h"

#include "notes/NoteJsonFields.h"

namespace vesk {

QJsonObject NoteDraft::toJson() const
{
    using namespace NoteJsonFields;
    QJsonObject object;
    object.insert(QStringLiteral("content"), content);
    putOptional(object, QStringLiteral("clientId"), clientId);
    putOptional(object, QStringLiteral("accountId"), accountId);
    object.insert(QStringLiteral("usedSpokenInput"), usedSpokenInput);
    putDate(object, QStringLiteral("updatedAt"), updatedAt);
    return object;
}

std::optional<NoteDraft> NoteDraft::fromJson(const QJsonObject& object)
{
    using namespace NoteJsonFields;
    const std::optional<QString> body = text(object, QStringLiteral("content"));
    const std::optional<QDateTime> updated = date(object, QStringLiteral("updatedAt"));
    const QJsonValue spoken = object.value(QStringLiteral("usedSpokenInput"));
    if (!body || !updated || !spoken.isBool())
        return std::nullopt;
    NoteDraft draft;
    if (!optionalText(object, QStringLiteral("clientId"), draft.clientId)
        || !optionalText(object, QStringLiteral("accountId"), draft.accountId))
        return std::nullopt;
    draft.content = *body;
    draft.updatedAt = *updated;
    draft.usedSpokenInput = spoken.toBool();
    return draft;
}

}  // namespace vesk
