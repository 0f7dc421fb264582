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

// The bytes of a store file; none when it is missing, a link, unreadable or empty.
std::optional<QByteArray> readBytes(const QString& path);

// Keeps a file that does not decode under another name, so that the next write, which would replace the user's
// records with what is left, cannot do so without a trace.
void setAside(const QString& path);

// Writes the records as one compact JSON array; a failed write leaves the former file in place and returns false,
// with what the disk said in `error`.
bool writeArray(const QString& path, const QJsonArray& array, QString* error = nullptr);

// Sets the file aside whole and writes back the records that decoded, so that one bad record costs only itself
// and the next read does not set the same file aside again.
void keepDecodedRecords(const QString& path, const QJsonArray& decoded);

// A store file of one JSON array of records. A missing, unreadable or empty file reads as empty; a file that is
// not an array is set aside and reads as empty; records that do not decode are left out, and the file as it was
// is kept aside.
template <typename Record, typename Decode>
QList<Record> readArray(const QString& path, Decode decode)
{
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isArray()) {
        setAside(path);
        return {};
    }
    QList<Record> records;
    QJsonArray decoded;
    bool intact = true;
    for (const QJsonValue& value : document.array()) {
        const std::optional<Record> record = value.isObject() ? decode(value.toObject()) : std::nullopt;
        if (!record) {
            intact = false;
            continue;
        }
        records.append(*record);
        decoded.append(value);
    }
    if (!intact)
        keepDecodedRecords(path, decoded);
    return records;
}

}  // namespace vesk::RecordStoreFile
