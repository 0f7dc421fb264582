#include "service/VeskJson.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace vesk {

namespace {

QString describe(VeskDecodingError::Kind kind, const QString& codingPath, const QString& detail)
{
    const QString where = codingPath.isEmpty() ? QStringLiteral("the response") : QStringLiteral("“%1”").arg(codingPath);
    switch (kind) {
    case VeskDecodingError::Kind::invalidJSON:
        return QStringLiteral("Vesk's response couldn't be read: it is not valid JSON (%1).").arg(detail);
    case VeskDecodingError::Kind::missingValue:
        return QStringLiteral("Vesk's response couldn't be read: %1 is missing.").arg(where);
    case VeskDecodingError::Kind::nullValue:
        return QStringLiteral("Vesk's response couldn't be read: %1 is null.").arg(where);
    case VeskDecodingError::Kind::wrongType:
        return QStringLiteral("Vesk's response couldn't be read: %1 is not %2.").arg(where, detail);
    }
    return {};
}

[[noreturn]] void failType(const QString& path, const char* expected)
{
    throw VeskDecodingError(VeskDecodingError::Kind::wrongType, path, QString::fromLatin1(expected));
}

QString readString(const QJsonValue& value, const QString& path)
{
    if (!value.isString())
        failType(path, "a string");
    return value.toString();
}

qint64 readInteger(const QJsonValue& value, const QString& path)
{
    // JSON has one number type; an integer field takes only numbers without a fractional part that fit.
    if (!value.isDouble())
        failType(path, "an integer");
    const double number = value.toDouble();
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(number) || std::trunc(number) != number || number >= limit || number < -limit)
        failType(path, "an integer");
    return value.toInteger();
}

bool readBoolean(const QJsonValue& value, const QString& path)
{
    if (!value.isBool())
        failType(path, "true or false");
    return value.toBool();
}

}  // namespace

VeskDecodingError::VeskDecodingError(Kind kind, const QString& codingPath, const QString& detail)
    : Error(describe(kind, codingPath, detail)), m_kind(kind), m_codingPath(codingPath)
{
}

VeskJsonReader::VeskJsonReader(QJsonObject object, QString path) : m_object(std::move(object)), m_path(std::move(path)) {}

QJsonValue VeskJsonReader::value(const char* key) const
{
    return m_object.value(QLatin1StringView(key));
}

bool VeskJsonReader::isAbsentOrNull(const char* key) const
{
    const QJsonValue v = value(key);
    return v.isUndefined() || v.isNull();
}

QString VeskJsonReader::pathOf(const char* key) const
{
    const QString name = QString::fromLatin1(key);
    return m_path.isEmpty() ? name : m_path + QLatin1Char('.') + name;
}

QJsonValue VeskJsonReader::required(const char* key) const
{
    const QJsonValue v = value(key);
    if (v.isUndefined())
        throw VeskDecodingError(VeskDecodingError::Kind::missingValue, pathOf(key));
    if (v.isNull())
        throw VeskDecodingError(VeskDecodingError::Kind::nullValue, pathOf(key));
    return v;
}

QString VeskJsonReader::string(const char* key) const
{
    return readString(required(key), pathOf(key));
}

QStringList VeskJsonReader::stringList(const char* key) const
{
    const QString path = pathOf(key);
    const QJsonArray array = expectArray(required(key), path);
    QStringList strings;
    strings.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        strings.append(readString(array.at(i), elementPath(path, i)));
    return strings;
}

std::optional<QString> VeskJsonReader::optionalString(const char* key) const
{
    if (isAbsentOrNull(key))
        return std::nullopt;
    return readString(value(key), pathOf(key));
}

qint64 VeskJsonReader::integer(const char* key) const
{
    return readInteger(required(key), pathOf(key));
}

std::optional<qint64> VeskJsonReader::optionalInteger(const char* key) const
{
    if (isAbsentOrNull(key))
        return std::nullopt;
    return readInteger(value(key), pathOf(key));
}

bool VeskJsonReader::boolean(const char* key) const
{
    return readBoolean(required(key), pathOf(key));
}

std::optional<bool> VeskJsonReader::optionalBoolean(const char* key) const
{
    if (isAbsentOrNull(key))
        return std::nullopt;
    return readBoolean(value(key), pathOf(key));
}

QJsonValue VeskJsonReader::parse(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw VeskDecodingError(VeskDecodingError::Kind::invalidJSON, QString(),
                                QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    throw VeskDecodingError(VeskDecodingError::Kind::invalidJSON, QString(), QStringLiteral("empty document"));
}

QJsonObject VeskJsonReader::expectObject(const QJsonValue& value, const QString& path)
{
    if (!value.isObject())
        failType(path, "an object");
    return value.toObject();
}

QJsonArray VeskJsonReader::expectArray(const QJsonValue& value, const QString& path)
{
    if (!value.isArray())
        failType(path, "a list");
    return value.toArray();
}

QString VeskJsonReader::elementPath(const QString& path, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(path).arg(index);
}

void VeskJsonWriter::set(const char* key, const QString& value)
{
    m_object.insert(QLatin1StringView(key), value);
}

void VeskJsonWriter::set(const char* key, qint64 value)
{
    m_object.insert(QLatin1StringView(key), value);
}

void VeskJsonWriter::set(const char* key, bool value)
{
    m_object.insert(QLatin1StringView(key), value);
}

void VeskJsonWriter::set(const char* key, const QJsonArray& value)
{
    m_object.insert(QLatin1StringView(key), value);
}

QByteArray VeskJsonWriter::bytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace vesk
