#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vesk::NoteJsonFields {

// Reading and writing the fields both note files share. A reader returns none when the key is missing or holds
// another type; an optional reader returns an empty optional for a missing key and fails only on a wrong type.
std::optional<QString> text(const QJsonObject& object, const QString& key);
std::optional<QDateTime> date(const QJsonObject& object, const QString& key);
bool optionalText(const QJsonObject& object, const QString& key, std::optional<QString>& into);

void putDate(QJsonObject& object, const QString& key, const QDateTime& date);
void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value);

}  // namespace vesk::NoteJsonFields
