#pragma once

#include "config/EnglishSpellingPreference.h"
#include "config/TranscriptionSpeechLanguage.h"

namespace vesk {

// The language a meeting is recognised in and the spelling of its English text, fixed when its first capture
// starts. Every recognition of the meeting is handed this value rather than reading Settings, so that a later
// change in Settings reaches later meetings only.
class MeetingLanguage {
public:
    // English in American spelling: what a meeting whose files kept no language was recognised in.
    MeetingLanguage() = default;
    MeetingLanguage(TranscriptionSpeechLanguage speech, EnglishSpellingPreference spelling)
        : m_speech(speech), m_spelling(spelling)
    {
    }
    // Settings' Speech language and English spelling as they stand now.
    static MeetingLanguage fromSettings();

    TranscriptionSpeechLanguage speech() const { return m_speech; }
    EnglishSpellingPreference spelling() const { return m_spelling; }
    // Only a meeting whose language is English may run on the small English-only model.
    bool isEnglish() const { return m_speech == TranscriptionSpeechLanguage::english; }

    friend bool operator==(const MeetingLanguage& a, const MeetingLanguage& b)
    {
        return a.m_speech == b.m_speech && a.m_spelling == b.m_spelling;
    }

private:
    TranscriptionSpeechLanguage m_speech = TranscriptionSpeechLanguage::english;
    EnglishSpellingPreference m_spelling = EnglishSpellingPreference::american;
};

// The two models a meeting can run on.
enum class MeetingModel { smallEnglish, multilingual };

// Which model a meeting uses, from its language and the models installed. The small model serves an English
// meeting whenever it is installed; any other language, "Detect automatically" included, needs the multilingual
// model, and falls back to the small one only when that is missing (the meeting is then recognised as English).
struct MeetingModelChoice {
    bool smallModelInstalled = false;
    bool multilingualModelInstalled = false;

    MeetingModel modelFor(const MeetingLanguage& language) const;
    // A meeting in another language that is recognised on the small model is recognised as English.
    static bool recognisedAsEnglish(const MeetingLanguage& language, MeetingModel model)
    {
        return !language.isEnglish() && model == MeetingModel::smallEnglish;
    }
};

}  // namespace vesk
