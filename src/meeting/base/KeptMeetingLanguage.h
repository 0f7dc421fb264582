#pragma once

#include "speech/MeetingLanguage.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vesk {

// A meeting's language as its checkpoint and history entry keep it, beside the language the recogniser reported:
// the Speech language and English spelling read when its first capture started, whether some of its text was
// recognised on the small English model because the multilingual one was missing or would not load, and whether
// some of it came from the multilingual model.
struct KeptMeetingLanguage {
    std::optional<QString> speechLanguage;   // a TranscriptionSpeechLanguage raw value; none in older files
    std::optional<QString> englishSpelling;  // an EnglishSpellingPreference raw value; none in older files
    bool recognisedAsEnglish = false;
    // None in older files: there the text of a meeting in another language that is not recognised as English is
    // taken to be the multilingual model's (see `hasMeetingModelText`).
    std::optional<bool> meetingModelText;

    bool operator==(const KeptMeetingLanguage&) const = default;

    static KeptMeetingLanguage of(const MeetingLanguage& language, bool recognisedAsEnglish,
                                  std::optional<bool> meetingModelText = std::nullopt);
    // What older files lack, or hold in a form this program does not know, reads as the language the recogniser
    // reported for the meeting where Settings offer that language (`recognisedLanguage`, a code such as "zh"), and
    // as English otherwise; the spelling as American.
    MeetingLanguage language(const std::optional<QString>& recognisedLanguage = std::nullopt) const;
    bool isKept() const { return speechLanguage.has_value(); }
    // Whether some of the meeting's text came from the multilingual model, for a meeting in `language`.
    bool hasMeetingModelText(const MeetingLanguage& language) const
    {
        return meetingModelText.value_or(!language.isEnglish() && !recognisedAsEnglish);
    }

    // Keys "speechLanguage", "englishSpelling", "meetingModelText" and, only when set, "recognisedAsEnglish".
    void writeTo(QJsonObject& object) const;
    // Values of another type are left out: the meeting reads as one whose files kept none.
    static KeptMeetingLanguage readFrom(const QJsonObject& object);
};

}  // namespace vesk
