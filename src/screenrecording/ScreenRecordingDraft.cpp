#include "screenrecording/ScreenRecordingDraft.h"

#include "core/AppPaths.h"
#include "core/Error.h"
#include "core/JsonFile.h"
#include "core/PrivateFile.h"
#include "core/RecordStoreFile.h"
#include "core/ReferenceDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QUuid>
#include <algorithm>
#include <cstring>

namespace vesk {

Q_LOGGING_CATEGORY(lcDrafts, "ScreenRecordingDrafts", QtInfoMsg)

namespace {

constexpr auto kFolder = "ScreenRecordings";
constexpr auto kIndex = "drafts.json";
constexpr auto kTakeExtension = ".mp4";
constexpr auto kClicksSuffix = "clicks.json";

QJsonObject encode(const ScreenRecordingDraft& draft)
{
    QJsonObject object{
        {QStringLiteral("id"), draft.id},
        {QStringLiteral("title"), draft.title},
        {QStringLiteral("fileName"), draft.fileName},
        {QStringLiteral("createdAt"), ReferenceDate::secondsSinceReference(draft.createdAt)},
        {QStringLiteral("duration"), draft.duration},
        {QStringLiteral("transcriptText"), draft.transcriptText},
    };
    if (draft.workspaceID)
        object.insert(QStringLiteral("workspaceID"), *draft.workspaceID);
    return object;
}

std::optional<ScreenRecordingDraft> decode(const QJsonObject& object)
{
    for (const char* key : {"id", "title", "fileName", "transcriptText"}) {
        if (!object.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    for (const char* key : {"createdAt", "duration"}) {
        if (!object.value(QLatin1String(key)).isDouble())
            return std::nullopt;
    }
    const std::optional<QDateTime> createdAt =
        ReferenceDate::readStoredSeconds(object.value(QStringLiteral("createdAt")).toDouble());
    if (!createdAt)
        return std::nullopt;
    ScreenRecordingDraft draft;
    draft.id = object.value(QStringLiteral("id")).toString();
    draft.title = object.value(QStringLiteral("title")).toString();
    draft.fileName = object.value(QStringLiteral("fileName")).toString();
    draft.createdAt = *createdAt;
    draft.duration = object.value(QStringLiteral("duration")).toDouble();
    draft.transcriptText = object.value(QStringLiteral("transcriptText")).toString();
    const QJsonValue workspace = object.value(QStringLiteral("workspaceID"));
    if (workspace.isString())
        draft.workspaceID = workspace.toString();
    else if (!workspace.isUndefined() && !workspace.isNull())
        return std::nullopt;
    return draft;
}

QString indexPath(const QString& folder)
{
    return QDir(folder).filePath(QLatin1String(kIndex));
}

void removeTake(const ScreenRecordingDraft& draft)
{
    if (const auto path = ScreenRecordingDraft::filePath(draft.fileName))
        QFile::remove(*path);
}

}  // namespace

QString ScreenRecordingDraft::supportFolderURL()
{
    const QString root = AppPaths::dataRoot();
    if (root.isEmpty())
        throw Error(QStringLiteral("The application data folder could not be located."));
    const QString folder = QDir(root).filePath(QLatin1String(kFolder));
    if (!AppPaths::ensureFolder(folder))
        throw Error(QStringLiteral("The folder for screen recordings could not be created."));
    return folder;
}

std::optional<QString> ScreenRecordingDraft::draftsFolderURL()
{
    // No fall-back folder: nothing records a take into one, so there would be nothing to find there.
    try {
        return supportFolderURL();
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<QString> ScreenRecordingDraft::filePath(const QString& fileName)
{
    // Names come from a file on disk: only the form the program names its takes is used, never a path, nor a
    // name Qt would read as something else (":name" is one of Qt's resources).
    const std::optional<QString> folder = draftsFolderURL();
    if (!isTakeFileName(fileName) || !folder)
        return std::nullopt;
    return QDir(*folder).filePath(fileName);
}

bool ScreenRecordingDraft::isTakeFileName(const QString& fileName)
{
    if (!fileName.endsWith(QLatin1String(kTakeExtension)))
        return false;
    const QString id = fileName.chopped(qsizetype(std::strlen(kTakeExtension)));
    const QUuid uuid(id);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces).toUpper() == id;
}

QString ScreenRecordingDraft::clicksFileName(const QString& fileName)
{
    return QFileInfo(fileName).completeBaseName() + QLatin1Char('.') + QLatin1String(kClicksSuffix);
}

QList<ScreenRecordingDraft> ScreenRecordingDraft::readDrafts()
{
    QString folder;
    try {
        folder = supportFolderURL();
    } catch (const Error&) {
        return {};
    }
    return RecordStoreFile::readArray<ScreenRecordingDraft>(indexPath(folder), decode);
}

void ScreenRecordingDraft::saveDrafts(const QList<ScreenRecordingDraft>& drafts)
{
    QString folder;
    try {
        folder = supportFolderURL();
    } catch (const Error&) {
        return;
    }
    QJsonArray array;
    for (const ScreenRecordingDraft& draft : drafts)
        array.append(encode(draft));
    try {
        JsonFile::write(indexPath(folder), QJsonDocument(array), QJsonDocument::Compact);
    } catch (const Error& error) {
        qCWarning(lcDrafts) << "drafts.json could not be written:" << error.description();
    }
}

QList<ScreenRecordingDraft> ScreenRecordingDraft::loadDrafts()
{
    const QList<ScreenRecordingDraft> stored = readDrafts();
    QList<ScreenRecordingDraft> kept;
    for (const ScreenRecordingDraft& draft : stored) {
        // A link planted in the folder is no take of ours: it is neither shown, played nor uploaded.
        const auto path = filePath(draft.fileName);
        if (path && PrivateFile::isRegularFile(*path))
            kept.append(draft);
    }
    if (kept.size() != stored.size())
        saveDrafts(kept);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ScreenRecordingDraft& a, const ScreenRecordingDraft& b) { return a.createdAt > b.createdAt; });
    return kept;
}

ScreenRecordingDraft ScreenRecordingDraft::importTake(const QString& source, const QString& title, double duration,
                                                      const QString& transcriptText,
                                                      const std::optional<QString>& workspaceID)
{
    const QString folder = supportFolderURL();
    ScreenRecordingDraft draft;
    draft.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    draft.fileName = draft.id + QLatin1String(kTakeExtension);
    const QString target = QDir(folder).filePath(draft.fileName);
    if (QFileInfo::exists(target) && !QFile::remove(target))
        throw Error(QStringLiteral("An earlier file of this recording could not be replaced."));
    // Copied under a temporary name and renamed, so that the folder never shows a half-copied take.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    // The copy takes the mode of the take; the saved take is as private as the folder it leaves.
    if (!QFile::copy(source, partial) || !PrivateFile::makePrivate(partial) || !QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw Error(QStringLiteral("The recording could not be saved to %1.").arg(folder));
    }
    draft.title = title;
    draft.createdAt = QDateTime::currentDateTimeUtc();
    draft.duration = duration;
    draft.transcriptText = transcriptText;
    draft.workspaceID = workspaceID;
    addFirst(draft);
    return draft;
}

void ScreenRecordingDraft::addFirst(const ScreenRecordingDraft& draft)
{
    QList<ScreenRecordingDraft> drafts = loadDrafts();
    drafts.prepend(draft);
    QList<ScreenRecordingDraft> evicted;
    while (drafts.size() > maximumDrafts)
        evicted.append(drafts.takeLast());
    // The list goes first: a kill between the two leaves an unlisted take, which the next start clears up, never a
    // listed take without its file.
    saveDrafts(drafts);
    for (const ScreenRecordingDraft& old : evicted)
        removeTake(old);
}

QString ScreenRecordingDraft::defaultTitle(const QDateTime& recordedAt)
{
    const QLocale locale;
    const QDateTime local = recordedAt.toLocalTime();
    return QStringLiteral("Screen recording %1 %2")
        .arg(locale.toString(local.date(), QLocale::ShortFormat), locale.toString(local.time(), QLocale::ShortFormat));
}

void ScreenRecordingDraft::deleteDraft(const QString& id)
{
    QList<ScreenRecordingDraft> drafts = loadDrafts();
    for (const ScreenRecordingDraft& draft : drafts) {
        if (draft.id == id) {
            removeTake(draft);
            break;
        }
    }
    drafts.removeIf([&id](const ScreenRecordingDraft& draft) { return draft.id == id; });
    saveDrafts(drafts);
}

}  // namespace vesk
