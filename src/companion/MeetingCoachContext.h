#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vesk {

// What the coach knows of the meeting besides its lines. The session builds it for every review.
struct MeetingCoachContext {
    QString meetingTitle;
    std::optional<QString> clientName;
    // The recorder's label; the session always sets "You".
    QString youLabel;
    // The other participants; the first one is the main counterpart.
    QStringList counterpartNames;
    // The language the meeting was spoken in, as a recogniser's language code ("en", "pl", "zh", ...).
    QString language = QString::fromLatin1(englishLanguage);

    static constexpr auto englishLanguage = "en";

    // The first counterpart, or "Them" when nobody else is named.
    QString mainCounterpart() const;
    // The names a next step may be owned by: the recorder's label, the main counterpart, every counterpart and a
    // client name that is not empty. In that order, without repeats.
    QStringList knownNames() const;
    // Whether `name` is one of knownNames() ignoring case; the known name as the context spells it.
    std::optional<QString> knownName(const QString& name) const;

    // Two parts of the on-device model's instructions: who the transcript's "Me" and "Them" are, and what the
    // meeting is about.
    QString speakerLegend() const;
    QString focusLine() const;
    // Whether the meeting was spoken in English: the coach's keyword tables are English, so only there does a
    // keyword tell a project line from another.
    bool isEnglishMeeting() const { return language == QLatin1String(englishLanguage); }
    // Whether the meeting's language is one of the Latin-script languages whose text a model's tokenizer reads at
    // a few characters a token (English, French, German, Spanish, Italian, Portuguese, Dutch, Polish). In any
    // other a character may be a token or more.
    bool isLatinScriptMeeting() const;

    bool operator==(const MeetingCoachContext&) const = default;
};

}  // namespace vesk
