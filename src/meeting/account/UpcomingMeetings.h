#pragma once

#include "service/VeskCalendarRecords.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <optional>

namespace vesk {

// What the session shows of the calendar: the upcoming list, the meeting in progress and the next one, titles,
// the calendar line, join labels and date strings. Pure computation; `now` is passed in so tests pin time.
namespace UpcomingMeetings {

// The event in progress and the next one, as published by the session.
struct CalendarSnapshot {
    QList<VeskCalendarEvent> upcomingMeetings;
    std::optional<QString> currentMeetingTitle;
    std::optional<QDateTime> currentMeetingEnd;
    std::optional<QUrl> currentMeetingURL;
    std::optional<QString> nextMeetingTitle;
    std::optional<QDateTime> nextMeetingStart;
    std::optional<QUrl> nextMeetingURL;

    bool operator==(const CalendarSnapshot&) const = default;
};

QList<VeskCalendarEvent> upcomingCalendarEvents(const VeskCalendarEventResponse& response, const QDateTime& now);
CalendarSnapshot snapshot(const VeskCalendarEventResponse& response, const QDateTime& now);
// Earlier start first; an unreadable start counts as the distant future.
bool calendarEventStartsBefore(const VeskCalendarEvent& a, const VeskCalendarEvent& b);
// An http or https link, trimmed; none for anything else.
std::optional<QUrl> meetingJoinURL(const std::optional<QString>& text);
// The title a recording takes from the calendar: the event in progress, or one starting within 30 minutes.
std::optional<QString> calendarTitleForCurrentMeeting(const VeskCalendarEventResponse& response, const QDateTime& now);

// The event's trimmed title, or "Upcoming meeting".
QString displayTitle(const VeskCalendarEvent& event);
// The start text as received, "|", and the display title: the key of the event's preparation sheet.
QString prepKey(const VeskCalendarEvent& event);

// Whether the meeting that starts at `startText` (as the calendar sent it) is over: the calendar's event with that
// start has ended; an event the calendar no longer lists is over once its start has passed. A start that does not
// parse and that no event has tells nothing, so it does not count as over.
bool hasMeetingEnded(const QString& startText, const CalendarSnapshot& calendar, const QDateTime& now);
// The sheet key of the published next meeting, found in the upcoming list; none without one.
std::optional<QString> nextMeetingPrepKey(const CalendarSnapshot& calendar);

bool isPlaceholderTitle(const QString& title);
// "Meeting — " and the date in the locale's medium date and short time form, in the local time zone.
QString defaultMeetingTitle(const QDateTime& date, const QLocale& locale = QLocale());
// The start as the user reads it: the abbreviated date, then the short time, in the locale.
QString startText(const QDateTime& date, const QLocale& locale = QLocale());
// The title a placeholder takes at a meeting start from the published calendar fields; none keeps the title.
std::optional<QString> titleAtMeetingStart(const QString& transcriptTitle, const CalendarSnapshot& calendar,
                                           const QDateTime& now);
// The event whose preparation sheet belongs to a starting meeting.
std::optional<VeskCalendarEvent> eventForMeetingPrep(const QString& transcriptTitle, const CalendarSnapshot& calendar,
                                                     const QDateTime& now);

// The calendar line: the meeting in progress ("· now") or one starting within 30 minutes; none while recording.
std::optional<QString> meetingStatusText(const CalendarSnapshot& calendar, bool isRecording, bool shorten,
                                         const QDateTime& now);
QString meetingStatusTitle(const QString& title, bool shorten);
QString countdownText(double seconds);
QString joinButtonLabel(const QUrl& url);

// "yyyy-MM-dd" in the local time zone and the given locale; the due date always in "en_GB".
QString meetingDateString(const QDateTime& date, const QLocale& locale = QLocale());
QString taskDueDateString(const QDateTime& date);

inline constexpr double titleLookaheadSeconds = 1800;
inline constexpr int shortenedTitleLength = 20;
inline constexpr int shortenTitlesFrom = 23;

}  // namespace UpcomingMeetings
}  // namespace vesk
