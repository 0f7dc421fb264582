#pragma once

#include "core/PreparedWork.h"
#include "meeting/history/WeighedWords.h"

namespace vesk {

// The digest of a meeting's words, weighed on a thread of its own once the meeting is opened: the first save after
// an opening would otherwise weigh every text on the GUI thread, where later saves of the same texts take the digest
// the save before them kept. The GUI thread takes it only where it weighed nothing since it was started, and only
// once.
class PreparedWeighedWords {
public:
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
    PreparedWork<WeighedWords> m_work{QStringLiteral("zz.vesk.VeskAssistant.weighedWords")};
    quint64 m_weighingsAtStart = 0;
};

}  // namespace vesk
