#include "speech/text/CleanupInternals.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TextUnits.h"

namespace vesk::DictationTextCleanup {

using namespace detail;

namespace {

constexpr qsizetype kShortestCorrection = 3;

QString runRepeatPasses(QString text)
{
    text = removeRepeatedTail(text);
    text = removeRepeatedPhrases(text);
    text = removeNearDuplicateTail(text);
    return collapseRepeatedWords(text);
}

// A cue counts only as words of its own: "no," inside "piano," is no self-correction. A cue that ends in
// punctuation ("no,", "actually,") already ends where it ends.
QRegularExpression standaloneCuePattern(const QString& cue)
{
    const QString& wordClass = TextUnits::wordCharacterClass();
    QString pattern = QStringLiteral("(?<!%1)").arg(wordClass) + QRegularExpression::escape(cue);
    if (TextUnits::isWordCharacter(cue.back().unicode()))
        pattern += QStringLiteral("(?!%1)").arg(wordClass);
    return TextUnits::compile(pattern, true);
}

const QList<QRegularExpression>& compiledCues()
{
    static const QList<QRegularExpression> compiled = [] {
        QList<QRegularExpression> list;
        for (const QString& cue : selfCorrectionCues())
            list.append(standaloneCuePattern(cue));
        return list;
    }();
    return compiled;
}

}  // namespace

const QStringList& selfCorrectionCues()
{
    static const QStringList cues{QStringLiteral("no wait"), QStringLiteral("wait no"), QStringLiteral("no,"),
                                  QStringLiteral("i mean"), QStringLiteral("actually,"),
                                  QStringLiteral("scratch that"), QStringLiteral("let me rephrase")};
    return cues;
}

const QRegularExpression& leadingFillerPattern()
{
    static const QRegularExpression pattern = TextUnits::compile(
        QStringLiteral("^(?:\\s*(?:um+|uh+|er+|erm+|hmm+|like,?\\s*))+ "), true);
    return pattern;
}

QString applySelfCorrections(const QString& text)
{
    qsizetype cut = -1;
    for (const QRegularExpression& cue : compiledCues()) {
        QRegularExpressionMatchIterator matches = cue.globalMatch(text);
        while (matches.hasNext())
            cut = matches.next().capturedEnd();
    }
    if (cut < 0)
        return text;
    const QStringView rest = QStringView(text).sliced(cut);
    if (TextUnits::characterCount(TextUnits::trimWhitespaceAndPunctuation(rest)) < kShortestCorrection)
        return text;
    return trimKeepingSentenceEnd(rest);
}

QString withoutControlCharacters(const QString& recognised)
{
    QString kept;
    kept.reserve(recognised.size());
    for (const QChar c : recognised) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0x7f)
            continue;
        kept.append(c);
    }
    return kept;
}

QString cleanUpDictatedText(const QString& text, bool cleanUp)
{
    QString t = stripNonSpeechAnnotations(TextUnits::trimWhitespace(text));
    if (t.isEmpty())
        return QString();
    t = runRepeatPasses(t);
    if (!cleanUp)
        return TextUnits::trimWhitespace(t);
    t = applySelfCorrections(t);
    t = runRepeatPasses(t);
    const QRegularExpressionMatch filler = leadingFillerPattern().match(t);
    if (filler.hasMatch())
        t = t.sliced(filler.capturedEnd());
    t = applySpokenFormatting(t);
    return TextUnits::trimWhitespace(t);
}

}  // namespace vesk::DictationTextCleanup
