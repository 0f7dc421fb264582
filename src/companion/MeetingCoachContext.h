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

    bool operator==(const MeetingCoachContext&) const = default;
};

}  // namespace vesk
