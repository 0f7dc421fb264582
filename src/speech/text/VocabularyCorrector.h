#pragma once

#include "config/VocabularyCorrection.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace vesk {

// Rewrites recognised text with the user's vocabulary corrections: every whole-word occurrence of a variant, in
// any letter case, becomes its correction's form as stored, longest variants first. Reads and stores nothing.
class VocabularyCorrector {
public:
    // One replacement derived from a correction.
    struct Rule {
        QString variant;
        QString correct;
    };

    static QString apply(const QString& text, const QList<VocabularyCorrection>& corrections);
    // The variants a comma-separated input holds: trimmed, empty pieces left out, order and case as typed.
    static QStringList parseVariants(const QString& text);
    // The rules of a list in the order they are applied.
    static QList<Rule> rules(const QList<VocabularyCorrection>& corrections);

    // The same corrections compiled once, for callers that correct many texts with one list.
    explicit VocabularyCorrector(const QList<VocabularyCorrection>& corrections);
    QString applyTo(const QString& text) const;

private:
    struct CompiledRule {
        QRegularExpression pattern;
        QString correct;
    };
    QList<CompiledRule> m_rules;
};

}  // namespace vesk
