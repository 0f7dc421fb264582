#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Words as every rule that counts or matches them sees them. Text splits at white space first, and a piece stays
// one word, spelled as written, unless it holds characters of a script written without spaces (Chinese, Japanese,
// Thai, Lao, Khmer, Burmese): such a piece is cut by ICU's dictionary word breaks, with runs of Latin letters,
// digits and signs inside it kept whole and punctuation attached to a neighbouring word. Safe from any thread: each
// thread makes its own segmenter the first time it needs one.
namespace vesk::WordSplitter {

struct Word {
    QString text;
    // White space stood between this word and the one before it in the text.
    bool afterSpace = false;

    bool operator==(const Word&) const = default;
};

QList<Word> split(QStringView text);
QStringList words(QStringView text);

// The words back as text: one blank where the text had white space between two words, nothing where it had none.
// For text split at white space alone that is a join with single blanks.
QString join(const QList<Word>& words);
// The same over the words whose flag is set; a blank goes before a kept word when the text had white space anywhere
// between it and the kept word before it. Flags missing at the end count as kept.
QString join(const QList<Word>& words, const QList<bool>& keep);

// A character of a script written without spaces between words.
bool isUnspacedScriptCharacter(char32_t c);
bool hasUnspacedScript(QStringView text);
// Ideographic punctuation and the full-width forms (U+3000–U+303F, U+FF00–U+FFEF).
bool isCjkPunctuation(char32_t c);

// Whether two texts put one after the other take a blank between them: not when the last character of the first and
// the first character of the second are both of an unspaced script or CJK punctuation, nor when either text is empty.
bool needsBlankAtSeam(QStringView left, QStringView right);
QString joinAtSeam(const QString& left, const QString& right);
// The texts one after the other, each seam as joinAtSeam makes it.
QString joinAtSeams(const QStringList& texts);

}  // namespace vesk::WordSplitter
