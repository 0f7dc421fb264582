#include "SessionServiceFixture.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "service/VeskRecorderEndpoints.h"
#include "TranscriptionSessionTestAccess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

using namespace vesk;
using namespace std::chrono_literals;
using test::ScriptedResponse;
using test::SessionServiceTest;
using LoadState = SessionLoadState;
using StatusMessage = SessionStatusMessage;

namespace {

const QString workspacesPath = QString::fromLatin1(VeskRecorderEndpoints::workspaces);
const QString tasksPath = QString::fromLatin1(VeskRecorderEndpoints::tasks);
const QString clientsPath = QStringLiteral("/api/recorder/clients");

const QByteArray threeWorkspaces = R"([{"id":"w1","slug":"one","name":"One","space_type":"work"},
    {"id":"w2","slug":"two","name":"Two","space_type":"personal"},
    {"id":"w3","slug":"three","name":"Three","space_type":"business"}])";

VeskWorkspace workspace(const QString& id, const QString& kind)
{
    return VeskWorkspace{id, id, id, kind};
}

// Answers a client request with one client named after the workspace, late for `slowWorkspaceID`.
test::FakeWebService::Handler clientsOfEachWorkspace(const QString& slowWorkspaceID)
{
    return [slowWorkspaceID](const test::RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.path != "/api/recorder/clients")
            return std::nullopt;
        const QString id = request.query.queryItemValue("account_id", QUrl::FullyDecoded);
        ScriptedResponse response =
            ScriptedResponse::json(200, "[{\"id\":\"of-" + id.toUtf8() + "\",\"name\":\"Client of " + id.toUtf8() + "\"}]");
        if (id == slowWorkspaceID)
            response.delay = 1500ms;
        return response;
    };
}

}  // namespace

TEST_F(SessionServiceTest, PreparingTheTaskFormChoosesTheFirstWorkspaceWhenNothingIsRemembered)
{
    web.respond("GET", workspacesPath, ScriptedResponse::json(200, threeWorkspaces));
    web.respond("GET", clientsPath, ScriptedResponse::json(200, R"([{"id":"c1","name":"Acme"}])"));
    TranscriptionSession& s = createSignedIn();
    s.taskDraft().setTaskTitleDraft("left over");
    s.taskDraft().setTaskClientPickerID("c1");  // chosen before: reset, then chosen again only by the default rule
    test::runTask(s.taskDraft().prepareTaskForm());
    EXPECT_EQ(s.taskDraft().taskTitleDraft(), "");
    EXPECT_EQ(s.taskDraft().taskPriorityDraft(), "medium");
    EXPECT_EQ(s.taskDraft().taskWorkspacePickerID(), "w1");
    EXPECT_EQ(s.taskDraft().selectedWorkspacePickerID(), "w1");
    EXPECT_EQ(s.taskDraft().workspacesLoadState(), LoadState::loaded());
    EXPECT_EQ(s.taskDraft().taskClientsLoadState(), LoadState::loaded());
    ASSERT_EQ(s.taskDraft().taskClients().size(), 1);
    EXPECT_EQ(s.taskDraft().taskClientPickerID(), "");

    // The list is fetched once per process, also across a sign-out and a new sign-in.
    test::runTask(s.account().signOut());
    test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, test::sessionTestToken));
    test::runTask(s.taskDraft().loadWorkspaces());
    EXPECT_EQ(requestsFor(workspacesPath).size(), 1);
}

TEST_F(SessionServiceTest, RememberedWorkspaceAndClientWinInTheTaskForm)
{
    web.respond("GET", workspacesPath, ScriptedResponse::json(200, threeWorkspaces));
    web.respond("GET", clientsPath,
                ScriptedResponse::json(200, R"([{"id":"c1","name":"Acme"},{"id":"c2","name":"Globex"}])"));
    SettingsStore::setValue(SettingsKeys::lastWorkspaceID, "gone");
    TranscriptionSession& s = createSignedIn();
    test::runTask(s.taskDraft().prepareTaskForm());
    EXPECT_EQ(s.taskDraft().taskWorkspacePickerID(), "gone");  // not checked against the list
    EXPECT_FALSE(s.taskDraft().taskWorkspace().has_value());
    EXPECT_TRUE(s.taskDraft().taskClients().isEmpty());
    EXPECT_TRUE(requestsFor(clientsPath).isEmpty());

    // Default client: the last client when listed, else the meeting's client in the meeting's workspace.
    struct Row { const char* lastClient; QString meetingWorkspace; QString meetingClient; QString expected; };
    const Row rows[] = {
        {"c2", "w3", " c1 ", "c2"},
        {"c9", "w3", " c1 ", "c1"},
        {"c9", "w1", "c1", ""},
        {"c9", "w3", "c9", ""},
    };
    for (const Row& row : rows) {
        SettingsStore::setValue(SettingsKeys::lastWorkspaceID, "w3");
        SettingsStore::setValue(SettingsKeys::lastClientID, row.lastClient);
        s.taskDraft().setSelectedWorkspacePickerID(row.meetingWorkspace);
        s.taskDraft().setSelectedClientPickerID(row.meetingClient);
        test::runTask(s.taskDraft().prepareTaskForm());
        EXPECT_EQ(s.taskDraft().taskWorkspacePickerID(), "w3");
        EXPECT_EQ(s.taskDraft().taskClientPickerID(), row.expected)
            << row.lastClient << " " << row.meetingWorkspace.toStdString();
    }
}

TEST_F(SessionServiceTest, CreatingATaskPostsTheFormAndRemembersItsWorkspace)
{
    web.respond("POST", tasksPath,
                ScriptedResponse::json(201, R"({"id":"t1","account_id":"w3","detail_path":"/tasks/t1"})"));
    TranscriptionSession& s = createSignedIn();
    s.taskDraft().setTaskWorkspacePickerID("w3");
    s.taskDraft().setTaskTitleDraft("   ");
    EXPECT_FALSE(s.taskDraft().canCreateTask());
    EXPECT_FALSE(test::runTask(s.taskDraft().createTask()));
    EXPECT_TRUE(web.requests().isEmpty());

    s.taskDraft().setTaskTitleDraft("  Send the budget ");
    s.taskDraft().setTaskHasDueDate(true);
    s.taskDraft().setTaskDueDateDraft(QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
    s.taskDraft().setTaskPriorityDraft("high");
    s.taskDraft().setTaskNotesDraft(" \n ");
    s.taskDraft().setTaskClientPickerID(" c7 ");
    ASSERT_TRUE(s.taskDraft().canCreateTask());
    EXPECT_TRUE(test::runTask(s.taskDraft().createTask()));

    ASSERT_EQ(requestsFor(tasksPath).size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(requestsFor(tasksPath).first().body).object();
    EXPECT_EQ(body, (QJsonObject{{"title", "Send the budget"}, {"account_id", "w3"}, {"due_date", "2026-03-05"},
                                 {"priority", "high"}, {"client_id", "c7"}}));
    EXPECT_EQ(s.taskDraft().taskCreateState(), LoadState::loaded());
    EXPECT_EQ(s.taskDraft().taskCreateMessage(), (StatusMessage{"Task created in Vesk.", false}));
    EXPECT_EQ(s.taskDraft().lastCreatedTaskDetailPath(), QString("/tasks/t1"));
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::lastWorkspaceID), QString("w3"));
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::lastClientID), QString("c7"));
    EXPECT_EQ(AppSettings::recentClientIDs("w3"), QStringList{"c7"});
    EXPECT_EQ(s.taskDraft().taskTitleDraft(), "  Send the budget ");  // the form keeps its values

    // Without a due date no due_date key; a refusal shows the service's sentence.
    web.respondOnce("POST", tasksPath, ScriptedResponse::json(500, R"({"error":"Tasks are offline"})"));
    s.taskDraft().setTaskHasDueDate(false);
    EXPECT_FALSE(test::runTask(s.taskDraft().createTask()));
    const QJsonObject second = QJsonDocument::fromJson(requestsFor(tasksPath).last().body).object();
    EXPECT_FALSE(second.contains("due_date"));
    EXPECT_EQ(s.taskDraft().taskCreateState().kind(), LoadState::Kind::failed);
    EXPECT_EQ(s.taskDraft().taskCreateMessage(), (StatusMessage{s.taskDraft().taskCreateState().message(), true}));
    EXPECT_TRUE(s.taskDraft().taskCreateState().message().contains("Tasks are offline"))
        << s.taskDraft().taskCreateState().message().toStdString();

    // Signed in but the token has gone: only the message line changes.
    test::runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
    EXPECT_FALSE(test::runTask(s.taskDraft().createTask()));
    EXPECT_EQ(s.taskDraft().taskCreateMessage(), (StatusMessage{"Sign in to Vesk first.", true}));
    EXPECT_EQ(s.taskDraft().taskCreateState().kind(), LoadState::Kind::failed);
    EXPECT_EQ(requestsFor(tasksPath).size(), 2);
}

// The meeting window's workspace change: the client choice and the calendar's hint go at once, and the answer for
// a workspace the user has left since fills nothing.
TEST_F(SessionServiceTest, ChangingTheMeetingsWorkspaceClearsItsClientAndDropsALateAnswer)
{
    // The load for A answers after the load for B has finished.
    web.setHandler(clientsOfEachWorkspace(QStringLiteral("A")));
    TranscriptionSession& s = createSignedIn();
    s.taskDraft().setWorkspaces({workspace("A", "work"), workspace("B", "work")});
    s.taskDraft().setSelectedClientPickerID("client-1");
    s.taskDraft().setCalendarClientMatchHint(QStringLiteral("From the invitation"));
    s.taskDraft().setSelectedWorkspacePickerID("A");
    const auto toA = test::startTask(s.taskDraft().changeMeetingWorkspace("none"));
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), "none");
    EXPECT_FALSE(s.taskDraft().calendarClientMatchHint().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return web.requests().size() == 1; }, 30s));
    s.taskDraft().setSelectedWorkspacePickerID("B");
    const auto toB = test::startTask(s.taskDraft().changeMeetingWorkspace("none"));
    ASSERT_TRUE(test::waitUntil([&] { return toA->done && toB->done; }, 30s));
    ASSERT_EQ(s.taskDraft().clients().size(), 1);
    EXPECT_EQ(s.taskDraft().clients().first().id, "of-B");
    EXPECT_EQ(s.taskDraft().clientsLoadState(), LoadState::loaded());
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), "none");
}

// A service that cannot be reached at all is said in the program's own sentence in the workspace row, not in the
// platform's words about hosts and connections; a refusal the service itself sends keeps its own words.
TEST_F(SessionServiceTest, AnUnreachableServiceIsSaidInTheProgramsSentence)
{
    TranscriptionSession& s = create();
    test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, test::sessionTestToken));
    const QString working = AppSettings::apiBaseURL();
    const QString refusing = test::refusingBaseUrl();
    ASSERT_FALSE(refusing.isEmpty()) << "no loopback port could be taken";
    AppSettings::setApiBaseURL(refusing);
    test::runTask(s.taskDraft().reloadWorkspaces());
    EXPECT_EQ(s.taskDraft().workspacesLoadState(), LoadState::failed(QStringLiteral("Vesk can't be reached.")));

    AppSettings::setApiBaseURL(working);
    web.respond("GET", workspacesPath, ScriptedResponse::json(400, R"({"error":"Workspace access is suspended."})"));
    test::runTask(s.taskDraft().reloadWorkspaces());
    EXPECT_EQ(s.taskDraft().workspacesLoadState(), LoadState::failed(QStringLiteral("Workspace access is suspended.")));
}

// However the transport fails (refused, reset, no such host), every place of the session that shows a failure of
// the service says it in the program's sentence, never in the platform's words; and the account, which the
// sidebar's footer and the settings show, follows the last request that ended, whichever it was.
TEST_F(SessionServiceTest, EveryTransportFailureIsSaidInTheProgramsSentenceWhereverItShows)
{
    const QString unreachable = QStringLiteral("Vesk can't be reached.");
    const QString refusing = test::refusingBaseUrl();
    ASSERT_FALSE(refusing.isEmpty()) << "no loopback port could be taken";
    const QString working = AppSettings::apiBaseURL();
    struct Failure {
        const char* name;
        QString base;
        bool dropEveryRequest;  // the service takes each request and closes the connection without an answer
    };
    const Failure failures[] = {
        {"refused", refusing, false},
        {"reset", working, true},
        {"host not found", QStringLiteral("https://vesk.invalid"), false},
    };
    bool dropping = false;
    web.setHandler([&dropping](const test::RecordedRequest&) -> std::optional<ScriptedResponse> {
        if (!dropping)
            return std::nullopt;
        ScriptedResponse dropped;
        dropped.closeWithoutAnswer = true;
        return dropped;
    });
    web.respond("GET", workspacesPath, ScriptedResponse::json(200, threeWorkspaces));
    TranscriptionSession& s = createSignedIn();
    s.taskDraft().setWorkspaces({workspace(QStringLiteral("w1"), QStringLiteral("work"))});
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        AppSettings::setApiBaseURL(working);
        dropping = false;
        test::runTask(s.taskDraft().reloadWorkspaces());
        ASSERT_FALSE(s.account().serviceUnreachable()) << "an answer did not count as reaching the service";

        AppSettings::setApiBaseURL(f.base);
        dropping = f.dropEveryRequest;
        // The account follows the first failure, whichever request it was.
        test::runTask(s.calendar().fetchCalendar());
        EXPECT_TRUE(s.account().serviceUnreachable()) << "the calendar's failure left the account reachable";
        const struct {
            const char* place;
            std::function<void()> run;
            std::function<QString()> shown;
        } places[] = {
            {"calendar", [] {}, [&] { return s.calendar().calendarSyncError().value_or(QString()); }},
            {"workspace row", [&] { test::runTask(s.taskDraft().reloadWorkspaces()); },
             [&] { return s.taskDraft().workspacesLoadState().message(); }},
            {"client row",
             [&] { test::runTask(s.taskDraft().loadClients(workspace(QStringLiteral("w1"), QStringLiteral("work")), false)); },
             [&] { return s.taskDraft().clientsLoadState().message(); }},
        };
        for (const auto& place : places) {
            place.run();
            EXPECT_EQ(place.shown(), unreachable) << place.place;
        }
        EXPECT_TRUE(s.account().serviceUnreachable());
    }
    AppSettings::setApiBaseURL(working);
}

// A reload asks again although the list was loaded once; a plain load does not.
TEST_F(SessionServiceTest, ReloadingWorkspacesAsksTheServiceAgain)
{
    web.respond("GET", workspacesPath, ScriptedResponse::json(200, threeWorkspaces));
    TranscriptionSession& s = create();
    test::runTask(s.taskDraft().loadWorkspaces());  // no token yet
    EXPECT_EQ(s.taskDraft().workspacesLoadState(), LoadState::failed("Vesk API token not set."));
    test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, test::sessionTestToken));
    test::runTask(s.taskDraft().reloadWorkspaces());
    EXPECT_EQ(s.taskDraft().workspacesLoadState(), LoadState::loaded());
    EXPECT_EQ(s.taskDraft().workspaces().size(), 3);
    test::runTask(s.taskDraft().loadWorkspaces());
    EXPECT_EQ(requestsFor(workspacesPath).size(), 1);
    test::runTask(s.taskDraft().reloadWorkspaces());
    EXPECT_EQ(requestsFor(workspacesPath).size(), 2);
}

TEST_F(SessionServiceTest, ClientLoadsEncodeTheWorkspaceAndKeepOnlyTheLatestAnswer)
{
    // The first load answers after the second one has finished.
    web.setHandler(clientsOfEachWorkspace(QStringLiteral("slow a&b")));
    TranscriptionSession& s = createSignedIn();
    for (const bool forTaskForm : {false, true}) {
        SCOPED_TRACE(forTaskForm ? "task form" : "meeting");
        web.clearRequests();
        if (forTaskForm)
            s.taskDraft().setTaskClientPickerID("of-slow a&b");
        const auto slow = test::startTask(s.taskDraft().loadClients(workspace("slow a&b", "work"), forTaskForm));
        // The second load starts once the first one's request is out (one superseded earlier sends nothing).
        ASSERT_TRUE(test::waitUntil([&] { return web.requests().size() == 1; }, 30s));
        const auto fast = test::startTask(s.taskDraft().loadClients(workspace("fast", "property"), forTaskForm));
        ASSERT_TRUE(test::waitUntil([&] { return slow->done && fast->done; }, 30s));
        ASSERT_EQ(web.requests().size(), 2);
        EXPECT_EQ(web.requests().first().rawPath + "?" + web.requests().first().query.toString(QUrl::FullyEncoded),
                  "/api/recorder/clients?account_id=slow%20a%26b");
        const auto& list = forTaskForm ? s.taskDraft().taskClients() : s.taskDraft().clients();
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list.first().id, "of-fast");
        const TaskDraft& draft = s.taskDraft();
        EXPECT_EQ(forTaskForm ? draft.taskClientsLoadState() : draft.clientsLoadState(), LoadState::loaded());
        if (forTaskForm) {
            EXPECT_EQ(s.taskDraft().taskClientPickerID(), "");  // not in the new list
        }
    }

    // A workspace without clients needs no request; without a token the load fails.
    web.clearRequests();
    s.taskDraft().setSelectedClientPickerID("kept");
    test::runTask(s.taskDraft().loadClients(workspace("home", "personal"), false));
    EXPECT_TRUE(s.taskDraft().clients().isEmpty());
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), "kept");
    test::runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
    test::runTask(s.taskDraft().loadClients(workspace("w", "work"), true));
    EXPECT_EQ(s.taskDraft().taskClientsLoadState(), LoadState::failed("Vesk API token not set."));
    EXPECT_TRUE(web.requests().isEmpty());
}
