#include "FakeClock.h"
#include "FakeWebService.h"
#include "SessionServiceFixture.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "meeting/account/UpcomingMeetings.h"
#include "service/VeskConnectAuth.h"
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

const QString calendarPath = QString::fromLatin1(VeskRecorderEndpoints::calendarEvent);
const QString usagePath = QString::fromLatin1(VeskRecorderEndpoints::usage);

ScriptedResponse answer(int status, const QByteArray& body = "{}")
{
    return ScriptedResponse::json(status, body);
}

ScriptedResponse stalled()
{
    ScriptedResponse response;
    response.stall = true;
    return response;
}

QByteArray eventJson(const QString& title, const QDateTime& start, const QDateTime& end, const QByteArray& attendees)
{
    return "{\"title\":\"" + title.toUtf8() + "\",\"start\":\"" + start.toString(Qt::ISODate).toUtf8()
        + "\",\"end\":\"" + end.toString(Qt::ISODate).toUtf8() + "\",\"attendees\":" + attendees + "}";
}

class ReminderPermission final : public ReminderNotificationPermission {
public:
    bool grant = false;
    int requests = 0;
    QCoro::Task<bool> requestAuthorization() override
    {
        ++requests;
        co_return grant;
    }
    QCoro::Task<bool> isAuthorized() override { co_return grant; }
};

class LoginItem final : public LaunchAtLoginControl {
public:
    Status current = Status::notRegistered;
    std::optional<QString> failure;
    Status status() const override { return current; }
    std::optional<QString> setEnabled(bool enabled) override
    {
        if (failure)
            return failure;
        current = enabled ? Status::enabled : Status::notRegistered;
        return std::nullopt;
    }
};

}  // namespace

// The loop's first request goes out at once; each failure sets the pause before the next one: doubled for a
// busy or silent server (502, 504, a time-out), kept for every other failure, back to 30 s after a success.
TEST_F(SessionServiceTest, CalendarPollBacksOffOnlyWhileTheServerIsUnavailable)
{
    test::FakeClock clock;
    TranscriptionSession& s = createSignedIn();
    s.wire({.companions = recordingCompanions()});

    struct Row {
        const char* what;
        ScriptedResponse response;
        double pause;
        qint64 failures;
    };
    const Row rows[] = {
        {"502", answer(502), 30, 1},
        {"504", answer(504), 60, 2},
        {"500", answer(500, R"({"error":"boom"})"), 60, 3},
        {"502 after three failures", answer(502), 240, 4},
        {"503", answer(503, R"({"error":"Calendar is not configured."})"), 240, 5},
        {"401", answer(401), 240, 6},
        {"time-out", stalled(), 300, 7},
        {"502 after seven failures", answer(502), 300, 8},
        {"success", answer(200), 30, 0},
    };
    for (const Row& row : rows)
        web.respondOnce("GET", calendarPath, row.response);  // answered in this order
    s.calendar().startCalendarPolling();
    qsizetype sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The first cycle needs no time to pass; later ones are released by the clock below.
        ASSERT_TRUE(test::waitUntil([&] { return requestsFor(calendarPath).size() == sent + 1; }, 30s));
        ++sent;
        if (row.response.stall)
            clock.advance(20s);  // the longest wait for data
        ASSERT_TRUE(test::waitUntil([&] {
            return s.calendar().calendarPollFailureCount() == row.failures
                   && (row.failures > 0) == s.calendar().calendarSyncError().has_value();
        }, 30s));
        test::settle();
        EXPECT_EQ(s.calendar().calendarPollIntervalSeconds(), row.pause);

        clock.advance(std::chrono::milliseconds(qint64(row.pause * 1000)) - 1s);
        test::settle();
        EXPECT_EQ(requestsFor(calendarPath).size(), sent) << "a request before the pause had passed";
        clock.advance(1s);
    }
    session.reset();
}

TEST(CalendarPollBackoff, PauseAfterServerUnavailableFailuresInARow)
{
    const std::pair<qint64, double> rows[] = {{0, 30}, {1, 60}, {2, 120}, {3, 240}, {4, 300}, {5, 300}, {40, 300}};
    for (const auto& [before, pause] : rows)
        EXPECT_EQ(CalendarFeed::calendarPollBackoffSeconds(before), pause) << before;
}

// While recording the loop only sleeps; while finishing it discards stale files but the fetch sends nothing.
TEST_F(SessionServiceTest, CalendarPollSendsNothingDuringAMeeting)
{
    test::FakeClock clock;
    web.respond("GET", calendarPath, answer(200));
    TranscriptionSession& s = createSignedIn();
    s.wire({.companions = recordingCompanions()});
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    s.calendar().startCalendarPolling();
    test::settle();
    EXPECT_TRUE(calls.isEmpty());
    TranscriptionSessionTestAccess::setStatus(s, Status::processing());
    clock.advance(30s);
    test::settle();
    EXPECT_TRUE(requestsFor(calendarPath).isEmpty());
    // A meeting paused just now: not stale, so the cycle's stale check leaves it alone.
    s.run().setRecordedAt(QDateTime::currentDateTime());
    TranscriptionSessionTestAccess::setStatus(s, Status::paused());
    clock.advance(30s);
    ASSERT_TRUE(test::waitUntil([&] { return requestsFor(calendarPath).size() == 1; }, 30s));
    EXPECT_EQ(requestsFor(calendarPath).first().header("authorization"),
              QByteArray("Bearer ") + test::sessionTestToken);
    session.reset();
}

// Until the calendar has said whether it is connected, its connection is not known: a fetch that cannot reach the
// service leaves it so (the service out of reach says nothing about the calendar), and so does an error of the
// calendar; the rows say the one or the other meanwhile. The first answer sets it, and a later failure keeps the
// last answer.
TEST_F(SessionServiceTest, TheCalendarConnectionIsNotKnownUntilTheCalendarAnswers)
{
    TranscriptionSession& s = createSignedIn();
    EXPECT_EQ(s.calendar().calendarConnection(), CalendarConnection::notKnownYet);
    EXPECT_EQ(s.calendar().notKnownYetLine(), std::nullopt) << "a line before any request has ended";
    QSignalSpy lineChanges(&s.calendar(), &CalendarFeed::notKnownYetLineChanged);
    const QString working = AppSettings::apiBaseURL();
    const QString refusing = test::refusingBaseUrl();
    ASSERT_FALSE(refusing.isEmpty()) << "no loopback port could be taken";
    AppSettings::setApiBaseURL(refusing);
    test::runTask(s.calendar().fetchCalendar());
    ASSERT_TRUE(s.account().serviceUnreachable());
    EXPECT_EQ(s.calendar().calendarConnection(), CalendarConnection::notKnownYet)
        << "a service out of reach was taken for an answer of the calendar";
    EXPECT_EQ(s.calendar().notKnownYetLine(), QString("Vesk can't be reached."));
    EXPECT_GE(lineChanges.size(), 1);

    // The calendar's error, as the tray shows it; the service out of reach again, from another request, goes first.
    AppSettings::setApiBaseURL(working);
    web.respondOnce("GET", calendarPath, answer(500, R"({"error":"Calendar down"})"));
    lineChanges.clear();
    test::runTask(s.calendar().fetchCalendar());
    EXPECT_EQ(s.calendar().calendarConnection(), CalendarConnection::notKnownYet)
        << "an error of the calendar was taken for an answer of whether it is connected";
    EXPECT_EQ(s.calendar().notKnownYetLine(), s.calendar().calendarSyncError());
    EXPECT_EQ(s.calendar().notKnownYetLine(), QString("Vesk error (500): Calendar down"));
    EXPECT_GE(lineChanges.size(), 1);
    AppSettings::setApiBaseURL(refusing);
    test::runTask(s.account().refreshUsage());
    ASSERT_TRUE(s.account().serviceUnreachable());
    EXPECT_EQ(s.calendar().notKnownYetLine(), QString("Vesk can't be reached."));

    AppSettings::setApiBaseURL(working);
    web.respondOnce("GET", calendarPath, answer(200, R"({"connected":false})"));
    test::runTask(s.calendar().fetchCalendar());
    EXPECT_EQ(s.calendar().calendarConnection(), CalendarConnection::notConnected);

    AppSettings::setApiBaseURL(refusing);
    test::runTask(s.calendar().fetchCalendar());
    ASSERT_TRUE(s.account().serviceUnreachable());
    EXPECT_EQ(s.calendar().calendarConnection(), CalendarConnection::notConnected) << "the last answer was not kept";
    AppSettings::setApiBaseURL(working);
    web.respondOnce("GET", calendarPath, answer(200, R"({"connected":true})"));
    test::runTask(s.calendar().fetchCalendar());
    EXPECT_EQ(s.calendar().calendarConnection(), CalendarConnection::connected);
}

TEST_F(SessionServiceTest, CalendarFetchPublishesTheConnectionAndKeepsItThroughFailures)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray current = eventJson("Standup", now.addSecs(-300), now.addSecs(900),
                                         R"([{"name":"Ann","email":"ann@example.com"}])");
    const QByteArray next = eventJson("Review", now.addSecs(3600), now.addSecs(7200),
                                      R"([{"name":"Bob","email":"bob@example.com"}])");
    TranscriptionSession& s = createSignedIn();
    s.run().setTitle(UpcomingMeetings::defaultMeetingTitle(QDateTime::currentDateTime()));

    web.respondOnce("GET", calendarPath,
                    answer(200, "{\"connected\":false,\"user_email\":\"me@example.com\",\"event\":" + current
                                    + ",\"next_event\":" + next + "}"));
    test::runTask(s.calendar().fetchCalendar());
    EXPECT_EQ(s.calendar().calendarConnection(), CalendarConnection::notConnected);
    EXPECT_EQ(s.calendar().calendarUserEmail(), QString("me@example.com"));
    ASSERT_EQ(s.calendar().calendarAttendees().size(), 1);
    EXPECT_EQ(s.calendar().calendarAttendees().first().name, "Bob");  // the next event's invitees win
    EXPECT_EQ(s.calendar().currentMeetingTitle(), QString("Standup"));
    EXPECT_EQ(s.run().title(), "Standup");  // the placeholder title takes the current meeting's
    EXPECT_FALSE(s.calendar().calendarSyncError().has_value());

    web.respondOnce("GET", calendarPath, answer(500, R"({"error":"Calendar down"})"));
    test::runTask(s.calendar().fetchCalendar());
    ASSERT_TRUE(s.calendar().calendarSyncError().has_value());
    EXPECT_TRUE(s.calendar().calendarSyncError()->contains("Calendar down"))
        << s.calendar().calendarSyncError()->toStdString();
    EXPECT_EQ(s.calendar().currentMeetingTitle(), QString("Standup"));
    EXPECT_EQ(s.calendar().upcomingMeetings().size(), 2);
    EXPECT_EQ(s.calendar().calendarConnection(), CalendarConnection::notConnected);

    web.respondOnce("GET", calendarPath, answer(200, "{}"));
    test::runTask(s.calendar().fetchCalendar());
    EXPECT_EQ(s.calendar().calendarConnection(), CalendarConnection::connected);  // absent means connected
    EXPECT_TRUE(s.calendar().calendarAttendees().isEmpty());
    EXPECT_FALSE(s.calendar().calendarUserEmail().has_value());
    EXPECT_FALSE(s.calendar().calendarSyncError().has_value());

    // Without a token: the error is cleared, nothing is sent, nothing is counted.
    web.respondOnce("GET", calendarPath, answer(502));
    test::runTask(s.calendar().fetchCalendar());
    ASSERT_TRUE(s.calendar().calendarSyncError().has_value());
    test::runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
    const qsizetype sent = requestsFor(calendarPath).size();
    test::runTask(s.calendar().fetchCalendar());
    EXPECT_FALSE(s.calendar().calendarSyncError().has_value());
    EXPECT_EQ(s.calendar().calendarPollFailureCount(), 1);
    EXPECT_EQ(requestsFor(calendarPath).size(), sent);
}

TEST_F(SessionServiceTest, PollResultFillsAPlaceholderTitleOnlyBeforeTheFirstSegment)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    web.respond("GET", calendarPath,
                answer(200, "{\"event\":" + eventJson("Standup", now.addSecs(-300), now.addSecs(900), "[]") + "}"));
    TranscriptionSession& s = createSignedIn();
    const QString placeholder = UpcomingMeetings::defaultMeetingTitle(QDateTime::currentDateTime());
    s.run().setTitle(placeholder);
    s.transcript().setSegments({TranscriptSegment{}});
    test::runTask(s.calendar().fetchCalendar());
    EXPECT_EQ(s.run().title(), placeholder);
    // The meeting-start fetch takes the title although the meeting is starting.
    TranscriptionSessionTestAccess::setStatus(s, Status::loadingModel());
    test::runTask(s.refreshCalendarAtMeetingStart());
    EXPECT_EQ(s.run().title(), "Standup");
}

TEST_F(SessionServiceTest, MeetingStartFetchLoadsClientsOnlyAfterASuccess)
{
    web.respond("GET", "/api/recorder/workspaces",
                answer(200, R"([{"id":"w1","slug":"w","name":"W","space_type":"work"}])"));
    web.respond("GET", "/api/recorder/clients", answer(200, R"([{"id":"c1","name":"Acme"}])"));
    TranscriptionSession& s = createSignedIn();
    test::runTask(s.taskDraft().loadWorkspaces());
    ASSERT_EQ(s.taskDraft().selectedWorkspacePickerID(), "w1");

    web.respondOnce("GET", calendarPath, answer(504));
    test::runTask(s.refreshCalendarAtMeetingStart());
    EXPECT_TRUE(requestsFor("/api/recorder/clients").isEmpty());
    EXPECT_FALSE(s.calendar().calendarSyncError().has_value());
    EXPECT_EQ(s.calendar().calendarPollFailureCount(), 0);

    web.respondOnce("GET", calendarPath, answer(200));
    test::runTask(s.refreshCalendarAtMeetingStart());
    EXPECT_EQ(requestsFor("/api/recorder/clients").size(), 1);
    ASSERT_EQ(s.taskDraft().clients().size(), 1);
    EXPECT_EQ(s.taskDraft().clients().first().name, "Acme");
}

TEST(UsageLine, MinutesUsedLeftAndCap)
{
    struct Row { qint64 used, remaining, cap; const char* text; };
    const Row rows[] = {
        {754, 3000, 3600, "12 min used \u00B7 50 min left (cap 60 min/month)"},
        {0, 3600, 3600, "0 min used \u00B7 60 min left (cap 60 min/month)"},
        {119, -300, 3600, "1 min used \u00B7 0 min left (cap 60 min/month)"},
        {3659, -59, 3600, "60 min used \u00B7 0 min left (cap 60 min/month)"},
        {120000, 60000, 180000, "2000 min used \u00B7 1000 min left (cap 3000 min/month)"},
    };
    for (const Row& row : rows) {
        VeskUsageSummary usage;
        usage.duration_seconds = row.used;
        usage.remaining.duration_seconds = row.remaining;
        usage.limits.max_duration_seconds_per_month = row.cap;
        EXPECT_EQ(SessionAccount::usageLine(usage), QString::fromUtf8(row.text));
    }
}

TEST_F(SessionServiceTest, UsageRefreshKeepsTheLastFiguresAndSkipsMeetings)
{
    TranscriptionSession& s = createSignedIn();
    EXPECT_FALSE(s.account().usageSummaryText().has_value());
    web.respondOnce("GET", usagePath,
                    answer(200, R"({"tier":"pro","period":"2026-03","duration_seconds":754,)"
                                R"("limits":{"max_duration_seconds_per_month":3600},"remaining":{"duration_seconds":3000}})"));
    test::runTask(s.account().refreshUsage());
    EXPECT_EQ(s.account().usageSummaryText(), QString::fromUtf8("12 min used \u00B7 50 min left (cap 60 min/month)"));

    web.respondOnce("GET", usagePath, answer(500));
    test::runTask(s.account().refreshUsage());
    EXPECT_EQ(s.account().usageSummary()->duration_seconds, 754);

    for (const Status& busy : {Status::recording(), Status::loadingModel(), Status::processing()}) {
        TranscriptionSessionTestAccess::setStatus(s, busy);
        test::runTask(s.account().refreshUsage());
    }
    EXPECT_EQ(requestsFor(usagePath).size(), 2);
}

TEST_F(SessionServiceTest, SignOutRemovesEveryTokenItemAndResetsTheAccount)
{
    TranscriptionSession& s = createSignedIn();
    s.wire({.companions = recordingCompanions()});
    // Activity tracking switches itself off on the account's sign-out.
    QSignalSpy signedOut(&s.account(), &SessionAccount::signedOut);
    for (const auto& [service, account] : Keychain::formerAPITokenItems())
        test::runTask(Keychain::save(service, account, "former"));
    SettingsStore::setValue(SettingsKeys::connectPendingState, "pending");
    SettingsStore::setValue(SettingsKeys::lastWorkspaceID, "w1");
    s.account().setUsageSummary(VeskUsageSummary{});
    s.account().setConnectState(LoadState::failed("x"));
    s.calendar().setCalendarConnected(true);
    const QString baseURL = AppSettings::apiBaseURL();

    test::runTask(s.account().signOut());
    EXPECT_EQ(s.calendar().calendarConnection(), CalendarConnection::notConnected)
        << "the signed-out user is still shown a connected calendar";
    EXPECT_FALSE(
        test::runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)).has_value());
    for (const auto& [service, account] : Keychain::formerAPITokenItems())
        EXPECT_FALSE(test::runTask(Keychain::readString(service, account)).has_value()) << service.toStdString();
    EXPECT_FALSE(SettingsStore::stringValue(SettingsKeys::connectPendingState).has_value());
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::lastWorkspaceID), QString("w1"));
    EXPECT_EQ(AppSettings::apiBaseURL(), baseURL);
    EXPECT_FALSE(s.account().isSignedIn());
    EXPECT_EQ(s.account().veskTokenDraft(), "");
    EXPECT_FALSE(s.account().usageSummary().has_value());
    EXPECT_EQ(s.account().connectState(), LoadState::idle());
    EXPECT_EQ(signedOut.count(), 1);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();

    test::runTask(s.account().signOut());  // nothing stored: completes all the same
    EXPECT_FALSE(s.account().isSignedIn());
}

TEST_F(SessionServiceTest, SavingSettingsStoresTheTokenAndTheNormalisedAddress)
{
    TranscriptionSession& s = createSignedIn();
    const auto [formerService, formerAccount] = Keychain::formerAPITokenItems().first();
    test::runTask(Keychain::save(formerService, formerAccount, "former"));
    s.account().setVeskTokenDraft("  vesk_new_token \n");
    s.account().setApiBaseURLDraft(web.baseUrl().toString() + "/ ");
    test::runTask(s.account().saveSettings());
    EXPECT_EQ(test::runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)),
              QString("vesk_new_token"));
    EXPECT_FALSE(test::runTask(Keychain::readString(formerService, formerAccount)).has_value());
    EXPECT_EQ(s.account().veskTokenDraft(), "vesk_new_token");
    EXPECT_EQ(s.account().apiBaseURLDraft(), web.baseUrl().toString());
    // The usage refresh runs after the call has returned, with the new token.
    ASSERT_TRUE(test::waitUntil([&] { return requestsFor(usagePath).size() == 1; }, 30s));
    EXPECT_EQ(requestsFor(usagePath).first().header("authorization"), QByteArray("Bearer vesk_new_token"));

    // A blank token field keeps the token; another path on the same service keeps the sign-in. While recording
    // no usage request is made.
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    s.account().setVeskTokenDraft(" ");
    s.account().setApiBaseURLDraft(web.baseUrl().toString() + "/vesk");
    test::runTask(s.account().saveSettings());
    EXPECT_EQ(test::runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)),
              QString("vesk_new_token"));
    EXPECT_EQ(s.account().apiBaseURLDraft(), web.baseUrl().toString() + "/vesk");
    EXPECT_TRUE(s.account().isSignedIn());
    test::settle();
    EXPECT_EQ(requestsFor(usagePath).size(), 1);
}

// The token belongs to the service that issued it: moving to another service (a blank field means the default
// one) signs the user out before the new address is stored, and nothing is sent there with the old token.
TEST_F(SessionServiceTest, SavingTheAddressOfAnotherServiceSignsOutFirst)
{
    struct Case {
        const char* name;
        QString draft;
        QString stored;
    };
    const Case cases[] = {
        {"blank", "", AppSettings::defaultAPIBaseURL()},
        {"another port", "http://127.0.0.1:1", "http://127.0.0.1:1"},
        {"another host", "https://elsewhere.example/", "https://elsewhere.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings::setApiBaseURL(web.baseUrl().toString());
        TranscriptionSession& s = createSignedIn();
        s.wire({.companions = recordingCompanions()});
        calls.clear();
        web.clearRequests();
        QSignalSpy signedOut(&s.account(), &SessionAccount::signedOut);
        s.account().setApiBaseURLDraft(c.draft);
        test::runTask(s.account().saveSettings());
        EXPECT_FALSE(s.account().isSignedIn());
        EXPECT_EQ(s.account().veskTokenDraft(), "");
        EXPECT_FALSE(
            test::runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)).has_value());
        EXPECT_EQ(AppSettings::apiBaseURL(), c.stored);
        EXPECT_EQ(s.account().apiBaseURLDraft(), c.stored);
        EXPECT_EQ(signedOut.count(), 1);
        EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
        test::settle();
        EXPECT_TRUE(web.requests().isEmpty());
    }
}

TEST_F(SessionServiceTest, AnAddressThatCannotCarryTheTokenIsNotStored)
{
    TranscriptionSession& s = createSignedIn();
    const QString stored = AppSettings::apiBaseURL();
    for (const char* draft : {"http://vesk.example", "ftp://vesk.example", "vesk.example", "https://", "https://a b"}) {
        s.account().setApiBaseURLDraft(QString::fromLatin1(draft));
        test::runTask(s.account().saveSettings());
        EXPECT_EQ(AppSettings::apiBaseURL(), stored) << draft;
        EXPECT_EQ(s.account().apiBaseURLDraft(), QString::fromLatin1(draft));
        EXPECT_TRUE(s.account().isSignedIn());
    }
    EXPECT_EQ(test::runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)),
              QString(test::sessionTestToken));
}

// Asking to sign in shows the waiting state at once, before the page opens or fails: every sign-in button (the
// popover's, Home's, the settings') only asks, and the account says it is busy.
TEST_F(SessionServiceTest, AskingToSignInSetsTheAccountLoadingBeforeThePageOpens)
{
    TranscriptionSession& s = create();
    // The test's platform opens no browser: the request ends in the sentence that says so.
    QList<LoadState> seen;
    QObject::connect(&s.account(), &SessionAccount::connectStateChanged, &s,
                     [&] { seen.append(s.account().connectState()); });
    s.account().startBrowserSignIn();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.first(), LoadState::loading());
    EXPECT_EQ(seen.last(), LoadState::failed(VeskConnectError::noBrowser().description()));
}

TEST_F(SessionServiceTest, UnsyncedRecentTranscriptCountsFortyEightHours)
{
    TranscriptionSession& s = create();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_FALSE(s.hasUnsyncedRecentTranscript(now));
    s.transcript().setSegments({TranscriptSegment{}});
    EXPECT_TRUE(s.hasUnsyncedRecentTranscript(now));  // no recording date known
    s.run().setRecordedAt(now.addSecs(-172800));
    EXPECT_TRUE(s.hasUnsyncedRecentTranscript(now));
    EXPECT_FALSE(s.hasUnsyncedRecentTranscript(now.addSecs(1)));
    TranscriptionSessionTestAccess::setHasSyncedThisTranscript(s, true);
    EXPECT_FALSE(s.hasUnsyncedRecentTranscript(now));
}

TEST_F(SessionServiceTest, RemindersSwitchAsksForPermissionAndFetchesTheCalendar)
{
    ReminderPermission permission;
    TranscriptionSession& s = createSignedIn();
    const auto scheduled = [&] {
        QList<int> sizes;
        for (const QList<VeskCalendarEvent>& events : std::as_const(recorder.scheduledReminders))
            sizes << int(events.size());
        return sizes;
    };
    SessionCompanions companions = recordingCompanions();
    companions.reminderPermission = &permission;
    s.wire({.companions = companions});
    web.respond("GET", calendarPath, answer(200));

    test::runTask(s.calendar().switchMeetingReminders(true));  // refused
    EXPECT_TRUE(s.calendar().meetingRemindersEnabled());
    EXPECT_TRUE(AppSettings::meetingRemindersEnabled());
    EXPECT_FALSE(s.calendar().meetingRemindersAuthorized());
    EXPECT_EQ(requestsFor(calendarPath).size(), 1);
    EXPECT_EQ(scheduled(), QList<int>{0});  // the fetch scheduled the (empty) upcoming list

    test::runTask(s.calendar().switchMeetingReminders(false));
    EXPECT_FALSE(AppSettings::meetingRemindersEnabled());
    EXPECT_EQ(scheduled(), (QList<int>{0, 0}));
    EXPECT_EQ(requestsFor(calendarPath).size(), 1);
    EXPECT_EQ(permission.requests, 1);

    permission.grant = true;
    SettingsStore::remove(SettingsKeys::meetingRemindersEnabled);
    test::runTask(s.calendar().refreshMeetingRemindersState());
    EXPECT_TRUE(s.calendar().meetingRemindersEnabled());
    EXPECT_TRUE(s.calendar().meetingRemindersAuthorized());
}

TEST_F(SessionServiceTest, LaunchAtLoginFailureOutlivesTheRefresh)
{
    LoginItem loginItem;
    TranscriptionSession& s = create();
    SessionCompanions companions;
    companions.launchAtLogin = &loginItem;
    loginItem.current = LaunchAtLoginControl::Status::requiresApproval;
    s.wire({.companions = companions});  // the state is read once the control is known
    EXPECT_TRUE(s.launchAtLogin().launchAtLoginRequiresApproval());
    EXPECT_FALSE(s.launchAtLogin().launchAtLoginEnabled());

    s.launchAtLogin().switchLaunchAtLogin(true);
    EXPECT_TRUE(s.launchAtLogin().launchAtLoginEnabled());
    EXPECT_FALSE(s.launchAtLogin().launchAtLoginRequiresApproval());
    EXPECT_FALSE(s.launchAtLogin().launchAtLoginError().has_value());

    loginItem.failure = "Could not write the autostart entry.";
    s.launchAtLogin().switchLaunchAtLogin(false);
    EXPECT_EQ(s.launchAtLogin().launchAtLoginError(), loginItem.failure);
    EXPECT_TRUE(s.launchAtLogin().launchAtLoginEnabled());  // the actual state
    s.launchAtLogin().refreshLaunchAtLoginState();
    EXPECT_FALSE(s.launchAtLogin().launchAtLoginError().has_value());
}
