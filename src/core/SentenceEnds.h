#pragma once

#include <QChar>
#include <QStringList>
#include <QStringView>

// The marks that close a sentence. Latin script uses ".", "!" and "?"; Chinese and Japanese their own full stop
// (also in its half-width form), the full-width full stop and the full-width "!" and "?". Every rule that looks for
// the end of a sentence asks here, so the scripts are known alike everywhere.
namespace vesk::SentenceEnds {

inline constexpr QStringView latinMarks = u".!?";
inline constexpr QStringView unspacedScriptMarks = u"\u3002\uFF61\uFF0E\uFF01\uFF1F";

bool isLatinMark(QChar c);
bool isUnspacedScriptMark(QChar c);
bool isMark(QChar c);

// Whether the mark at `index` closes a sentence there: a full stop between two digits is a decimal point
// ("3.2万", "3.2 million"), never the end of a sentence.
bool closesSentenceAt(QStringView text, qsizetype index);

// The text cut after every mark that closes a sentence, each piece keeping its marks and its white space. A run of
// marks ("?!") closes one piece; no piece is empty.
QStringList cutAfterEnds(QStringView text);

}  // namespace vesk::SentenceEnds
