#pragma once

#include "meeting/history/MeetingHistoryEntry.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace vesk {

// What the session knows of its meeting when it saves the history entry.
struct MeetingHistorySnapshot {
    std::optional<QString> meetingID;
    std::optional<QString> viewingHistoryMeetingID;
    QString transcriptTitle;
    std::optional<QDateTime> sessionRecordedAt;
    double accumulatedActiveDuration = 0;
    std::optional<qint64> durationSeconds;
    bool hasSyncedThisTranscript = false;
    // Present while the sync state is success: the record's detail path, itself possibly absent.
    std::optional<std::optional<QString>> syncSuccessDetailPath;
    QString selectedWorkspacePickerID;
    QString selectedClientPickerID;
    QList<TranscriptSegment> segments;
    std::optional<QString> recognisedLanguage = std::nullopt;
    KeptMeetingLanguage meetingLanguage = {};
    bool audioAwaitsLanguage = false;
};

// The meeting's entry in the local history and the link of its synced record.
namespace MeetingHistoryRecorder {

// What a save did: the identifier the entry was saved under (the session takes it when it had none), and whether
// the history now holds the copy whole (its lines and the list naming it): only then may the meeting's own files go.
struct SavedHistoryEntry {
    QString meetingID;
    bool written = false;
};

// Writes the transcript file and merges the entry; none when nothing was saved (no segments, no history folder).
std::optional<SavedHistoryEntry> save(const MeetingHistorySnapshot& session, bool synced, const std::optional<QString>& detailPath,
                            const QDateTime& now = QDateTime::currentDateTimeUtc());

// The save of a change the user made to a meeting opened from the history (a speaker named): its synced flag is the
// one the screen shows, not kept from the stored entry.
std::optional<SavedHistoryEntry> saveAsShown(const MeetingHistorySnapshot& session, bool synced,
                                             const QDateTime& now = QDateTime::currentDateTimeUtc());

// The save of a sync's success: `session` is the meeting whose lines are the ones `sent` (the lines the request
// carried), which the entry records as the synced ones.
std::optional<SavedHistoryEntry> saveSynced(const MeetingHistorySnapshot& session, const SentLines& sent,
                                            const std::optional<QString>& detailPath,
                                            const QDateTime& now = QDateTime::currentDateTimeUtc());

// A sync's success for a meeting whose lines are no longer the ones sent (a resume's lines, a pass's choice, a
// speaker renamed): the entry keeps its lines and text and records only the lines the sync sent and the record's
// path, so it stays not synced. A list the disk refuses leaves the entry as it stood, not synced either.
void recordSync(const MeetingHistoryEntry& stored, const SentLines& sent, const std::optional<QString>& detailPath,
                const QDateTime& now = QDateTime::currentDateTimeUtc());

// The entry `save` would merge, without writing anything.
MeetingHistoryEntry buildEntry(const MeetingHistorySnapshot& session, const QString& meetingID, bool synced,
                               const std::optional<QString>& detailPath, const QDateTime& now);

// The web address of the synced record: the sync's detail path, else the stored entry's path of the meeting on
// display or the current one. Only a path below `apiBase` is accepted: a server that answers with a full
// address (another host, another scheme) gets no link.
std::optional<QUrl> syncedRecordURL(const std::optional<std::optional<QString>>& syncSuccessDetailPath,
                                    const std::optional<QString>& viewingHistoryMeetingID,
                                    const std::optional<QString>& meetingID, const QString& apiBase);
// A record path as a web address below the base; none for anything that is not a plain path.
std::optional<QUrl> recordURL(const QString& detailPath, const QString& apiBase);

}  // namespace MeetingHistoryRecorder
}  // namespace vesk
