// Return in the New task card on a real desktop: the card runs in a child process on a private X server under
// openbox, as the main window's sheet and inside the tray popover, against the local fake web service; this program
// clicks and types into it with xdotool, as a user does, and reads back what the card did: whether it is still shown,
// its fields, and the tasks the service was sent.
#include "ChildCommands.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "FakeRecorderAccount.h"
#include "FakeWebService.h"
#include "LineProtocolProcess.h"
#include "LinuxBackends.h"
#include "ManagedDesktopTest.h"
#include "QtPrinters.h"
#include "SecretServiceKeychain.h"
#include "SecretServiceSession.h"
#include "TestHome.h"
#include "app/mainwindow/MainWindowNavigation.h"
#include "app/mainwindow/MainWindowServices.h"
#include "app/mainwindow/MainWindowView.h"
#include "app/tray/MenuBarPopover.h"
#include "app/tray/MenuBarServices.h"
#include "app/tray/MenuBarView.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "meeting/SessionAccount.h"
#include "meeting/TaskDraft.h"
#include "meeting/TranscriptionSession.h"
#include "meetingwindow/CreateTaskCard.h"
#include "service/VeskRecorderEndpoints.h"
#include "widgets/SessionSheet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] test::SecretServiceSession* const secretService = test::SecretServiceSession::install();
[[maybe_unused]] SecretServiceStore* const secretServiceKeychain = test::useSecretServiceKeychain();

const QString cardRole = QStringLiteral("create-task-keys");
// Where the child shows the card: "main" (the main window's sheet) or "tray" (inside the tray popover).
constexpr auto placeVariable = "VESK_TEST_TASK_CARD_PLACE";
const QString tasksPath = QString::fromLatin1(VeskRecorderEndpoints::tasks);
// Generous: a shared machine, and the sanitizer build several times slower.
constexpr auto startBound = 120s;
constexpr auto changeBound = 60s;

// Counts the Return and Enter keys the child's windows have been handed (once each, at their release), so the test
// knows a key it sent has been handled before it reads what the key did.
class HandledKeys : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease && watched->isWindowType()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
                ++count;
        }
        return false;
    }
};

// The task form as the application makes it for the main window's sheet and the popover.
class TaskCardPanes final : public MainWindowPanes {
public:
    explicit TaskCardPanes(TranscriptionSession& session) : m_session(session) {}
    QWidget* createTaskCard() override { return new CreateTaskCard(m_session); }

private:
    TranscriptionSession& m_session;
};

// The child: a signed-in session whose New task card is open where VESK_TEST_TASK_CARD_PLACE says. Answers
// "ready <window id>" once the card can create, and again for "open" (the card opened anew); for "state" the card's
// state as JSON; for "where <field>" the screen point of "title" or "notes".
int runCard()
{
    const bool inTray = qEnvironmentVariable(placeVariable) == QLatin1String("tray");
    test::TestHome home;
    test::FakeWebService web;
    if (!web.start()) {
        test::answerLine(QStringLiteral("failed the local web service did not start"));
        return 1;
    }
    test::FakeRecorderAccount::serve(web);
    web.respond("POST", tasksPath,
                test::ScriptedResponse::json(201, R"({"id":"t1","account_id":"w1","detail_path":"/tasks/t1"})"));
    AppSettings::setApiBaseURL(web.baseUrl().toString());
    test::runTask(Keychain::save(QString::fromLatin1(Keychain::apiTokenService),
                                 QString::fromLatin1(Keychain::apiTokenAccount), QStringLiteral("vesk-task-token")));
    auto session = std::make_unique<TranscriptionSession>(nullptr, nullptr, test::linuxAudio(),
                                                          test::linuxSleepInhibitor());
    TaskDraft& draft = session->taskDraft();
    TaskCardPanes panes(*session);

    MainWindowNavigation navigation;
    std::unique_ptr<MainWindowView> mainWindow;
    std::unique_ptr<MenuBarPopover> popover;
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
    } else {
        MainWindowServices services;
        services.session = session.get();
        services.navigation = &navigation;
        services.panes = &panes;
        mainWindow = std::make_unique<MainWindowView>(services);
        mainWindow->show();
    }
    HandledKeys handled;
    qApp->installEventFilter(&handled);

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
    if (!open())
        return 1;

    return test::serveCommands([&](const QString& command) {
        if (command == QLatin1String("state")) {
            QStringList titles;
            for (const test::RecordedRequest& request : web.requests()) {
                if (request.method == "POST" && request.path == tasksPath)
                    titles.append(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("title")).toString());
            }
            CreateTaskCard* shown = card();
            const QJsonObject state{{"shown", draft.showCreateTaskSheet()},
                                    {"card", shown != nullptr && shown->isVisible()},
                                    {"title", shown ? shown->titleField()->text() : QString()},
                                    {"notes", shown ? shown->notesField()->toPlainText() : QString()},
                                    {"createEnabled", shown && shown->createButton()->isEnabled()},
                                    {"sent", titles.join(QLatin1Char('|'))},
                                    {"keys", handled.count}};
            test::answerLine(QStringLiteral("state ")
                             + QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)));
        } else if (command.startsWith(QLatin1String("where "))) {
            CreateTaskCard* shown = card();
            QWidget* field = !shown                               ? nullptr
                             : command.endsWith(QLatin1String("title")) ? static_cast<QWidget*>(shown->titleField())
                                                                        : shown->notesField();
            test::answerLine(field ? QStringLiteral("where %1 %2")
                                         .arg(field->mapToGlobal(field->rect().center()).x())
                                         .arg(field->mapToGlobal(field->rect().center()).y())
                                   : QStringLiteral("where none"));
        } else if (command == QLatin1String("open")) {
            open();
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
    QString sent;
    int keys = 0;
};

class CreateTaskKeysTest : public test::ManagedDesktopTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        test::ManagedDesktopTest::SetUp();
        ASSERT_TRUE(secretService && secretService->isRunning()) << "no Secret Service for the card's sign-in";
    }
    std::optional<CardState> state()
    {
        const std::optional<QByteArray> line = child.request("state", "state");
        if (!line)
            return std::nullopt;
        const QJsonObject object = QJsonDocument::fromJson(line->trimmed()).object();
        CardState read;
        read.shown = object[QStringLiteral("shown")].toBool();
        read.card = object[QStringLiteral("card")].toBool();
        read.title = object[QStringLiteral("title")].toString();
        read.notes = object[QStringLiteral("notes")].toString();
        read.createEnabled = object[QStringLiteral("createEnabled")].toBool();
        read.sent = object[QStringLiteral("sent")].toString();
        read.keys = object[QStringLiteral("keys")].toInt();
        return read;
    }
    void click(const QString& field)
    {
        const std::optional<QByteArray> where = child.request("where " + field.toUtf8(), "where");
        const QStringList point = where ? QString::fromUtf8(*where).trimmed().split(QLatin1Char(' ')) : QStringList();
        ASSERT_EQ(point.size(), 2) << "no place for " << field.toStdString();
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), point[0], point[1], QStringLiteral("click"),
                 QStringLiteral("1")});
    }
    void type(const QString& text)
    {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    }
    // Presses `key` ("Return" or "KP_Enter") and waits until the child has handled it.
    CardState press(const QString& key)
    {
        xdotool({QStringLiteral("key"), key});
        ++keysSent;
        std::optional<CardState> handled;
        EXPECT_TRUE(test::waitUntil([&] {
            handled = state();
            return handled && handled->keys >= keysSent;
        }, changeBound)) << "the key was not handled";
        return handled.value_or(CardState{});
    }
    bool awaitState(const std::function<bool(const CardState&)>& wanted)
    {
        return test::waitUntil([&] {
            const std::optional<CardState> now = state();
            return now && wanted(*now);
        }, changeBound);
    }
    // The card's title field shows `text`: what was typed has arrived.
    void typeTitle(const QString& text)
    {
        click(QStringLiteral("title"));
        type(text);
        ASSERT_TRUE(awaitState([&](const CardState& s) { return s.title == text && s.createEnabled; }))
            << "the title did not arrive";
    }

    test::LineProtocolProcess child;
    int keysSent = 0;
};

TEST_P(CreateTaskKeysTest, ReturnInAFieldCreatesAsCreateDoesAndNotesTakeItAsANewLine)
{
    QProcessEnvironment environment = childOnDesktop(cardRole);
    environment.insert(QString::fromLatin1(placeVariable), QString::fromLatin1(GetParam()));
    ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(), environment, "ready", startBound + startBound))
        << child.error().toStdString();

    {
        SCOPED_TRACE("no title: Create is disabled and Return sends nothing");
        click(QStringLiteral("title"));
        const CardState after = press(QStringLiteral("Return"));
        EXPECT_FALSE(after.createEnabled);
        EXPECT_TRUE(after.shown && after.card);
        EXPECT_EQ(after.sent, QString());
    }
    {
        SCOPED_TRACE("Return in the notes adds a line");
        click(QStringLiteral("notes"));
        type(QStringLiteral("first"));
        press(QStringLiteral("Return"));
        type(QStringLiteral("second"));
        EXPECT_TRUE(awaitState([](const CardState& s) { return s.notes == QStringLiteral("first\nsecond"); }))
            << state().value_or(CardState{}).notes.toStdString();
        const CardState now = state().value_or(CardState{});
        EXPECT_TRUE(now.shown && now.card);
        EXPECT_EQ(now.sent, QString());
    }
    {
        SCOPED_TRACE("a title typed and Return: the task is sent and the card closes");
        typeTitle(QStringLiteral("Buy milk"));
        press(QStringLiteral("Return"));
        EXPECT_TRUE(awaitState([](const CardState& s) { return !s.shown && !s.card; })) << "the card stayed open";
        EXPECT_EQ(state().value_or(CardState{}).sent, QStringLiteral("Buy milk"));
    }
    child.stop();
}

INSTANTIATE_TEST_SUITE_P(Places, CreateTaskKeysTest, ::testing::Values("main", "tray"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "main" ? "MainWindowSheet" : "TrayPopover";
                         });

}  // namespace
