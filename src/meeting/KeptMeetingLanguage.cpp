#include "meeting/KeptMeetingLanguage.h"

#include <QJsonValue>

namespace vesk {

namespace {

const QString speechKey = QStringLiteral("speechLanguage");
const QString spellingKey = QStringLiteral("englishSpelling");
const QString fallbackKey = QStringLiteral("recognisedAsEnglish");

std::optional<QString> stringAt(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

}  // namespace

KeptMeetingLanguage KeptMeetingLanguage::of(const MeetingLanguage& language, bool recognisedAsEnglish)
{
    return {language.speech().rawValue(), language.spelling().rawValue(), recognisedAsEnglish};
}

MeetingLanguage KeptMeetingLanguage::language() const
{
    const MeetingLanguage english;
    const std::optional<TranscriptionSpeechLanguage> speech =
        speechLanguage ? TranscriptionSpeechLanguage::fromRawValue(*speechLanguage) : std::nullopt;
    const std::optional<EnglishSpellingPreference> spelling =
        englishSpelling ? EnglishSpellingPreference::fromRawValue(*englishSpelling) : std::nullopt;
    return {speech.value_or(english.speech()), spelling.value_or(english.spelling())};
}

void KeptMeetingLanguage::writeTo(QJsonObject& object) const
{
    if (speechLanguage)
        object.insert(speechKey, *speechLanguage);
    if (englishSpelling)
        object.insert(spellingKey, *englishSpelling);
    if (recognisedAsEnglish)
        object.insert(fallbackKey, true);
}

KeptMeetingLanguage KeptMeetingLanguage::readFrom(const QJsonObject& object)
{
    return {stringAt(object, speechKey), stringAt(object, spellingKey), object.value(fallbackKey).toBool(false)};
}

}  // namespace vesk
