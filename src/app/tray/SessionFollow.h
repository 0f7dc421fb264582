#pragma once

#include "meeting/session/TranscriptionSession.h"

#include <QList>
#include <QObject>

namespace vesk::SessionFollow {

using Connections = QList<QMetaObject::Connection>;

// Calls `update` in `receiver` after each of the signals given of the session or an object it owns. The tray's rows
// name the signals of what they show, so a change elsewhere in the session (the level meters many times a second)
// leaves them be.
template <typename Sender, typename Receiver, typename Update, typename... Changes>
Connections follow(Sender& sender, Receiver* receiver, Update update, Changes... changes)
{
    return Connections{QObject::connect(&sender, changes, receiver, update)...};
}

// The session's calendar (the meeting now or next, its link, the upcoming list); a line derived from it also
// changes with the clock, which its owner follows by a timer.
template <typename Receiver, typename Update>
Connections followCalendar(TranscriptionSession& session, Receiver* receiver, Update update)
{
    return follow(session.calendar(), receiver, update, &CalendarFeed::upcomingMeetingsChanged,
                  &CalendarFeed::currentMeetingTitleChanged, &CalendarFeed::currentMeetingEndChanged,
                  &CalendarFeed::currentMeetingURLChanged, &CalendarFeed::nextMeetingTitleChanged,
                  &CalendarFeed::nextMeetingStartChanged, &CalendarFeed::nextMeetingURLChanged);
}

}  // namespace vesk::SessionFollow
