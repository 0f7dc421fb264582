#include "app/mainwindow/MainWindowRules.h"
#include "app/mainwindow/MainWindowSection.h"

#include <QIcon>
#include <QImage>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace MainWindowRules;
using Accessory = SidebarAccessory;
using Phase = ScreenRecordingState::Phase;

TEST(MainWindowSection, CasesRawValuesTitlesAndSymbolsInSidebarOrder)
{
    struct Row {
        MainWindowSection section;
        const char* raw;
        const char* title;
        const char* symbol;
    };
    const Row rows[] = {
        {MainWindowSection::home, "home", "Home", "house"},
        {MainWindowSection::today, "today", "Today", "sun.max"},
        {MainWindowSection::meeting, "meeting", "Meeting", "waveform"},
        {MainWindowSection::screenRecording, "screenRecording", "Screen record", "rectangle.inset.filled.and.person.filled"},
        {MainWindowSection::notes, "notes", "Notes", "note.text"},
        {MainWindowSection::dictation, "dictation", "Dictation", "mic"},
        {MainWindowSection::activity, "activity", "Activity", "chart.bar.xaxis"},
        {MainWindowSection::settings, "settings", "Settings", "gearshape"},
    };
    ASSERT_EQ(MainWindowSections::allCases().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(MainWindowSections::allCases().at(static_cast<qsizetype>(i)), row.section) << row.raw;
        EXPECT_EQ(MainWindowSections::rawValue(row.section), QLatin1String(row.raw));
        EXPECT_EQ(MainWindowSections::title(row.section), QLatin1String(row.title));
        EXPECT_EQ(MainWindowSections::symbol(row.section), QLatin1String(row.symbol));
        EXPECT_EQ(MainWindowSections::fromRawValue(QLatin1String(row.raw)), row.section);
        EXPECT_FALSE(MainWindowSections::icon(row.section).isNull()) << row.raw;
    }
}

// On a desktop whose icon theme has none of the sections' icons, each row still shows a picture of its own,
// the ones shipped with the program: no two rows alike (the former letter squares gave two "S").
TEST(MainWindowSection, WithoutThemeIconsEverySectionHasAPictureOfItsOwn)
{
    const QString theme = QIcon::themeName();
    const QString fallback = QIcon::fallbackThemeName();
    QIcon::setThemeName(QStringLiteral("vesk-test-no-such-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("vesk-test-no-such-theme"));
    QList<QImage> pictures;
    for (MainWindowSection section : MainWindowSections::allCases()) {
        const QImage picture = MainWindowSections::icon(section).pixmap(16, 16).toImage();
        ASSERT_FALSE(picture.isNull()) << MainWindowSections::rawValue(section).toStdString();
        for (qsizetype other = 0; other < pictures.size(); ++other)
            EXPECT_NE(picture, pictures[other]) << MainWindowSections::rawValue(section).toStdString() << " looks like "
                                                << MainWindowSections::rawValue(MainWindowSections::allCases()[other]).toStdString();
        pictures.append(picture);
    }
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallback);
}

TEST(MainWindowSection, OnlyTheExactRawValuesMakeASection)
{
    for (const char* text : {"Home", "HOME", "", "screenrecording", " home", "Screen record", "settings "})
        EXPECT_EQ(MainWindowSections::fromRawValue(QLatin1String(text)), std::nullopt) << text;
}

TEST(MainWindowRules, SidebarAccessories)
{
    struct Row {
        const char* what;
        MainWindowSection section;
        SidebarInputs inputs;
        Accessory expected;
    };
    const auto with = [](auto change) {
        SidebarInputs inputs;
        change(inputs);
        return inputs;
    };
    const Row rows[] = {
        {"home never", MainWindowSection::home, with([](auto& i) { i.pendingNotes = 3; i.signedIn = true; }), Accessory::none()},
        {"today count signed in", MainWindowSection::today, with([](auto& i) { i.signedIn = true; i.tasksDueToday = 4; }), Accessory::badge(4)},
        {"today signed out keeps no count", MainWindowSection::today, with([](auto& i) { i.tasksDueToday = 4; }), Accessory::none()},
        {"today empty list", MainWindowSection::today, with([](auto& i) { i.signedIn = true; i.tasksDueToday = 0; }), Accessory::none()},
        {"today no payload", MainWindowSection::today, with([](auto& i) { i.signedIn = true; }), Accessory::none()},
        {"meeting loading model", MainWindowSection::meeting, with([](auto& i) { i.status = SessionStatus::loadingModel(); }), Accessory::dot(Tint::red)},
        {"meeting recording", MainWindowSection::meeting, with([](auto& i) { i.status = SessionStatus::recording(); }), Accessory::dot(Tint::red)},
        {"meeting processing", MainWindowSection::meeting, with([](auto& i) { i.status = SessionStatus::processing(); }), Accessory::dot(Tint::blue)},
        {"meeting paused", MainWindowSection::meeting, with([](auto& i) { i.status = SessionStatus::paused(); }), Accessory::dot(Tint::orange)},
        {"meeting idle", MainWindowSection::meeting, with([](auto& i) { i.status = SessionStatus::idle(); }), Accessory::none()},
        {"meeting error", MainWindowSection::meeting, with([](auto& i) { i.status = SessionStatus::error("x"); }), Accessory::none()},
        {"screen recording", MainWindowSection::screenRecording, with([](auto& i) { i.screenPhase = Phase::recording; i.screenDrafts = 2; }), Accessory::dot(Tint::red)},
        {"screen paused", MainWindowSection::screenRecording, with([](auto& i) { i.screenPhase = Phase::paused; }), Accessory::dot(Tint::orange)},
        {"screen trimming no drafts", MainWindowSection::screenRecording, with([](auto& i) { i.screenPhase = Phase::trimming; }), Accessory::badge(1)},
        {"screen idle two drafts", MainWindowSection::screenRecording, with([](auto& i) { i.screenDrafts = 2; }), Accessory::badge(2)},
        {"screen idle", MainWindowSection::screenRecording, SidebarInputs{}, Accessory::none()},
        {"notes two waiting", MainWindowSection::notes, with([](auto& i) { i.pendingNotes = 2; }), Accessory::badge(2)},
        {"notes none", MainWindowSection::notes, SidebarInputs{}, Accessory::none()},
        {"activity tracking", MainWindowSection::activity, with([](auto& i) { i.activityTracking = true; }), Accessory::dot(Tint::green)},
        {"activity off", MainWindowSection::activity, SidebarInputs{}, Accessory::none()},
        {"dictation never", MainWindowSection::dictation, with([](auto& i) { i.pendingNotes = 2; }), Accessory::none()},
        {"settings never", MainWindowSection::settings, with([](auto& i) { i.activityTracking = true; }), Accessory::none()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(sidebarAccessory(row.section, row.inputs), row.expected) << row.what;
}

TEST(MainWindowRules, GreetingByHour)
{
    const std::pair<int, const char*> rows[] = {{0, "Good evening"},    {4, "Good evening"},   {5, "Good morning"},
                                                {11, "Good morning"},   {12, "Good afternoon"}, {16, "Good afternoon"},
                                                {17, "Good evening"},   {23, "Good evening"}};
    for (const auto& [hour, text] : rows)
        EXPECT_EQ(greeting(hour), QLatin1String(text)) << hour;
}

TEST(MainWindowRules, MeetingTileTitle)
{
    const std::pair<SessionStatus, const char*> rows[] = {
        {SessionStatus::processing(), "Processing\u2026"}, {SessionStatus::loadingModel(), "Stop Meeting"},
        {SessionStatus::recording(), "Stop Meeting"},      {SessionStatus::paused(), "Resume / End"},
        {SessionStatus::idle(), "Start Meeting"},          {SessionStatus::error("boom"), "Start Meeting"},
    };
    for (const auto& [status, title] : rows)
        EXPECT_EQ(meetingTileTitle(status), QString::fromUtf8(title)) << status.label().toStdString();
}

TEST(MainWindowRules, PrepActivityCalendarAndNotesTexts)
{
    EXPECT_EQ(prepStatus(std::nullopt), (PrepStatus{"No prep", Tint::secondary}));
    EXPECT_EQ(prepStatus(0), (PrepStatus{"No prep", Tint::secondary}));
    EXPECT_EQ(prepStatus(1), (PrepStatus{"In progress", Tint::orange}));
    EXPECT_EQ(prepStatus(2), (PrepStatus{"Prep ready", Tint::green}));

    EXPECT_EQ(activityStatusText(true, false, false), "Tracking");
    EXPECT_EQ(activityStatusText(false, true, true), "Paused");
    EXPECT_EQ(activityStatusText(false, true, false), "Enabled");
    EXPECT_EQ(activityStatusText(false, false, true), "Off");

    // Once the calendar has answered, its answer, whatever the feed would say before it; before that, the feed's
    // line, or nothing.
    for (const std::optional<QString>& line : {std::optional<QString>("Vesk can't be reached."),
                                               std::optional<QString>(), std::optional<QString>("Vesk error (500): x")}) {
        EXPECT_EQ(calendarStatusText(CalendarConnection::connected, line), "Google Calendar connected");
        EXPECT_EQ(calendarStatusText(CalendarConnection::notConnected, line), "Not connected");
        EXPECT_EQ(calendarStatusText(CalendarConnection::notKnownYet, line), line.value_or(QString()));
    }
    EXPECT_EQ(pendingNotesStatusText(3), "3 waiting to sync");
}

TEST(MainWindowRules, WebLinksOnlyOnTheConfiguredBaseAddress)
{
    struct Row {
        const char* base;
        std::optional<const char*> expected;
    };
    const Row rows[] = {
        {"https://vesk.example", "https://vesk.example/app/notes"},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123/app/notes"},
        {"https://vesk.example/prefix", "https://vesk.example/prefix/app/notes"},
        {"", std::nullopt},
        {"not a url", std::nullopt},
        {"file:///etc", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"https://vesk.example?next=", std::nullopt},
        {"https://vesk.example#", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto url = webLink(QLatin1String(row.base), QLatin1String(notesPath));
        if (row.expected)
            EXPECT_EQ(url, QUrl(QLatin1String(*row.expected))) << row.base;
        else
            EXPECT_EQ(url, std::nullopt) << row.base;
    }
}

TEST(MainWindowRules, UpcomingEventPrefersCurrentThenNextThenFirst)
{
    const auto event = [](const char* title, const char* start) {
        VeskCalendarEvent e;
        e.title = QString::fromUtf8(title);
        e.start = QLatin1String(start);
        return e;
    };
    UpcomingMeetings::CalendarSnapshot calendar;
    EXPECT_EQ(upcomingEvent(calendar), std::nullopt);

    calendar.upcomingMeetings = {event("First", "2026-03-04T09:00:00Z"), event("  Standup \n", "2026-03-04T10:00:00Z"),
                                 event("Review", "2026-03-04T11:00:00Z"), event("Review", "2026-03-04T12:00:00Z"),
                                 event("   ", "2026-03-04T13:00:00Z")};
    EXPECT_EQ(upcomingEvent(calendar)->title, "First");

    calendar.currentMeetingTitle = QStringLiteral("Standup");
    EXPECT_EQ(upcomingEvent(calendar)->start, "2026-03-04T10:00:00Z");

    calendar.currentMeetingTitle = QStringLiteral("Upcoming meeting");
    EXPECT_EQ(upcomingEvent(calendar)->start, "2026-03-04T13:00:00Z");

    // No current match: the next meeting by title and the same instant.
    calendar.currentMeetingTitle = QStringLiteral("Gone");
    calendar.nextMeetingTitle = QStringLiteral("Review");
    calendar.nextMeetingStart = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(upcomingEvent(calendar)->start, "2026-03-04T12:00:00Z");

    // Title matches but not the instant, and title comparison is exact: the first event.
    calendar.nextMeetingStart = QDateTime(QDate(2026, 3, 4), QTime(12, 30), Qt::UTC);
    EXPECT_EQ(upcomingEvent(calendar)->title, "First");
    calendar.nextMeetingTitle = QStringLiteral("review");
    calendar.nextMeetingStart = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(upcomingEvent(calendar)->title, "First");
}

TEST(MainWindowRules, JoinAddressOfTheCurrentMeetingUntilItEnds)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
    UpcomingMeetings::CalendarSnapshot calendar;
    calendar.currentMeetingURL = QUrl("https://meet.example/now");
    calendar.nextMeetingURL = QUrl("https://zoom.example/next");
    calendar.currentMeetingEnd = now.addSecs(60);
    EXPECT_EQ(joinMeetingURL(calendar, now), QUrl("https://meet.example/now"));
    calendar.currentMeetingEnd = now.addSecs(-1);
    EXPECT_EQ(joinMeetingURL(calendar, now), QUrl("https://zoom.example/next"));
    calendar.currentMeetingURL.reset();
    calendar.currentMeetingEnd = now.addSecs(60);
    EXPECT_EQ(joinMeetingURL(calendar, now), QUrl("https://zoom.example/next"));
    calendar.nextMeetingURL.reset();
    EXPECT_EQ(joinMeetingURL(calendar, now), std::nullopt);
}

TEST(MainWindowRules, BusyMeetingForNotes)
{
    EXPECT_TRUE(isMeetingBusy(SessionStatus::loadingModel()));
    EXPECT_TRUE(isMeetingBusy(SessionStatus::recording()));
    EXPECT_TRUE(isMeetingBusy(SessionStatus::processing()));
    EXPECT_FALSE(isMeetingBusy(SessionStatus::paused()));
    EXPECT_FALSE(isMeetingBusy(SessionStatus::idle()));
    EXPECT_FALSE(isMeetingBusy(SessionStatus::error("x")));
    EXPECT_TRUE(newNoteTileDisabled(SessionStatus::paused(), true));
    EXPECT_FALSE(newNoteTileDisabled(SessionStatus::idle(), true));
    EXPECT_TRUE(newNoteTileDisabled(SessionStatus::idle(), false));
}

}  // namespace
}  // namespace vesk
