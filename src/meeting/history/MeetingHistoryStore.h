#pragma once

#include "meeting/history/MeetingHistoryEntry.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stop_token>

namespace vesk {

// The local history of recorded meetings of the last 30 days in <data>/VeskAssistant/MeetingHistory:
// "history.json" (the entries) and "<id>-segments.jsonl" per entry (its transcript lines). No state in memory but
// whether a lines file read or written here held unreadable lines, kept only while the file is the same (its inode,
// size and modification time): every call reads the files again; every write replaces a file atomically; a write
// the disk refuses is logged (a refused list once, until a write of it goes through).
namespace MeetingHistoryStore {

inline constexpr double retentionSeconds = 2592000;  // 30 days

// The folder, created with its parents; none when it cannot be created.
std::optional<QString> folder();
QList<MeetingHistoryEntry> loadAll();
// False when the disk refused the list (the former one stays).
bool saveAll(const QList<MeetingHistoryEntry>& entries);
// The segments file of a meeting: in the history folder, or while that cannot be made in the fall-back folder of
// ours in the runtime folder, which only writing the lines creates. None for an identifier that is not a meeting
// identifier, which never names a file, and when neither folder is there to use; writing the lines then makes the
// fall-back folder, and when that is refused too they are dropped, with a log line.
std::optional<QString> segmentsFilePath(const QString& meetingID);
// False when the lines were dropped (the former file stays). A file holding a line this version cannot read is set
// aside first (setAsideUnreadable); when it cannot be, nothing is written.
bool writeSegments(const QList<PersistedTranscriptSegment>& segments, const QString& meetingID);
QList<PersistedTranscriptSegment> readSegments(const QString& meetingID);
// The same, telling a file that is there but could not be read this time (none) from one that is missing or
// holds no segment (an empty list): only the second is a reason to give the entry up. Lines that went to the
// fall-back folder are read there, also once the history folder can be made again.
// A line that is not valid UTF-8 counts as unreadable, as one that does not decode.
std::optional<QList<PersistedTranscriptSegment>> readSegmentsIfReadable(const QString& meetingID);
// Whether the meeting's segments file holds a line (not a blank one) that does not decode.
bool holdsUnreadableLines(const QString& meetingID);
// What a lines file is: the same file (device, inode), size and modification time (to the nanosecond) mean the same
// bytes; any write by anyone changes one.
struct LinesFileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const LinesFileStamp&) const = default;
};
// The stamp of the meeting's segments file; none where there is none.
std::optional<LinesFileStamp> segmentsFileStamp(const QString& meetingID);
// readSegmentsIfReadable with the stamp the file had before it was read, on any thread; `stop` ends the reading of
// its lines early, and its lines are then none.
struct StampedLines {
    std::optional<QList<PersistedTranscriptSegment>> lines;
    std::optional<LinesFileStamp> stamp;
};
StampedLines readStampedSegments(const QString& meetingID, std::stop_token stop);
// Moves the meeting's segments file aside into the history folder (also from the fall-back, which nothing tidies),
// as "<id>-segments.jsonl.unreadable-<date>", dated when it is set aside (`at`, UTC): the lines this version cannot
// read stay 30 days for a later one, or for the user. Returns the new path; none when there was no file, the history
// folder cannot be made or the move was refused (the file then stays where it was).
std::optional<QString> setAsideUnreadable(const QString& meetingID,
                                          const QDateTime& at = QDateTime::currentDateTimeUtc());
// Files set aside so that are removed once 30 days have passed since the date their names give.
void removeExpiredSetAside(const QDateTime& now = QDateTime::currentDateTimeUtc());
// Drops entries whose start and last update are both older than 30 days (with their segments files) and entries
// without a segments file.
QList<MeetingHistoryEntry> pruneExpired(const QList<MeetingHistoryEntry>& entries,
                                        const QDateTime& now = QDateTime::currentDateTimeUtc());
// The history as shown: pruned and saved back, only entries with a segments file, latest start first. Segments files
// set aside for 30 days go here too.
QList<MeetingHistoryEntry> loadEntries(const QDateTime& now = QDateTime::currentDateTimeUtc());
std::optional<MeetingHistoryEntry> entry(const QString& meetingID,
                                         const QDateTime& now = QDateTime::currentDateTimeUtc());
// How a merge treats the stored entry's synced flag: kept once set (a sync that happened stays), or taken from the
// entry merged, which is then the meeting as its screen shows it (still only while its lines are the ones synced).
enum class SyncedFlag { keptOnceSet, asShown };
// Merges the entry into the stored list by id (new entries first), prunes and saves; false when the list was
// refused.
bool mergeEntry(const MeetingHistoryEntry& entry, const QDateTime& now = QDateTime::currentDateTimeUtc(),
                SyncedFlag synced = SyncedFlag::keptOnceSet);
void deleteEntry(const QString& meetingID);
// What a write of a meeting's lines and then its entry left on disk.
enum class LinesThenEntry {
    written,         // both
    nothingWritten,  // the stored entry could not be marked behind its lines: lines and entry stand as they were
    linesRefused,    // the lines stand as they were, and the stored entry is marked behind them
    entryRefused,    // the lines were written, and the stored entry is marked behind them
};
// Writes the meeting's lines, then merges `entry` (written with those lines, MeetingHistoryEntry::of; its
// linesBehind left aside) as mergeEntry does, so that at no moment does the stored entry claim more than its lines
// file holds: where the lines change what the stored entry describes, that entry is first marked behind its lines
// (linesBehind), its synced flag left as it is, and nothing more is written when that mark is refused. The entry
// merged after the lines stays synced only where it was and the lines are the ones its sync sent.
LinesThenEntry writeLinesThenEntry(const QList<PersistedTranscriptSegment>& lines, const MeetingHistoryEntry& entry,
                                   const QDateTime& now = QDateTime::currentDateTimeUtc(),
                                   SyncedFlag synced = SyncedFlag::keptOnceSet);
// Turns the checkpoints of the last 30 days whose lines the history does not hold yet into entries (the lines a
// restore of their files shows, written in turn with the entry: writeLinesThenEntry), so a meeting that ended without
// Stop is listed; lines marked behind are replaced and the mark cleared. Older checkpoint sets are deleted by the
// scan.
void importCheckpoints(const QDateTime& now = QDateTime::currentDateTimeUtc());
// Before a meeting's files go for good: where its checkpoint was updated after its entry (or the entry's lines are
// marked behind), `lines` (what a restore of those files would show) replace the entry's, as an import writes a
// checkpoint's (writeLinesThenEntry), and the entry stays synced only while they are the lines its sync sent. Without an entry nothing is
// written: the import lists what the history lacks, and a meeting the user deleted stays deleted. False when the
// disk refused the lines or the list: the files are then the meeting's only whole copy and must stay.
bool takeLinesBeforeRemoval(const TranscriptCheckpoint& checkpoint, const QList<PersistedTranscriptSegment>& lines,
                            const QDateTime& now = QDateTime::currentDateTimeUtc());
// Whether the checkpoint holds lines the history does not (no entry for its meeting, one without its lines, or one
// whose lines are marked behind): its files wait for an import that can list them, up to the import's 30 days.
bool awaitsImport(const TranscriptCheckpoint& checkpoint);

}  // namespace MeetingHistoryStore
}  // namespace vesk
