#pragma once

#include "service/VeskJson.h"

#include <QList>
#include <QString>
#include <optional>

namespace vesk {

struct VeskCalendarAttendee {
    QString name;
    QString email;

    bool operator==(const VeskCalendarAttendee&) const = default;
    static VeskCalendarAttendee read(const VeskJsonReader& json);
};

// One calendar event. Dates stay the texts the service sent; callers read them with the service date parser.
struct VeskCalendarEvent {
    QString title;
    QString start;
    QString end;
    QList<VeskCalendarAttendee> attendees;  // a missing or null list reads as empty
    std::optional<QString> meeting_url;

    bool operator==(const VeskCalendarEvent&) const = default;
    static VeskCalendarEvent read(const VeskJsonReader& json);
};

// The calendar state of the account; every field is optional, so {} reads as all none.
struct VeskCalendarEventResponse {
    std::optional<bool> connected;
    std::optional<VeskCalendarEvent> event;  // the event in progress
    std::optional<VeskCalendarEvent> next_event;
    std::optional<QList<VeskCalendarEvent>> upcoming_events;
    std::optional<QString> user_email;

    static VeskCalendarEventResponse read(const VeskJsonReader& json);
};

}  // namespace vesk
