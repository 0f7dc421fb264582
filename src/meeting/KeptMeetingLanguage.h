#pragma once

#include "speech/MeetingLanguage.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vesk {

// A meeting's language as its checkpoint and history entry keep it, beside the language the recogniser reported:
// the Speech language and English spelling read when its first capture started, and whether it was recognised on
// the small English model because the multilingual one was missing or would not load.
struct KeptMeetingLanguage {
    std::optional<QString> speechLanguage;   // a TranscriptionSpeechLanguage raw value; none in older files
    std::optional<QString> englishSpelling;  // an EnglishSpellingPreference raw value; none in older files
    bool recognisedAsEnglish = false;

    bool operator==(const KeptMeetingLanguage&) const = default;

    static KeptMeetingLanguage of(const MeetingLanguage& language, bool recognisedAsEnglish);
    // What older files lack, or hold in a form this program does not know, reads as English in American spelling.
    MeetingLanguage language() const;
    bool isKept() const { return speechLanguage.has_value(); }

    // Keys "speechLanguage", "englishSpelling" and, only when set, "recognisedAsEnglish".
    void writeTo(QJsonObject& object) const;
    // Values of another type are left out: the meeting reads as one whose files kept none.
    static KeptMeetingLanguage readFrom(const QJsonObject& object);
};

}  // namespace vesk
