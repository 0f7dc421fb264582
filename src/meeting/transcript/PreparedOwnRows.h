#pragma once

#include "core/PreparedWork.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QList>
#include <optional>

namespace vesk {

// Rows set from outside (a meeting opened) copied into an array of their own on a thread of their own. The list on
// screen shares the rows' array, so the first relabel after an opening (a speaker named) would otherwise copy every
// row on the GUI thread before it writes a label, where later relabels write into rows nothing shares any more. The
// copy serves only the rows as they stood when it was begun, and only once.
class PreparedOwnRows {
public:
    // Starts copying `rows`, standing at their `rowsChanges`th change, in place of any earlier copy.
    void prepare(const QList<TranscriptSegment>& rows, quint64 rowsChanges);
    // Whether the copy is made and waits to be taken.
    bool isReady() const { return m_work.isReady(); }
    // The copy where it is made and the rows stand as they did when it was begun (at their `rowsChanges`th change);
    // none otherwise. Either way nothing stays prepared.
    std::optional<QList<TranscriptSegment>> take(quint64 rowsChanges);
    // Nothing stays prepared; the copy under way stops.
    void drop() { m_work.drop(); }

private:
    PreparedWork<QList<TranscriptSegment>> m_work{QStringLiteral("zz.vesk.VeskAssistant.ownRows")};
    quint64 m_rowsChanges = 0;
};

}  // namespace vesk
