#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vesk::RecordStoreFile {

// A store's folder below the program's data folder, created when missing; none when it cannot be.
std::optional<QString> folder(const QString& name);

// The bytes of a store file; none when it is missing, unreadable or empty.
std::optional<QByteArray> readBytes(const QString& path);

// Keeps a file that does not decode under another name, so that the next write, which would replace the user's
// records with what is left, cannot do so without a trace.
void setAside(const QString& path);

// Writes the records as one compact JSON array; a failed write leaves the former file in place.
void writeArray(const QString& path, const QJsonArray& array);

// A store file of one JSON array of records. A missing, unreadable or empty file reads as empty; a file that is
// not an array or holds one record that does not decode is set aside and reads as empty.
template <typename Record, typename Decode>
QList<Record> readArray(const QString& path, Decode decode)
{
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    QList<Record> records;
    bool intact = document.isArray();
    for (const QJsonValue& value : document.array()) {
        const std::optional<Record> record = value.isObject() ? decode(value.toObject()) : std::nullopt;
        if (!record) {
            intact = false;
            break;
        }
        records.append(*record);
    }
    if (!intact) {
        setAside(path);
        return {};
    }
    return records;
}

}  // namespace vesk::RecordStoreFile
