#include "speech/text/VocabularyCorrector.h"

#include "speech/text/TextUnits.h"

namespace vesk {

QList<VocabularyCorrector::Rule> VocabularyCorrector::rules(const QList<VocabularyCorrection>& corrections)
{
    QList<QPair<qsizetype, Rule>> measured;
    for (const VocabularyCorrection& correction : corrections) {
        for (const QString& variant : correction.variants) {
            // Exact comparison: a variant differing only in letter case survives and fixes the case.
            if (!variant.isEmpty() && variant != correction.correct)
                measured.append({TextUnits::characterCount(variant), Rule{variant, correction.correct}});
        }
    }
    std::stable_sort(measured.begin(), measured.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Rule> sorted;
    sorted.reserve(measured.size());
    for (const auto& entry : measured)
        sorted.append(entry.second);
    return sorted;
}

VocabularyCorrector::VocabularyCorrector(const QList<VocabularyCorrection>& corrections)
{
    for (const Rule& rule : rules(corrections)) {
        const QRegularExpression& pattern =
            TextUnits::cachedExpression(TextUnits::wholeWordPattern(rule.variant), true);
        if (pattern.isValid())
            m_rules.append({pattern, rule.correct});
    }
}

QString VocabularyCorrector::applyTo(const QString& text) const
{
    if (text.isEmpty())
        return text;
    QString result = text;
    for (const CompiledRule& rule : m_rules)
        result = TextUnits::replaceAllLiterally(result, rule.pattern, rule.correct);
    return result;
}

QString VocabularyCorrector::apply(const QString& text, const QList<VocabularyCorrection>& corrections)
{
    if (text.isEmpty() || corrections.isEmpty())
        return text;
    return VocabularyCorrector(corrections).applyTo(text);
}

QStringList VocabularyCorrector::parseVariants(const QString& text)
{
    QStringList variants;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString variant = TextUnits::trimWhitespace(piece);
        if (!variant.isEmpty())
            variants.append(std::move(variant));
    }
    return variants;
}

}  // namespace vesk
