#pragma once

#include <QtGlobal>
#include <deque>

namespace vesk {

// The changes of a transcript's rows, counted: each change is a revision that tells the first row it touched, so
// that whoever read the rows at an earlier revision compares only the rows from there on, not the whole meeting.
class TranscriptRevisions {
public:
    quint64 current() const { return m_current; }
    // A change that left the rows before `firstRow` as they were; 0 for a change of the whole.
    void changedFrom(qsizetype firstRow);
    // How many rows at the start stand as they stood at `revision`, at most `rowCount`; 0 for a revision so old
    // that its changes are no longer told apart, or one not made yet.
    qsizetype unchangedSince(quint64 revision, qsizetype rowCount) const;

private:
    // More revisions than a reader falls behind between two looks: each change tells its listeners at once.
    static constexpr size_t remembered = 64;

    quint64 m_current = 0;
    // The first row changed by each of the latest revisions, the newest last.
    std::deque<qsizetype> m_firstChanged;
};

}  // namespace vesk
