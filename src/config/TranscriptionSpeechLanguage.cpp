#include "config/TranscriptionSpeechLanguage.h"

#include <array>

namespace vesk {

namespace {

struct LanguageRow {
    TranscriptionSpeechLanguage::Value value;
    const char* rawValue;
    const char* displayName;
};

// One row per case, in case order.
constexpr std::array<LanguageRow, 11> kLanguages{{
    {TranscriptionSpeechLanguage::autoDetect, "auto", "Detect automatically"},
    {TranscriptionSpeechLanguage::english, "en", "English"},
    {TranscriptionSpeechLanguage::french, "fr", "French"},
    {TranscriptionSpeechLanguage::german, "de", "German"},
    {TranscriptionSpeechLanguage::spanish, "es", "Spanish"},
    {TranscriptionSpeechLanguage::italian, "it", "Italian"},
    {TranscriptionSpeechLanguage::portuguese, "pt", "Portuguese"},
    {TranscriptionSpeechLanguage::dutch, "nl", "Dutch"},
    {TranscriptionSpeechLanguage::polish, "pl", "Polish"},
    {TranscriptionSpeechLanguage::japanese, "ja", "Japanese"},
    {TranscriptionSpeechLanguage::chinese, "zh", "Chinese"},
}};

const LanguageRow& rowOf(TranscriptionSpeechLanguage::Value value)
{
    return kLanguages[static_cast<size_t>(value)];
}

}  // namespace

std::optional<TranscriptionSpeechLanguage> TranscriptionSpeechLanguage::fromRawValue(const QString& rawValue)
{
    for (const LanguageRow& row : kLanguages) {
        if (rawValue == QLatin1String(row.rawValue))
            return TranscriptionSpeechLanguage(row.value);
    }
    return std::nullopt;
}

const QList<TranscriptionSpeechLanguage>& TranscriptionSpeechLanguage::allCases()
{
    static const QList<TranscriptionSpeechLanguage> cases = [] {
        QList<TranscriptionSpeechLanguage> list;
        for (const LanguageRow& row : kLanguages)
            list.append(row.value);
        return list;
    }();
    return cases;
}

QString TranscriptionSpeechLanguage::rawValue() const
{
    return QString::fromLatin1(rowOf(m_value).rawValue);
}

QString TranscriptionSpeechLanguage::displayName() const
{
    return QString::fromLatin1(rowOf(m_value).displayName);
}

bool TranscriptionSpeechLanguage::allowsEnglishSpelling() const
{
    return m_value == autoDetect || m_value == english;
}

}  // namespace vesk
