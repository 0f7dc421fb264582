#include "notes/NoteJsonFields.h"

#include "core/ReferenceDate.h"

namespace vesk::NoteJsonFields {

std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QDateTime> date(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return ReferenceDate::readStoredSeconds(value.toDouble());
}

bool optionalText(const QJsonObject& object, const QString& key, std::optional<QString>& into)
{
    into.reset();
    if (!object.contains(key))
        return true;
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

void putDate(QJsonObject& object, const QString& key, const QDateTime& date)
{
    object.insert(key, ReferenceDate::secondsSinceReference(date));
}

void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

}  // namespace vesk::NoteJsonFields
