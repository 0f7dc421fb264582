#pragma once

#include <QString>
#include <QStringList>

namespace vesk {

// Joins two pieces of recognised text of which the second may begin by repeating the end of the first: the
// repeated words (as the word splitter cuts them, so Chinese and Japanese have words too) are dropped, the case of
// the first kept word follows the sentence, and the two are joined with one blank, or none between two characters
// of a script written without spaces. The kept words keep the new text's spacing, white space made one blank.
// Stateless.
namespace TranscriptStitcher {

// Long-audio windows pass 48 as the overlap limit, consecutive segments of one speaker 24.
QString stitch(const QString& previous, const QString& next, int maxOverlapWords);

// Lower-cased, punctuation trimmed from both ends, "ve"/"ive"/"i've" as "ive".
QString comparisonForm(const QString& word);
// Whether the new words add nothing to the previous text. One or two new words count as a repeat only when the
// previous text holds exactly them: a loose match of so few words is chance ("Good." against "go").
bool isRepeatOfPrevious(const QStringList& previousWords, const QStringList& newWords);
int exactOverlap(const QStringList& previousWords, const QStringList& newWords, int window);
int fuzzyOverlap(const QStringList& previousWords, const QStringList& newWords, int window);
int wideOverlap(const QStringList& previousWords, const QStringList& newWords, int limit);
bool endsSentence(const QString& text);
QString capitalizeFirstLetter(const QString& word);
// Lowers the first letter of a capitalised word, except for "I" and its contractions, words whose further letters
// are all capitals, and the names of weekdays and months.
QString lowercaseFirstLetter(const QString& word);
QString sentenceCased(const QString& text);
// Where the words of `text` can be split afresh: the last place at or before `position` that follows white space,
// or that follows a mark ending a sentence (as `endsSentence` sees it) written between a letter or digit and a
// Chinese or Japanese letter; 0 when there is none. The words of the text from there on are the last words of the
// whole text, so a split that starts there costs in step with what lies after it, not with the text before.
qsizetype resplitStart(QStringView text, qsizetype position);
// The first of `nextWords` where it continues `previousText` across a seam: capitalised after a sentence's end,
// kept where either side writes it capitalised inside a sentence (a name), else lower-cased.
QString firstWordAfterSeam(const QString& previousText, const QStringList& previousWords, const QStringList& nextWords);

}  // namespace TranscriptStitcher
}  // namespace vesk
