#pragma once

#include "meeting/base/KeptMeetingLanguage.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// One meeting of the local history: its summary line, next to a file holding its transcript lines.
struct MeetingHistoryEntry {
    QString id;
    QString title;
    QDateTime startedAt;
    double durationSeconds = 0;
    QDateTime updatedAt;
    bool synced = false;
    std::optional<QString> detailPath;
    std::optional<QString> workspaceID;
    std::optional<QString> clientID;
    QString previewText;
    qint64 segmentCount = 0;
    // The disk refused this meeting's lines at its last save, so the lines file holds an older transcript than the
    // meeting's own files: those files wait for an import that replaces the lines. Also set just before new lines
    // are written (MeetingHistoryStore::writeLinesThenEntry) and cleared by the entry written after them, so an entry
    // that write never reached does not stand for the lines its file then holds. Left out of the file while false.
    bool linesBehind = false;
    // The language the recogniser reported for the meeting's speech (RecognisedLanguage); none in older files.
    std::optional<QString> recognisedLanguage = std::nullopt;
    // The words of the lines file as this entry was written with them (digestOfWords), and those of the lines a sync
    // sent, of which the record holds the copy; none in older files. Only an entry synced before the lines
    // themselves were kept is judged by its words.
    std::optional<QString> textDigest = std::nullopt;
    std::optional<QString> syncedTextDigest = std::nullopt;
    // The same of the lines themselves (digestOfLines); none in older files. An entry whose lines are no longer the
    // ones synced is not synced any more.
    std::optional<QString> textLinesDigest = std::nullopt;
    std::optional<QString> syncedLinesDigest = std::nullopt;
    // The language the meeting is recognised in (KeptMeetingLanguage); none kept in older files.
    KeptMeetingLanguage meetingLanguage = {};
    // The meeting's saved audio waits for a pass on its own model (AudioAwaitingLanguage): its files stay when it is
    // left or synced. Left out of the file while false, as in older files.
    bool audioAwaitsLanguage = false;

    bool operator==(const MeetingHistoryEntry&) const = default;

    // What an entry says of its meeting besides its lines and its sync.
    struct Meeting {
        QString id;
        QString title;
        QDateTime startedAt;
        double durationSeconds = 0;
        std::optional<QString> workspaceID = std::nullopt;
        std::optional<QString> clientID = std::nullopt;
        std::optional<QString> recognisedLanguage = std::nullopt;
        KeptMeetingLanguage meetingLanguage = {};
        bool audioAwaitsLanguage = false;
    };
    // The title the history lists for a meeting recorded from `startedAt` under `title`: its start when the title
    // is blank.
    static QString listedTitle(const QString& title, const QDateTime& startedAt);
    // The entry of `meeting` written `now` with `lines`, not synced: what it says of the lines (preview, count,
    // digests) comes from them, so every save and import describes lines alike.
    static MeetingHistoryEntry of(const Meeting& meeting, const QList<PersistedTranscriptSegment>& lines,
                                  const QDateTime& now);

    // Field names as keys, dates as seconds since 2001-01-01, absent optionals left out.
    QJsonObject toJson() const;
    // None when a required field is missing or of the wrong type.
    static std::optional<MeetingHistoryEntry> fromJson(const QJsonObject& object);

    // The texts of the first six lines joined by one blank and trimmed; over 160 characters, the first 157 and "…".
    static QString previewFrom(const QList<PersistedTranscriptSegment>& segments);
    // `incoming` replaces `stored`, keeping a sync that happened and the record, workspace and client it knew; the
    // sync stops counting once `incoming`'s lines are not the ones it sent (holdsSyncedLines).
    static MeetingHistoryEntry merged(const MeetingHistoryEntry& stored, const MeetingHistoryEntry& incoming);
    // The words of the lines in order, blanks and line breaks aside, so that lines merged or split at other places
    // still count as the same text.
    static QString digestOfWords(const QList<PersistedTranscriptSegment>& segments);
    // The lines as a sync sends them, in order: each line's speaker (TranscriptSyncPayload::speakerOfRelabelledLine),
    // its text as UTF-8 bytes and its date to the millisecond, each compared whole. What the payload and the files
    // write differently of the same line (speaker numbers, the "Them…" labels sent as "Them", a date sent from the
    // meeting's start and saved from 2001) does not count.
    static QString digestOfLines(const QList<PersistedTranscriptSegment>& segments);
    // What one line adds to that digest.
    static QByteArray digestInputOfLine(const SegmentFields& line);
    // Whether the record of its sync holds the lines this entry was written with: by the lines where the sync kept
    // them, else by the words as entries synced before then were judged.
    bool holdsSyncedLines() const;
    // Whether the record of its sync holds `lines` (those a screen shows of the meeting, which may not be the ones
    // the entry was written with), judged as holdsSyncedLines judges the entry's own.
    bool syncedRecordHolds(const QList<PersistedTranscriptSegment>& lines) const;

    static constexpr int previewSegments = 6;
    static constexpr int previewMaxCharacters = 160;
    static constexpr int previewCutCharacters = 157;
};

// What a sync sent, as the history records it.
struct SentLines {
    QString lines;  // MeetingHistoryEntry::digestOfLines
    QString words;  // MeetingHistoryEntry::digestOfWords, for a reader that knows only the words
    static SentLines of(const QList<PersistedTranscriptSegment>& segments);
};

}  // namespace vesk
