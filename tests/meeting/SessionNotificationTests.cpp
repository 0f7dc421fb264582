#include "FakeClock.h"
#include "SessionServiceFixture.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/AppNotificationCenter.h"
#include "service/VeskRecorderEndpoints.h"
#include "TranscriptionSessionTestAccess.h"

#include <QSignalSpy>

using namespace vesk;
using namespace std::chrono_literals;
using test::ScriptedResponse;
using test::SessionServiceTest;
using Status = TranscriptionSession::Status;
using LoadState = SessionLoadState;

namespace {

QVariantMap info(std::initializer_list<std::pair<const char*, QVariant>> entries)
{
    QVariantMap map;
    for (const auto& [key, value] : entries)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

TranscriptSegment segment(const QString& label, const QString& text)
{
    TranscriptSegment s;
    s.speakerLabel = label;
    s.text = text;
    return s;
}

}  // namespace

// Whichever caller comes first runs the background start; the second call does nothing.
TEST_F(SessionServiceTest, BackgroundStartRunsOnceInItsOrder)
{
    test::FakeClock clock;
    web.respond("GET", VeskRecorderEndpoints::calendarEvent, ScriptedResponse::json(200, "{}"));
    web.respond("GET", VeskRecorderEndpoints::usage, ScriptedResponse::json(200, "{}"));
    TranscriptionSession& s = createSignedIn();
    s.wire({.companions = recordingCompanions()});
    // The notes and activity tracking start their uploads on the account's announcement, once.
    QSignalSpy announced(&s.account(), &SessionAccount::backgroundServicesStarted);
    s.startBackgroundServices();
    s.startBackgroundServices();
    EXPECT_TRUE(s.didStartBackgroundServices());
    EXPECT_EQ(announced.count(), 1);

    // Two first calendar fetches (the loop's and the one-off task) and one usage request.
    // Once every answer is in, only the poll loop and the hourly check of kept audio sleep, and one pause later one
    // more request goes out.
    ASSERT_TRUE(test::waitUntil([&] {
        return requestsFor(VeskRecorderEndpoints::calendarEvent).size() == 2
               && requestsFor(VeskRecorderEndpoints::usage).size() == 1 && clock.sleeperCount() == 2;
    }, 30s));
    clock.advance(30s);
    ASSERT_TRUE(test::waitUntil([&] {
        return requestsFor(VeskRecorderEndpoints::calendarEvent).size() == 3 && clock.sleeperCount() == 2;
    }, 30s));
    test::settle();
    EXPECT_EQ(requestsFor(VeskRecorderEndpoints::calendarEvent).size(), 3);
    session.reset();
}

TEST_F(SessionServiceTest, AppearanceAsksForTheModelSetupAndStartsTheBackgroundWork)
{
    TranscriptionSession& s = create();
    s.wire({.companions = recordingCompanions()});
    QSignalSpy announced(&s.account(), &SessionAccount::backgroundServicesStarted);
    test::runTask(s.prepareOnAppear());
    // No speech model is installed in the test home.
    EXPECT_TRUE(s.modelSetup().showWhisperModelSetup());
    EXPECT_TRUE(s.didStartBackgroundServices());
    EXPECT_EQ(announced.count(), 1);
    session.reset();
}

// A start from a reminder changes the meeting on screen only once the start goes ahead: every start here is
// refused (no speech model in the test home), so the title and the sheet stay as they were. A reminder for a
// meeting that is over starts nothing at all.
TEST_F(SessionServiceTest, StartRecordingReminder)
{
    TranscriptionSession& s = createSignedIn();
    s.wire({.companions = recordingCompanions()});
    AppNotificationCenter& center = AppNotificationCenter::shared();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString ahead = now.addSecs(600).toString(Qt::ISODate);
    const QString hourAgo = now.addSecs(-3600).toString(Qt::ISODate);
    const QString quarterAgo = now.addSecs(-900).toString(Qt::ISODate);
    // The calendar lists a meeting that began a quarter of an hour ago and is still on.
    VeskCalendarEventResponse calendar;
    calendar.event = VeskCalendarEvent{"Weekly", quarterAgo, now.addSecs(900).toString(Qt::ISODate), {}, {}};
    s.calendar().updateUpcomingMeetings(calendar);
    s.run().setTitle("Budget review");

    struct Row {
        const char* what;
        Status status;
        std::optional<QVariantMap> userInfo;
        QStringList calls;
        bool starts;
    };
    // The meeting start is the session's own: without a speech model in the test home it asks for the model
    // set-up, which shows that it ran.
    const Row rows[] = {
        {"a meeting ahead", Status::paused(), info({{"meetingTitle", " Standup "}, {"meetingStart", ahead}}),
         {"activateApplication"}, true},
        {"a blank title", Status::idle(), info({{"meetingTitle", "   "}, {"meetingStart", ahead}}),
         {"activateApplication"}, true},
        {"a meeting the calendar shows in progress", Status::idle(),
         info({{"meetingTitle", "Weekly"}, {"meetingStart", quarterAgo}}), {"activateApplication"}, true},
        {"a meeting over an hour ago that the calendar no longer lists", Status::paused(),
         info({{"meetingTitle", "Standup"}, {"meetingStart", hourAgo}}), {}, false},
        {"no user info and no next meeting", Status::error("x"), std::nullopt, {"activateApplication"}, true},
        {"while recording", Status::recording(), info({{"meetingTitle", "Other"}}), {}, false},
        {"while finishing", Status::processing(), info({{"meetingTitle", "Other"}}), {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        calls.clear();
        s.modelSetup().closeModelSetup();
        TranscriptionSessionTestAccess::setStatus(s, row.status);
        center.postStartRecordingFromNotification(row.userInfo);
        test::settle();
        EXPECT_EQ(s.run().title(), "Budget review") << "a refused start renamed the meeting";
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(s.modelSetup().showWhisperModelSetup(), row.starts);
    }

    // Signed out: nothing at all.
    calls.clear();
    TranscriptionSessionTestAccess::setStatus(s, Status::idle());
    test::runTask(s.account().signOut());
    calls.clear();
    s.modelSetup().closeModelSetup();
    center.postStartRecordingFromNotification(info({{"meetingTitle", "Other"}}));
    test::settle();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(s.modelSetup().showWhisperModelSetup());
    EXPECT_EQ(s.run().title(), "Budget review");
}

TEST(UpcomingMeetingsReminders, AMeetingIsOverByItsCalendarEndOrElseByItsStart)
{
    const QDateTime now = QDateTime::fromString("2026-12-12T10:00:00Z", Qt::ISODate);
    UpcomingMeetings::CalendarSnapshot calendar;
    calendar.upcomingMeetings = {
        VeskCalendarEvent{"Running", "2026-12-12T09:30:00Z", "2026-12-12T10:30:00Z", {}, {}},
        VeskCalendarEvent{"Stale", "2026-12-12T08:00:00Z", "2026-12-12T09:00:00Z", {}, {}},
        VeskCalendarEvent{"No end", "2026-12-12T09:00:00Z", "later", {}, {}},
    };
    const std::pair<const char*, bool> rows[] = {
        {"2026-12-12T09:30:00Z", false},  // listed, ends later
        {"2026-12-12T08:00:00Z", true},   // listed, ended
        {"2026-12-12T09:00:00Z", false},  // listed without a readable end: the calendar still shows it
        {"2026-12-12T09:59:00Z", true},   // not listed, begun
        {"2026-12-12T10:05:00Z", false},  // not listed, ahead
        {"not a date", false},            // nothing to tell by
    };
    for (const auto& [start, ended] : rows)
        EXPECT_EQ(UpcomingMeetings::hasMeetingEnded(QString::fromLatin1(start), calendar, now), ended) << start;
}

// Without the reminder's values the start takes the sheet of the calendar's next meeting (applied once the start
// goes ahead).
TEST(UpcomingMeetingsReminders, TheNextMeetingsSheetKey)
{
    const QString startText = "2026-12-12T11:00:00Z";
    VeskCalendarEventResponse response;
    response.next_event = VeskCalendarEvent{" Planning ", startText, "2026-12-12T11:30:00Z", {}, {}};
    const QDateTime now = QDateTime::fromString("2026-12-12T10:00:00Z", Qt::ISODate);
    EXPECT_EQ(UpcomingMeetings::nextMeetingPrepKey(UpcomingMeetings::snapshot(response, now)),
              QString(startText + "|Planning"));
    EXPECT_EQ(UpcomingMeetings::nextMeetingPrepKey(UpcomingMeetings::snapshot({}, now)), std::nullopt);
}

TEST_F(SessionServiceTest, AStartReminderWithoutUserInfoIsRefusedWithoutTouchingTheSheet)
{
    TranscriptionSession& s = createSignedIn();
    s.wire({.companions = recordingCompanions()});
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
    const QString startText = start.toString(Qt::ISODate);
    VeskCalendarEventResponse response;
    response.next_event = VeskCalendarEvent{" Planning ", startText, start.addSecs(1800).toString(Qt::ISODate), {}, {}};
    s.calendar().updateUpcomingMeetings(response);
    ASSERT_EQ(s.calendar().nextMeetingTitle(), QString("Planning"));
    AppNotificationCenter::shared().postStartRecordingFromNotification(std::nullopt);
    test::settle();
    EXPECT_EQ(calls, QStringList{"activateApplication"});
    EXPECT_TRUE(s.modelSetup().showWhisperModelSetup());
}

TEST_F(SessionServiceTest, OpenPrepReminderSetsTheSheetToShow)
{
    TranscriptionSession& s = create();
    s.wire({.companions = recordingCompanions()});
    struct Row { const char* what; std::optional<QVariantMap> userInfo; std::optional<QString> key; };
    const Row rows[] = {
        {"event key of one blank", info({{"eventKey", " "}, {"meetingTitle", "T"}, {"meetingStart", "S"}}), " "},
        {"empty event key", info({{"eventKey", ""}, {"meetingTitle", " T "}, {"meetingStart", "S"}}), "S|T"},
        {"only a title", info({{"meetingTitle", "T"}}), std::nullopt},
        {"no user info", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        calls.clear();
        TranscriptionSessionTestAccess::setPendingPrepEventKey(s, QString("earlier"));
        s.windowRequests().takePendingMainWindowSection();
        AppNotificationCenter::shared().postOpenMeetingPrep(row.userInfo);
        EXPECT_EQ(s.windowRequests().pendingPrepEventKey(), row.key);
        EXPECT_EQ(s.windowRequests().pendingMainWindowSection(), QString("meeting"));
        EXPECT_EQ(calls, (QStringList{"activateApplication", "showMainWindow"}));
    }
}

TEST_F(SessionServiceTest, BecomingActiveRefreshesTheUsage)
{
    web.respond("GET", VeskRecorderEndpoints::usage,
                ScriptedResponse::json(200, R"({"tier":"free","period":"2026-03","duration_seconds":120,"limits":{"max_duration_seconds_per_month":600},)"
                                            R"("remaining":{"duration_seconds":480}})"));
    TranscriptionSession& s = createSignedIn();
    AppNotificationCenter::shared().postApplicationDidBecomeActive();
    ASSERT_TRUE(test::waitUntil([&] { return s.account().usageSummary().has_value(); }, 30s));
    EXPECT_EQ(s.account().usageSummaryText(), QString::fromUtf8("2 min used \u00B7 8 min left (cap 10 min/month)"));
}

TEST_F(SessionServiceTest, ConnectNotificationReachesTheSignInOnlyWithAURL)
{
    SettingsStore::setValue(SettingsKeys::connectPendingState, "expected-state");
    TranscriptionSession& s = create();
    test::settle();
    emit AppNotificationCenter::shared().veskConnectURLReceived(info({{"url", QString("not a URL value")}}));
    test::settle();
    EXPECT_EQ(s.account().connectState(), LoadState::idle());
    AppNotificationCenter::shared().postConnectURLReceived(QUrl("veskassistant://connect?code=c&state=other"));
    ASSERT_TRUE(test::waitUntil([&] { return s.account().connectState().kind() == LoadState::Kind::failed; }, 30s));
    EXPECT_EQ(s.account().connectState().message(), "Sign-in session mismatch. Try signing in again from the app.");
    EXPECT_TRUE(web.requests().isEmpty());
}

TEST_F(SessionServiceTest, PrepSheetsAndTheJoinLink)
{
    TranscriptionSession& s = create();
    s.wire({.companions = recordingCompanions()});
    const VeskCalendarEvent event{" Sync ", "2026-03-05T10:00:00Z", "2026-03-05T11:00:00Z", {}, {}};
    s.openMeetingPrep(event);
    EXPECT_EQ(calls, (QStringList{"prepForEvent  Sync ", "showMainWindow"}));
    EXPECT_EQ(s.windowRequests().pendingPrepEventKey(), QString("2026-03-05T10:00:00Z|Sync"));
    EXPECT_EQ(s.windowRequests().pendingMainWindowSection(), QString("meeting"));
    s.deleteMeetingPrep("another");
    EXPECT_EQ(s.windowRequests().pendingPrepEventKey(), QString("2026-03-05T10:00:00Z|Sync"));
    s.deleteMeetingPrep("2026-03-05T10:00:00Z|Sync");
    EXPECT_FALSE(s.windowRequests().pendingPrepEventKey().has_value());
    // The window that opens a requested sheet takes the request once: a second look finds none.
    s.openMeetingPrep(event);
    EXPECT_EQ(s.windowRequests().takePendingPrepEventKey(), QString("2026-03-05T10:00:00Z|Sync"));
    EXPECT_EQ(s.windowRequests().takePendingPrepEventKey(), std::nullopt);
    EXPECT_FALSE(s.windowRequests().pendingPrepEventKey().has_value());
    // A meeting left behind takes its sheet with it: the next one finds its own at its start.
    recorder.preps.insert("k", MeetingPrep::create("k", "Sync", "s", MeetingPrepTemplateID::blank, QDateTime::currentDateTimeUtc()));
    s.meetingPrep().activate("k");
    ASSERT_TRUE(s.meetingPrep().activeMeetingPrep());
    s.resetAfterMeeting();
    EXPECT_FALSE(s.meetingPrep().activeMeetingPrep());

    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Row { std::optional<QString> title; std::optional<QDateTime> end; std::optional<QUrl> url; QString expected; };
    const Row rows[] = {
        {"Now", now.addSecs(600), QUrl("https://meet.example/a"), "https://meet.example/a"},
        {"Now", now.addSecs(-1), QUrl("https://meet.example/a"), "https://meet.example/next"},
        {"Now", now.addSecs(600), std::nullopt, ""},
        {std::nullopt, now.addSecs(600), QUrl("https://meet.example/a"), "https://meet.example/next"},
    };
    s.calendar().setNextMeetingURL(QUrl("https://meet.example/next"));
    for (const Row& row : rows) {
        s.calendar().setCurrentMeetingTitle(row.title);
        s.calendar().setCurrentMeetingEnd(row.end);
        s.calendar().setCurrentMeetingURL(row.url);
        EXPECT_EQ(s.calendar().joinMeetingURL().value_or(QUrl()).toString(), row.expected);
    }
}

TEST(CoachFingerprint, LastFortySegmentsAndTheirFirstEightyCharacters)
{
    QList<TranscriptSegment> segments;
    for (int i = 0; i < 45; ++i)
        segments << segment("Them", QString("line %1 ").arg(i) + QString(100, 'x'));
    const QString base = MeetingCoachReview::transcriptFingerprint(segments);
    auto changed = segments;
    changed[4].text += "!";  // the 41st from the end
    EXPECT_EQ(MeetingCoachReview::transcriptFingerprint(changed), base);
    changed = segments;
    changed[44].text.replace(90, 1, "y");  // past the 80th character
    EXPECT_EQ(MeetingCoachReview::transcriptFingerprint(changed), base);
    changed = segments;
    changed[5].text[0] = 'L';
    EXPECT_NE(MeetingCoachReview::transcriptFingerprint(changed), base);
    changed = segments;
    changed[44].speakerLabel = "Me";
    EXPECT_NE(MeetingCoachReview::transcriptFingerprint(changed), base);
}

TEST_F(SessionServiceTest, CoachContextNamesTheParticipants)
{
    TranscriptionSession& s = create();
    recorder.counterparts = {{"Call with Dana", "Dana"}};
    s.wire({.companions = recordingCompanions()});
    s.run().setTitle("Call with Dana");
    s.transcript().setSegments({segment("Me", "a"), segment("Them 2", "b"), segment("you", "c"), segment("  Speaker 2 ", "d"),
                   segment("speaker 2", "e"), segment("Speaker 2", "f")});
    s.taskDraft().setClients({VeskClientOption{"c1", "Acme", std::nullopt}});
    s.taskDraft().setSelectedClientPickerID(" c1 ");
    s.calendar().setCalendarAttendees(
        {{"Me Myself", "ME@example.com "}, {"dana", "dana@example.com"}, {"X", "x@example.com"}, {" Eve ", ""}},
        QString("me@example.com"));
    const MeetingCoachContext context = s.coachReview().meetingCoachContext();
    EXPECT_EQ(context.meetingTitle, "Call with Dana");
    EXPECT_EQ(context.clientName, QString("Acme"));
    EXPECT_EQ(context.youLabel, "You");
    EXPECT_EQ(context.counterpartNames, (QStringList{"Dana", "Speaker 2", "speaker 2", "Eve"}));
}

TEST_F(SessionServiceTest, CoachReviewIsMadeOnlyForAChangedTranscriptOrOnRequest)
{
    TranscriptionSession& s = create();
    recorder.writesReviews = true;
    const auto reviews = [&] { return recorder.reviewedEntries.size(); };
    // A review is published once the working state has been on screen for its minimum.
    const auto review = [&](bool force) {
        test::runTask(s.coachReview().generateMeetingCoachRecap(force));
        ASSERT_TRUE(test::waitUntil([&] { return !s.coachReview().isGeneratingMeetingCoachRecap(); }, 10s));
    };
    s.wire({.companions = recordingCompanions()});
    s.transcript().setSegments({segment("Me", "we should ship the budget friday")});
    ASSERT_NO_FATAL_FAILURE(review(false));
    ASSERT_NO_FATAL_FAILURE(review(false));
    EXPECT_EQ(reviews(), 1);
    ASSERT_TRUE(s.coachReview().meetingCoachRecap());
    EXPECT_EQ(s.coachReview().meetingCoachRecap()->summary, "review of 1 lines #1");
    EXPECT_FALSE(s.coachReview().isGeneratingMeetingCoachRecap());
    ASSERT_NO_FATAL_FAILURE(review(true));
    ASSERT_TRUE(s.coachReview().meetingCoachRecap());
    EXPECT_EQ(s.coachReview().meetingCoachRecap()->summary, "review of 1 lines #2");

    s.transcript().setSegments({segment("Me", "ok then"), segment("Them", "yes sure thing")});
    ASSERT_NO_FATAL_FAILURE(review(true));
    EXPECT_FALSE(s.coachReview().meetingCoachRecap().has_value());
    EXPECT_EQ(reviews(), 2);
}
