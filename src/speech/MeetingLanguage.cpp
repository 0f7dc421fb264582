#include "speech/MeetingLanguage.h"

#include "config/AppSettings.h"

namespace vesk {

MeetingLanguage MeetingLanguage::fromSettings()
{
    return {AppSettings::transcriptionSpeechLanguage(), AppSettings::englishSpellingPreference()};
}

MeetingModel MeetingModelChoice::modelFor(const MeetingLanguage& language) const
{
    if (language.isEnglish())
        return smallModelInstalled ? MeetingModel::smallEnglish : MeetingModel::multilingual;
    if (!multilingualModelInstalled && smallModelInstalled)
        return MeetingModel::smallEnglish;
    return MeetingModel::multilingual;
}

}  // namespace vesk
