#include "FakeMeetingWindowServices.h"
#include "SessionServiceFixture.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "meetingwindow/CreateTaskCard.h"
#include "service/VeskRecorderEndpoints.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

using namespace vesk;
using namespace std::chrono_literals;
using test::ScriptedResponse;
using LoadState = SessionLoadState;

namespace {

const QString workspacesPath = QString::fromLatin1(VeskRecorderEndpoints::workspaces);
const QString tasksPath = QString::fromLatin1(VeskRecorderEndpoints::tasks);
const QString clientsPath = QStringLiteral("/api/recorder/clients");
const QByteArray workspacesBody = R"([{"id":"w1","slug":"one","name":"One","space_type":"work"},
    {"id":"w2","slug":"two","name":"Two","space_type":"personal"},
    {"id":"w3","slug":"three","name":"Three","space_type":"business"}])";

QStringList entries(QComboBox* menu)
{
    QStringList texts;
    for (int i = 0; menu && i < menu->count(); ++i)
        texts.append(menu->itemText(i));
    return texts;
}

class CreateTaskCardTest : public test::SessionServiceTest {
protected:
    void SetUp() override
    {
        SessionServiceTest::SetUp();
        // Clients per workspace; w1's answer waits `slowClients`.
        web.setHandler([this](const test::RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (request.path != clientsPath)
                return std::nullopt;
            const QString id = request.query.queryItemValue("account_id");
            ScriptedResponse response = ScriptedResponse::json(
                200, "[{\"id\":\"" + id.toUtf8() + "-c\",\"name\":\"Client of " + id.toUtf8() + "\"}]");
            if (id == "w1")
                response.delay = slowClients;
            return response;
        });
        web.respond("GET", workspacesPath, ScriptedResponse::json(200, workspacesBody));
        web.respond("POST", tasksPath, ScriptedResponse::json(201, R"({"id":"t1","account_id":"w1","detail_path":"/tasks/t1"})"));
    }
    void TearDown() override
    {
        card.reset();
        test::settle();
        SessionServiceTest::TearDown();
    }
    // Opens the card as the main window's sheet would and waits until its draft is prepared.
    CreateTaskCard& open(TranscriptionSession& s)
    {
        s.taskDraft().setShowCreateTaskSheet(true);
        card = std::make_unique<CreateTaskCard>(s);
        card->show();
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return s.taskDraft().workspacesLoadState() == LoadState::loaded()
                       && s.taskDraft().taskClientsLoadState().kind() != LoadState::Kind::loading
                       && s.taskDraft().taskClientsLoadState().kind() != LoadState::Kind::idle;
            },
            30s));
        test::settle();
        return *card;
    }
    void type(CreateTaskCard& c, const QString& title)
    {
        c.titleField()->clear();
        QTest::keyClicks(c.titleField(), title);
    }
    // Closes the card the way the sheet does when the flag turns false.
    void closeIfHidden(TranscriptionSession& s)
    {
        if (!s.taskDraft().showCreateTaskSheet())
            card.reset();
    }

    std::chrono::milliseconds slowClients{0};
    std::unique_ptr<CreateTaskCard> card;
};

}  // namespace

TEST_F(CreateTaskCardTest, CreateSendsTheDraftThenClosesAndTheNextOpeningStartsEmpty)
{
    TranscriptionSession& s = createSignedIn();
    CreateTaskCard& c = open(s);
    EXPECT_EQ(s.taskDraft().taskWorkspacePickerID(), "w1");
    EXPECT_EQ(entries(c.workspaceMenu()), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(entries(c.clientMenu()), (QStringList{"None", "Client of w1"}));
    EXPECT_EQ(entries(c.priorityMenu()), (QStringList{"Low", "Medium", "High", "Urgent"}));
    EXPECT_EQ(c.priorityMenu()->currentText(), "Medium");
    EXPECT_FALSE(c.dueDateField()->isVisible());
    EXPECT_FALSE(c.createButton()->isEnabled());  // no title yet

    type(c, "  Call the bank ");
    EXPECT_TRUE(c.createButton()->isEnabled());
    c.dueDateToggle()->click();
    EXPECT_TRUE(c.dueDateField()->isVisible());
    c.dueDateField()->setDate(QDate(2026, 3, 5));
    emit c.priorityMenu()->activated(3);
    emit c.clientMenu()->activated(1);
    QTest::keyClicks(c.notesField(), " ask about fees ");
    c.createButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !s.taskDraft().showCreateTaskSheet(); }, 30s)) << "the card stayed open";

    ASSERT_EQ(requestsFor(tasksPath).size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(requestsFor(tasksPath).first().body).object();
    EXPECT_EQ(body, (QJsonObject{{"title", "Call the bank"}, {"account_id", "w1"}, {"due_date", "2026-03-05"},
                                 {"priority", "urgent"}, {"notes", " ask about fees "}, {"client_id", "w1-c"}}));
    EXPECT_EQ(AppSettings::recentClientIDs("w1"), QStringList{"w1-c"});

    // The next opening starts from an empty draft, with the last client chosen again.
    card.reset();
    CreateTaskCard& next = open(s);
    EXPECT_EQ(next.titleField()->text(), "");
    EXPECT_EQ(next.notesField()->toPlainText(), "");
    EXPECT_FALSE(next.dueDateToggle()->isChecked());
    EXPECT_EQ(next.priorityMenu()->currentText(), "Medium");
    EXPECT_FALSE(next.resultLine()->isVisible());
    EXPECT_EQ(next.clientMenu()->currentText(), "Client of w1");
}

TEST_F(CreateTaskCardTest, ValidationWorkspaceKindsAndErrorTexts)
{
    TranscriptionSession& s = createSignedIn();
    CreateTaskCard& c = open(s);
    type(c, " \t ");
    EXPECT_FALSE(c.createButton()->isEnabled());
    type(c, "Send the budget");
    EXPECT_TRUE(c.createButton()->isEnabled());

    emit c.workspaceMenu()->activated(1);  // a personal workspace has no clients
    test::settle();
    EXPECT_EQ(s.taskDraft().taskWorkspacePickerID(), "w2");
    EXPECT_TRUE(c.groupTexts().contains("Clients are available for work workspaces only."));
    EXPECT_EQ(c.clientMenu(), nullptr);

    // A refused create keeps the card open with its draft, shows the service's sentence in red and can be sent
    // again.
    web.respondOnce("POST", tasksPath, ScriptedResponse::json(500, R"({"error":"Tasks are offline"})"));
    c.createButton()->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return s.taskDraft().taskCreateState().kind() == LoadState::Kind::failed; }, 30s));
    test::settle();
    EXPECT_TRUE(s.taskDraft().showCreateTaskSheet());
    EXPECT_TRUE(c.resultLine()->isVisible());
    EXPECT_TRUE(c.resultLine()->text().contains("Tasks are offline")) << c.resultLine()->text().toStdString();
    EXPECT_TRUE(c.resultLine()->styleSheet().contains("255,59,48"));
    EXPECT_FALSE(c.openLink()->isVisible());
    EXPECT_EQ(c.titleField()->text(), "Send the budget");
    EXPECT_TRUE(c.createButton()->isEnabled());
    const QJsonObject body = QJsonDocument::fromJson(requestsFor(tasksPath).first().body).object();
    EXPECT_FALSE(body.contains("client_id"));

    // Signed out: nothing can be created.
    s.account().setIsSignedIn(false);
    EXPECT_FALSE(c.createButton()->isEnabled());
    s.account().setIsSignedIn(true);

    // A failed client list shows its message and "Retry", which loads it again.
    web.setHandler([](const test::RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.path == clientsPath)
            return ScriptedResponse::json(503, R"({"error":"Clients are resting"})");
        return std::nullopt;
    });
    emit c.workspaceMenu()->activated(0);
    ASSERT_TRUE(
        test::waitUntil([&] { return s.taskDraft().taskClientsLoadState().kind() == LoadState::Kind::failed; }, 30s));
    test::settle();
    EXPECT_TRUE(c.groupTexts().join("|").contains("Clients are resting")) << c.groupTexts().join("|").toStdString();
    web.setHandler({});
    web.respond("GET", clientsPath, ScriptedResponse::json(200, "[]"));
    QPushButton* retry = nullptr;
    for (QPushButton* b : c.findChildren<QPushButton*>())
        retry = b->text() == "Retry" && b->isVisible() ? b : retry;
    ASSERT_NE(retry, nullptr);
    retry->click();
    ASSERT_TRUE(test::waitUntil([&] { return s.taskDraft().taskClientsLoadState() == LoadState::loaded(); }, 30s));
    test::settle();
    EXPECT_TRUE(c.groupTexts().contains("No clients in this workspace yet."));
}

TEST_F(CreateTaskCardTest, ASlowCreateReachesOnlyTheCardThatSentIt)
{
    web.respond("POST", tasksPath, [] {
        ScriptedResponse slow = ScriptedResponse::json(201, R"({"id":"t1","account_id":"w1","detail_path":"/tasks/t1"})");
        slow.delay = 3000ms;  // ample for the second card to open first, on a busy machine too
        return slow;
    }());
    TranscriptionSession& s = createSignedIn();
    CreateTaskCard& first = open(s);
    type(first, "Pay the invoice");
    first.createButton()->click();
    // Sending from the press on: a second press sends nothing.
    EXPECT_EQ(s.taskDraft().taskCreateState(), LoadState::loading());
    EXPECT_FALSE(first.createButton()->isEnabled());
    first.createButton()->click();
    // Filed under its workspace once it is created: the sign that the send has ended.
    SettingsStore::remove(SettingsKeys::lastWorkspaceID);
    first.cancelButton()->click();  // the request goes on
    EXPECT_FALSE(s.taskDraft().showCreateTaskSheet());
    closeIfHidden(s);

    CreateTaskCard& second = open(s);
    type(second, "Call the bank");
    ASSERT_TRUE(test::waitUntil([] { return SettingsStore::stringValue(SettingsKeys::lastWorkspaceID) == "w1"; }, 30s))
        << "the first task was never created";
    test::settle();
    EXPECT_TRUE(s.taskDraft().showCreateTaskSheet()) << "the first Create closed the card opened after it";
    EXPECT_EQ(second.titleField()->text(), "Call the bank");
    EXPECT_EQ(s.taskDraft().taskTitleDraft(), "Call the bank");
    // Nothing of the first send shows in the second card: no sending state, line or link.
    EXPECT_EQ(s.taskDraft().taskCreateState(), LoadState::idle());
    EXPECT_EQ(s.taskDraft().taskCreateMessage(), std::nullopt);
    EXPECT_EQ(s.taskDraft().lastCreatedTaskDetailPath(), std::nullopt);
    EXPECT_FALSE(second.resultLine()->isVisible());
    EXPECT_FALSE(second.openLink()->isVisible());
    EXPECT_TRUE(second.createButton()->isEnabled());
    ASSERT_EQ(requestsFor(tasksPath).size(), 1);
}

TEST_F(CreateTaskCardTest, ALateClientListForAnotherWorkspaceIsDropped)
{
    slowClients = 1500ms;  // w1's list answers after w3's
    TranscriptionSession& s = createSignedIn();
    s.taskDraft().setShowCreateTaskSheet(true);
    card = std::make_unique<CreateTaskCard>(s);
    card->show();
    ASSERT_TRUE(test::waitUntil([&] { return s.taskDraft().taskClientsLoadState() == LoadState::loading(); }, 30s));
    ASSERT_EQ(s.taskDraft().taskWorkspacePickerID(), "w1");
    ASSERT_NE(card->workspaceMenu(), nullptr);
    emit card->workspaceMenu()->activated(2);  // "Three" while One's clients are still on their way
    ASSERT_TRUE(test::waitUntil([&] { return requestsFor(clientsPath).size() >= 2; }, 30s));
    // Long enough for the slow answer to have come and gone.
    test::waitUntil([] { return false; }, 3s);
    EXPECT_EQ(s.taskDraft().taskWorkspacePickerID(), "w3");
    ASSERT_EQ(s.taskDraft().taskClients().size(), 1);
    EXPECT_EQ(s.taskDraft().taskClients().first().id, "w3-c");
    EXPECT_EQ(s.taskDraft().taskClientsLoadState(), LoadState::loaded());
    EXPECT_EQ(entries(card->clientMenu()), (QStringList{"None", "Client of w3"}));
}

TEST_F(CreateTaskCardTest, TheTaskLinkIsAPathBelowTheConfiguredAddress)
{
    TranscriptionSession& s = create();
    s.taskDraft().setShowCreateTaskSheet(true);
    card = std::make_unique<CreateTaskCard>(s);
    card->show();
    test::UrlCatcher urls;
    s.taskDraft().setTaskCreateMessage(SessionStatusMessage{"Task created in Vesk.", false});
    const QString base = AppSettings::apiBaseURL();
    const struct {
        QString path;
        std::optional<QString> url;
    } cases[] = {
        {"/tasks/t1", base + "/tasks/t1"},
        {"tasks/t2", base + "/tasks/t2"},
        {"https://elsewhere.example/tasks/t1", std::nullopt},
        {"//elsewhere.example/tasks/t1", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        s.taskDraft().setLastCreatedTaskDetailPath(c.path);
        test::settle();
        EXPECT_EQ(card->openLink()->isVisible(), c.url.has_value());
        if (c.url) {
            urls.opened.clear();
            card->openLink()->click();
            EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(*c.url)});
        }
    }
    EXPECT_TRUE(card->resultLine()->styleSheet().contains("128,128,128"));  // a success is not an error
}

TEST_F(CreateTaskCardTest, AMeetingClientListAnsweringAfterTheWorkspaceChangedIsDropped)
{
    slowClients = 1500ms;
    TranscriptionSession& s = createSignedIn();
    s.taskDraft().setWorkspaces({{"w1", "one", "One", "work"}, {"w3", "three", "Three", "business"}});
    s.taskDraft().setSelectedWorkspacePickerID("w1");
    const auto slow = test::startTask(s.taskDraft().loadClients(s.taskDraft().selectedWorkspace(), false));
    ASSERT_TRUE(test::waitUntil([&] { return requestsFor(clientsPath).size() == 1; }, 30s));
    // The user picks another workspace, whose list the window loads and stores.
    s.taskDraft().setSelectedWorkspacePickerID("w3");
    s.taskDraft().setClients({{"w3-c", "Client of w3", std::nullopt}});
    s.taskDraft().setClientsLoadState(LoadState::loaded());
    ASSERT_TRUE(test::waitUntil([&] { return slow->done; }, 30s));
    ASSERT_EQ(s.taskDraft().clients().size(), 1);
    EXPECT_EQ(s.taskDraft().clients().first().id, "w3-c");
    EXPECT_EQ(s.taskDraft().clientsLoadState(), LoadState::loaded());
}

// The card asks the same height of its sheet or popover however far its loads have come, so that a card opened
// before its lists arrive stands where one opened after them does, and does not grow under the pointer.
TEST_F(CreateTaskCardTest, TheCardKeepsItsHeightWhileItsListsLoad)
{
    TranscriptionSession& s = createSignedIn();
    CreateTaskCard& c = open(s);
    TaskDraft& draft = s.taskDraft();
    ASSERT_NE(c.clientMenu(), nullptr) << "the loaded card shows no client menu";
    const int loaded = c.sizeHint().height();
    const QList<VeskClientOption> clients = draft.taskClients();
    const QList<VeskWorkspace> workspaces = draft.workspaces();

    struct Case {
        const char* name;
        std::function<void()> enter;
    };
    const QList<Case> cases{
        {"clients loading", [&] { draft.setTaskClientsLoadState(LoadState::loading()); }},
        {"clients not asked for yet", [&] {
             draft.setTaskClients({});
             draft.setTaskClientsLoadState(LoadState::idle());
         }},
        {"no clients", [&] {
             draft.setTaskClients({});
             draft.setTaskClientsLoadState(LoadState::loaded());
         }},
        {"workspaces loading", [&] {
             draft.setWorkspacesLoadState(LoadState::loading());
             draft.setTaskClientsLoadState(LoadState::loading());
         }},
        {"a personal workspace", [&] { draft.setTaskWorkspacePickerID(QStringLiteral("w2")); }},
    };
    for (const Case& entered : cases) {
        SCOPED_TRACE(entered.name);
        entered.enter();
        test::settle();
        EXPECT_EQ(c.sizeHint().height(), loaded) << "groups: " << c.groupTexts().join(QLatin1Char('|')).toStdString();
        // Back to the loaded card for the next case.
        draft.setTaskWorkspacePickerID(QStringLiteral("w1"));
        draft.setWorkspaces(workspaces);
        draft.setWorkspacesLoadState(LoadState::loaded());
        draft.setTaskClients(clients);
        draft.setTaskClientsLoadState(LoadState::loaded());
        // Choosing the work workspace again asks for its clients anew.
        ASSERT_TRUE(test::waitUntil(
            [&] { return draft.taskClientsLoadState() == LoadState::loaded() && c.clientMenu() != nullptr; }, 30s))
            << "the card did not come back to its loaded form";
        test::settle();
        ASSERT_EQ(c.sizeHint().height(), loaded);
    }
}
