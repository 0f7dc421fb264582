#pragma once

#include "core/SerialExecutor.h"
#include "meeting/history/WeighedWords.h"

#include <QFuture>
#include <optional>
#include <stop_token>

namespace vesk {

// The digest of a meeting's words, weighed on a thread of its own once the meeting is opened: the first save after
// an opening would otherwise weigh every text on the GUI thread, where later saves of the same texts take the digest
// the save before them kept. The GUI thread takes it only where it weighed nothing since it was started, and only
// once.
class PreparedWeighedWords {
public:
    PreparedWeighedWords() = default;
    // Stops the work under way and waits for it.
    ~PreparedWeighedWords();
    PreparedWeighedWords(const PreparedWeighedWords&) = delete;
    PreparedWeighedWords& operator=(const PreparedWeighedWords&) = delete;

    // Starts weighing the texts of `lines`, in place of any earlier weighing.
    void prepare(const QList<TranscriptSegment>& lines);
    // Whether the digest is worked out and waits to be taken.
    bool isReady() const;
    // Where the digest is ready and this thread weighed nothing since it was started, this thread keeps it. Either
    // way nothing stays prepared.
    void useIfReady();
    // Nothing stays prepared; the work under way stops.
    void drop();

private:
    // Declared first, so that it is destroyed last, once the work under way has been told to stop.
    SerialExecutor m_executor{QStringLiteral("zz.vesk.VeskAssistant.weighedWords"), SerialExecutor::Role::engine};
    std::optional<std::stop_source> m_stop;
    quint64 m_weighingsAtStart = 0;
    QFuture<std::optional<WeighedWords>> m_work;
};

}  // namespace vesk
