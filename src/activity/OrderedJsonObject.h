#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace vesk {

// A JSON object written with its keys in the order they were added, compact. QJsonObject sorts its keys, which
// the activity records must not: their files and bodies are read by people and compared byte for byte.
class OrderedJsonObject {
public:
    void add(const char* key, const QString& value);
    void add(const char* key, qint64 value);
    // A value that is already JSON text (a nested object or array written by another writer).
    void addRaw(const char* key, const QByteArray& json);
    // Absent values leave the key out.
    void addOptional(const char* key, const std::optional<QString>& value);

    bool isEmpty() const { return m_members.isEmpty(); }
    QByteArray toJson() const;

    // A list of JSON texts as a compact array.
    static QByteArray array(const QList<QByteArray>& elements);
    static QByteArray quoted(const QString& text);

private:
    QList<QPair<QByteArray, QByteArray>> m_members;
};

}  // namespace vesk
