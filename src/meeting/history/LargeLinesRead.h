#pragma once

#include "core/SerialExecutor.h"
#include "meeting/history/MeetingHistoryStore.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stop_token>

namespace vesk {

// A saved meeting's lines file larger than any meeting writes (damaged, or not a meeting's at all), read on a thread
// of its own so that the window keeps answering while the meeting on screen stays. One read at a time: a newer
// opening, a leave, a start or the entry's deletion drops the read under way, whose result then comes to nothing.
class LargeLinesRead {
public:
    // Ten thousand lines come to about 2 MB: a file past this was not written by a meeting of any length.
    static constexpr qint64 largestReadInPlace = 8 * 1024 * 1024;
    static bool isLarge(const QString& meetingID);

    LargeLinesRead() = default;
    // Stops the read under way and waits for it.
    ~LargeLinesRead();
    LargeLinesRead(const LargeLinesRead&) = delete;
    LargeLinesRead& operator=(const LargeLinesRead&) = delete;

    // Whether the lines of `meetingID` are being read.
    bool isReading(const QString& meetingID) const { return m_state->reading == meetingID; }
    // The lines of `meetingID` as readSegmentsIfReadable gives them, in place of any read under way; none where the
    // read was dropped meanwhile, the meeting's entry is no longer listed or its lines file is no longer the one
    // read.
    QCoro::Task<std::optional<MeetingHistoryStore::StampedLines>> read(QString meetingID);
    // The read under way, if any, comes to nothing.
    void drop();
    void dropFor(const QString& meetingID);

private:
    // Declared first, so that it is destroyed last, once the read under way has been told to stop.
    SerialExecutor m_executor{QStringLiteral("zz.vesk.VeskAssistant.largeLinesRead")};
    // Shared with the read awaited, which may end after this object.
    struct State {
        std::optional<std::stop_source> stop;
        std::optional<QString> reading;
        quint64 reads = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace vesk
