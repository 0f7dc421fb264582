#pragma once

#include "meeting/history/MeetingHistoryEntry.h"

#include <QList>
#include <QString>
#include <mutex>
#include <optional>

namespace vesk::test {

// While it lives, reads one meeting's stored history entry just before each write of the history's list or of that
// meeting's lines file: together with the entry as it stands afterwards, what a kill between any two of those
// writes would leave. Uses the writer's refusal hook, so no RefusedFileWrites lives beside it.
class HistoryWriteWatch {
public:
    explicit HistoryWriteWatch(QString meetingID);
    ~HistoryWriteWatch();
    HistoryWriteWatch(const HistoryWriteWatch&) = delete;
    HistoryWriteWatch& operator=(const HistoryWriteWatch&) = delete;

    // The entry before each write seen, then as it stands now (none where it was missing).
    QList<std::optional<MeetingHistoryEntry>> everyStep() const;
    // How many writes of the list or the lines it saw.
    qsizetype writes() const;

private:
    QString m_meetingID;
    mutable std::mutex m_lock;
    QList<std::optional<MeetingHistoryEntry>> m_seen;
};

}  // namespace vesk::test
