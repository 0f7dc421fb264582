#include "companion/ServerText.h"

#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <optional>

namespace vesk::ServerText {

namespace {

const QString kSentenceEnds = QStringLiteral(".!?");
constexpr char32_t zeroWidthNonJoiner = 0x200C;
constexpr char32_t zeroWidthJoiner = 0x200D;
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

// The length of the longest prefix of at most `length` units that does not end between the halves of a pair.
qsizetype codePointCut(QStringView text, qsizetype length)
{
    if (length >= text.size())
        return text.size();
    if (length > 0 && text[length - 1].isHighSurrogate() && text[length].isLowSurrogate())
        return length - 1;
    return length;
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
            if (isShown(QChar::surrogateToUcs4(unit, text[i + 1])))
                kept.append(text.sliced(i, 2));
            ++i;
        } else if (!unit.isSurrogate() && isShown(unit.unicode())) {
            kept.append(unit);
        }
    }
    kept = kept.simplified();
    kept.truncate(codePointCut(kept, maxLength));
    return kept.trimmed();
}

QString decodedElementText(QStringView encoded, qsizetype maxEncodedLength)
{
    QStringView read = encoded.first(codePointCut(encoded, maxEncodedLength));
    if (read.size() < encoded.size()) {
        // A reference the cut went through: "&#x1F6" would read as text that the page never showed.
        static const QRegularExpression splitReference(QStringLiteral("&(?:#[xX]?[0-9A-Fa-f]*|[A-Za-z][A-Za-z0-9]*)$"));
        const QRegularExpressionMatch split = splitReference.match(read);
        if (split.hasMatch())
            read.truncate(split.capturedStart());
    }
    static const QRegularExpression reference(
        QStringLiteral("&(?:#([0-9]+)|#[xX]([0-9A-Fa-f]+)|([A-Za-z][A-Za-z0-9]*));"));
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
