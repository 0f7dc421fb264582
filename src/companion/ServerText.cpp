#include "companion/ServerText.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextDocumentFragment>
#include <algorithm>
#include <optional>

namespace vesk::ServerText {

namespace {

const QString kSentenceEnds = QStringLiteral(".!?");
constexpr char32_t zeroWidthNonJoiner = 0x200C;
constexpr char32_t zeroWidthJoiner = 0x200D;
// A subdivision's flag (England's, Scotland's) is the black flag followed by the subdivision's code written in tag
// characters and a cancel tag; the code is a region and up to four letters or digits, lower case.
constexpr char32_t wavingBlackFlag = 0x1F3F4;
constexpr char32_t cancelTag = 0xE007F;
constexpr char32_t tagDigitZero = 0xE0030;
constexpr char32_t tagDigitNine = 0xE0039;
constexpr char32_t tagSmallA = 0xE0061;
constexpr char32_t tagSmallZ = 0xE007A;
constexpr qsizetype longestSubdivisionCode = 7;
// Units of the characters that a cut may depend on past its place: the character there, a pair at most.
constexpr qsizetype unitsPastCut = 2;
constexpr int decimalBase = 10;
constexpr int hexadecimalBase = 16;
// The groups of a character reference's pattern.
constexpr int decimalGroup = 1;
constexpr int hexadecimalGroup = 2;
constexpr int namedGroup = 3;

bool isShown(char32_t codePoint)
{
    if (codePoint == zeroWidthJoiner || codePoint == zeroWidthNonJoiner || QChar::isSpace(codePoint))
        return true;
    if (QChar::isNonCharacter(codePoint))
        return false;
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
        return false;
    default:
        return true;  // unassigned in the installed tables included: a newer emoji is still text
    }
}

// The length of the longest prefix of at most `length` units that ends between two characters as a reader sees
// them (grapheme clusters): never inside a pair, between a letter and its accent, between the two halves of a flag
// or inside an emoji sequence joined by zero-width joiners.
qsizetype characterCut(QStringView text, qsizetype length)
{
    if (length >= text.size())
        return text.size();
    // Whether a cut falls between characters depends only on what precedes it and the character right after it.
    const QStringView read = text.first(std::min(text.size(), length + unitsPastCut));
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, read.data(), read.size());
    characters.setPosition(length);
    if (characters.isAtBoundary())
        return length;
    return std::max<qsizetype>(characters.toPreviousBoundary(), 0);
}

bool isSubdivisionTag(char32_t codePoint)
{
    return (codePoint >= tagDigitZero && codePoint <= tagDigitNine) || (codePoint >= tagSmallA && codePoint <= tagSmallZ);
}

// The units of a subdivision's code in tags with its cancel tag from `from` on, right after a black flag; 0 where
// they do not form one, and then the tags go as any other format character.
qsizetype subdivisionTagsLength(QStringView text, qsizetype from)
{
    qsizetype at = from;
    for (qsizetype count = 0; count <= longestSubdivisionCode && at + 1 < text.size(); ++count) {
        if (!text[at].isHighSurrogate() || !text[at + 1].isLowSurrogate())
            return 0;
        const char32_t codePoint = QChar::surrogateToUcs4(text[at], text[at + 1]);
        at += 2;
        if (codePoint == cancelTag)
            return count > 0 ? at - from : 0;
        if (!isSubdivisionTag(codePoint))
            return 0;
    }
    return 0;
}

bool isJoiner(QChar unit)
{
    return unit.unicode() == zeroWidthJoiner || unit.unicode() == zeroWidthNonJoiner;
}

// The character a numeric reference names, none for a number that names no character.
std::optional<char32_t> referencedCodePoint(QStringView digits, int base)
{
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, base);
    if (!ok || value == 0 || value > QChar::LastValidCodePoint || QChar::isSurrogate(char32_t(value)))
        return std::nullopt;
    return char32_t(value);
}

// A named reference as Qt's HTML reader knows it; one it does not know stands as it was written.
QString namedReference(const QString& reference)
{
    return QTextDocumentFragment::fromHtml(reference).toPlainText();
}

}  // namespace

QString line(QStringView text, qsizetype maxLength)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t codePoint = QChar::surrogateToUcs4(unit, text[i + 1]);
            if (isShown(codePoint))
                kept.append(text.sliced(i, 2));
            ++i;
            if (codePoint == wavingBlackFlag) {
                const qsizetype tags = subdivisionTagsLength(text, i + 1);
                kept.append(text.sliced(i + 1, tags));
                i += tags;
            }
        } else if (!unit.isSurrogate() && isShown(unit.unicode())) {
            kept.append(unit);
        }
    }
    kept = kept.simplified();
    kept.truncate(characterCut(kept, maxLength));
    // A joiner at the end has nothing to join: it would only stand there unseen.
    while (!kept.isEmpty() && (isJoiner(kept.back()) || kept.back().isSpace()))
        kept.chop(1);
    return kept;
}

QString decodedElementText(QStringView encoded, qsizetype maxEncodedLength)
{
    static const QRegularExpression reference(
        QStringLiteral("&(?:#([0-9]+)|#[xX]([0-9A-Fa-f]+)|([A-Za-z][A-Za-z0-9]*));"));
    QStringView read = encoded.first(characterCut(encoded, maxEncodedLength));
    if (const qsizetype ampersand = read.lastIndexOf(QLatin1Char('&')); ampersand >= 0 && read.size() < encoded.size()) {
        // A reference the cut went through, whatever part of it is left ("&", "&#x1F6"), would read as text that the
        // page never showed. References hold no `&`, so only one from the last can reach past the cut.
        static const QRegularExpression splitReference(QStringLiteral("&(?:#[xX]?[0-9A-Fa-f]*|[A-Za-z][A-Za-z0-9]*);?"));
        const QRegularExpressionMatch split = splitReference.match(
            encoded, ampersand, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (split.hasMatch() && split.capturedEnd() > read.size())
            read.truncate(ampersand);
    }
    QString decoded;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator found = reference.globalMatch(read); found.hasNext();) {
        const QRegularExpressionMatch match = found.next();
        decoded += read.sliced(from, match.capturedStart() - from);
        from = match.capturedEnd();
        if (match.hasCaptured(namedGroup)) {
            decoded += namedReference(match.captured());
            continue;
        }
        const bool decimal = match.hasCaptured(decimalGroup);
        const QStringView digits = match.capturedView(decimal ? decimalGroup : hexadecimalGroup);
        if (const std::optional<char32_t> codePoint =
                referencedCodePoint(digits, decimal ? decimalBase : hexadecimalBase))
            decoded += QString::fromUcs4(&*codePoint, 1);
    }
    decoded += read.sliced(from);
    return decoded;
}

QString sentence(QString text)
{
    if (!text.isEmpty() && !kSentenceEnds.contains(text.back()))
        text += QLatin1Char('.');
    return text;
}

}  // namespace vesk::ServerText
