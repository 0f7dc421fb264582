#pragma once

#include <QString>
#include <optional>

namespace vesk {

// Counts the words typed by hand into one text field: a word is complete when a blank or line break follows a
// letter or digit. Moving to another field (another fingerprint) starts again. Only the class of each key is
// looked at; no key is kept.
class TypingNudgeWordCounter {
public:
    static constexpr int wordsBeforeNudge = 3;

    // One key typed into the field `fingerprint` (none: no text field has the focus). `text` is what the key
    // types without modifiers; `isDelete` marks the key that deletes backwards. True when the count reached the
    // nudge threshold with this key.
    bool keyTyped(const std::optional<QString>& fingerprint, const QString& text, bool isDelete);

    int wordsTyped() const { return m_words; }

private:
    std::optional<QString> m_field;
    int m_words = 0;
    bool m_inWord = false;
};

}  // namespace vesk
