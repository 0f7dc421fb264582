#pragma once

#include "meeting/TranscriptionSession.h"

#include <QList>
#include <QObject>

namespace vesk::SessionFollow {

using Connections = QList<QMetaObject::Connection>;

// Calls `update` in `receiver` after each of the signals given of the session or one of its parts. The tray's
// rows name the signals of what they show, so a change elsewhere (the level meters many times a second) leaves
// them be.
template <typename Sender, typename Receiver, typename Update, typename... Changes>
Connections follow(Sender& sender, Receiver* receiver, Update update, Changes... changes)
{
    return Connections{QObject::connect(&sender, changes, receiver, update)...};
}

// The calendar as the session shows it (the meeting now or next, its link, the upcoming list); a line derived from
// it also changes with the clock, which its owner follows by a timer.
template <typename Receiver, typename Update>
Connections followCalendar(TranscriptionSession& session, Receiver* receiver, Update update)
{
    return follow(session, receiver, update, &TranscriptionSession::upcomingMeetingsChanged,
                  &TranscriptionSession::currentMeetingTitleChanged, &TranscriptionSession::currentMeetingEndChanged,
                  &TranscriptionSession::currentMeetingURLChanged, &TranscriptionSession::nextMeetingTitleChanged,
                  &TranscriptionSession::nextMeetingStartChanged, &TranscriptionSession::nextMeetingURLChanged);
}

}  // namespace vesk::SessionFollow
