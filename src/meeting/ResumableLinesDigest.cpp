#include "meeting/ResumableLinesDigest.h"

#include "meeting/MeetingHistoryEntry.h"

namespace vesk {

namespace {

// Lines of a transcript that did not change share their strings with the ones hashed before, so most comparisons
// end at the pointers.
bool sameText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameLine(const SegmentFields& a, const SegmentFields& b)
{
    return a.date == b.date && a.themSpeakerIndex == b.themSpeakerIndex && a.meSpeakerIndex == b.meSpeakerIndex
           && sameText(a.speakerLabel, b.speakerLabel) && sameText(a.text, b.text);
}

}  // namespace

QString ResumableLinesDigest::of(const QList<TranscriptSegment>& lines)
{
    size_t kept = 0;
    while (kept < m_hashed.size() && kept < size_t(lines.size()) && sameLine(m_hashed[kept].line, lines[qsizetype(kept)]))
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
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&state, SHA256_DIGEST_SIZE, digest);  // resets `state`, a copy
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_SIZE).toHex());
}

}  // namespace vesk
