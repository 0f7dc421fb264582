#include "meeting/history/LargeLinesRead.h"

#include "core/EngineShutdown.h"

#include <QCoroFuture>
#include <algorithm>

namespace vesk {

bool LargeLinesRead::isLarge(const QString& meetingID)
{
    const std::optional<MeetingHistoryStore::LinesFileStamp> stamp = MeetingHistoryStore::segmentsFileStamp(meetingID);
    return stamp && stamp->size > largestReadInPlace;
}

LargeLinesRead::~LargeLinesRead()
{
    drop();
}

QCoro::Task<std::optional<MeetingHistoryStore::StampedLines>> LargeLinesRead::read(QString meetingID)
{
    drop();
    const std::shared_ptr<State> state = m_state;
    state->stop.emplace();
    state->reading = meetingID;
    const quint64 thisRead = ++state->reads;
    QFuture<MeetingHistoryStore::StampedLines> job =
        m_executor.run([meetingID, stopped = state->stop->get_token()]() {
            const JoinedStop stop(stopped, EngineShutdown::stopToken());
            return MeetingHistoryStore::readStampedSegments(meetingID, stop.token());
        });
    // The await rule (core/Async.h): the future is named, and awaited alone.
    const MeetingHistoryStore::StampedLines read = co_await job;
    // A newer read or a drop (this object's end among them) has moved the count on.
    if (state->reads != thisRead)
        co_return std::nullopt;
    state->reading.reset();
    state->stop.reset();
    const QList<MeetingHistoryEntry> listed = MeetingHistoryStore::loadAll();
    const bool stillListed = std::any_of(listed.cbegin(), listed.cend(),
                                         [&meetingID](const MeetingHistoryEntry& entry) { return entry.id == meetingID; });
    if (!stillListed || !read.stamp || MeetingHistoryStore::segmentsFileStamp(meetingID) != read.stamp)
        co_return std::nullopt;
    std::optional<MeetingHistoryStore::StampedLines> kept = read;
    co_return kept;
}

void LargeLinesRead::drop()
{
    if (m_state->stop)
        m_state->stop->request_stop();
    m_state->stop.reset();
    m_state->reading.reset();
    ++m_state->reads;
}

void LargeLinesRead::dropFor(const QString& meetingID)
{
    if (isReading(meetingID))
        drop();
}

}  // namespace vesk
