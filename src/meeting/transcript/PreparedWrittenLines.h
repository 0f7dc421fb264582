#pragma once

#include "core/PreparedWork.h"
#include "meeting/transcript/WrittenLines.h"

namespace vesk {

// The JSON text of a meeting's lines as its files hold them, worked out on a thread of its own once the meeting is
// opened: the first save after an opening would otherwise format every line on the GUI thread, where later saves
// copy the lines the save before them wrote. The GUI thread's written lines take it only where no write went
// through them since it was started, and only once.
class PreparedWrittenLines {
public:
    // Starts working out the text of `lines`, in place of any earlier one. Their saved form is made on the worker too:
    // for a long meeting that is thousands of copies the click of its opening would otherwise wait for.
    void prepare(const QList<TranscriptSegment>& lines);
    // Whether the text is worked out and waits to be taken.
    bool isReady() const;
    // Where the text is ready and nothing was written on this thread since it was started, this thread's written
    // lines take it. Either way nothing stays prepared.
    void useIfReady();
    // Nothing stays prepared; the work under way stops.
    void drop();

private:
    PreparedWork<WrittenLines> m_work{QStringLiteral("zz.vesk.VeskAssistant.writtenLines")};
    quint64 m_writesAtStart = 0;
};

}  // namespace vesk
