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
// Each write's text goes into the memory of the text before it, which the writes take in turns: a long meeting's
// text is megabytes, and memory fresh from the system is mapped a page at a time as the text first fills it.
class WrittenLines {
public:
    // The text any write of `segments` would hold, worked out on any thread for `keep`; none once `stop` is asked.
    static std::optional<WrittenLines> of(const QList<PersistedTranscriptSegment>& segments, std::stop_token stop);
    // The lines last written on the calling thread.
    static WrittenLines& onThisThread();

    // Appends the lines' JSON to `out`, each followed by `separator` but the last, which is followed by `end`;
    // nothing for no lines. `out` may come back in other memory than it went in.
    void append(QByteArray& out, const QList<PersistedTranscriptSegment>& segments, char separator,
                QByteArrayView end);
    // How many writes these lines have served: text worked out before one of them is older than what they hold.
    quint64 writes() const { return m_writes; }
    // Holds `prepared`'s text in place of its own, which it returns. Each line is still copied only where it stands
    // as it was, so the bytes written stay those of the lines written.
    WrittenLines keep(WrittenLines prepared);

private:
    static bool sameLine(const PersistedTranscriptSegment& written, const PersistedTranscriptSegment& line);

    QByteArray m_text;
    // Memory the next write's text goes into, its pages already mapped: the text before `m_text`, or room made
    // where the text was worked out.
    QByteArray m_room;
    QList<std::pair<qsizetype, qsizetype>> m_spans;
    // The same for the places of the lines in the text.
    QList<std::pair<qsizetype, qsizetype>> m_spansRoom;
    QList<PersistedTranscriptSegment> m_segments;
    quint64 m_writes = 0;
};

}  // namespace vesk
