#pragma once

#include "meeting/SessionStates.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace vesk {

class MeetingFinisher;
class MeetingRun;

// Sync successes that came while work of their meeting ran (a recording, its finishing, a pass over its saved
// audio), each with the words it sent. A success is handed back through `due` once no such work of its meeting runs
// or the meeting is no longer the one in the run. It follows the status and the finisher's work itself rather than
// waiting in the success's own coroutine, so no wait outlives the session that owns it.
class SyncSettlements : public QObject {
    Q_OBJECT
public:
    SyncSettlements(const SessionStatus& status, const MeetingRun& run, MeetingFinisher& finisher,
                    QObject* parent = nullptr);

    // A recording of the meeting in the run (or the load of its model), its finishing or a pass over its audio.
    bool meetingWorkRuns() const;
    // Holds the success of `meetingID`'s sync (`sentWords`, MeetingHistoryEntry::digestOfWords) until it is due;
    // at once when no work of that meeting runs.
    void hold(const QString& meetingID, const QString& sentWords);

public slots:
    // Hands back each held success whose meeting no longer works; called when the status changes.
    void review();

signals:
    void due(const QString& meetingID, const QString& sentWords);

private:
    const SessionStatus& m_status;
    const MeetingRun& m_run;
    MeetingFinisher& m_finisher;
    QHash<QString, QString> m_held;
    // Finishing work can end without a change of status: its end is awaited once, whatever waits on it.
    bool m_awaitsFinishingWork = false;
};

}  // namespace vesk
