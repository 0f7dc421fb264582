// Return and the keypad's Enter in the New task card, and the card opened again after a task was sent, on a real
// desktop: the card runs in a child process on a private X server under openbox, as the main window's sheet and inside
// the tray popover, against the local fake web service; this program clicks and types into it with xdotool, as a user
// does, and reads back what the card did: whether it is still shown, its fields, and the tasks the service was sent.
#include "ChildCommands.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "KeysDesktopTest.h"
#include "LinuxBackends.h"
#include "QtPrinters.h"
#include "SecretServiceKeychain.h"
#include "SecretServiceSession.h"
#include "app/mainwindow/MainWindowNavigation.h"
#include "app/mainwindow/MainWindowServices.h"
#include "app/mainwindow/MainWindowView.h"
#include "app/tray/MenuBarPopover.h"
#include "app/tray/MenuBarServices.h"
#include "app/tray/MenuBarView.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "meeting/account/SessionAccount.h"
#include "meeting/account/TaskDraft.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/CreateTaskCard.h"
#include "service/VeskRecorderEndpoints.h"
#include "widgets/SessionSheet.h"

#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] test::SecretServiceSession* const secretService = test::SecretServiceSession::install();
[[maybe_unused]] SecretServiceStore* const secretServiceKeychain = test::useSecretServiceKeychain();

const QString cardRole = QStringLiteral("create-task-keys");
// Where the child shows the card: "main" (the main window's sheet) or "tray" (inside the tray popover).
constexpr auto placeVariable = "VESK_TEST_TASK_CARD_PLACE";
const QString tasksPath = QString::fromLatin1(VeskRecorderEndpoints::tasks);
constexpr auto startBound = test::keysStartBound;
constexpr auto changeBound = test::keysChangeBound;

// The task form as the application makes it for the main window's sheet and the popover.
class TaskCardPanes final : public MainWindowPanes {
public:
    explicit TaskCardPanes(TranscriptionSession& session) : m_session(session) {}
    QWidget* createTaskCard() override { return new CreateTaskCard(m_session); }

private:
    TranscriptionSession& m_session;
};

// Where the card and its title stand: the card's size, the title's place in its window and on the screen. Equal
// texts are equal layouts to the user's pointer.
QString layoutOf(const CreateTaskCard& card)
{
    const QLineEdit* title = card.titleField();
    const QPoint inWindow = title->mapTo(card.window(), QPoint());
    const QPoint onScreen = title->mapToGlobal(QPoint());
    return QStringLiteral("card %1x%2, title at %3,%4 in its window and %5,%6 on the screen")
        .arg(card.width())
        .arg(card.height())
        .arg(inWindow.x())
        .arg(inWindow.y())
        .arg(onScreen.x())
        .arg(onScreen.y());
}

// The child: a signed-in session whose New task card is open where VESK_TEST_TASK_CARD_PLACE says. Answers
// "ready <window id>" once the card can create; for "state" the card's state as JSON; for "where <target>" the screen
// point of "title", "notes", "closeCard" (the card's close button) or "taskButton" (the main window's "New Task" tile,
// the tray's "New Task"/"Close Task" tile). "hold" keeps the answers to the tasks sent from then on until "release",
// and forgets the workspace the last task was filed under, which the state's "filed" shows again once a send ends.
int runCard()
{
    // "both": the main window on screen and the tray popover open over it, the card read in the popover; "closed":
    // the same with the main window closed by the user before the popover opens (it is kept, hidden).
    const QString place = qEnvironmentVariable(placeVariable);
    const bool inTray = place != QLatin1String("main");
    const bool withMainWindow = place != QLatin1String("tray");
    test::SignedInDesktopChild signedIn;
    if (!signedIn.start(QStringLiteral("vesk-task-token")))
        return 1;
    test::FakeWebService& web = signedIn.web;
    web.respond("POST", tasksPath,
                test::ScriptedResponse::json(201, R"({"id":"t1","account_id":"w1","detail_path":"/tasks/t1"})"));
    auto session = std::make_unique<TranscriptionSession>(nullptr, nullptr, test::linuxAudio(),
                                                          test::linuxSleepInhibitor());
    TaskDraft& draft = session->taskDraft();
    TaskCardPanes panes(*session);

    MainWindowNavigation navigation;
    std::unique_ptr<MainWindowView> mainWindow;
    std::unique_ptr<MenuBarPopover> popover;
    if (withMainWindow) {
        MainWindowServices services;
        services.session = session.get();
        services.navigation = &navigation;
        services.panes = &panes;
        mainWindow = std::make_unique<MainWindowView>(services);
        mainWindow->show();
    }
    // The popover is opened over a main window already on screen and active, as a user opens it from the tray.
    if (inTray && withMainWindow
        && !test::waitUntil([&] { return mainWindow->windowHandle()->isExposed() && mainWindow->isActiveWindow(); },
                            startBound)) {
        test::answerLine(QStringLiteral("failed the main window did not come up"));
        return 1;
    }
    if (place == QLatin1String("closed"))
        mainWindow->close();
    if (inTray) {
        MenuBarServices services;
        services.panes = &panes;
        popover = std::make_unique<MenuBarPopover>();
        QPointer<MenuBarPopover> closing(popover.get());
        popover->open(new MenuBarView(*session, services, [closing] {
                          if (closing)
                              closing->close();
                      }),
                      QRect());
    }
    test::HandledKeys handled({Qt::Key_Return, Qt::Key_Enter});
    qApp->installEventFilter(&handled);

    const auto taskButton = [&]() -> QToolButton* {
        if (inTray)
            return popover->findChild<MenuBarView*>()->taskTile();
        return mainWindow->findChild<QToolButton*>(QStringLiteral("tile-newTask"));
    };
    const auto card = [&]() -> CreateTaskCard* {
        if (inTray)
            return popover->findChild<CreateTaskCard*>();
        QDialog* sheet = mainWindow->createTaskSheet()->dialog();
        return sheet ? sheet->findChild<CreateTaskCard*>() : nullptr;
    };
    // Opens the card and waits until a title is all it needs to create.
    const auto open = [&]() -> bool {
        draft.openCreateTaskSheet();
        if (!test::waitUntil([&] {
                CreateTaskCard* shown = card();
                // Prepared for this opening: the title of the task created before is gone.
                return shown && shown->isVisible() && shown->titleField()->text().isEmpty()
                       && draft.taskTitleDraft().isEmpty() && shown->window()->windowHandle()
                       && shown->window()->windowHandle()->isExposed() && session->account().isSignedIn()
                       && !draft.taskWorkspacePickerID().isEmpty()
                       && draft.taskClientsLoadState().kind() != SessionLoadState::Kind::loading;
            }, startBound)) {
            test::answerLine(QStringLiteral("failed the card did not open ready to create"));
            return false;
        }
        test::answerLine(QStringLiteral("ready %1").arg(card()->window()->winId()));
        return true;
    };
    if (withMainWindow && inTray) {
        // Both on screen, the card not open: the test opens it with the tray's tile. The popover is read once the
        // session has signed in and the popover has followed its content, since signing in changes its rows and a
        // point asked for before would miss the tile when the click comes.
        if (!test::waitUntil([&] {
                return popover->windowHandle() && popover->windowHandle()->isExposed()
                       && QApplication::activePopupWidget() == popover.get() && session->account().isSignedIn()
                       && popover->size() == MenuBarPopover::popoverSize(popover->sizeHint());
            }, startBound)) {
            test::answerLine(QStringLiteral("failed the main window and the popover did not show"));
            return 1;
        }
        test::answerLine(QStringLiteral("ready %1").arg(popover->winId()));
    } else if (!open()) {
        return 1;
    }

    return test::serveCommands([&](const QString& command) {
        if (command == QLatin1String("state")) {
            QStringList titles;
            for (const test::RecordedRequest& request : web.requests()) {
                if (request.method == "POST" && request.path == tasksPath)
                    titles.append(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("title")).toString());
            }
            CreateTaskCard* shown = card();
            const QWidget* focus = QApplication::focusWidget();
            QJsonObject state{{"shown", draft.showCreateTaskSheet()},
                                    {"card", shown != nullptr && shown->isVisible()},
                                    {"title", shown ? shown->titleField()->text() : QString()},
                                    {"notes", shown ? shown->notesField()->toPlainText() : QString()},
                                    {"createEnabled", shown && shown->createButton()->isEnabled()},
                                    {"result", shown && shown->resultLine()->isVisible() ? shown->resultLine()->text()
                                                                                         : QString()},
                                    {"link", shown && shown->openLink()->isVisible()},
                                    {"taskButton", taskButton()->text()},
                                    {"filed", SettingsStore::stringValue(SettingsKeys::lastWorkspaceID).value_or(QString())},
                                    {"sent", titles.join(QLatin1Char('|'))},
                                    {"keys", handled.count()},
                                    {"inTitle", shown && focus == shown->titleField()},
                                    {"settled", shown && !draft.taskWorkspacePickerID().isEmpty()
                                                    && draft.taskClientsLoadState() == SessionLoadState::loaded()},
                                    {"layout", shown ? layoutOf(*shown) : QString()}};
            QDialog* sheet = mainWindow ? mainWindow->createTaskSheet()->dialog() : nullptr;
            const CreateTaskCard* sheetCard = sheet ? sheet->findChild<CreateTaskCard*>() : nullptr;
            const QWidget* active = QApplication::activeWindow();
            const QString front = active == nullptr                                  ? QStringLiteral("none")
                                  : popover && active == popover.get()              ? QStringLiteral("popover")
                                  : sheet && active == sheet                        ? QStringLiteral("sheet")
                                  : mainWindow && active == mainWindow.get()        ? QStringLiteral("main")
                                                                                     : QStringLiteral("other");
            state.insert(QStringLiteral("sheetCard"), sheetCard != nullptr && sheetCard->isVisible());
            state.insert(QStringLiteral("sheetTitle"), sheetCard ? sheetCard->titleField()->text() : QString());
            state.insert(QStringLiteral("front"), front);
            state.insert(QStringLiteral("sheetInTitle"), sheetCard && focus == sheetCard->titleField());
            state.insert(QStringLiteral("popover"), popover && popover->isVisible());
            test::answerLine(QStringLiteral("state ")
                             + QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)));
        } else if (command == QLatin1String("hold")) {
            test::ScriptedResponse held =
                test::ScriptedResponse::json(201, R"({"id":"t2","account_id":"w1","detail_path":"/tasks/t2"})");
            held.held = true;
            web.respond("POST", tasksPath, held);
            SettingsStore::remove(SettingsKeys::lastWorkspaceID);
            test::answerLine(QStringLiteral("held"));
        } else if (command == QLatin1String("release")) {
            web.releaseHeld();
            test::answerLine(QStringLiteral("released"));
        } else if (command.startsWith(QLatin1String("where "))) {
            CreateTaskCard* shown = card();
            const QString target = command.mid(int(qstrlen("where ")));
            QWidget* field = target == QLatin1String("taskButton") ? static_cast<QWidget*>(taskButton())
                             : !shown                              ? nullptr
                             : target == QLatin1String("title")    ? static_cast<QWidget*>(shown->titleField())
                             : target == QLatin1String("closeCard") ? static_cast<QWidget*>(shown->closeButton())
                                                                     : shown->notesField();
            test::answerLine(field ? QStringLiteral("where %1 %2")
                                         .arg(field->mapToGlobal(field->rect().center()).x())
                                         .arg(field->mapToGlobal(field->rect().center()).y())
                                   : QStringLiteral("where none"));
        }
    });
}

[[maybe_unused]] const bool cardRegistered = test::registerChildRole(cardRole, runCard);

struct CardState {
    bool shown = false;
    bool card = false;
    QString title;
    QString notes;
    bool createEnabled = false;
    QString result;
    bool link = false;
    QString taskButton;
    QString filed;
    QString sent;
    int keys = 0;
    bool inTitle = false;
    bool settled = false;
    QString layout;
};

CardState cardState(const QJsonObject& object)
{
    CardState read;
    read.shown = object[QStringLiteral("shown")].toBool();
    read.card = object[QStringLiteral("card")].toBool();
    read.title = object[QStringLiteral("title")].toString();
    read.notes = object[QStringLiteral("notes")].toString();
    read.createEnabled = object[QStringLiteral("createEnabled")].toBool();
    read.result = object[QStringLiteral("result")].toString();
    read.link = object[QStringLiteral("link")].toBool();
    read.taskButton = object[QStringLiteral("taskButton")].toString();
    read.filed = object[QStringLiteral("filed")].toString();
    read.sent = object[QStringLiteral("sent")].toString();
    read.keys = object[QStringLiteral("keys")].toInt();
    read.inTitle = object[QStringLiteral("inTitle")].toBool();
    read.settled = object[QStringLiteral("settled")].toBool();
    read.layout = object[QStringLiteral("layout")].toString();
    return read;
}

// Where the card is shown, and the key that is to create the task.
using PlaceAndKey = std::tuple<const char*, const char*>;

// A child with its card open, driven as a user drives it.
class CreateTaskCardDesktopTest : public test::KeysDesktopTest {
protected:
    void SetUp() override
    {
        test::KeysDesktopTest::SetUp();
        ASSERT_TRUE(secretService && secretService->isRunning()) << "no Secret Service for the card's sign-in";
        countedKeys = {QStringLiteral("Return"), QStringLiteral("KP_Enter")};
    }
    std::optional<CardState> cardNow()
    {
        const std::optional<QJsonObject> object = state();
        return object ? std::optional<CardState>(cardState(*object)) : std::nullopt;
    }
    // Presses `key` ("Return" or "KP_Enter") and waits until the child has handled it.
    CardState pressAndWait(const QString& key)
    {
        pressKey(key);
        const std::optional<QJsonObject> handled = awaitKeysHandled();
        EXPECT_TRUE(handled.has_value()) << "the key was not handled";
        return handled ? cardState(*handled) : CardState{};
    }
    bool awaitState(const std::function<bool(const CardState&)>& wanted)
    {
        return test::waitUntil([&] {
            const std::optional<CardState> now = cardNow();
            return now && wanted(*now);
        }, changeBound);
    }
    // The card's title field shows `text`: what was typed has arrived.
    void typeTitle(const QString& text)
    {
        clickAt(QStringLiteral("title"));
        typeText(text);
        ASSERT_TRUE(awaitState([&](const CardState& s) { return s.title == text && s.createEnabled; }))
            << "the title did not arrive";
    }
    // The card is on screen as a new opening shows it: nothing typed, no line or link of an earlier Create, "Create"
    // waiting for a title.
    static bool showsEmptyCard(const CardState& s)
    {
        return s.shown && s.card && s.title.isEmpty() && s.notes.isEmpty() && s.result.isEmpty() && !s.link
               && !s.createEnabled;
    }
    // "New Task" pressed: an empty card opens.
    void pressNewTask()
    {
        clickAt(QStringLiteral("taskButton"));
        const bool opened = awaitState(showsEmptyCard);
        const CardState now = cardNow().value_or(CardState{});
        ASSERT_TRUE(opened) << "shown " << now.shown << ", card " << now.card << ", title \"" << now.title.toStdString()
                            << "\", line \"" << now.result.toStdString() << "\", Create enabled " << now.createEnabled;
    }
    // The card closed after the tasks `sent` (joined by "|") were sent.
    void expectClosedHavingSent(const QString& sent)
    {
        EXPECT_TRUE(awaitState([](const CardState& s) { return !s.shown && !s.card; })) << "the card stayed open";
        EXPECT_EQ(cardNow().value_or(CardState{}).sent, sent);
    }
};

class CreateTaskKeysTest : public CreateTaskCardDesktopTest, public ::testing::WithParamInterface<PlaceAndKey> {};

TEST_P(CreateTaskKeysTest, ReturnInAFieldCreatesAsCreateDoesAndNotesTakeItAsANewLine)
{
    const auto [place, key] = GetParam();
    ASSERT_TRUE(startChild(cardRole, placeVariable, place)) << child.error().toStdString();

    {
        SCOPED_TRACE(::testing::Message() << "no title: Create is disabled and " << key << " sends nothing");
        clickAt(QStringLiteral("title"));
        const CardState after = pressAndWait(QString::fromLatin1(key));
        EXPECT_FALSE(after.createEnabled);
        EXPECT_TRUE(after.shown && after.card);
        EXPECT_EQ(after.sent, QString());
    }
    {
        SCOPED_TRACE("Return in the notes adds a line");
        clickAt(QStringLiteral("notes"));
        typeText(QStringLiteral("first"));
        pressAndWait(QStringLiteral("Return"));
        typeText(QStringLiteral("second"));
        EXPECT_TRUE(awaitState([](const CardState& s) { return s.notes == QStringLiteral("first\nsecond"); }))
            << cardNow().value_or(CardState{}).notes.toStdString();
        const CardState now = cardNow().value_or(CardState{});
        EXPECT_TRUE(now.shown && now.card);
        EXPECT_EQ(now.sent, QString());
    }
    {
        SCOPED_TRACE(::testing::Message() << "a title typed and " << key << ": the task is sent and the card closes");
        typeTitle(QStringLiteral("Buy milk"));
        pressKey(QString::fromLatin1(key));
        EXPECT_TRUE(awaitState([](const CardState& s) { return !s.shown && !s.card; })) << "the card stayed open";
        EXPECT_EQ(cardNow().value_or(CardState{}).sent, QStringLiteral("Buy milk"));
    }
    child.stop();
}

// Return, and the keypad's Enter, in the main window's sheet and in the tray popover.
INSTANTIATE_TEST_SUITE_P(PlacesAndKeys, CreateTaskKeysTest,
                         ::testing::Combine(::testing::Values("main", "tray"), ::testing::Values("Return", "KP_Enter")),
                         [](const ::testing::TestParamInfo<PlaceAndKey>& info) {
                             const std::string place = std::get<0>(info.param);
                             const std::string key = std::get<1>(info.param);
                             return (place == "main" ? std::string("MainWindowSheet") : std::string("TrayPopover"))
                                    + (key == "Return" ? "Return" : "KeypadEnter");
                         });

// The card opened again after a send, by the main window's "New Task" and by the tray's tile: each opening starts
// empty, whatever the send before it did or still does.
class CreateTaskOpeningsTest : public CreateTaskCardDesktopTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        CreateTaskCardDesktopTest::SetUp();
        ASSERT_TRUE(startChild(cardRole, placeVariable, GetParam())) << child.error().toStdString();
    }
};

TEST_P(CreateTaskOpeningsTest, NewTaskRightAfterASendOpensAnEmptyCardThatSendsOneNewTask)
{
    typeTitle(QStringLiteral("Buy milk"));
    pressKey(QStringLiteral("Return"));
    expectClosedHavingSent(QStringLiteral("Buy milk"));
    EXPECT_EQ(cardNow().value_or(CardState{}).taskButton, QStringLiteral("New Task"));

    pressNewTask();
    EXPECT_EQ(cardNow().value_or(CardState{}).taskButton, GetParam() == std::string("tray") ? "Close Task" : "New Task");
    typeTitle(QStringLiteral("Call the bank"));
    pressKey(QStringLiteral("Return"));
    expectClosedHavingSent(QStringLiteral("Buy milk|Call the bank"));
    child.stop();
}

TEST_P(CreateTaskOpeningsTest, AFastDoubleReturnSendsOneTask)
{
    typeTitle(QStringLiteral("Pay rent"));
    // Both keys reach the card before the service answers (it answers only when told to).
    ASSERT_TRUE(child.request("hold", "held"));
    xdotool({QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("Return")});
    keysSent += 2;
    ASSERT_TRUE(awaitKeysHandled().has_value()) << "the keys were not handled";
    ASSERT_TRUE(awaitState([](const CardState& s) { return !s.sent.isEmpty(); })) << "nothing was sent";
    ASSERT_TRUE(child.request("release", "released"));
    expectClosedHavingSent(QStringLiteral("Pay rent"));
    child.stop();
}

TEST_P(CreateTaskOpeningsTest, ACardClosedDuringASlowSendAndOpenedAgainShowsNothingOfItAndStaysOpen)
{
    const bool inTray = GetParam() == std::string("tray");
    ASSERT_TRUE(child.request("hold", "held"));
    typeTitle(QStringLiteral("Pay the invoice"));
    pressKey(QStringLiteral("Return"));
    ASSERT_TRUE(awaitState([](const CardState& s) { return s.sent == QStringLiteral("Pay the invoice"); }))
        << "the task was not sent";
    const CardState sending = cardNow().value_or(CardState{});
    EXPECT_TRUE(sending.shown && sending.card) << "the card closed before the service answered";
    EXPECT_FALSE(sending.createEnabled) << "Create is enabled while its task is sent";

    // Closed while the service has not answered: by its own close button, or by the tray's "Close Task".
    clickAt(inTray ? QStringLiteral("taskButton") : QStringLiteral("closeCard"));
    ASSERT_TRUE(awaitState([](const CardState& s) { return !s.shown && !s.card; })) << "the card did not close";
    pressNewTask();
    typeTitle(QStringLiteral("Call the bank"));

    // The first task is created: nothing of it reaches the card opened since.
    ASSERT_TRUE(child.request("release", "released"));
    ASSERT_TRUE(awaitState([](const CardState& s) { return !s.filed.isEmpty(); }))
        << "the first send never ended";
    const CardState after = cardNow().value_or(CardState{});
    EXPECT_TRUE(after.shown && after.card) << "the first send closed the card opened after it";
    EXPECT_EQ(after.title, QStringLiteral("Call the bank"));
    EXPECT_EQ(after.result, QString());
    EXPECT_FALSE(after.link);
    EXPECT_TRUE(after.createEnabled);
    EXPECT_EQ(after.sent, QStringLiteral("Pay the invoice"));
    child.stop();
}

// Each opening takes typing at once, without a click: the keys are in the title and a space is typed as a space,
// however soon after a send it opens. Each opening is laid out as the first: the card as large, its title where it
// was in the window and on the screen, from the moment it shows to when its lists have come.
TEST_P(CreateTaskOpeningsTest, EachOpeningTakesATitleTypedAtOnceAndStandsAsTheFirst)
{
    const QString firstShown = cardNow().value_or(CardState{}).layout;
    ASSERT_TRUE(awaitState([](const CardState& s) { return s.settled; })) << "the first card did not settle";
    const CardState first = cardNow().value_or(CardState{});
    ASSERT_FALSE(first.layout.isEmpty());
    EXPECT_EQ(firstShown, first.layout) << "the first card moved while its lists came";
    // Once its window is the active one, the keys are in the title: nothing is clicked.
    EXPECT_TRUE(awaitState([](const CardState& s) { return s.inTitle; })) << "the title field does not have the keys";
    const QString title = QStringLiteral("Walk the dog");
    typeText(title);
    EXPECT_TRUE(awaitState([&](const CardState& s) { return s.title == title; }))
        << "title \"" << cardNow().value_or(CardState{}).title.toStdString() << "\"";
    const CardState typed = cardNow().value_or(CardState{});
    EXPECT_TRUE(typed.shown && typed.card) << "the card closed while a title was typed";
    clickAt(QStringLiteral("notes"));
    typeText(QStringLiteral("on a lead"));
    EXPECT_TRUE(awaitState([](const CardState& s) { return s.notes == QStringLiteral("on a lead"); }))
        << "notes \"" << cardNow().value_or(CardState{}).notes.toStdString() << "\"";
    clickAt(QStringLiteral("title"));
    pressKey(QStringLiteral("Return"));
    expectClosedHavingSent(title);

    // Opened again at once: the line of the send before it is still in the session when the card is made.
    pressNewTask();
    const QString againShown = cardNow().value_or(CardState{}).layout;
    EXPECT_TRUE(awaitState([](const CardState& s) { return s.inTitle; })) << "the title field does not have the keys";
    typeText(title);
    EXPECT_TRUE(awaitState([&](const CardState& s) { return s.title == title; }))
        << "title \"" << cardNow().value_or(CardState{}).title.toStdString() << "\"";
    ASSERT_TRUE(awaitState([](const CardState& s) { return s.settled; })) << "the card did not settle";
    const CardState again = cardNow().value_or(CardState{});
    EXPECT_TRUE(again.shown && again.card) << "the card closed while a title was typed";
    EXPECT_EQ(againShown, first.layout) << "the card opened right after a send does not stand as the first did";
    EXPECT_EQ(again.layout, first.layout) << "the card opened right after a send settled elsewhere";
    child.stop();
}

INSTANTIATE_TEST_SUITE_P(Places, CreateTaskOpeningsTest, ::testing::Values("main", "tray"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.param == std::string("main") ? std::string("MainWindowSheet")
                                                                      : std::string("TrayPopover");
                         });

// The tray's "New Task" while the main window exists, on screen or closed, shows the main window's sheet as well as
// the card in the popover: the sheet comes to the front (the popover, a popup, closes as another window is
// activated) and a title typed at once lands in its card.
class TrayAndSheetTest : public CreateTaskCardDesktopTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TrayAndSheetTest, TheTraysNewTaskPutsTheKeysInTheSheetThatComesToTheFront)
{
    ASSERT_TRUE(startChild(cardRole, placeVariable, GetParam())) << child.error().toStdString();
    clickAt(QStringLiteral("taskButton"));
    const auto sheetInFront = [](const QJsonObject& s) {
        return s[QStringLiteral("sheetCard")].toBool() && s[QStringLiteral("front")].toString() == QLatin1String("sheet");
    };
    std::optional<QJsonObject> now;
    EXPECT_TRUE(test::waitUntil([&] {
        now = state();
        return now && sheetInFront(*now) && (*now)[QStringLiteral("sheetInTitle")].toBool();
    }, changeBound)) << "the sheet did not come to the front with the keys in its title: "
                     << (now ? QJsonDocument(*now).toJson(QJsonDocument::Compact).toStdString() : "no state");
    const QString title = QStringLiteral("Walk the dog");
    typeText(title);
    EXPECT_TRUE(test::waitUntil([&] {
        now = state();
        return now && (*now)[QStringLiteral("sheetTitle")].toString() == title;
    }, changeBound)) << "sheet's title \""
                     << (now ? (*now)[QStringLiteral("sheetTitle")].toString().toStdString() : std::string())
                     << "\"";
    ASSERT_TRUE(now.has_value());
    EXPECT_TRUE(sheetInFront(*now)) << "the sheet closed or went behind while a title was typed";
    EXPECT_FALSE((*now)[QStringLiteral("popover")].toBool()) << "the popover stayed open behind the sheet";
    child.stop();
}

INSTANTIATE_TEST_SUITE_P(MainWindows, TrayAndSheetTest, ::testing::Values("both", "closed"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.param == std::string("both") ? std::string("MainWindowOnScreen")
                                                                      : std::string("MainWindowClosed");
                         });

}  // namespace
