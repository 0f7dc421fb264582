#include "notes/NoteDraftStore.h"

#include "core/AppPaths.h"
#include "core/JsonFile.h"
#include "core/PrivateFile.h"
#include "core/RecordStoreFile.h"

#include <QFile>
#include <QJsonObject>

namespace vesk::NoteDraftStore {

namespace {

const QString draftFileName = QStringLiteral("note-draft.json");

}  // namespace

std::optional<QString> notesFolder()
{
    const QString folder = AppPaths::dataRoot() + QStringLiteral("/Notes");
    if (!AppPaths::ensureFolder(folder))
        return std::nullopt;
    return folder;
}

std::optional<QByteArray> readBytes(const QString& fileName)
{
    const std::optional<QString> folder = notesFolder();
    if (!folder)
        return std::nullopt;
    return PrivateFile::read(*folder + QLatin1Char('/') + fileName);
}

void writeDocument(const QString& fileName, const QJsonDocument& document)
{
    const std::optional<QString> folder = notesFolder();
    if (!folder)
        return;
    try {
        JsonFile::write(*folder + QLatin1Char('/') + fileName, document, QJsonDocument::Compact);
    } catch (const Error&) {
        // The former file stays; the caller reports nothing.
    }
}

std::optional<NoteDraft> load()
{
    const std::optional<QByteArray> bytes = readBytes(draftFileName);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    std::optional<NoteDraft> draft = error.error == QJsonParseError::NoError && document.isObject()
                                         ? NoteDraft::fromJson(document.object())
                                         : std::nullopt;
    if (!draft) {
        if (const std::optional<QString> folder = notesFolder())
            RecordStoreFile::setAside(*folder + QLatin1Char('/') + draftFileName);
    }
    return draft;
}

void save(const NoteDraft& draft)
{
    writeDocument(draftFileName, QJsonDocument(draft.toJson()));
}

void remove()
{
    const std::optional<QString> folder = notesFolder();
    if (folder)
        QFile::remove(*folder + QLatin1Char('/') + draftFileName);
}

}  // namespace vesk::NoteDraftStore
