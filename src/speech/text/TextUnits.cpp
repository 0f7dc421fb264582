#include "speech/text/TextUnits.h"

#include "core/TextShortening.h"

#include <QTextBoundaryFinder>

namespace vesk::TextUnits {

namespace {

// Below U+0300 (where combining marks begin) every code unit but a CR before an LF is a character of its own.
bool eachCodeUnitIsACharacter(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x0300 || (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n'))
            return false;
    }
    return true;
}

// Code-unit offset of the end of the first `count` characters.
qsizetype offsetAfterCharacters(QStringView text, qsizetype count)
{
    if (count <= 0)
        return 0;
    if (eachCodeUnitIsACharacter(text))
        return std::min(count, text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count && (position = finder.toNextBoundary()) != -1)
        ++seen;
    return position == -1 ? text.size() : position;
}

bool isCharacterBoundary(QStringView text, qsizetype offset)
{
    if (offset <= 0 || offset >= text.size() || eachCodeUnitIsACharacter(text))
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.setPosition(offset);
    return finder.isAtBoundary();
}

char32_t codePointAt(QStringView text, qsizetype index)
{
    const QChar c = text[index];
    if (c.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[index + 1]);
    return c.unicode();
}

char32_t codePointBefore(QStringView text, qsizetype end, qsizetype* width)
{
    const QChar c = text[end - 1];
    if (c.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(text[end - 2], c);
    }
    *width = 1;
    return c.unicode();
}

template <typename Predicate>
QString trimWhere(QStringView text, Predicate drop)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const char32_t c = codePointAt(text, begin);
        if (!drop(c))
            break;
        begin += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    while (end > begin) {
        qsizetype width = 1;
        const char32_t c = codePointBefore(text, end, &width);
        if (!drop(c))
            break;
        end -= width;
    }
    return text.sliced(begin, end - begin).toString();
}

}  // namespace

const QString& wordCharacterClass()
{
    static const QString wordClass = QStringLiteral("[\\p{L}\\p{Nd}\\p{M}_]");
    return wordClass;
}

char32_t firstCodePoint(QStringView text)
{
    return text.isEmpty() ? 0 : codePointAt(text, 0);
}

QList<char32_t> codePoints(QStringView text)
{
    QList<char32_t> points;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = codePointAt(text, i);
        points.append(c);
        i += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    return points;
}

bool isWhitespace(char32_t c)
{
    return QChar::isSpace(c);
}

bool isPunctuation(char32_t c)
{
    return QChar::isPunct(c);
}

bool isWordCharacter(char32_t c)
{
    if (c == U'_')
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

qsizetype characterCount(QStringView text)
{
    if (eachCodeUnitIsACharacter(text))
        return text.size();
    return TextShortening::length(text);
}

QString firstCharacters(QStringView text, qsizetype count)
{
    return text.first(offsetAfterCharacters(text, count)).toString();
}

QString lastCharacters(QStringView text, qsizetype count)
{
    const qsizetype total = characterCount(text);
    if (count >= total)
        return text.toString();
    return text.sliced(offsetAfterCharacters(text, total - count)).toString();
}

bool startsWithCharacters(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix) && isCharacterBoundary(text, prefix.size());
}

bool endsWithCharacters(QStringView text, QStringView suffix)
{
    return text.endsWith(suffix) && isCharacterBoundary(text, text.size() - suffix.size());
}

QStringList words(QStringView text)
{
    QStringList result;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Every whitespace character lies in the Basic Multilingual Plane.
        if (text[i].isSpace()) {
            if (start >= 0)
                result.append(text.sliced(start, i - start).toString());
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    if (start >= 0)
        result.append(text.sliced(start).toString());
    return result;
}

QString joinWords(const QStringList& words)
{
    return words.join(QLatin1Char(' '));
}

QString trimWhitespace(QStringView text)
{
    return trimWhere(text, isWhitespace);
}

QString trimPunctuation(QStringView text)
{
    return trimWhere(text, isPunctuation);
}

QString trimWhitespaceAndPunctuation(QStringView text)
{
    return trimWhere(text, [](char32_t c) { return isWhitespace(c) || isPunctuation(c); });
}

QString wholeWordPattern(QStringView literal)
{
    if (literal.isEmpty())
        return QString();
    qsizetype lastWidth = 1;
    const bool startsWithWord = isWordCharacter(codePointAt(literal, 0));
    const bool endsWithWord = isWordCharacter(codePointBefore(literal, literal.size(), &lastWidth));
    // A boundary next to a word character needs a non-word character (or the edge) beyond it; next to any other
    // character it needs a word character beyond it.
    const QString before = startsWithWord ? QStringLiteral("(?<!%1)").arg(wordCharacterClass())
                                          : QStringLiteral("(?<=%1)").arg(wordCharacterClass());
    const QString after = endsWithWord ? QStringLiteral("(?!%1)").arg(wordCharacterClass())
                                       : QStringLiteral("(?=%1)").arg(wordCharacterClass());
    return before + QRegularExpression::escape(literal) + after;
}

QString withWordBoundaries(const QString& pattern)
{
    static const QString boundary =
        QStringLiteral("(?:(?<=%1)(?!%1)|(?<!%1)(?=%1))").arg(wordCharacterClass());
    QString result;
    result.reserve(pattern.size() + 32);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar next = pattern[i + 1];
            if (next == u'b' && !inClass)
                result += boundary;
            else
                result += QStringView(pattern).sliced(i, 2);
            ++i;
            continue;
        }
        if (c == u'[')
            inClass = true;
        else if (c == u']')
            inClass = false;
        result += c;
    }
    return result;
}

QRegularExpression compile(const QString& pattern, bool caseInsensitive)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

const QRegularExpression& cachedExpression(const QString& pattern, bool caseInsensitive)
{
    // Bounded: the user's vocabulary can change any number of times in a long session.
    constexpr qsizetype kMostCachedPatterns = 1024;
    thread_local QHash<QString, QRegularExpression> cache[2];
    QHash<QString, QRegularExpression>& patterns = cache[caseInsensitive ? 1 : 0];
    auto found = patterns.find(pattern);
    if (found == patterns.end()) {
        if (patterns.size() >= kMostCachedPatterns)
            patterns.clear();
        found = patterns.insert(pattern, compile(pattern, caseInsensitive));
    }
    return *found;
}

QString replaceAllLiterally(const QString& text, const QRegularExpression& expression, const QString& replacement)
{
    if (!expression.isValid())
        return text;
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = expression.globalMatch(text);
    if (!matches.hasNext())
        return text;
    result.reserve(text.size());
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).sliced(copied, match.capturedStart() - copied);
        result += replacement;
        copied = match.capturedEnd();
    }
    result += QStringView(text).sliced(copied);
    return result;
}

}  // namespace vesk::TextUnits
