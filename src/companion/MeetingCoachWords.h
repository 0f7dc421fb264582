#pragma once

#include <QString>
#include <QStringList>
#include <span>

// How the coach splits texts into words and matches its tables against them.
namespace vesk::MeetingCoach {

using WordTable = std::span<const char* const>;

// The words every count of the coach takes: the text split at white space, and a piece of Chinese, Japanese or
// Thai, written without spaces, cut into its words (core/WordSplitter.h), so that such a line is not one word.
QStringList blankWords(const QString& text);
// The runs of letters and digits; every other character separates words.
QStringList alphanumericWords(const QString& text);

// Plain substring tests of lower-cased text against table entries.
bool containsAny(const QString& lowerText, WordTable entries);
// How many entries the text contains, each entry once.
int countContained(const QString& lowerText, WordTable entries);
bool startsWithAny(const QString& lowerText, WordTable entries);

// Whether `lowerPhrase` stands in the text as whole words: not run on from a letter or digit before it, and
// followed by the text's end, a character that is neither letter nor digit, or a plural "s" that ends the word.
// "lead" is in "team lead" and "leads", but "meta" is not in "metadata" nor "head" in "ahead".
bool containsWholeWords(const QString& lowerText, const QString& lowerPhrase);
bool containsAnyWholeWords(const QString& lowerText, WordTable entries);
int countContainedWholeWords(const QString& lowerText, WordTable entries);

}  // namespace vesk::MeetingCoach
