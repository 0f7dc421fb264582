#include "FakeWebService.h"
#include "SessionFixture.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "meeting/transcript/TranscriptSyncPayload.h"
#include "meeting/account/UpcomingMeetings.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "TranscriptionSessionTestAccess.h"

#include <QSignalSpy>

using namespace vesk;
using test::SessionTest;
using Status = TranscriptionSession::Status;
using LoadState = SessionLoadState;

namespace {

constexpr auto pendingState = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

QUrl callback(const QString& state)
{
    return QUrl("veskassistant://connect?code=one-time-c0de&state=" + state);
}

}  // namespace

TEST_F(SessionTest, FreshInstallationDefaults)
{
    TranscriptionSession& s = create();
    EXPECT_EQ(s.status(), Status::idle());
    EXPECT_FALSE(s.isRecording());
    EXPECT_FALSE(s.hasActiveMeeting());
    EXPECT_FALSE(s.account().isSignedIn());
    EXPECT_EQ(s.account().veskTokenDraft(), "");
    EXPECT_EQ(s.taskDraft().selectedWorkspacePickerID(), "");
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), "");
    EXPECT_TRUE(s.calendar().meetingRemindersEnabled());
    EXPECT_EQ(s.calendar().calendarConnection(), CalendarConnection::notKnownYet) << "no calendar has answered yet";
    EXPECT_EQ(s.taskDraft().taskPriorityDraft(), "medium");
    EXPECT_EQ(s.run().meetingDate(), QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_EQ(s.account().apiBaseURLDraft(), AppSettings::defaultAPIBaseURL());
    EXPECT_EQ(s.account().connectState(), LoadState::idle());
    EXPECT_EQ(s.syncState(), TranscriptionSession::SyncState::idle());
    EXPECT_TRUE(s.transcript().segments().isEmpty());
    EXPECT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
    EXPECT_LE(std::abs(s.taskDraft().taskDueDateDraft().secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_EQ(s.elapsedTimeText(), "00:00");
    EXPECT_EQ(s.themSpeakerRegistry().primaryLabel(), "Them");
    EXPECT_EQ(s.meSpeakerRegistry().primaryLabel(), "Me");
    EXPECT_FALSE(s.run().id().has_value());
}

TEST_F(SessionTest, StoredChoicesAndSettingsAreReadAsTheyAre)
{
    SettingsStore::setValue(SettingsKeys::lastWorkspaceID, "");
    SettingsStore::setValue(SettingsKeys::lastClientID, "  client-7 ");
    SettingsStore::setValue(SettingsKeys::meetingRemindersEnabled, false);
    TranscriptionSession& s = create();
    EXPECT_EQ(s.taskDraft().selectedWorkspacePickerID(), "");
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), "  client-7 ");
    EXPECT_FALSE(s.calendar().meetingRemindersEnabled());
}

TEST_F(SessionTest, StoredTokenFillsTheDraftAndTheSignedInState)
{
    struct Row { QString token; bool signedIn; };
    const Row rows[] = {{"vesk_stored_token", true}, {" \n\t", false}};
    for (const Row& row : rows) {
        test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, row.token));
        TranscriptionSession& s = create();
        ASSERT_TRUE(test::waitUntil([&] { return s.account().veskTokenDraft() == row.token; }, std::chrono::seconds(30)));
        EXPECT_EQ(s.account().isSignedIn(), row.signedIn) << row.token.toStdString();
        session.reset();
    }
}

TEST(SessionStatus, LabelsAndQueries)
{
    struct Row { Status status; QString label; bool recording; bool active; };
    const Row rows[] = {
        {Status::error("No API token."), "Error: No API token.", false, false},
        {Status::idle(), "Idle", false, false},
        {Status::loadingModel(), QString::fromUtf8("Recording (preparing model)\u2026"), true, true},
        {Status::recording(), "Recording", true, true},
        {Status::processing(), QString::fromUtf8("Finishing transcription\u2026"), false, true},
        {Status::paused(), "Paused", false, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.status.label(), row.label);
    EXPECT_NE(Status::error("a"), Status::error("b"));
    EXPECT_EQ(TranscriptSyncPayload::syncDateString(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC)),
              "2026-03-04T05:06:07.089Z");
}

TEST_F(SessionTest, StatusQueriesFollowTheStatus)
{
    TranscriptionSession& s = create();
    struct Row { Status status; bool recovering; bool recording; bool active; };
    const Row rows[] = {
        {Status::error("x"), false, false, false}, {Status::idle(), false, false, false},
        {Status::idle(), true, false, true},       {Status::loadingModel(), false, true, true},
        {Status::recording(), false, true, true},  {Status::processing(), false, false, true},
        {Status::paused(), false, false, true},
    };
    QSignalSpy changes(&s, &TranscriptionSession::statusChanged);
    for (const Row& row : rows) {
        TranscriptionSessionTestAccess::setStatus(s, row.status);
        s.finisher().setIsRecoveringArchivedTranscript(row.recovering);
        EXPECT_EQ(s.isRecording(), row.recording) << row.status.label().toStdString();
        EXPECT_EQ(s.hasActiveMeeting(), row.active) << row.status.label().toStdString();
    }
    TranscriptionSessionTestAccess::setStatus(s, Status::paused());  // unchanged: no signal
    EXPECT_EQ(changes.count(), 6);
}

TEST_F(SessionTest, BrowserSignInCompletesOnceAndStoresTheToken)
{
    test::FakeWebService service;
    ASSERT_TRUE(service.start()) << "the local web service could not start";
    service.respond("POST", "/api/recorder/connect/exchange",
                    test::ScriptedResponse::json(200, R"({"token":"vesk_signed_in_token"})"));
    AppSettings::setApiBaseURL(service.baseUrl().toString());
    SettingsStore::setValue(SettingsKeys::connectPendingState, pendingState);
    test::runTask(Keychain::save(Keychain::formerAPITokenItems().first().first, Keychain::formerAPITokenItems().first().second,
                   "dovi_old"));
    TranscriptionSession& s = create();
    ASSERT_TRUE(test::waitUntil([&] { return s.account().veskTokenDraft() == "dovi_old"; }, std::chrono::seconds(30)));

    test::runTask(s.account().completeConnect(callback(pendingState)));
    EXPECT_EQ(s.account().connectState(), LoadState::loaded());
    EXPECT_TRUE(s.account().isSignedIn());
    EXPECT_EQ(s.account().veskTokenDraft(), "vesk_signed_in_token");
    EXPECT_EQ(test::runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)),
              QString("vesk_signed_in_token"));
    for (const auto& [serviceName, account] : Keychain::formerAPITokenItems())
        EXPECT_FALSE(test::runTask(Keychain::readString(serviceName, account)).has_value());

    // The same callback again: the pending sign-in is used up, nothing is exchanged twice.
    test::runTask(s.account().completeConnect(callback(pendingState)));
    EXPECT_EQ(s.account().connectState().kind(), LoadState::Kind::failed);
    EXPECT_EQ(s.account().connectState().message(), "Sign-in session mismatch. Try signing in again from the app.");
    EXPECT_TRUE(s.account().isSignedIn());
    EXPECT_EQ(s.account().veskTokenDraft(), "vesk_signed_in_token");
    const auto requests = service.requests();
    EXPECT_EQ(std::count_if(requests.cbegin(), requests.cend(),
                            [](const test::RecordedRequest& r) { return r.path == "/api/recorder/connect/exchange"; }),
              1);
    // The sign-in is followed by one usage request with the new token.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].path, "/api/recorder/usage");
    EXPECT_EQ(requests[1].header("authorization"), QByteArray("Bearer vesk_signed_in_token"));
}

TEST_F(SessionTest, RefusedExchangeLeavesTheSignedOutStateAlone)
{
    test::FakeWebService service;
    ASSERT_TRUE(service.start()) << "the local web service could not start";
    service.respond("POST", "/api/recorder/connect/exchange",
                    test::ScriptedResponse::json(400, R"({"error":"Code expired."})"));
    AppSettings::setApiBaseURL(service.baseUrl().toString());
    SettingsStore::setValue(SettingsKeys::connectPendingState, pendingState);
    TranscriptionSession& s = create();
    test::settle();

    s.account().handleConnectURL(QUrl());  // not a URL: ignored
    EXPECT_EQ(s.account().connectState(), LoadState::idle());
    QSignalSpy states(&s.account(), &SessionAccount::connectStateChanged);
    s.account().handleConnectURL(callback(pendingState));
    ASSERT_TRUE(test::waitUntil([&] { return s.account().connectState().kind() == LoadState::Kind::failed; },
                                std::chrono::seconds(30)));
    EXPECT_EQ(s.account().connectState().message(), "Code expired.");
    EXPECT_EQ(states.count(), 2);  // loading, then failed
    EXPECT_FALSE(s.account().isSignedIn());
    EXPECT_EQ(s.account().veskTokenDraft(), "");
    EXPECT_FALSE(test::runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)).has_value());
}

TEST_F(SessionTest, UpcomingMeetingsArePublishedAndTitleTheMeeting)
{
    TranscriptionSession& s = create();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    VeskCalendarEventResponse response;
    response.event = VeskCalendarEvent{"Standup", now.addSecs(-600).toString(Qt::ISODate),
                                       now.addSecs(600).toString(Qt::ISODate), {}, QString("https://zoom.us/j/1")};
    response.next_event = VeskCalendarEvent{"Review", now.addSecs(900).toString(Qt::ISODate),
                                            now.addSecs(1800).toString(Qt::ISODate), {}, std::nullopt};
    QSignalSpy upcoming(&s.calendar(), &CalendarFeed::upcomingMeetingsChanged);
    s.calendar().updateUpcomingMeetings(response);
    EXPECT_EQ(upcoming.count(), 1);
    ASSERT_EQ(s.calendar().upcomingMeetings().size(), 2);
    EXPECT_EQ(s.calendar().currentMeetingTitle(), QString("Standup"));
    EXPECT_EQ(s.calendar().currentMeetingURL(), QUrl("https://zoom.us/j/1"));
    EXPECT_EQ(s.calendar().nextMeetingTitle(), QString("Review"));
    EXPECT_EQ(s.calendar().meetingStatusText(false), QString::fromUtf8("Standup \u00B7 now"));

    s.run().setTitle(UpcomingMeetings::defaultMeetingTitle(now));
    s.applyDefaultMeetingTitle();
    EXPECT_EQ(s.run().title(), "Standup");
    EXPECT_EQ(s.calendar().meetingPrepEventAtStart(s.run().title())->title, "Standup");
    s.run().setTitle("Board meeting");
    s.applyDefaultMeetingTitle();
    EXPECT_EQ(s.run().title(), "Board meeting");
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    EXPECT_FALSE(s.calendar().meetingStatusText(true).has_value());
}

