#include "notes/Note.h"

#include "notes/NoteJsonFields.h"

#include <QUuid>
#include <array>
#include <utility>

namespace vesk {

namespace {

constexpr std::array<std::pair<Note::Source, const char*>, 2> sourceTexts{{
    {Note::Source::typed, "typed"},
    {Note::Source::spoken, "spoken"},
}};
constexpr std::array<std::pair<Note::SyncStatus, const char*>, 3> statusTexts{{
    {Note::SyncStatus::pending, "pending"},
    {Note::SyncStatus::synced, "synced"},
    {Note::SyncStatus::failed, "failed"},
}};

template <typename Enum, std::size_t N>
QString textOf(const std::array<std::pair<Enum, const char*>, N>& table, Enum value)
{
    for (const auto& [entry, text] : table) {
        if (entry == value)
            return QString::fromLatin1(text);
    }
    return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, const char*>, N>& table, const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    for (const auto& [entry, name] : table) {
        if (*text == QLatin1String(name))
            return entry;
    }
    return std::nullopt;
}

}  // namespace

QJsonObject Note::toJson() const
{
    using namespace NoteJsonFields;
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("content"), content);
    putOptional(object, QStringLiteral("clientId"), clientId);
    putOptional(object, QStringLiteral("projectId"), projectId);
    putDate(object, QStringLiteral("createdAt"), createdAt);
    object.insert(QStringLiteral("source"), textOf(sourceTexts, source));
    object.insert(QStringLiteral("syncStatus"), textOf(statusTexts, syncStatus));
    putOptional(object, QStringLiteral("accountId"), accountId);
    return object;
}

std::optional<Note> Note::fromJson(const QJsonObject& object)
{
    using namespace NoteJsonFields;
    const std::optional<QString> identifier = text(object, QStringLiteral("id"));
    const std::optional<QString> body = text(object, QStringLiteral("content"));
    const std::optional<QDateTime> created = date(object, QStringLiteral("createdAt"));
    const std::optional<Source> from = valueOf(sourceTexts, text(object, QStringLiteral("source")));
    const std::optional<SyncStatus> status = valueOf(statusTexts, text(object, QStringLiteral("syncStatus")));
    if (!identifier || !body || !created || !from || !status)
        return std::nullopt;
    Note note;
    if (!optionalText(object, QStringLiteral("clientId"), note.clientId)
        || !optionalText(object, QStringLiteral("projectId"), note.projectId)
        || !optionalText(object, QStringLiteral("accountId"), note.accountId))
        return std::nullopt;
    note.id = *identifier;
    note.content = *body;
    note.createdAt = *created;
    note.source = *from;
    note.syncStatus = *status;
    return note;
}

QString Note::newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool operator==(const Note& a, const Note& b)
{
    return a.id == b.id && a.content == b.content && a.clientId == b.clientId && a.projectId == b.projectId
        && a.createdAt == b.createdAt && a.source == b.source && a.syncStatus == b.syncStatus
        && a.accountId == b.accountId;
}

}  // namespace vesk
