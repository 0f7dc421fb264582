#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QList>
#include <QString>
#include <nettle/sha2.h>
#include <vector>

namespace vesk {

// MeetingHistoryEntry::digestOfLines of lines that change a little at a time, as a live transcript does: the hash's
// state after each line is kept, so that the next digest hashes only the lines from the first one that changed.
class ResumableLinesDigest {
public:
    // `unchangedLines`: how many lines at the start are known to be the ones the last digest hashed (the
    // transcript's revisions tell); only the lines after them are compared.
    QString of(const QList<TranscriptSegment>& lines, qsizetype unchangedLines = 0);
    // How many lines all digests so far have hashed.
    qint64 linesHashed() const { return m_linesHashed; }
    // The digest `state` has come to, in hexadecimal; `state` starts over.
    static QString hexOf(sha256_ctx& state);

private:
    struct HashedLine {
        SegmentFields line;
        sha256_ctx stateAfter;
    };
    std::vector<HashedLine> m_hashed;
    qint64 m_linesHashed = 0;
};

}  // namespace vesk
