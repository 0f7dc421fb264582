#include "meeting/account/UpcomingMeetings.h"

#include "companion/MeetingPrep.h"

#include "config/FlexibleDateParser.h"
#include "core/TextShortening.h"

#include <algorithm>
#include <cmath>

namespace vesk::UpcomingMeetings {

namespace {

const QString meetingWord = QStringLiteral("Meeting");
const QString placeholderPrefix = QStringLiteral("Meeting \u2014");
const QString statusSeparator = QStringLiteral(" \u00B7 ");

std::optional<QDateTime> startOf(const VeskCalendarEvent& event)
{
    return FlexibleDateParser::parse(event.start);
}

double secondsUntil(const QDateTime& now, const QDateTime& date)
{
    return static_cast<double>(now.msecsTo(date)) / 1000.0;
}

bool isInProgress(const VeskCalendarEvent& event, const QDateTime& now)
{
    const auto start = startOf(event);
    const auto end = FlexibleDateParser::parse(event.end);
    return start && end && *start <= now && *end > now;
}

bool startsAfter(const VeskCalendarEvent& event, const QDateTime& now)
{
    const auto start = startOf(event);
    return start && *start > now;
}

// The current and next meeting use "Meeting" for a blank title, unlike the upcoming list.
QString meetingTitle(const VeskCalendarEvent& event)
{
    const QString title = event.title.trimmed();
    return title.isEmpty() ? meetingWord : title;
}

std::optional<QString> nonBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

bool withinLookahead(const std::optional<QDateTime>& start, const QDateTime& now)
{
    return start && secondsUntil(now, *start) <= titleLookaheadSeconds;
}

// The published current meeting is a snapshot of the last fetch; it stops counting once its end has passed.
bool isStillRunning(const CalendarSnapshot& calendar, const QDateTime& now)
{
    return !calendar.currentMeetingEnd || *calendar.currentMeetingEnd > now;
}

}  // namespace

QList<VeskCalendarEvent> upcomingCalendarEvents(const VeskCalendarEventResponse& response, const QDateTime& now)
{
    if (response.upcoming_events && !response.upcoming_events->isEmpty())
        return *response.upcoming_events;
    if (response.next_event)
        return {*response.next_event};
    if (response.event && startsAfter(*response.event, now))
        return {*response.event};
    return {};
}

bool calendarEventStartsBefore(const VeskCalendarEvent& a, const VeskCalendarEvent& b)
{
    const auto startA = startOf(a);
    const auto startB = startOf(b);
    if (!startA)
        return false;
    return !startB || *startA < *startB;
}

CalendarSnapshot snapshot(const VeskCalendarEventResponse& response, const QDateTime& now)
{
    CalendarSnapshot result;
    QList<VeskCalendarEvent> future;
    for (const VeskCalendarEvent& event : upcomingCalendarEvents(response, now)) {
        if (startsAfter(event, now))
            future.append(event);
    }
    std::stable_sort(future.begin(), future.end(), calendarEventStartsBefore);
    result.upcomingMeetings = future;
    if (response.event && isInProgress(*response.event, now)) {
        const VeskCalendarEvent& current = *response.event;
        result.upcomingMeetings.prepend(current);
        result.currentMeetingTitle = meetingTitle(current);
        result.currentMeetingEnd = FlexibleDateParser::parse(current.end);
        result.currentMeetingURL = meetingJoinURL(current.meeting_url);
    }
    std::optional<VeskCalendarEvent> candidate;
    if (response.next_event)
        candidate = response.next_event;
    else if (response.event && startsAfter(*response.event, now))
        candidate = response.event;
    else if (!future.isEmpty())
        candidate = future.first();
    if (candidate && startsAfter(*candidate, now)) {
        result.nextMeetingTitle = meetingTitle(*candidate);
        result.nextMeetingStart = startOf(*candidate);
        result.nextMeetingURL = meetingJoinURL(candidate->meeting_url);
    }
    return result;
}

std::optional<QUrl> meetingJoinURL(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

std::optional<QString> calendarTitleForCurrentMeeting(const VeskCalendarEventResponse& response, const QDateTime& now)
{
    if (response.event && isInProgress(*response.event, now) && !response.event->title.trimmed().isEmpty())
        return response.event->title.trimmed();
    std::optional<VeskCalendarEvent> candidate;
    if (response.next_event)
        candidate = response.next_event;
    else if (response.event && startsAfter(*response.event, now))
        candidate = response.event;
    if (!candidate || !startsAfter(*candidate, now) || !withinLookahead(startOf(*candidate), now))
        return std::nullopt;
    return nonBlank(candidate->title);
}

QString displayTitle(const VeskCalendarEvent& event)
{
    return MeetingPrepEvent::displayTitle(event);
}

QString prepKey(const VeskCalendarEvent& event)
{
    return MeetingPrepEvent::prepKey(event);
}

bool isPlaceholderTitle(const QString& title)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(placeholderPrefix);
}

QString startText(const QDateTime& date, const QLocale& locale)
{
    const QDateTime local = date.toLocalTime();
    // Qt has no medium date style: the abbreviated month name in the locale's own order of day and month.
    const bool monthFirst = locale.dateFormat(QLocale::ShortFormat).indexOf(QLatin1Char('M'))
                            < locale.dateFormat(QLocale::ShortFormat).indexOf(QLatin1Char('d'));
    const QString datePart = locale.toString(local.date(), monthFirst ? QStringLiteral("MMM d, yyyy")
                                                                      : QStringLiteral("d MMM yyyy"));
    return datePart + QStringLiteral(" ") + locale.toString(local.time(), QLocale::ShortFormat);
}

QString defaultMeetingTitle(const QDateTime& date, const QLocale& locale)
{
    return placeholderPrefix + QLatin1Char(' ') + startText(date, locale);
}

std::optional<QString> titleAtMeetingStart(const QString& transcriptTitle, const CalendarSnapshot& calendar,
                                           const QDateTime& now)
{
    if (!isPlaceholderTitle(transcriptTitle))
        return std::nullopt;
    if (const auto current = nonBlank(calendar.currentMeetingTitle); current && isStillRunning(calendar, now))
        return current;
    // A next meeting that has already begun still counts: there is no lower bound.
    if (const auto next = nonBlank(calendar.nextMeetingTitle); next && withinLookahead(calendar.nextMeetingStart, now))
        return next;
    return std::nullopt;
}

std::optional<VeskCalendarEvent> eventForMeetingPrep(const QString& transcriptTitle, const CalendarSnapshot& calendar,
                                                     const QDateTime& now)
{
    const QList<VeskCalendarEvent>& events = calendar.upcomingMeetings;
    const auto findTitled = [&](const QString& title) -> std::optional<VeskCalendarEvent> {
        const auto it = std::find_if(events.begin(), events.end(),
                                     [&](const VeskCalendarEvent& event) { return displayTitle(event) == title; });
        return it == events.end() ? std::nullopt : std::optional(*it);
    };
    if (auto event = findTitled(transcriptTitle.trimmed()))
        return event;
    // The meeting in progress, while it runs. A next meeting's sheet is offered only when that meeting is about to
    // start, never merely because the running meeting has no sheet of its own.
    if (calendar.currentMeetingTitle && isStillRunning(calendar, now)) {
        if (auto event = findTitled(*calendar.currentMeetingTitle))
            return event;
    }
    if (calendar.nextMeetingTitle && withinLookahead(calendar.nextMeetingStart, now)) {
        const auto it = std::find_if(events.begin(), events.end(), [&](const VeskCalendarEvent& event) {
            return displayTitle(event) == *calendar.nextMeetingTitle && startOf(event) == calendar.nextMeetingStart;
        });
        if (it != events.end())
            return *it;
    }
    return std::nullopt;
}

std::optional<QString> meetingStatusText(const CalendarSnapshot& calendar, bool isRecording, bool shorten,
                                         const QDateTime& now)
{
    if (isRecording)
        return std::nullopt;
    if (calendar.currentMeetingTitle && calendar.currentMeetingEnd && *calendar.currentMeetingEnd > now)
        return meetingStatusTitle(*calendar.currentMeetingTitle, shorten) + statusSeparator + QStringLiteral("now");
    if (calendar.nextMeetingTitle && calendar.nextMeetingStart) {
        const double seconds = secondsUntil(now, *calendar.nextMeetingStart);
        if (seconds > 0 && seconds <= titleLookaheadSeconds)
            return meetingStatusTitle(*calendar.nextMeetingTitle, shorten) + statusSeparator + countdownText(seconds);
    }
    return std::nullopt;
}

QString meetingStatusTitle(const QString& title, bool shorten)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return meetingWord;
    if (!shorten)
        return trimmed;
    // Counted in user-perceived characters, so an emoji or an accented letter is one.
    return TextShortening::shortened(trimmed, shortenTitlesFrom - 1, shortenedTitleLength);
}

QString countdownText(double seconds)
{
    const auto minutes = std::max<qint64>(1, static_cast<qint64>(std::ceil(seconds / 60.0)));
    return QStringLiteral("in %1m").arg(minutes);
}

bool hasMeetingEnded(const QString& startText, const CalendarSnapshot& calendar, const QDateTime& now)
{
    for (const VeskCalendarEvent& event : calendar.upcomingMeetings) {
        if (event.start != startText)
            continue;
        // The list holds the meeting in progress and those ahead, as of the last fetch.
        const auto end = FlexibleDateParser::parse(event.end);
        return end && *end <= now;
    }
    const auto start = FlexibleDateParser::parse(startText);
    return start && *start <= now;
}

std::optional<QString> nextMeetingPrepKey(const CalendarSnapshot& calendar)
{
    if (!calendar.nextMeetingTitle || !calendar.nextMeetingStart)
        return std::nullopt;
    for (const VeskCalendarEvent& event : calendar.upcomingMeetings) {
        const auto start = startOf(event);
        if (displayTitle(event) == *calendar.nextMeetingTitle && start && *start == *calendar.nextMeetingStart)
            return prepKey(event);
    }
    return std::nullopt;
}

QString joinButtonLabel(const QUrl& url)
{
    // The label names the service the user will join, so it follows the service's own domains (the domain itself
    // or a subdomain such as a company's), never a look-alike host that merely contains the word.
    static const QList<QPair<QStringList, QString>> services{
        {{QStringLiteral("meet.google.com")}, QStringLiteral("Join Meet")},
        {{QStringLiteral("zoom.us"), QStringLiteral("zoom.com"), QStringLiteral("zoomgov.com")},
         QStringLiteral("Join Zoom")},
        {{QStringLiteral("teams.microsoft.com"), QStringLiteral("teams.live.com")}, QStringLiteral("Join Teams")},
        {{QStringLiteral("webex.com")}, QStringLiteral("Join Webex")},
        {{QStringLiteral("whereby.com")}, QStringLiteral("Join Whereby")},
    };
    const QString host = url.host().toLower();
    for (const auto& [domains, label] : services) {
        for (const QString& domain : domains) {
            if (host == domain || host.endsWith(QLatin1Char('.') + domain))
                return label;
        }
    }
    return QStringLiteral("Join meeting");
}

QString meetingDateString(const QDateTime& date, const QLocale& locale)
{
    return locale.toString(date.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
}

QString taskDueDateString(const QDateTime& date)
{
    return meetingDateString(date, QLocale(QStringLiteral("en_GB")));
}

}  // namespace vesk::UpcomingMeetings
