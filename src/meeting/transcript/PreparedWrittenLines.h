#pragma once

#include "core/SerialExecutor.h"
#include "meeting/transcript/WrittenLines.h"

#include <QFuture>
#include <optional>
#include <stop_token>

namespace vesk {

// The JSON text of a meeting's lines as its files hold them, worked out on a thread of its own once the meeting is
// opened: the first save after an opening would otherwise format every line on the GUI thread, where later saves
// copy the lines the save before them wrote. The GUI thread's written lines take it only where no write went
// through them since it was started, and only once.
class PreparedWrittenLines {
public:
    PreparedWrittenLines() = default;
    // Stops the work under way and waits for it.
    ~PreparedWrittenLines();
    PreparedWrittenLines(const PreparedWrittenLines&) = delete;
    PreparedWrittenLines& operator=(const PreparedWrittenLines&) = delete;

    // Starts working out the text of `lines`, in place of any earlier one.
    void prepare(const QList<PersistedTranscriptSegment>& lines);
    // Whether the text is worked out and waits to be taken.
    bool isReady() const;
    // Where the text is ready and nothing was written on this thread since it was started, this thread's written
    // lines take it. Either way nothing stays prepared.
    void useIfReady();
    // Nothing stays prepared; the work under way stops.
    void drop();

private:
    // Declared first, so that it is destroyed last, once the work under way has been told to stop.
    SerialExecutor m_executor{QStringLiteral("zz.vesk.VeskAssistant.writtenLines"), SerialExecutor::Role::engine};
    std::optional<std::stop_source> m_stop;
    quint64 m_writesAtStart = 0;
    QFuture<std::optional<WrittenLines>> m_work;
};

}  // namespace vesk
