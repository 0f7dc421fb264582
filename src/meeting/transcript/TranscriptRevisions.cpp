#include "meeting/transcript/TranscriptRevisions.h"

#include <algorithm>

namespace vesk {

void TranscriptRevisions::changedFrom(qsizetype firstRow)
{
    ++m_current;
    m_firstChanged.push_back(std::max<qsizetype>(firstRow, 0));
    if (m_firstChanged.size() > remembered)
        m_firstChanged.pop_front();
}

qsizetype TranscriptRevisions::unchangedSince(quint64 revision, qsizetype rowCount) const
{
    if (revision > m_current)
        return 0;
    const quint64 since = m_current - revision;
    if (since > m_firstChanged.size())
        return 0;
    qsizetype unchanged = rowCount;
    for (auto it = m_firstChanged.cend() - qsizetype(since); it != m_firstChanged.cend(); ++it)
        unchanged = std::min(unchanged, *it);
    return unchanged;
}

}  // namespace vesk
