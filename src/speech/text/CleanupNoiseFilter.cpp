#include "speech/text/CleanupInternals.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TextUnits.h"

#include "core/SentenceEnds.h"

namespace vesk::DictationTextCleanup {

using namespace detail;

namespace {

const QString kMarker = QStringLiteral(">>");

QList<QRegularExpression> compileAll(const QStringList& patterns)
{
    QList<QRegularExpression> compiled;
    for (const QString& pattern : patterns)
        compiled.append(TextUnits::compile(TextUnits::withWordBoundaries(pattern), true));
    return compiled;
}

const QList<QRegularExpression>& compiledBracketTags()
{
    static const QList<QRegularExpression> compiled = compileAll(bracketTagPatterns());
    return compiled;
}

const QRegularExpression& compiledParenthesizedTag()
{
    static const QRegularExpression compiled = TextUnits::compile(parenthesizedTagPattern(), true);
    return compiled;
}

const QList<QRegularExpression>& compiledStockPhrases()
{
    static const QList<QRegularExpression> compiled = compileAll(stockPhrasePatterns());
    return compiled;
}

QString removeAll(QString text, const QList<QRegularExpression>& expressions)
{
    for (const QRegularExpression& expression : expressions)
        text = TextUnits::replaceAllLiterally(text, expression, QString());
    return text;
}

const QSet<QString>& emptySegmentTexts()
{
    static const QSet<QString> texts{QStringLiteral("typing"), QStringLiteral("type"), QStringLiteral("blank audio")};
    return texts;
}

// The key a filler-only segment is recognised by: a question or exclamation mark that the tag stripping kept
// does not make "Okay?" speech.
QString fillerKey(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && isSentenceEndMark(text[end - 1]))
        --end;
    return text.first(end).toLower();
}

}  // namespace

namespace detail {

bool isSentenceEndMark(QChar c)
{
    return SentenceEnds::isMark(c) && c != u'.';
}

QString trimKeepingSentenceEnd(QStringView text)
{
    const QString trimmed = TextUnits::trimWhitespaceAndPunctuation(text);
    if (trimmed.isEmpty())
        return trimmed;
    // Trimming removes characters from the two ends only, so the trimmed text starts where the first character
    // that is neither whitespace nor punctuation stands.
    qsizetype start = 0;
    for (const char32_t c : TextUnits::codePoints(text)) {
        if (!TextUnits::isWhitespace(c) && !TextUnits::isPunctuation(c))
            break;
        start += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    const qsizetype end = start + trimmed.size();
    qsizetype keepUntil = end;
    for (qsizetype i = end; i < text.size(); ++i) {
        if (isSentenceEndMark(text[i]))
            keepUntil = i + 1;
    }
    return text.sliced(start, keepUntil - start).toString();
}

}  // namespace detail

const QStringList& bracketTagPatterns()
{
    static const QStringList patterns{
        QStringLiteral("\\[BLANK[^\\]]*\\]?"), QStringLiteral("\\[END\\]?"),
        QStringLiteral("\\[START\\]?"), QStringLiteral("\\[MUSIC\\]?"),
        QStringLiteral("\\[Applause\\]?"), QStringLiteral("\\[Laughter\\]?"),
        QStringLiteral("\\[Silence\\]?"), QStringLiteral("\\[inaudible\\]?"),
        QStringLiteral("\\[typing[^\\]]*\\]?"), QStringLiteral("\\[laughs?\\]?"),
        QStringLiteral("\\[laughter\\]?"), QStringLiteral("\\[BL\\b[^\\]]*"),
        QStringLiteral("\\[beeps?\\]?"), QStringLiteral("\\[ring(?:ing)?\\]?"),
        QStringLiteral("\\[dial ?tone\\]?"),
    };
    return patterns;
}

const QString& parenthesizedTagPattern()
{
    static const QString pattern =
        QStringLiteral("\\((?:music|applause|laughter|silence|inaudible|beeps?|ring(?:ing)?|dial ?tone)\\)");
    return pattern;
}

const QStringList& stockPhrasePatterns()
{
    static const QStringList patterns{
        QStringLiteral("\\b(?:the\\s+)?british\\s+english(?:\\s+spelling(?:\\s+throughout)?)?\\b"),
        QStringLiteral("\\bprefer\\s+british\\s+english\\b"),
        QStringLiteral("\\bthanks?\\s+for\\s+watching\\b"),
        QStringLiteral("\\bthank\\s+you\\s+for\\s+watching\\b"),
        QStringLiteral("\\bthanks?\\s+for\\s+your\\s+time\\b"),
        QStringLiteral("\\bplease\\s+subscribe\\b"),
        QStringLiteral("\\bsee\\s+you\\s+next\\s+time\\b"),
    };
    return patterns;
}

const QSet<QString>& noisePhrases()
{
    static const QSet<QString> phrases{
        QStringLiteral("key click"), QStringLiteral("key clicks"), QStringLiteral("mouse click"),
        QStringLiteral("mouse clicks"), QStringLiteral("click"), QStringLiteral("clicks"),
        QStringLiteral("tap"), QStringLiteral("taps"), QStringLiteral("tap click"),
        QStringLiteral("tap clicks"), QStringLiteral("bang"), QStringLiteral("bangs"),
        QStringLiteral("burp"), QStringLiteral("burps"), QStringLiteral("bell ding"),
        QStringLiteral("bell dings"), QStringLiteral("whistling"), QStringLiteral("cheering"),
        QStringLiteral("screaming"), QStringLiteral("applause"), QStringLiteral("soft applause"),
        QStringLiteral("key"), QStringLiteral("click click"), QStringLiteral("tap tap"),
    };
    return phrases;
}

const QSet<QString>& fillerOnlyWords()
{
    static const QSet<QString> words{
        QStringLiteral("the"), QStringLiteral("a"), QStringLiteral("an"), QStringLiteral("i"),
        QStringLiteral("i'm"), QStringLiteral("and"), QStringLiteral("to"), QStringLiteral("of"),
        QStringLiteral("you"), QStringLiteral("yeah"), QStringLiteral("okay"), QStringLiteral("ok"),
        QStringLiteral("."), QStringLiteral("click"), QStringLiteral("clicks"), QStringLiteral("key"),
        QStringLiteral("tap"), QStringLiteral("bang"), QStringLiteral("burp"), QStringLiteral("whistling"),
        QStringLiteral("cheering"), QStringLiteral("screaming"), QStringLiteral("applause"),
        QStringLiteral("music"),
    };
    return words;
}

QString stripNonSpeechAnnotations(const QString& text)
{
    static const QRegularExpression whitespaceRun = TextUnits::compile(QStringLiteral("\\s{2,}"), false);
    static const QRegularExpression edgeBrackets = TextUnits::compile(QStringLiteral("^\\[+|\\]+$"), false);
    // Every tag pattern begins with its bracket; a text without one skips those patterns.
    QString t = text.contains(u'[') ? removeAll(text, compiledBracketTags()) : text;
    if (t.contains(u'('))
        t = TextUnits::replaceAllLiterally(t, compiledParenthesizedTag(), QString());
    t.remove(kMarker);
    t = removeAll(t, compiledStockPhrases());
    t = TextUnits::replaceAllLiterally(t, whitespaceRun, QStringLiteral(" "));
    t = trimKeepingSentenceEnd(t);
    t = TextUnits::replaceAllLiterally(t, edgeBrackets, QString());
    return TextUnits::trimWhitespace(t);
}

bool isNoisePhrase(const QString& text)
{
    const QString key = TextUnits::trimWhitespaceAndPunctuation(text.toLower());
    return !key.isEmpty() && noisePhrases().contains(key);
}

QString filterTranscriptNoise(const QString& text)
{
    QString t = stripNonSpeechAnnotations(TextUnits::trimWhitespace(text));
    if (t.isEmpty())
        return QString();
    t = removeRepeatedTail(t);
    t = removeRepeatedPhrases(t);
    t = collapseRepeatedWords(t);
    t = TextUnits::trimWhitespace(t);
    if (isNoisePhrase(t))
        return QString();
    const QString key = fillerKey(t);
    if (emptySegmentTexts().contains(key) || fillerOnlyWords().contains(key))
        return QString();
    return t;
}

}  // namespace vesk::DictationTextCleanup
