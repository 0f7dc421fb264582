#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stop_token>

namespace vesk {

// The digest of a meeting's words (MeetingHistoryEntry::digestOfWords), kept on each thread with the texts it was
// weighed from: a rename changes no words, so a save whose texts are those last weighed on its thread takes the
// digest kept. The texts are held, so that a text that is the same string is known by its data.
class WeighedWords {
public:
    // The digest of the words of `lines`, weighed again only where a text differs from those last weighed on the
    // calling thread.
    static QString digestOf(const QList<PersistedTranscriptSegment>& lines);
    // The same worked out on any thread for `keepOnThisThread`; none once `stop` is asked.
    static std::optional<WeighedWords> of(const QList<TranscriptSegment>& lines, std::stop_token stop);
    // How many times the calling thread weighed texts afresh: a digest worked out before one of them is older than
    // what the thread keeps.
    static quint64 weighingsOnThisThread();
    // The calling thread keeps `weighed` in place of the texts it last weighed, which it returns. A save still takes
    // the digest only where its texts are these, so the digest stays that of the words saved.
    static WeighedWords keepOnThisThread(WeighedWords weighed);

private:
    QStringList m_texts;
    QString m_digest;
};

}  // namespace vesk
