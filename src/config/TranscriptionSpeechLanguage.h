#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace vesk {

// The language speech is recognised in. Stored and compared by its raw value: the language code the recogniser
// takes, or "auto" when the recogniser detects the language itself.
class TranscriptionSpeechLanguage {
public:
    // `autoDetect` is the case whose raw value is "auto" (a C++ keyword cannot name it).
    enum Value { autoDetect, english, french, german, spanish, italian, portuguese, dutch, polish, japanese, chinese };

    constexpr TranscriptionSpeechLanguage(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Exact, case-sensitive match of one of the raw values; anything else gives none.
    static std::optional<TranscriptionSpeechLanguage> fromRawValue(const QString& rawValue);
    // Every case, in the order the settings list them.
    static const QList<TranscriptionSpeechLanguage>& allCases();

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayName() const;
    // Only automatic detection and English may get British spelling.
    bool allowsEnglishSpelling() const;

private:
    Value m_value;
};

inline size_t qHash(TranscriptionSpeechLanguage language, size_t seed = 0)
{
    return ::qHash(static_cast<int>(TranscriptionSpeechLanguage::Value(language)), seed);
}

}  // namespace vesk
