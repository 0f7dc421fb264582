#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <optional>

namespace vesk {

// A file that could not be read or parsed. For a corrupt file, `movedAsideTo` names where the bad bytes now lie.
class JsonFileError : public Error {
public:
    JsonFileError(const QString& description, QString movedAsideTo = {});
    const QString& movedAsideTo() const { return m_movedAsideTo; }

private:
    QString m_movedAsideTo;
};

namespace JsonFile {

// Replaces the file atomically (write to a private temporary file in the same folder, then rename); creates the
// folder. A link at the place is replaced, never followed. Throws JsonFileError when the file cannot be written;
// the former content then stays in place.
void write(const QString& path, const QJsonDocument& document, QJsonDocument::JsonFormat format = QJsonDocument::Indented);
void writeBytes(const QString& path, const QByteArray& bytes);
// The same for a file the user shares with other programs (the desktop's settings): its link, if the user made
// it one, and its mode are kept.
void writeSharedBytes(const QString& path, const QByteArray& bytes);

// nullopt when the file does not exist. A link is not followed: it reads as unreadable. A file that exists but is not valid JSON is renamed to
// "<name>.corrupt-<yyyyMMdd-HHmmss>" before JsonFileError is thrown, so no later write can overwrite the user's
// data without a trace.
std::optional<QJsonDocument> read(const QString& path);

// The same move-aside for callers that parse the bytes themselves (JSON lines, records).
QString moveAside(const QString& path);

}  // namespace JsonFile
}  // namespace vesk
