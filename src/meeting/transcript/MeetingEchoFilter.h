#pragma once

#include "meeting/transcript/MeetingSegmentDraft.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace vesk {

// Recognises microphone text that repeats what the speakers played (the remote stream), by comparing words.
// A run of words counts as contained in a text only as whole words. Stateless; safe from any thread.
namespace MeetingEchoFilter {

// The words of the text, spelled as written: the pieces between white space, and in text written without spaces
// (Chinese, Japanese, Thai…) the dictionary words of each piece.
QStringList tokens(const QString& text);
// Lower-cased, punctuation stripped from both ends only; a token of punctuation alone gives "".
QString normalizedWord(const QString& token);
// One normalized word per token, empty ones included.
QStringList normalizedWords(const QString& text);
// Normalized words of at least 3 characters that are not stop words, in order, repeats kept.
QStringList contentWords(const QStringList& normalizedWords);
const QSet<QString>& stopWords();
int commonSubsequenceLength(const QStringList& first, const QStringList& second);

bool isLikelyEcho(const QString& candidate, const QString& context);
// Whether the words [from, from + length) of a candidate, as written, are long enough to be taken out as an echo.
// Words with spaces between them are from 4 words on. The dictionary words of a script written without spaces are
// shorter (verb endings, particles, halves of compounds), so a run that holds one (a Latin word beside it changes
// nothing) needs 10 letters as well (marks not counted), and it may not run on past the end of a sentence: no word
// of it but its last ends with one of those scripts' sentence marks.
bool isEchoRun(const QStringList& writtenWords, qsizetype from, qsizetype length);
// One flag per candidate word; false for words inside a run of 4 to 24 words that the context contains and that
// `isEchoRun` takes for an echo. `writtenWords` are the candidate's words as written, one per normalized word.
QList<bool> echoKeepMask(const QStringList& candidateWords, const QStringList& contextWords,
                         const QStringList& writtenWords);
// The same, the normalized words standing for the written ones (their sentence marks are gone).
QList<bool> echoKeepMask(const QStringList& candidateWords, const QStringList& contextWords);
// The candidate without its echoed runs, or none when it is an echo as a whole. The kept words are joined by one
// blank where the candidate had white space between them and by nothing where it had none.
std::optional<QString> containsEchoWindow(const QString& candidate, const QString& context);

// Remote drafts close in time to the microphone draft (`themDrafts` sorted by date).
QList<MeetingSegmentDraft> nearbyThemDrafts(const MeetingSegmentDraft& meDraft,
                                            const QList<MeetingSegmentDraft>& themDrafts);
// Texts of the sorted remote drafts within `contextWindowSeconds` either side of the date, joined by blanks.
QString themTextAround(const QDateTime& date, const QList<MeetingSegmentDraft>& themDrafts);
// The drafts in input order with echoed microphone drafts dropped or shortened.
QList<MeetingSegmentDraft> stripEcho(const QList<MeetingSegmentDraft>& drafts);

inline constexpr double contextWindowSeconds = 50.0;
inline constexpr double nearbySeconds = 12.0;

}  // namespace MeetingEchoFilter
}  // namespace vesk
