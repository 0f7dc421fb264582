#include "HistoryWriteWatch.h"

#include "core/PrivateFile.h"
#include "meeting/history/MeetingHistoryStore.h"

#include <algorithm>

namespace vesk::test {

namespace {

std::optional<MeetingHistoryEntry> storedEntryOf(const QString& meetingID)
{
    const QList<MeetingHistoryEntry> entries = MeetingHistoryStore::loadAll();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const MeetingHistoryEntry& entry) { return entry.id == meetingID; });
    return found == entries.end() ? std::nullopt : std::optional<MeetingHistoryEntry>(*found);
}

}  // namespace

HistoryWriteWatch::HistoryWriteWatch(QString meetingID) : m_meetingID(std::move(meetingID))
{
    PrivateFile::setWriteRefusal([this](const QString& path) {
        if (path.endsWith(QStringLiteral("MeetingHistory/history.json"))
            || path.endsWith(QStringLiteral("MeetingHistory/") + m_meetingID + QStringLiteral("-segments.jsonl"))) {
            const std::optional<MeetingHistoryEntry> entry = storedEntryOf(m_meetingID);
            const std::lock_guard lock(m_lock);
            m_seen.append(entry);
        }
        return 0;
    });
}

HistoryWriteWatch::~HistoryWriteWatch()
{
    PrivateFile::setWriteRefusal({});
}

QList<std::optional<MeetingHistoryEntry>> HistoryWriteWatch::everyStep() const
{
    QList<std::optional<MeetingHistoryEntry>> steps;
    {
        const std::lock_guard lock(m_lock);
        steps = m_seen;
    }
    steps.append(storedEntryOf(m_meetingID));
    return steps;
}

qsizetype HistoryWriteWatch::writes() const
{
    const std::lock_guard lock(m_lock);
    return m_seen.size();
}

}  // namespace vesk::test
