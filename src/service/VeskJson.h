#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vesk {

// A response body that does not have the shape of the record the caller expected. It is kept apart from
// `VeskRecorderError` so that a caller can tell "the service answered something we cannot read" from a refusal.
class VeskDecodingError : public Error {
public:
    enum class Kind { invalidJSON, missingValue, nullValue, wrongType };

    VeskDecodingError(Kind kind, const QString& codingPath, const QString& detail = {});

    Kind kind() const { return m_kind; }
    // Where in the body the reading stopped, e.g. "tasks_due_today[2].overdue"; empty for the body itself.
    QString codingPath() const { return m_codingPath; }

private:
    Kind m_kind;
    QString m_codingPath;
};

// Reads the fields of one JSON object of a response by the service's rules: a required field that is missing,
// null or of another JSON type fails; an optional field that is missing or null is none, of another type fails;
// keys that are not asked for are ignored. Nested records and lists fail the outer record with their own path.
// A record type `T` used with `record` or `list` provides `static T read(const VeskJsonReader&)`.
class VeskJsonReader {
public:
    VeskJsonReader(QJsonObject object, QString path);

    QString string(const char* key) const;
    std::optional<QString> optionalString(const char* key) const;
    // A list whose every element is a string.
    QStringList stringList(const char* key) const;
    qint64 integer(const char* key) const;
    std::optional<qint64> optionalInteger(const char* key) const;
    bool boolean(const char* key) const;
    std::optional<bool> optionalBoolean(const char* key) const;

    template <typename T>
    T record(const char* key) const
    {
        return readObject<T>(required(key), pathOf(key));
    }

    template <typename T>
    std::optional<T> optionalRecord(const char* key) const
    {
        if (isAbsentOrNull(key))
            return std::nullopt;
        return readObject<T>(value(key), pathOf(key));
    }

    template <typename T>
    QList<T> list(const char* key) const
    {
        return readArray<T>(required(key), pathOf(key));
    }

    template <typename T>
    std::optional<QList<T>> optionalList(const char* key) const
    {
        if (isAbsentOrNull(key))
            return std::nullopt;
        return readArray<T>(value(key), pathOf(key));
    }

    bool isAbsentOrNull(const char* key) const;

    // A whole body: parses it and reads the top-level object (or array) as `T` (or a list of `T`).
    template <typename T>
    static T readBody(const QByteArray& body)
    {
        return readObject<T>(parse(body), QString());
    }

    template <typename T>
    static QList<T> readBodyList(const QByteArray& body)
    {
        return readArray<T>(parse(body), QString());
    }

private:
    QJsonValue value(const char* key) const;
    QJsonValue required(const char* key) const;
    QString pathOf(const char* key) const;

    static QJsonValue parse(const QByteArray& body);
    static QJsonObject expectObject(const QJsonValue& value, const QString& path);
    static QJsonArray expectArray(const QJsonValue& value, const QString& path);
    static QString elementPath(const QString& path, qsizetype index);

    template <typename T>
    static T readObject(const QJsonValue& value, const QString& path)
    {
        return T::read(VeskJsonReader(expectObject(value, path), path));
    }

    template <typename T>
    static QList<T> readArray(const QJsonValue& value, const QString& path)
    {
        const QJsonArray array = expectArray(value, path);
        QList<T> items;
        items.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            items.append(readObject<T>(array.at(i), elementPath(path, i)));
        return items;
    }

    QJsonObject m_object;
    QString m_path;
};

// Writes the fields of one JSON object of a request: required fields always, optional fields only when they hold
// a value (never as null). A record type `T` used with `list` provides `QJsonObject toJsonObject() const`.
class VeskJsonWriter {
public:
    void set(const char* key, const QString& value);
    void set(const char* key, qint64 value);
    void set(const char* key, bool value);
    void set(const char* key, const QJsonArray& value);
    void set(const char* key, const char* value) = delete;  // would silently pick the bool overload

    template <typename V>
    void setOptional(const char* key, const std::optional<V>& value)
    {
        if (value)
            set(key, *value);
    }

    template <typename T>
    static QJsonArray list(const QList<T>& items)
    {
        QJsonArray array;
        for (const T& item : items)
            array.append(item.toJsonObject());
        return array;
    }

    QJsonObject object() const { return m_object; }
    // Compact UTF-8 JSON, the request body as sent.
    static QByteArray bytes(const QJsonObject& object);

private:
    QJsonObject m_object;
};

}  // namespace vesk
