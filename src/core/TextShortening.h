#pragma once

#include <QString>
#include <QStringView>

namespace vesk::TextShortening {

// Every text this program shortens for the screen or the web service is cut here, between user-perceived
// characters (grapheme clusters): an emoji, a flag, a letter with its combining marks or a surrogate pair is kept
// whole or left out whole, never split into a lone half that shows as a box or fails to encode.

// The number of user-perceived characters in `text`.
qsizetype length(QStringView text);

// The first `count` user-perceived characters of `text` (all of it when it has no more).
QString first(QStringView text, qsizetype count);

// `text` as it is when it has at most `longest` characters; otherwise its first `kept` characters followed by "…".
QString shortened(QStringView text, qsizetype longest, qsizetype kept);

}  // namespace vesk::TextShortening
