#include "meeting/history/MeetingHistoryStore.h"

#include "core/AppPaths.h"
#include "core/JsonFile.h"
#include "core/Logging.h"
#include "core/PrivateFile.h"
#include "core/RecordStoreFile.h"
#include "meeting/base/MeetingID.h"
#include "meeting/transcript/SavedSpeakerLabels.h"
#include "meeting/transcript/TranscriptPersistence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <utility>

namespace vesk::MeetingHistoryStore {

namespace {

VESK_DEFINE_LOG(lcMeetingHistory, "MeetingHistory")

const QString folderName = QStringLiteral("MeetingHistory");
const QString historyFileName = QStringLiteral("history.json");
const QString segmentsSuffix = QStringLiteral("-segments.jsonl");
const QString setAsideMark = QStringLiteral(".unreadable-");
const QString setAsideDateFormat = QStringLiteral("yyyyMMdd-HHmmss");

QString segmentsFileIn(const QString& dir, const QString& meetingID)
{
    return QDir(dir).filePath(meetingID + segmentsSuffix);
}

// Where a meeting's lines go while the history folder cannot be made: a private folder of ours, never the shared
// temporary folder, where every user could list the meeting's copy and which nothing of ours ever tidies.
std::optional<QString> fallbackSegmentsFilePath(const QString& meetingID, AppPaths::FallbackUse use)
{
    const auto dir = AppPaths::privateFallbackFolder(folderName, use);
    if (!dir)
        return std::nullopt;
    return segmentsFileIn(*dir, meetingID);
}

bool isThere(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

std::optional<QString> historyFilePath()
{
    const auto dir = folder();
    if (!dir)
        return std::nullopt;
    return QDir(*dir).filePath(historyFileName);
}

// Where a meeting's lines go: the history folder, or while it cannot be made the fall-back, whose folder only a
// write (`make`) creates.
std::optional<QString> segmentsFilePathFor(const QString& meetingID, AppPaths::FallbackUse use)
{
    if (!MeetingID::isValid(meetingID))
        return std::nullopt;
    if (const auto dir = folder())
        return segmentsFileIn(*dir, meetingID);
    return fallbackSegmentsFilePath(meetingID, use);
}

// The file that holds a meeting's lines: the history folder's, else the copy written to the fall-back while that
// folder could not be made (also once it can again). Listing and reading both ask here, so a meeting is listed
// exactly when its lines can be looked for; nothing is created.
std::optional<QString> storedSegmentsFile(const QString& meetingID)
{
    if (!MeetingID::isValid(meetingID))
        return std::nullopt;
    if (const auto dir = folder()) {
        const QString path = segmentsFileIn(*dir, meetingID);
        if (isThere(path))
            return path;
    }
    const auto fallback = fallbackSegmentsFilePath(meetingID, AppPaths::FallbackUse::lookUp);
    if (fallback && isThere(*fallback))
        return fallback;
    return std::nullopt;
}

bool hasSegmentsFile(const QString& meetingID)
{
    return storedSegmentsFile(meetingID).has_value();
}

// The copy written while the history folder could not be made goes too, whichever folder is there now.
void removeSegmentsFile(const QString& meetingID)
{
    if (const auto path = segmentsFilePath(meetingID))
        PrivateFile::removeWithLeftovers(*path);
    if (!MeetingID::isValid(meetingID))
        return;
    if (const auto fallback = fallbackSegmentsFilePath(meetingID, AppPaths::FallbackUse::lookUp))
        PrivateFile::removeWithLeftovers(*fallback);
}

// The entry an import writes for a checkpoint whose lines are `lines`, filed as the meeting was while recorded.
MeetingHistoryEntry entryFrom(const TranscriptCheckpoint& checkpoint, const QList<PersistedTranscriptSegment>& lines,
                              const QDateTime& now)
{
    MeetingHistoryEntry::Meeting meeting;
    meeting.id = checkpoint.meetingID;
    meeting.title = MeetingHistoryEntry::listedTitle(checkpoint.title, checkpoint.startedAt);
    meeting.startedAt = checkpoint.startedAt;
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(checkpoint.meetingID);
    meeting.durationSeconds = files ? files->restoredLength(checkpoint) : checkpoint.durationSeconds;
    meeting.workspaceID = checkpoint.workspaceID;
    meeting.clientID = checkpoint.clientID;
    meeting.recognisedLanguage = checkpoint.recognisedLanguage;
    meeting.meetingLanguage = checkpoint.meetingLanguage;
    meeting.audioAwaitsLanguage = checkpoint.audioAwaitsLanguage;
    return MeetingHistoryEntry::of(meeting, lines, now);
}

// The lines of a segments file: those that decode, and how many did not (blank lines aside). A line whose bytes are
// not UTF-8 is not taken, though the JSON reader would read it with replacement characters: saved again, its text
// would have lost what it held.
struct ReadLines {
    QList<PersistedTranscriptSegment> segments;
    qsizetype unreadable = 0;
};

// Adds the lines of `bytes` (whole lines, the last one with or without its feed) to `read`.
void readLines(QByteArrayView bytes, ReadLines& read, std::stop_token stop)
{
    // An opening reads its meeting's lines inside the click: each line is looked at in place (no copy of it, no
    // text decoded only to be checked), and the list is made large enough at once for what a meeting writes.
    constexpr qsizetype mostLinesReservedAhead = 50000;
    if (read.segments.isEmpty())
        read.segments.reserve(std::min(bytes.count('\n') + 1, mostLinesReservedAhead));
    for (qsizetype start = 0; start <= bytes.size();) {
        if (stop.stop_requested())
            return;
        const qsizetype feed = bytes.indexOf('\n', start);
        const qsizetype end = feed < 0 ? bytes.size() : feed;
        const QByteArray line = QByteArray::fromRawData(bytes.constData() + start, end - start);
        start = end + 1;
        if (QByteArrayView(line).trimmed().isEmpty())
            continue;
        const QJsonDocument document =
            QByteArrayView(line).isValidUtf8() ? QJsonDocument::fromJson(line) : QJsonDocument();
        std::optional<PersistedTranscriptSegment> decoded =
            document.isObject() ? PersistedTranscriptSegment::fromJson(document.object()) : std::nullopt;
        if (decoded)
            read.segments.append(std::move(*decoded));
        else
            ++read.unreadable;
    }
}

// What a lines file was when it was last read or written here: while its stamp is the same, what was learnt of its
// bytes holds.
std::optional<LinesFileStamp> linesFileStamp(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return LinesFileStamp{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                          qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// Whether each lines file read or written here held lines this version cannot read, by path, as long as the file
// is the one it was: a save after an opening (or after an earlier save) decodes nothing it already knows.
class UnreadableLinesKnown {
public:
    std::optional<bool> holds(const QString& path)
    {
        const std::optional<LinesFileStamp> stamp = linesFileStamp(path);
        const std::lock_guard lock(m_lock);
        const auto known = m_files.constFind(path);
        if (!stamp || known == m_files.cend() || known->first != *stamp)
            return std::nullopt;
        return known->second;
    }
    // `before` is the file's stamp from before it was read: a file changed while it was read is not remembered.
    void learn(const QString& path, const std::optional<LinesFileStamp>& before, bool holdsUnreadable)
    {
        const std::optional<LinesFileStamp> stamp = linesFileStamp(path);
        const std::lock_guard lock(m_lock);
        if (stamp && stamp == before)
            m_files.insert(path, {*stamp, holdsUnreadable});
        else
            m_files.remove(path);
    }
    void forget(const QString& path)
    {
        const std::lock_guard lock(m_lock);
        m_files.remove(path);
    }

private:
    std::mutex m_lock;
    QHash<QString, std::pair<LinesFileStamp, bool>> m_files;
};

UnreadableLinesKnown& unreadableLinesKnown()
{
    static UnreadableLinesKnown known;
    return known;
}

// The file's lines, and what they said of unreadable lines remembered for the saves after; none also where `stop`
// ended the reading, which learns nothing.
std::optional<ReadLines> readLinesFile(const QString& path, std::stop_token stop = {},
                                       std::optional<LinesFileStamp>* stamp = nullptr)
{
    const std::optional<LinesFileStamp> before = linesFileStamp(path);
    if (stamp)
        *stamp = before;
    // Taken in pieces: a file far larger than a meeting writes is never held whole, whose release at once would
    // hold every thread of the program (the address space's lock) for tens of milliseconds. A line across two pieces
    // is put together; a meeting's file comes in one piece, read in place.
    constexpr qsizetype pieceBytes = 4 * 1024 * 1024;
    ReadLines read;
    QByteArray carried;
    const bool whole = PrivateFile::readInPieces(path, pieceBytes, [&](QByteArrayView piece) {
        const qsizetype lastFeed = piece.lastIndexOf('\n');
        if (lastFeed < 0) {
            carried.append(piece);
            return true;
        }
        if (carried.isEmpty()) {
            readLines(piece.first(lastFeed + 1), read, stop);
        } else {
            carried.append(piece.first(lastFeed + 1));
            readLines(carried, read, stop);
        }
        carried = piece.sliced(lastFeed + 1).toByteArray();
        return !stop.stop_requested();
    });
    if (!whole && !stop.stop_requested())
        return std::nullopt;
    readLines(carried, read, stop);
    if (stop.stop_requested())
        return std::nullopt;
    unreadableLinesKnown().learn(path, before, read.unreadable > 0);
    return read;
}

// Marks the stored entry of the meeting behind its lines before lines other than the ones it describes are written,
// its sync as it stands: a write cut short after the lines then leaves an entry that says its lines file is not the
// one it was written with. Nothing to mark without an entry, or where it is marked already or describes those
// lines. False when the disk refused the mark.
bool markBehindBeforeLines(const QString& meetingID, const std::optional<QString>& linesDigest)
{
    QList<MeetingHistoryEntry> entries = loadAll();
    const auto stored = std::find_if(entries.begin(), entries.end(),
                                     [&](const MeetingHistoryEntry& candidate) { return candidate.id == meetingID; });
    if (stored == entries.end() || stored->linesBehind || (linesDigest && stored->textLinesDigest == linesDigest))
        return true;
    stored->linesBehind = true;
    return saveAll(entries);
}

// A meeting listed at a Stop, resumed and then killed keeps its entry, whose lines a restore brings back; its length
// is the one of that Stop, and the audio recorded since lies only in the files. Only the length changes, and only
// upwards: the entry's lines, sync and dates describe what they did.
void lengthenListedEntry(const QString& meetingID, double recordedSeconds)
{
    QList<MeetingHistoryEntry> entries = loadAll();
    const auto stored = std::find_if(entries.begin(), entries.end(),
                                     [&](const MeetingHistoryEntry& candidate) { return candidate.id == meetingID; });
    if (stored == entries.end() || stored->durationSeconds >= recordedSeconds)
        return;
    stored->durationSeconds = recordedSeconds;
    saveAll(entries);
}

}  // namespace

std::optional<QString> folder()
{
    return RecordStoreFile::folder(folderName);
}

// Every load saves the list back, so a file that does not decode is set aside before that write could replace the
// user's meetings with an empty list.
QList<MeetingHistoryEntry> loadAll()
{
    const auto path = historyFilePath();
    return path ? RecordStoreFile::readArray<MeetingHistoryEntry>(*path, MeetingHistoryEntry::fromJson)
                : QList<MeetingHistoryEntry>();
}

bool saveAll(const QList<MeetingHistoryEntry>& entries)
{
    const auto path = historyFilePath();
    if (!path)
        return false;
    QJsonArray array;
    for (const MeetingHistoryEntry& entry : entries)
        array.append(entry.toJson());
    // The former list stays; a meeting it does not list keeps its checkpoint for a later import. Every look at the
    // history saves the list, so a refusal is logged when it begins and again only after a write went through.
    static std::atomic<bool> refusing = false;
    QString error;
    const bool written = RecordStoreFile::writeArray(*path, array, &error);
    if (!written && !refusing)
        qCWarning(lcMeetingHistory, "The list of meetings could not be saved: %s", qUtf8Printable(error));
    refusing = !written;
    return written;
}

std::optional<QString> segmentsFilePath(const QString& meetingID)
{
    return segmentsFilePathFor(meetingID, AppPaths::FallbackUse::lookUp);
}

bool writeSegments(const QList<PersistedTranscriptSegment>& segments, const QString& meetingID)
{
    if (!MeetingID::isValid(meetingID))
        return false;
    // Lines this version could not read are not lost to the rewrite: they stay in a file of their own.
    if (holdsUnreadableLines(meetingID) && !setAsideUnreadable(meetingID)) {
        qCWarning(lcMeetingHistory, "Meeting %s: its transcript lines hold lines that could not be read and could "
                                    "not be set aside: the new lines were dropped.",
                  qUtf8Printable(meetingID));
        return false;
    }
    const auto path = segmentsFilePathFor(meetingID, AppPaths::FallbackUse::make);
    if (!path) {
        qCWarning(lcMeetingHistory, "Meeting %s: neither the history folder nor its fall-back in the runtime folder "
                                    "could be used: the meeting's transcript lines were dropped.",
                  qUtf8Printable(meetingID));
        return false;
    }
    try {
        JsonFile::writeBytes(*path, PersistedTranscriptSegment::toJsonLines(segments));
        // Every line written here reads: the next save need not look again.
        unreadableLinesKnown().learn(*path, linesFileStamp(*path), false);
        return true;
    } catch (const Error& error) {
        // The former file stays in place; a full disk must not cost the meeting's copy without a word.
        qCWarning(lcMeetingHistory, "Meeting %s: the meeting's transcript lines were dropped: %s",
                  qUtf8Printable(meetingID), qUtf8Printable(error.description()));
        return false;
    }
}

QList<PersistedTranscriptSegment> readSegments(const QString& meetingID)
{
    return readSegmentsIfReadable(meetingID).value_or(QList<PersistedTranscriptSegment>());
}

std::optional<QList<PersistedTranscriptSegment>> readSegmentsIfReadable(const QString& meetingID)
{
    const auto path = storedSegmentsFile(meetingID);
    if (!path)
        return QList<PersistedTranscriptSegment>();
    std::optional<ReadLines> read = readLinesFile(*path);
    if (!read)
        return std::nullopt;
    return std::move(read->segments);
}

std::optional<LinesFileStamp> segmentsFileStamp(const QString& meetingID)
{
    const auto path = storedSegmentsFile(meetingID);
    return path ? linesFileStamp(*path) : std::nullopt;
}

StampedLines readStampedSegments(const QString& meetingID, std::stop_token stop)
{
    const auto path = storedSegmentsFile(meetingID);
    if (!path)
        return {QList<PersistedTranscriptSegment>(), std::nullopt};
    StampedLines stamped;
    std::optional<ReadLines> read = readLinesFile(*path, stop, &stamped.stamp);
    if (read)
        stamped.lines = std::move(read->segments);
    return stamped;
}

bool holdsUnreadableLines(const QString& meetingID)
{
    const auto path = storedSegmentsFile(meetingID);
    if (!path)
        return false;
    if (const std::optional<bool> known = unreadableLinesKnown().holds(*path))
        return *known;
    const std::optional<ReadLines> read = readLinesFile(*path);
    return read && read->unreadable > 0;
}

std::optional<QString> setAsideUnreadable(const QString& meetingID, const QDateTime& at)
{
    const auto path = storedSegmentsFile(meetingID);
    if (!path)
        return std::nullopt;
    // Only the history folder's files set aside are ever looked at again, by the user or by the 30 days' removal.
    const auto dir = folder();
    if (!dir) {
        qCWarning(lcMeetingHistory, "Meeting %s: its unreadable transcript lines could not be set aside: the history "
                                    "folder could not be made.",
                  qUtf8Printable(meetingID));
        return std::nullopt;
    }
    const QString stamped = segmentsFileIn(*dir, meetingID) + setAsideMark + at.toUTC().toString(setAsideDateFormat);
    QString target = stamped;
    for (int n = 2; isThere(target); ++n)
        target = stamped + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(*path, target)) {
        qCWarning(lcMeetingHistory, "Meeting %s: its unreadable transcript lines could not be set aside.",
                  qUtf8Printable(meetingID));
        return std::nullopt;
    }
    unreadableLinesKnown().forget(*path);
    qCInfo(lcMeetingHistory, "Meeting %s: transcript lines that could not be read were kept as %s.",
           qUtf8Printable(meetingID), qUtf8Printable(QFileInfo(target).fileName()));
    return target;
}

void removeExpiredSetAside(const QDateTime& now)
{
    const auto dir = folder();
    if (!dir)
        return;
    const QDateTime cutoff = now.addMSecs(qint64(-retentionSeconds * 1000));
    const QStringList names = QDir(*dir).entryList({QLatin1Char('*') + segmentsSuffix + setAsideMark + QLatin1Char('*')},
                                                   QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString stamp = name.mid(name.lastIndexOf(setAsideMark) + setAsideMark.size(), setAsideDateFormat.size());
        // Read as UTC, as written; a local reading could fall into a daylight-saving gap.
        const QDateTime dated(QDate::fromString(stamp.left(8), QStringLiteral("yyyyMMdd")),
                              QTime::fromString(stamp.mid(9), QStringLiteral("HHmmss")), Qt::UTC);
        // A name whose date does not read is not ours to judge: it stays.
        if (dated.isValid() && dated < cutoff)
            QFile::remove(QDir(*dir).filePath(name));
    }
}

QList<MeetingHistoryEntry> pruneExpired(const QList<MeetingHistoryEntry>& entries, const QDateTime& now)
{
    const QDateTime cutoff = now.addMSecs(qint64(-retentionSeconds * 1000));
    QList<MeetingHistoryEntry> kept;
    for (const MeetingHistoryEntry& entry : entries) {
        if (entry.startedAt < cutoff && entry.updatedAt < cutoff) {
            removeSegmentsFile(entry.id);
            continue;
        }
        if (hasSegmentsFile(entry.id))
            kept.append(entry);
    }
    return kept;
}

QList<MeetingHistoryEntry> loadEntries(const QDateTime& now)
{
    saveAll(pruneExpired(loadAll(), now));
    removeExpiredSetAside(now);
    QList<MeetingHistoryEntry> entries;
    for (const MeetingHistoryEntry& entry : loadAll())
        if (hasSegmentsFile(entry.id))
            entries.append(entry);
    std::stable_sort(entries.begin(), entries.end(), [](const MeetingHistoryEntry& a, const MeetingHistoryEntry& b) {
        return a.startedAt > b.startedAt;
    });
    return entries;
}

std::optional<MeetingHistoryEntry> entry(const QString& meetingID, const QDateTime& now)
{
    for (const MeetingHistoryEntry& candidate : loadEntries(now))
        if (candidate.id == meetingID)
            return candidate;
    return std::nullopt;
}

bool mergeEntry(const MeetingHistoryEntry& entry, const QDateTime& now, SyncedFlag synced)
{
    QList<MeetingHistoryEntry> entries = loadAll();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const MeetingHistoryEntry& stored) { return stored.id == entry.id; });
    if (found != entries.end()) {
        *found = MeetingHistoryEntry::merged(*found, entry);
        if (synced == SyncedFlag::asShown)
            found->synced = entry.synced && found->holdsSyncedLines();
    } else {
        entries.prepend(entry);
    }
    return saveAll(pruneExpired(entries, now));
}

void deleteEntry(const QString& meetingID)
{
    QList<MeetingHistoryEntry> entries = loadAll();
    entries.removeIf([&](const MeetingHistoryEntry& stored) { return stored.id == meetingID; });
    saveAll(entries);
    removeSegmentsFile(meetingID);
}

bool awaitsImport(const TranscriptCheckpoint& checkpoint)
{
    if (checkpoint.segments.isEmpty())
        return false;
    const QList<MeetingHistoryEntry> entries = loadAll();
    const auto listed = std::find_if(entries.begin(), entries.end(), [&](const MeetingHistoryEntry& stored) {
        return stored.id == checkpoint.meetingID;
    });
    return listed == entries.end() || listed->linesBehind || !hasSegmentsFile(checkpoint.meetingID);
}

LinesThenEntry writeLinesThenEntry(const QList<PersistedTranscriptSegment>& lines, const MeetingHistoryEntry& entry,
                                   const QDateTime& now, SyncedFlag synced)
{
    if (!markBehindBeforeLines(entry.id, entry.textLinesDigest))
        return LinesThenEntry::nothingWritten;
    if (!writeSegments(lines, entry.id))
        return LinesThenEntry::linesRefused;
    MeetingHistoryEntry whole = entry;
    whole.linesBehind = false;
    return mergeEntry(whole, now, synced) ? LinesThenEntry::written : LinesThenEntry::entryRefused;
}

void importCheckpoints(const QDateTime& now)
{
    for (const TranscriptCheckpoint& checkpoint : TranscriptPersistence::scanCheckpoints(retentionSeconds, now)) {
        if (!segmentsFilePath(checkpoint.meetingID) || !folder())
            continue;
        const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(checkpoint.meetingID);
        if (!awaitsImport(checkpoint)) {
            if (files)
                lengthenListedEntry(checkpoint.meetingID, files->restoredLength(checkpoint));
            continue;
        }
        // The lines a restore would show: the segment file, written at every commit, can be newer than the
        // checkpoint (a kill after a line, or after the lines' half of an earlier write in turn).
        const QList<PersistedTranscriptSegment> lines = SavedSpeakerLabels::restoredLines(
            checkpoint, files ? files->loadSegments() : QList<PersistedTranscriptSegment>());
        // Saved one by one, so a failure half-way keeps what was imported before it; a meeting whose lines or
        // entry the disk refused is left to a later import, its checkpoint kept for it.
        writeLinesThenEntry(lines, entryFrom(checkpoint, lines, now), now);
    }
}

bool takeLinesBeforeRemoval(const TranscriptCheckpoint& checkpoint, const QList<PersistedTranscriptSegment>& lines,
                            const QDateTime& now)
{
    const QList<MeetingHistoryEntry> entries = loadAll();
    const auto stored = std::find_if(entries.begin(), entries.end(), [&](const MeetingHistoryEntry& candidate) {
        return candidate.id == checkpoint.meetingID;
    });
    if (stored == entries.end() || lines.isEmpty())
        return true;
    if (checkpoint.updatedAt <= stored->updatedAt && !stored->linesBehind && hasSegmentsFile(checkpoint.meetingID))
        return true;
    if (!folder())
        return false;
    // The merge keeps the record and language the entry knew, its filing where the checkpoint names none, and its
    // sync only for the lines it sent.
    return writeLinesThenEntry(lines, entryFrom(checkpoint, lines, now), now) == LinesThenEntry::written;
}

}  // namespace vesk::MeetingHistoryStore
