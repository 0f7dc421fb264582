#include "meeting/transcript/PreparedVocabulary.h"

namespace vesk {

namespace {

// Matching once compiles each correction's pattern: the GUI thread then only reads the compiled patterns.
const QString compilingText = QStringLiteral(" ");

}  // namespace

void PreparedVocabulary::prepare(const QList<VocabularyCorrection>& corrections)
{
    if (corrections.isEmpty() || (m_compiled && m_compiled->corrections == corrections))
        return;
    m_work.start([corrections](std::stop_token stop) -> std::optional<Compiled> {
        Compiled compiled{corrections, VocabularyCorrector(corrections)};
        if (stop.stop_requested())
            return std::nullopt;
        compiled.corrector.applyTo(compilingText);
        return compiled;
    });
}

QString PreparedVocabulary::apply(const QString& text, const QList<VocabularyCorrection>& corrections)
{
    if (text.isEmpty() || corrections.isEmpty())
        return text;
    if (std::optional<Compiled> taken = m_work.take(); taken && taken->corrections == corrections)
        m_compiled = std::move(taken);
    if (m_compiled && m_compiled->corrections == corrections)
        return m_compiled->corrector.applyTo(text);
    return VocabularyCorrector::apply(text, corrections);
}

}  // namespace vesk
