#pragma once

#include "service/VeskAccountRecords.h"
#include "service/VeskCalendarRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vesk {

// What the meeting's automatic client choice looks at: the workspace's clients, the calendar invitation and the
// titles, and the clients the user picked most recently in that workspace.
struct ClientSuggestionInput {
    QList<VeskClientOption> clients;
    std::optional<QString> calendarUserEmail;
    QList<VeskCalendarAttendee> attendees;
    QString transcriptTitle;
    std::optional<QString> currentMeetingTitle;
    std::optional<QString> nextMeetingTitle;
    QStringList recentClientIDs;  // newest first
};

struct ClientSuggestion {
    QString clientID;
    QString hint;  // the one line that explains the choice
    // Matched from the calendar or the title: the choice becomes the workspace's most recent client. A
    // suggestion from the recent list leaves that list as it is.
    bool recordAsRecent = false;
    bool operator==(const ClientSuggestion&) const = default;
};

// The client a meeting is filed under when the user has chosen none: an invitee's address, then the meeting's
// title, then an invitee's name, else the most recent client that the workspace still has.
namespace ClientSuggestions {

// Shortest client name that a title or an invitee name may match, and shortest invitee name that counts.
inline constexpr qsizetype minimumClientNameLength = 4;
inline constexpr qsizetype minimumInviteeNameLength = 3;

std::optional<ClientSuggestion> suggest(const ClientSuggestionInput& input);

}  // namespace ClientSuggestions
}  // namespace vesk
