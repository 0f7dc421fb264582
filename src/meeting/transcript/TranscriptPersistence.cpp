#include "meeting/transcript/TranscriptPersistence.h"

#include "core/AppPaths.h"
#include "core/PrivateFile.h"
#include "meeting/transcript/CheckpointSummary.h"
#include "meeting/base/MeetingID.h"
#include "meeting/transcript/TranscriptCoverage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <cstring>
#include <utility>

namespace vesk {

namespace {

constexpr auto segmentsSuffix = "-segments.jsonl";
constexpr auto checkpointSuffix = "-checkpoint.json";
constexpr auto micSuffix = "-me.pcm";
constexpr auto themSuffix = "-them.pcm";

std::function<bool(const QString&)>& checkpointCommitHook()
{
    static std::function<bool(const QString&)> hook;
    return hook;
}

std::function<void(const QString&)>& removalHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

TranscriptPersistence::CheckpointReadObserver*& checkpointReadObserver()
{
    static TranscriptPersistence::CheckpointReadObserver* observer = nullptr;
    return observer;
}

// The files replaced atomically may have a killed write's temporary copy beside them, which goes too.
void removeFile(const QString& path, bool withLeftovers = false)
{
    if (removalHook())
        removalHook()(path);
    if (withLeftovers)
        PrivateFile::removeWithLeftovers(path);
    else
        QFile::remove(path);
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error,
                     const std::function<bool(const QString&)>& beforeCommit = {})
{
    return PrivateFile::write(path, bytes, error,
                              beforeCommit ? std::function<bool()>([&] { return beforeCommit(path); })
                                           : std::function<bool()>());
}

// A checkpoint speaks only for the meeting its file is named after: one whose field names another meeting (copied,
// renamed or planted) is set aside, so that it can neither delete nor restore that other meeting's files.
std::optional<TranscriptCheckpoint> readCheckpoint(const QString& path, const QString& fileMeetingID)
{
    const std::optional<QByteArray> bytes = PrivateFile::read(path);
    if (!bytes)
        return std::nullopt;
    if (TranscriptPersistence::CheckpointReadObserver* observer = checkpointReadObserver())
        observer->checkpointReadInFull(path);
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    std::optional<TranscriptCheckpoint> checkpoint =
        document.isObject() ? TranscriptCheckpoint::fromJson(document.object()) : std::nullopt;
    if (checkpoint && checkpoint->meetingID != fileMeetingID)
        return std::nullopt;
    return checkpoint;
}

// The checkpoint files of the folder, each with the meeting its name gives.
QList<std::pair<QString, QString>> checkpointFilesIn(const QString& folder)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    QList<std::pair<QString, QString>> files;
    for (const QString& entry : entries)
        if (entry.endsWith(QLatin1String(checkpointSuffix)))
            files.append({folder + QLatin1Char('/') + entry, entry.chopped(qsizetype(std::strlen(checkpointSuffix)))});
    return files;
}

}  // namespace

TranscriptPersistence::TranscriptPersistence(const QString& folder, const QString& meetingID)
    : m_meetingID(meetingID),
      m_segmentsPath(filePath(folder, meetingID, segmentsSuffix)),
      m_checkpointPath(filePath(folder, meetingID, checkpointSuffix)),
      m_micPCMPath(filePath(folder, meetingID, micSuffix)),
      m_themPCMPath(filePath(folder, meetingID, themSuffix))
{
}

QString TranscriptPersistence::filePath(const QString& folder, const QString& meetingID, const char* suffix)
{
    return folder + QLatin1Char('/') + meetingID + QLatin1String(suffix);
}

std::optional<QString> TranscriptPersistence::recordingsDirectory()
{
    const QString folder = AppPaths::dataRoot() + QStringLiteral("/Recordings");
    if (!AppPaths::ensureFolder(folder))
        return std::nullopt;
    return folder;
}

std::optional<TranscriptPersistence> TranscriptPersistence::create(const QString& meetingID)
{
    if (!MeetingID::isValid(meetingID))
        return std::nullopt;
    const auto folder = recordingsDirectory();
    if (!folder)
        return std::nullopt;
    return TranscriptPersistence(*folder, meetingID);
}

bool TranscriptPersistence::hasAudioOnDisk() const
{
    return QFileInfo::exists(m_micPCMPath) || QFileInfo::exists(m_themPCMPath);
}

void TranscriptPersistence::appendData(const QByteArray& data, const QString& path)
{
    if (!data.isEmpty())
        PrivateFile::append(path, data);
}

qint64 TranscriptPersistence::sampleCount(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() / bytesPerSample : 0;
}

double TranscriptPersistence::restoredLength(const TranscriptCheckpoint& checkpoint) const
{
    return TranscriptCoverage::restoredLength(checkpoint, {sampleCount(m_micPCMPath), sampleCount(m_themPCMPath)});
}

QByteArray TranscriptPersistence::readPCMSamples(const QString& path, qint64 startSample,
                                                 std::optional<qint64> endSample)
{
    const qint64 start = std::max<qint64>(startSample, 0);
    std::optional<qint64> end;
    if (endSample) {
        end = std::max<qint64>(*endSample, 0);
        if (*end - start < 1)
            return {};
    }
    QFile file(path);
    if (!PrivateFile::isRegularFile(path) || !file.open(QIODevice::ReadOnly) || !file.seek(start * bytesPerSample))
        return {};
    return end ? file.read((*end - start) * bytesPerSample) : file.readAll();
}

void TranscriptPersistence::appendSegment(const PersistedTranscriptSegment& segment) const
{
    // A kill during an append can leave a last line without its newline: the next line starts on a line of its own
    // rather than glue onto that fragment, and goes out with one write.
    QByteArray line = segment.toJsonLine() + '\n';
    if (const std::optional<char> last = PrivateFile::lastByte(m_segmentsPath); last && *last != '\n')
        line.prepend('\n');
    appendData(line, m_segmentsPath);
}

QList<PersistedTranscriptSegment> TranscriptPersistence::loadSegments() const
{
    const QByteArray bytes = PrivateFile::read(m_segmentsPath).value_or(QByteArray());
    // A last line without its newline is one whose append a kill cut short.
    return PersistedTranscriptSegment::fromJsonLines(bytes.left(bytes.lastIndexOf('\n') + 1));
}

bool TranscriptPersistence::rewriteSegments(const QList<PersistedTranscriptSegment>& segments, QString* error) const
{
    return writeAtomically(m_segmentsPath, PersistedTranscriptSegment::toJsonLines(segments), error);
}

std::optional<TranscriptCheckpoint> TranscriptPersistence::loadCheckpoint() const
{
    return readCheckpoint(m_checkpointPath, m_meetingID);
}

bool TranscriptPersistence::writeCheckpoint(const TranscriptCheckpoint& checkpoint, QString* error) const
{
    return writeAtomically(m_checkpointPath, checkpoint.toCompactJson(), error,
                           checkpointCommitHook());
}

void TranscriptPersistence::setCheckpointReadObserver(CheckpointReadObserver* observer)
{
    checkpointReadObserver() = observer;
}

void TranscriptPersistence::setCheckpointCommitHook(std::function<bool(const QString& path)> hook)
{
    checkpointCommitHook() = std::move(hook);
}

void TranscriptPersistence::deleteTranscriptFiles() const
{
    // The checkpoint goes first: it is what makes the files a meeting that a start restores and the history imports,
    // so a kill after it leaves files no start brings back, which the next one removes
    // (`finishCutShortDeletions`); a kill before it leaves the meeting whole.
    removeFile(m_checkpointPath, true);
    removeFile(m_segmentsPath, true);
    deleteAudioFiles();
}

void TranscriptPersistence::deleteAudioFiles() const
{
    removeFile(m_micPCMPath);
    removeFile(m_themPCMPath);
}

void TranscriptPersistence::setRemovalHook(std::function<void(const QString& path)> hook)
{
    removalHook() = std::move(hook);
}

void TranscriptPersistence::finishCutShortDeletions(const std::optional<QString>& meetingInUse)
{
    const auto folder = recordingsDirectory();
    if (!folder)
        return;
    const QStringList entries = QDir(*folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    QSet<QString> meetings;
    for (const QString& entry : entries) {
        for (const char* suffix : {segmentsSuffix, micSuffix, themSuffix}) {
            if (entry.endsWith(QLatin1String(suffix)))
                meetings.insert(entry.chopped(qsizetype(std::strlen(suffix))));
        }
    }
    for (const QString& meetingID : std::as_const(meetings)) {
        if (!MeetingID::isValid(meetingID) || meetingID == meetingInUse)
            continue;
        const TranscriptPersistence files(*folder, meetingID);
        // Any checkpoint, even one that cannot be read now, keeps the set to the scan's judgement.
        const QFileInfo checkpoint(files.checkpointPath());
        if (checkpoint.exists() || checkpoint.isSymLink())
            continue;
        files.deleteTranscriptFiles();
    }
}

QList<TranscriptCheckpoint> TranscriptPersistence::scanCheckpoints(
    double maxAgeSeconds, const QDateTime& now, const std::function<bool(const TranscriptCheckpoint& older)>& stillWanted)
{
    const auto folder = recordingsDirectory();
    if (!folder)
        return {};
    QList<TranscriptCheckpoint> kept;
    for (const auto& [path, fileMeetingID] : checkpointFilesIn(*folder)) {
        const auto checkpoint = readCheckpoint(path, fileMeetingID);
        // The identifier names the files deleted below, so a checkpoint naming anything but a meeting is left alone.
        if (!checkpoint || !MeetingID::isValid(checkpoint->meetingID))
            continue;
        const QDateTime reference = std::max(checkpoint->startedAt, checkpoint->updatedAt);
        const double age = static_cast<double>(reference.msecsTo(now)) / 1000.0;
        if (age <= maxAgeSeconds) {
            kept.append(*checkpoint);
            continue;
        }
        if (stillWanted && stillWanted(*checkpoint))
            continue;
        TranscriptPersistence(*folder, checkpoint->meetingID).deleteTranscriptFiles();
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TranscriptCheckpoint& a, const TranscriptCheckpoint& b) {
        return a.updatedAt > b.updatedAt;
    });
    return kept;
}

QList<CheckpointSummary> TranscriptPersistence::scanCheckpointSummaries(const QSet<QString>& passedOver)
{
    const auto folder = recordingsDirectory();
    if (!folder)
        return {};
    QList<CheckpointSummary> summaries;
    for (const auto& [path, fileMeetingID] : checkpointFilesIn(*folder)) {
        if (passedOver.contains(fileMeetingID))
            continue;
        const std::optional<QByteArray> bytes = PrivateFile::read(path);
        std::optional<CheckpointSummary> summary = bytes ? CheckpointSummary::fromBytes(*bytes) : std::nullopt;
        // As the full read: a checkpoint speaks only for the meeting its file is named after, and only for a meeting.
        if (summary && summary->meetingID == fileMeetingID && MeetingID::isValid(summary->meetingID))
            summaries.append(std::move(*summary));
    }
    return summaries;
}

}  // namespace vesk
