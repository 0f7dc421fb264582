#include "meeting/account/UpcomingMeetings.h"
#include "meeting/live/SessionClock.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

using namespace vesk;
namespace UM = vesk::UpcomingMeetings;

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);

QString iso(qint64 secondsFromNow)
{
    return now.addSecs(secondsFromNow).toString(Qt::ISODate);
}

VeskCalendarEvent event(const QString& title, qint64 startFromNow, qint64 endFromNow = 3600,
                        std::optional<QString> url = {})
{
    return {title, iso(startFromNow), iso(endFromNow), {}, url};
}

QStringList titles(const QList<VeskCalendarEvent>& events)
{
    QStringList list;
    for (const auto& e : events)
        list.append(e.title);
    return list;
}

// Pins the zone and the locale of date texts for the tests of this file.
class UpcomingMeetingsPinnedLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        qputenv("TZ", m_tz);
        tzset();
        QLocale::setDefault(QLocale::system());
    }

private:
    QByteArray m_tz;
};

}  // namespace

TEST(UpcomingMeetings, EventsOfAResponse)
{
    VeskCalendarEventResponse response;
    response.upcoming_events = QList<VeskCalendarEvent>{};
    response.event = event("Later", 3600, 7200);
    EXPECT_EQ(titles(UM::upcomingCalendarEvents(response, now)), QStringList{"Later"});
    response.next_event = event("Next", 600);
    EXPECT_EQ(titles(UM::upcomingCalendarEvents(response, now)), QStringList{"Next"});
    response.upcoming_events = QList<VeskCalendarEvent>{event("A", 60), event("B", 30)};
    EXPECT_EQ(titles(UM::upcomingCalendarEvents(response, now)), (QStringList{"A", "B"}));
    EXPECT_TRUE(UM::upcomingCalendarEvents({}, now).isEmpty());
    VeskCalendarEventResponse startedOnly;
    startedOnly.event = event("Running", -60);
    EXPECT_TRUE(UM::upcomingCalendarEvents(startedOnly, now).isEmpty());
}

TEST(UpcomingMeetings, SnapshotSortsListsTheCurrentEventOnceAndPicksTheNext)
{
    VeskCalendarEventResponse response;
    const VeskCalendarEvent current = event("Standup", -600, 1200, QString(" https://zoom.us/j/1 "));
    response.event = current;
    response.upcoming_events = QList<VeskCalendarEvent>{event("Third", 900), event("First", 300), current,
                                                        event("Unreadable", 0), event("Second", 600),
                                                        event("Second twin", 600)};
    response.upcoming_events->last().start = iso(600);
    (*response.upcoming_events)[3].start = "not a date";
    const auto s = UM::snapshot(response, now);
    EXPECT_EQ(titles(s.upcomingMeetings), (QStringList{"Standup", "First", "Second", "Second twin", "Third"}));
    EXPECT_EQ(s.currentMeetingTitle, QString("Standup"));
    EXPECT_EQ(s.currentMeetingEnd, now.addSecs(1200));
    EXPECT_EQ(s.currentMeetingURL, QUrl("https://zoom.us/j/1"));
    EXPECT_EQ(s.nextMeetingTitle, QString("First"));
    EXPECT_EQ(s.nextMeetingStart, now.addSecs(300));
    EXPECT_FALSE(s.nextMeetingURL.has_value());
}

TEST(UpcomingMeetings, NextMeetingRules)
{
    // A next event that has started gives no next meeting, even with later events listed.
    VeskCalendarEventResponse passed;
    passed.next_event = event("Gone", -60);
    passed.upcoming_events = QList<VeskCalendarEvent>{event("Later", 600)};
    EXPECT_FALSE(UM::snapshot(passed, now).nextMeetingTitle.has_value());

    // Only a future event: listed, next, not current.
    VeskCalendarEventResponse future;
    future.event = event("In an hour", 3600, 5400);
    const auto s = UM::snapshot(future, now);
    EXPECT_EQ(titles(s.upcomingMeetings), QStringList{"In an hour"});
    EXPECT_EQ(s.nextMeetingTitle, QString("In an hour"));
    EXPECT_FALSE(s.currentMeetingTitle.has_value());

    // A blank current title reads "Meeting".
    VeskCalendarEventResponse blank;
    blank.event = event("   ", -60, 60);
    EXPECT_EQ(UM::snapshot(blank, now).currentMeetingTitle, QString("Meeting"));
}

TEST(UpcomingMeetings, JoinLinks)
{
    struct Row { std::optional<QString> text; std::optional<QUrl> url; };
    const Row rows[] = {
        {std::nullopt, std::nullopt},
        {QString("   "), std::nullopt},
        {QString("  https://meet.google.com/abc  "), QUrl("https://meet.google.com/abc")},
        {QString("HTTP://example.com/x"), QUrl("HTTP://example.com/x")},
        {QString("zoommtg://zoom.us/join"), std::nullopt},
        {QString("example.com/no-scheme"), std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(UM::meetingJoinURL(row.text), row.url) << row.text.value_or("<none>").toStdString();

    struct Label { QString url; QString label; };
    const Label labels[] = {
        {"https://meet.google.com/abc", "Join Meet"}, {"https://acme.zoom.us/j/1", "Join Zoom"},
        {"https://teams.microsoft.com/l", "Join Teams"}, {"https://acme.webex.com/x", "Join Webex"},
        {"https://whereby.com/room", "Join Whereby"}, {"https://example.com", "Join meeting"},
        {"mailto:someone", "Join meeting"}, {"https://zoom.us.evil.example/j/1", "Join meeting"},
        {"https://zoom-login.example.com", "Join meeting"}, {"https://ZOOM.US/j/1", "Join Zoom"},
        {"https://us02web.zoom.us/j/1", "Join Zoom"},
    };
    for (const Label& row : labels)
        EXPECT_EQ(UM::joinButtonLabel(QUrl(row.url)), row.label) << row.url.toStdString();
}

TEST(UpcomingMeetings, CalendarTitleForARecording)
{
    struct Row { std::optional<VeskCalendarEvent> current, next; std::optional<QString> title; const char* why; };
    const Row rows[] = {
        {event(" Running ", -60, 60), event("Soon", 60), QString("Running"), "event in progress"},
        {event("  ", -60, 60), event("Soon", 60), QString("Soon"), "blank current falls to the candidate"},
        {std::nullopt, event("Soon", 1800), QString("Soon"), "exactly 30 minutes ahead"},
        {std::nullopt, event("Soon", 1801), std::nullopt, "a second too far"},
        {std::nullopt, event("  ", 60), std::nullopt, "blank title"},
        {event("Later", 120, 600), std::nullopt, QString("Later"), "a future event without a next one"},
    };
    for (const Row& row : rows) {
        VeskCalendarEventResponse response;
        response.event = row.current;
        response.next_event = row.next;
        EXPECT_EQ(UM::calendarTitleForCurrentMeeting(response, now), row.title) << row.why;
    }
}

TEST_F(UpcomingMeetingsPinnedLocale, PlaceholderAndDefaultTitles)
{
    const QString title = UM::defaultMeetingTitle(QDateTime(QDate(2026, 3, 4), QTime(14, 5), Qt::UTC));
    EXPECT_EQ(title, QString::fromUtf8("Meeting \u2014 Mar 4, 2026 2:05 PM")) << title.toStdString();
    struct Row { QString title; bool placeholder; };
    const Row rows[] = {{"", true}, {"   ", true}, {title, true}, {QString::fromUtf8("  Meeting \u2014 x"), true},
                        {"Meeting with Ada", false}, {QString::fromUtf8("Meeting\u2014x"), false},
                        {"Weekly sync", false}};
    for (const Row& row : rows)
        EXPECT_EQ(UM::isPlaceholderTitle(row.title), row.placeholder) << row.title.toStdString();
}

TEST(UpcomingMeetings, TitleAtMeetingStart)
{
    UM::CalendarSnapshot calendar;
    calendar.nextMeetingTitle = " Planning ";
    calendar.nextMeetingStart = now.addSecs(-300);  // started five minutes ago: still taken
    EXPECT_EQ(UM::titleAtMeetingStart("", calendar, now), QString("Planning"));
    EXPECT_EQ(UM::titleAtMeetingStart("My own title", calendar, now), std::nullopt);
    calendar.nextMeetingStart = now.addSecs(31 * 60);
    EXPECT_EQ(UM::titleAtMeetingStart("", calendar, now), std::nullopt);
    calendar.currentMeetingTitle = "Running";
    calendar.currentMeetingEnd = now.addSecs(60);
    EXPECT_EQ(UM::titleAtMeetingStart("  ", calendar, now), QString("Running"));
    // A current meeting that has ended since the last fetch no longer names a new recording.
    calendar.currentMeetingEnd = now.addSecs(-60);
    EXPECT_EQ(UM::titleAtMeetingStart("  ", calendar, now), std::nullopt);
}

TEST(UpcomingMeetings, EventForThePreparationSheet)
{
    UM::CalendarSnapshot calendar;
    calendar.upcomingMeetings = {event("Standup", -60), event("Review", 600), event("", 900)};
    calendar.currentMeetingTitle = "Standup";
    calendar.currentMeetingEnd = now.addSecs(300);
    calendar.nextMeetingTitle = "Review";
    calendar.nextMeetingStart = now.addSecs(600);
    EXPECT_EQ(UM::eventForMeetingPrep(" Review ", calendar, now)->title, "Review");  // recording title wins
    EXPECT_EQ(UM::eventForMeetingPrep("Other", calendar, now)->title, "Standup");
    EXPECT_EQ(UM::eventForMeetingPrep("Upcoming meeting", calendar, now)->start, iso(900));
    calendar.currentMeetingEnd = now.addSecs(-1);  // ended: the next meeting, about to start, is the one
    EXPECT_EQ(UM::eventForMeetingPrep("Other", calendar, now)->title, "Review");
    calendar.currentMeetingTitle.reset();
    EXPECT_EQ(UM::eventForMeetingPrep("Other", calendar, now)->title, "Review");
    calendar.nextMeetingStart = now.addSecs(1801);
    EXPECT_FALSE(UM::eventForMeetingPrep("Other", calendar, now).has_value());
    // A running meeting without a sheet of its own never gets a later meeting's sheet.
    calendar.currentMeetingTitle = "Meeting";
    calendar.currentMeetingEnd = now.addSecs(300);
    calendar.nextMeetingStart = now.addSecs(7200);
    EXPECT_FALSE(UM::eventForMeetingPrep("Other", calendar, now).has_value());
    EXPECT_EQ(UM::prepKey(calendar.upcomingMeetings[2]), iso(900) + "|Upcoming meeting");
}

TEST(UpcomingMeetings, CalendarLine)
{
    UM::CalendarSnapshot calendar;
    calendar.nextMeetingTitle = "Review";
    struct Row { qint64 startIn; std::optional<QString> text; };
    const Row rows[] = {{30, QString::fromUtf8("Review \u00B7 in 1m")}, {61, QString::fromUtf8("Review \u00B7 in 2m")},
                        {1800, QString::fromUtf8("Review \u00B7 in 30m")}, {1801, std::nullopt}, {0, std::nullopt}};
    for (const Row& row : rows) {
        calendar.nextMeetingStart = now.addSecs(row.startIn);
        EXPECT_EQ(UM::meetingStatusText(calendar, false, false, now), row.text) << row.startIn;
    }
    calendar.nextMeetingStart = now.addSecs(30);
    EXPECT_EQ(UM::meetingStatusText(calendar, true, false, now), std::nullopt);  // while recording
    calendar.currentMeetingTitle = "An unusually long meeting title";
    calendar.currentMeetingEnd = now.addSecs(60);
    EXPECT_EQ(UM::meetingStatusText(calendar, false, true, now),
              QString::fromUtf8("An unusually long me\u2026 \u00B7 now"));
    calendar.currentMeetingEnd = now.addSecs(-1);  // ended: falls through to the next meeting
    EXPECT_EQ(UM::meetingStatusText(calendar, false, false, now), QString::fromUtf8("Review \u00B7 in 1m"));
}

TEST(UpcomingMeetings, ShortenedTitlesCountUserPerceivedCharacters)
{
    const QString twentyTwo = "abcdefghijklmnopqrstuv";
    EXPECT_EQ(UM::meetingStatusTitle(twentyTwo, true), twentyTwo);
    EXPECT_EQ(UM::meetingStatusTitle(twentyTwo + "w", true), QString::fromUtf8("abcdefghijklmnopqrst\u2026"));
    EXPECT_EQ(UM::meetingStatusTitle(twentyTwo + "w", false), twentyTwo + "w");
    EXPECT_EQ(UM::meetingStatusTitle("   ", true), "Meeting");
    // 22 emoji of two UTF-16 units each stay whole.
    QString emoji;
    for (int i = 0; i < 22; ++i)
        emoji += QString::fromUtf8("\U0001F600");
    EXPECT_EQ(UM::meetingStatusTitle(emoji, true), emoji);
}

TEST_F(UpcomingMeetingsPinnedLocale, DateStrings)
{
    const QDateTime late = QDateTime(QDate(2026, 12, 31), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(UM::meetingDateString(late), "2026-12-31");
    EXPECT_EQ(UM::taskDueDateString(late), "2026-12-31");
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    EXPECT_EQ(UM::meetingDateString(late), "2027-01-01");
}

TEST(SessionClock, ClockTextsAndActiveDuration)
{
    struct Row { double seconds; QString text; };
    const Row rows[] = {{0, "00:00"}, {59.9, "00:59"}, {3599, "59:59"}, {3600, "1:00:00"}, {36000, "10:00:00"},
                        {-5, "00:00"}};
    for (const Row& row : rows)
        EXPECT_EQ(SessionClock::elapsedTimeText(row.seconds), row.text) << row.seconds;

    const QDateTime start = now.addSecs(-30);
    EXPECT_DOUBLE_EQ(SessionClock::activeDuration(100, start, true, now), 130);
    EXPECT_DOUBLE_EQ(SessionClock::activeDuration(100, start, false, now), 100);
    EXPECT_DOUBLE_EQ(SessionClock::activeDuration(100, std::nullopt, true, now), 100);
    EXPECT_DOUBLE_EQ(SessionClock::activeDuration(0, now.addSecs(10), true, now), 0);
}
