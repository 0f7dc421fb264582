#include "speech/text/BritishSpellingConverter.h"

#include "speech/text/TextUnits.h"

#include <QRegularExpression>

namespace vesk::BritishSpellingConverter {

namespace {

constexpr qsizetype kShortestCapitalsWord = 2;

using Pairs = QList<QPair<QString, QString>>;

void addRule(Pairs& pairs, std::initializer_list<const char*> americanWords, const char* from, const char* to)
{
    for (const char* word : americanWords) {
        const QString american = QString::fromLatin1(word);
        QString british = american;
        const qsizetype at = british.lastIndexOf(QLatin1String(from));
        british.replace(at, qsizetype(qstrlen(from)), QLatin1String(to));
        pairs.append({american, british});
    }
}

Pairs buildPairs()
{
    Pairs pairs;
    addRule(pairs, {"color", "colors", "colored", "coloring", "favor", "favors", "favorite", "favorites", "honor",
                    "honors", "honored", "behavior", "behaviors", "neighbor", "neighbors"},
            "or", "our");
    addRule(pairs, {"organize", "organizes", "organized", "organizing", "organization", "organizations", "realize",
                    "realizes", "realized", "realizing", "recognize", "recognizes", "recognized", "recognizing",
                    "analyze", "analyzes", "analyzed", "analyzing", "specialize", "specialized", "specializing"},
            "z", "s");
    addRule(pairs, {"center", "centers", "meter", "meters", "liter", "liters", "theater", "theaters"}, "er", "re");
    addRule(pairs, {"defense", "offense"}, "se", "ce");
    addRule(pairs, {"traveling", "traveled", "canceled", "canceling", "modeling", "modeled", "labeled", "labeling"},
            "l", "ll");
    const std::initializer_list<std::pair<const char*, const char*>> singles{
        {"aging", "ageing"}, {"analog", "analogue"}, {"catalog", "catalogue"}, {"gray", "grey"},
        {"mold", "mould"}, {"mom", "mum"}, {"airplane", "aeroplane"}, {"aluminum", "aluminium"}, {"math", "maths"},
    };
    for (const auto& [american, british] : singles)
        pairs.append({QString::fromLatin1(american), QString::fromLatin1(british)});
    return pairs;
}

// The replacement in the case of the word it replaces: all capitals for a word of capitals, a capital first
// letter for a capitalised word, otherwise as stored.
QString inCaseOf(const QString& matched, const QString& replacement)
{
    if (matched == matched.toUpper() && TextUnits::characterCount(matched) >= kShortestCapitalsWord)
        return replacement.toUpper();
    if (!matched.isEmpty() && QChar::isUpper(matched.front().unicode())) {
        const QString first = TextUnits::firstCharacters(replacement, 1);
        return first.toUpper() + replacement.sliced(first.size());
    }
    return replacement;
}

QString replaceMatches(const QString& text, const QRegularExpression& pattern, const QString& replacement)
{
    if (!pattern.isValid())
        return text;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    if (!matches.hasNext())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).sliced(copied, match.capturedStart() - copied);
        result += inCaseOf(match.captured(), replacement);
        copied = match.capturedEnd();
    }
    result += QStringView(text).sliced(copied);
    return result;
}

const QRegularExpression& wholeWordExpression(const QString& word)
{
    return TextUnits::cachedExpression(TextUnits::wholeWordPattern(word), true);
}

// The table's patterns, compiled once.
const QList<QRegularExpression>& compiledPatterns()
{
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> list;
        for (const QPair<QString, QString>& pair : wordPairs())
            list.append(wholeWordExpression(pair.first));
        return list;
    }();
    return patterns;
}

}  // namespace

const QList<QPair<QString, QString>>& wordPairs()
{
    static const Pairs pairs = buildPairs();
    return pairs;
}

QString convert(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString result = text;
    const QList<QRegularExpression>& patterns = compiledPatterns();
    for (qsizetype i = 0; i < patterns.size(); ++i)
        result = replaceMatches(result, patterns[i], wordPairs()[i].second);
    return result;
}

QString replaceWholeWord(const QString& text, const QString& word, const QString& replacement)
{
    return replaceMatches(text, wholeWordExpression(word), replacement);
}

}  // namespace vesk::BritishSpellingConverter
