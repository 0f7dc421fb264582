#include "meeting/history/ResumableLinesDigest.h"

#include "meeting/history/MeetingHistoryEntry.h"

#include <algorithm>

namespace vesk {

QString ResumableLinesDigest::of(const QList<TranscriptSegment>& lines, qsizetype unchangedLines)
{
    size_t kept = std::min({size_t(std::max<qsizetype>(unchangedLines, 0)), m_hashed.size(), size_t(lines.size())});
    while (kept < m_hashed.size() && kept < size_t(lines.size()) && m_hashed[kept].line.sameAs(lines[qsizetype(kept)]))
        ++kept;
    m_hashed.resize(kept);
    sha256_ctx state;
    if (kept > 0)
        state = m_hashed.back().stateAfter;
    else
        sha256_init(&state);
    for (qsizetype i = qsizetype(kept); i < lines.size(); ++i) {
        const QByteArray input = MeetingHistoryEntry::digestInputOfLine(lines[i]);
        sha256_update(&state, size_t(input.size()), reinterpret_cast<const uint8_t*>(input.constData()));
        m_hashed.push_back({lines[i], state});
        ++m_linesHashed;
    }
    return hexOf(state);  // resets `state`, a copy
}

QString ResumableLinesDigest::hexOf(sha256_ctx& state)
{
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&state, SHA256_DIGEST_SIZE, digest);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_SIZE).toHex());
}

}  // namespace vesk
