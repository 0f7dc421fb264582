#include "service/VeskCalendarRecords.h"

namespace vesk {

VeskCalendarAttendee VeskCalendarAttendee::read(const VeskJsonReader& json)
{
    return {json.string("name"), json.string("email")};
}

VeskCalendarEvent VeskCalendarEvent::read(const VeskJsonReader& json)
{
    VeskCalendarEvent event;
    event.title = json.string("title");
    event.start = json.string("start");
    event.end = json.string("end");
    event.attendees = json.optionalList<VeskCalendarAttendee>("attendees").value_or(QList<VeskCalendarAttendee>{});
    event.meeting_url = json.optionalString("meeting_url");
    return event;
}

VeskCalendarEventResponse VeskCalendarEventResponse::read(const VeskJsonReader& json)
{
    VeskCalendarEventResponse response;
    response.connected = json.optionalBoolean("connected");
    response.event = json.optionalRecord<VeskCalendarEvent>("event");
    response.next_event = json.optionalRecord<VeskCalendarEvent>("next_event");
    response.upcoming_events = json.optionalList<VeskCalendarEvent>("upcoming_events");
    response.user_email = json.optionalString("user_email");
    return response;
}

}  // namespace vesk
