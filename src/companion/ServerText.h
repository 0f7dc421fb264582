#pragma once

#include <QString>
#include <QStringView>

// Text that a server wrote (an error's message, an error page's title, a plain-text answer) made fit to stand in a
// sentence of ours: what it reads as stays, what would hide, reorder or garble the sentence around it goes. Pure:
// no network here, and any caller that shows a server's words passes them through it.
namespace vesk::ServerText {

// The text as a line of at most `maxLength` UTF-16 units, cut only between characters as a reader sees them: a
// letter keeps its accent, a flag both its halves, an emoji sequence all its parts. Kept: every character that has
// a glyph or a place in text, characters the installed Unicode tables do not know yet (newer emoji), the zero-width
// joiner and non-joiner, which join emoji sequences and letters but cannot reorder anything, and the tags that
// name a subdivision after a black flag (England's flag). Gone: control characters (BEL, ESC, NUL, DEL, C1), format
// characters (bidi embeddings, overrides, isolates and marks, soft hyphen, byte-order mark, any other tag
// characters), private-use characters, noncharacters and lone surrogates. Runs of blanks and line breaks become one
// blank; blanks at either end go, and so do joiners at the end, which join nothing there.
QString line(QStringView text, qsizetype maxLength);

// The text content of an HTML element that holds no markup (a page's title) as it reads: named and numeric
// character references decoded, a reference to no character (zero, beyond U+10FFFF, a surrogate) left out, a `<`
// taken as itself. At most the first `maxEncodedLength` units of the encoded text are read, cut between characters
// and never inside a reference: one that the cut would split goes whole, even if only its `&` is left. The result
// still has to go through line() before it is shown.
QString decodedElementText(QStringView encoded, qsizetype maxEncodedLength);

// Text from elsewhere (a server, the network layer) as a sentence of ours: with its full stop, unless it ends in
// another mark that ends a sentence.
QString sentence(QString text);

}  // namespace vesk::ServerText
