#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

// The units every text repair counts and compares in: user-perceived characters (grapheme clusters), words as
// runs of non-whitespace, Unicode punctuation, and whole-word patterns whose word boundaries treat letters, digits,
// combining marks and the underscore as word characters.
namespace vesk::TextUnits {

bool isWhitespace(char32_t c);
bool isPunctuation(char32_t c);
// A letter, a decimal digit, a mark or the underscore.
bool isWordCharacter(char32_t c);

// The first code point; 0 for an empty text.
char32_t firstCodePoint(QStringView text);
// The text's code points, in order.
QList<char32_t> codePoints(QStringView text);

// Grapheme clusters.
qsizetype characterCount(QStringView text);
// The first `count` grapheme clusters (all of them when there are fewer).
QString firstCharacters(QStringView text, qsizetype count);
// The last `count` grapheme clusters.
QString lastCharacters(QStringView text, qsizetype count);
// True when `text` begins with `prefix` and the prefix ends between two characters of `text`, so that a base letter
// never counts as a prefix of the same letter with a combining accent.
bool startsWithCharacters(QStringView text, QStringView prefix);
bool endsWithCharacters(QStringView text, QStringView suffix);

// Split at every whitespace character; no piece is empty.
QStringList words(QStringView text);
QString joinWords(const QStringList& words);

QString trimWhitespace(QStringView text);
QString trimPunctuation(QStringView text);
QString trimWhitespaceAndPunctuation(QStringView text);

// The character class of word characters, for patterns that state a boundary on one side only.
const QString& wordCharacterClass();

// The pattern of `literal` as a whole word: "\b", the literal with its pattern characters escaped, "\b".
QString wholeWordPattern(QStringView literal);
// Rewrites every "\b" of a pattern (outside character classes) into the Unicode-aware word boundary.
QString withWordBoundaries(const QString& pattern);

// Compiled with Unicode properties; `caseInsensitive` adds case folding.
QRegularExpression compile(const QString& pattern, bool caseInsensitive);
// The same, kept per thread so that a pattern built from a word list is compiled once, not on every call.
const QRegularExpression& cachedExpression(const QString& pattern, bool caseInsensitive);

// Replaces every match of `expression` by `replacement`, taken literally.
QString replaceAllLiterally(const QString& text, const QRegularExpression& expression, const QString& replacement);

}  // namespace vesk::TextUnits
