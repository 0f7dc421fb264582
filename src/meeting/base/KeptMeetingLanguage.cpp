#include "meeting/base/KeptMeetingLanguage.h"

#include <QJsonValue>

namespace vesk {

namespace {

const QString speechKey = QStringLiteral("speechLanguage");
const QString spellingKey = QStringLiteral("englishSpelling");
const QString fallbackKey = QStringLiteral("recognisedAsEnglish");
const QString meetingModelKey = QStringLiteral("meetingModelText");

std::optional<QString> stringAt(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

}  // namespace

KeptMeetingLanguage KeptMeetingLanguage::of(const MeetingLanguage& language, bool recognisedAsEnglish,
                                            std::optional<bool> meetingModelText)
{
    return {language.speech().rawValue(), language.spelling().rawValue(), recognisedAsEnglish, meetingModelText};
}

MeetingLanguage KeptMeetingLanguage::language(const std::optional<QString>& recognisedLanguage) const
{
    const MeetingLanguage english;
    // Files written before the language was kept have only the language the recogniser reported; one that
    // Settings offer is what the meeting was recognised in ("auto" is never reported).
    const std::optional<QString> raw = speechLanguage ? speechLanguage : recognisedLanguage;
    std::optional<TranscriptionSpeechLanguage> speech = raw ? TranscriptionSpeechLanguage::fromRawValue(*raw) : std::nullopt;
    if (!speechLanguage && speech == TranscriptionSpeechLanguage::autoDetect)
        speech.reset();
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
    if (meetingModelText)
        object.insert(meetingModelKey, *meetingModelText);
}

KeptMeetingLanguage KeptMeetingLanguage::readFrom(const QJsonObject& object)
{
    const QJsonValue meetingModel = object.value(meetingModelKey);
    return {stringAt(object, speechKey), stringAt(object, spellingKey), object.value(fallbackKey).toBool(false),
            meetingModel.isBool() ? std::optional<bool>(meetingModel.toBool()) : std::nullopt};
}

}  // namespace vesk
