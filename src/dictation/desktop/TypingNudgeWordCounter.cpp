#include "dictation/desktop/TypingNudgeWordCounter.h"

namespace vesk {

bool TypingNudgeWordCounter::keyTyped(const std::optional<QString>& fingerprint, const QString& text, bool isDelete)
{
    if (!fingerprint) {
        m_field.reset();
        m_words = 0;
        m_inWord = false;
        return false;
    }
    if (fingerprint != m_field) {
        m_field = fingerprint;
        m_words = 0;
        m_inWord = false;
    }
    if (isDelete) {
        m_inWord = false;
        return false;
    }
    if (text.isEmpty())
        return false;
    const char32_t first = text.toUcs4().value(0);
    if (QChar::isSpace(first)) {
        if (m_inWord) {
            ++m_words;
            m_inWord = false;
        }
    } else if (QChar::isLetterOrNumber(first)) {
        m_inWord = true;
    }
    return m_words >= wordsBeforeNudge;
}

}  // namespace vesk
