#pragma once

#include "meeting/history/ResumableLinesDigest.h"
#include "meeting/base/SessionStates.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace vesk {

class MeetingFinisher;
class MeetingRun;
class Transcript;

// The bookkeeping of the meeting's syncs, from the press to the settlement of a success:
// - the attempts: each press of Sync is numbered, and only the newest attempt of a meeting sends;
// - the syncs whose request is out, by meeting: such a meeting opened again shows as syncing, so no press sends it
//   twice, and under the workspace and client it is being filed under, which a failure leaves chosen;
// - the successes that came while work of their meeting ran (a recording, its finishing, a pass over its saved
//   audio), each with the lines it sent: each is handed back once through `due`, once no such work of its meeting
//   runs or the meeting is no longer the one in the run. It follows the status and the finisher's work itself
//   rather than waiting in the success's own coroutine, so no wait outlives the session that owns it.
class SyncSettlements : public QObject {
    Q_OBJECT
public:
    SyncSettlements(const SessionStatus& status, const MeetingRun& run, MeetingFinisher& finisher,
                    QObject* parent = nullptr);

    // ---- Attempts ----
    // A new press of Sync: its number, the newest.
    quint64 beginAttempt() { return ++m_newestAttempt; }
    bool isNewestAttempt(quint64 attempt) const { return attempt == m_newestAttempt; }

    // ---- Requests out ----
    // A sync whose request is out: its attempt's number and where it files the meeting.
    struct SyncOut {
        quint64 attempt = 0;
        QString workspacePickerID;
        QString clientPickerID;
    };
    std::optional<SyncOut> syncOut(const QString& meetingID) const;
    // Marks a meeting's sync as out for as long as it lives: until its answer is handled (end), or whatever else
    // ends the sync first (the session gone, a throw). A later sync of the same meeting keeps its own mark.
    class OutMark {
    public:
        OutMark(SyncSettlements& settlements, std::optional<QString> meetingID, SyncOut out);
        OutMark(const OutMark&) = delete;
        OutMark& operator=(const OutMark&) = delete;
        ~OutMark() { end(); }
        void end();

    private:
        QPointer<SyncSettlements> m_settlements;
        std::optional<QString> m_meetingID;
        quint64 m_attempt;
    };

    // ---- Successes waiting for their meeting's work ----
    // A recording of the meeting in the run (or the load of its model), its finishing or a pass over its audio.
    bool meetingWorkRuns() const;
    // Holds the success of `meetingID`'s sync (`sentLines`, MeetingHistoryEntry::digestOfLines) until it is due;
    // at once when no work of that meeting runs.
    void hold(const QString& meetingID, const QString& sentLines);

    // ---- The record the latest sync left at the service ----
    // The meeting it belongs to, the lines it holds (MeetingHistoryEntry::digestOfLines) and the state that tells of
    // it. While that meeting is on screen its bar follows its lines against the record: not synced as soon as they
    // differ, synced again once they are the same.
    struct SyncedRecord {
        QString meetingID;
        QString lines;
        SessionSyncState shown;
    };
    const std::optional<SyncedRecord>& syncedRecord() const { return m_syncedRecord; }
    void keepSyncedRecord(SyncedRecord record) { m_syncedRecord = std::move(record); }
    // Another meeting comes on screen: the record is not its own.
    void forgetSyncedRecord() { m_syncedRecord.reset(); }
    // The lines on screen as the record's are compared (MeetingHistoryEntry::digestOfLines), followed line by line
    // as they change, so that a long meeting's new line does not hash the whole meeting again.
    // Only the lines the transcript changed since the last look are compared.
    QString digestOfLinesShown(const Transcript& transcript);

public slots:
    // Hands back each held success whose meeting no longer works; called when the status changes.
    void review();

signals:
    void due(const QString& meetingID, const QString& sentLines);

private:
    const SessionStatus& m_status;
    const MeetingRun& m_run;
    MeetingFinisher& m_finisher;
    quint64 m_newestAttempt = 0;
    QHash<QString, SyncOut> m_out;
    QHash<QString, QString> m_held;
    // Finishing work can end without a change of status: its end is awaited once, whatever waits on it.
    bool m_awaitsFinishingWork = false;
    std::optional<SyncedRecord> m_syncedRecord;
    ResumableLinesDigest m_linesShown;
    std::optional<quint64> m_linesShownRevision;
};

}  // namespace vesk
