#pragma once

#include <QString>
#include <optional>

namespace vesk {

// What the calendar last said of its link to Google Calendar. It is not known until the calendar has answered once
// since launch: a service that cannot be reached says nothing about the calendar, so nothing calls it "not
// connected" (and offers to connect it) before the calendar itself has said so.
enum class CalendarConnection { notKnownYet, connected, notConnected };

namespace CalendarConnections {

// What a calendar row says while the connection is not known yet: that the service can't be reached, or nothing
// while the first request is under way.
std::optional<QString> notKnownYetLine(bool serviceUnreachable);

}  // namespace CalendarConnections

}  // namespace vesk
