#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QByteArray>
#include <QList>
#include <optional>
#include <stop_token>
#include <utility>

namespace vesk {

// The JSON text of the lines last written on a thread, kept with the lines it was written from. A rename rewrites
// a meeting's checkpoint, segment file and history lines one after another, each with the lines of every other
// speaker as they stood: a line that stands as it was, at the same place, is copied from the text already written.
class WrittenLines {
public:
    // The text any write of `segments` would hold, worked out on any thread for `keep`; none once `stop` is asked.
    static std::optional<WrittenLines> of(const QList<PersistedTranscriptSegment>& segments, std::stop_token stop);
    // The lines last written on the calling thread.
    static WrittenLines& onThisThread();

    // Appends the lines' JSON to `out`, each followed by `separator` but the last, which is followed by `end`;
    // nothing for no lines.
    void append(QByteArray& out, const QList<PersistedTranscriptSegment>& segments, char separator, char end);
    // How many writes these lines have served: text worked out before one of them is older than what they hold.
    quint64 writes() const { return m_writes; }
    // Holds `prepared`'s text in place of its own. Each line is still copied only where it stands as it was, so the
    // bytes written stay those of the lines written.
    void keep(WrittenLines prepared);

private:
    static bool sameLine(const PersistedTranscriptSegment& written, const PersistedTranscriptSegment& line);

    QByteArray m_text;
    QList<std::pair<qsizetype, qsizetype>> m_spans;
    QList<PersistedTranscriptSegment> m_segments;
    quint64 m_writes = 0;
};

}  // namespace vesk
