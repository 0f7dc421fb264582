#include "Artefacts.h"
#include "FakeWebService.h"
#include "MainWindowFixture.h"
#include "app/mainwindow/HomePane.h"
#include "app/mainwindow/MainWindowView.h"
#include "app/mainwindow/NotesPane.h"
#include "widgets/SessionSheet.h"
#include "app/mainwindow/SidebarRowView.h"
#include "app/mainwindow/SignInAddressRow.h"
#include "app/mainwindow/SignInWaitingRow.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "platform/ScreenPlacement.h"
#include "service/VeskRecorderEndpoints.h"
#include "service/VeskRecorderError.h"
#include "dictation/DictationHistoryStore.h"
#include "dictation/views/DictationHistoryView.h"
#include "speech/views/WhisperModelSetupView.h"
#include "WidgetFit.h"
#include "TranscriptionSessionTestAccess.h"

#include <QClipboard>
#include <QLabel>
#include <QVBoxLayout>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QUrlQuery>
#include <QWindow>
#include <functional>

namespace vesk::test {
namespace {

using Accessory = MainWindowRules::SidebarAccessory;

class MainWindowViewTest : public MainWindowTest {
protected:
    MainWindowView& open()
    {
        view = std::make_unique<MainWindowView>(services());
        view->show();
        settle();
        return *view;
    }
    // Shows each section in turn, signed out and then signed in, and runs `check` on each.
    void forEverySection(MainWindowView& window, const std::function<void(MainWindowSection, bool signedIn)>& check)
    {
        for (const bool signedIn : {false, true}) {
            if (signedIn) {
                runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, QStringLiteral("fit-token")));
                signIn();
            }
            for (MainWindowSection section : MainWindowSections::allCases()) {
                window.setSelection(section);
                settle();
                check(section, signedIn);
            }
        }
    }
    std::unique_ptr<MainWindowView> view;
    void TearDown() override
    {
        view.reset();
        MainWindowTest::TearDown();
    }
};

TEST_F(MainWindowViewTest, AFreshWindowOpensOnHomeWhateverWasSelectedBefore)
{
    MainWindowView& first = open();
    EXPECT_EQ(first.selection(), MainWindowSection::home);
    EXPECT_EQ(first.navigationTitle(), "Home");
    EXPECT_NE(qobject_cast<HomePane*>(first.currentPane()), nullptr);
    EXPECT_EQ(first.windowTitle(), "Vesk Assistant");
    EXPECT_GE(first.minimumWidth(), 860);
    EXPECT_GE(first.minimumHeight(), 560);
    first.setSelection(MainWindowSection::notes);
    EXPECT_NE(qobject_cast<NotesPane*>(first.currentPane()), nullptr);
    view.reset();
    EXPECT_EQ(open().selection(), MainWindowSection::home);
}

// Every section at the window's default size, signed out and signed in: each text has the room it needs and
// nothing lies outside what holds it.
TEST_F(MainWindowViewTest, EverySectionFitsTheDefaultWindow)
{
    MainWindowView& window = open();
    window.resize(MainWindowView::minimumContentSize);
    forEverySection(window, [&](MainWindowSection section, bool signedIn) {
        const QStringList faults = widgetsThatDoNotFit(window);
        EXPECT_TRUE(faults.isEmpty()) << MainWindowSections::rawValue(section).toStdString()
                                      << (signedIn ? " signed in: " : " signed out: ") << fitReport(faults).toStdString();
    });
}

// The sidebar keeps its width from section to section at the default size: no pane takes room from it.
TEST_F(MainWindowViewTest, TheSidebarKeepsItsWidthOnEverySection)
{
    MainWindowView& window = open();
    window.resize(MainWindowView::minimumContentSize);
    settle();
    auto* sidebar = window.findChild<QListWidget*>(QStringLiteral("sidebar"));
    ASSERT_NE(sidebar, nullptr);
    const int width = sidebar->width();
    // Notes waiting and notes from the service, with the long unbroken words of a pasted link among them.
    const QString longLine = QStringLiteral("Pasted https://docs.example.org/a/very/long/path/without/breaks/that/goes/on "
                                            "and the rest of a long note about the quarterly numbers and the budget.");
    notes.queued = {{QStringLiteral("q1"), longLine, false}, {QStringLiteral("q2"), longLine, true}};
    notes.setPendingNotesCount(2);
    notes.showRecent(false, std::nullopt,
                     {{QStringLiteral("r1"), longLine, longLine, QStringLiteral("2026-12-14T10:00:00Z")},
                      {QStringLiteral("r2"), QStringLiteral("Budget"), longLine, QStringLiteral("2026-12-13T10:00:00Z")}});
    EXPECT_GE(sidebar->parentWidget()->width(), MainWindowView::sidebarDefaultWidth);
    forEverySection(window, [&](MainWindowSection section, bool signedIn) {
        EXPECT_EQ(sidebar->width(), width) << MainWindowSections::rawValue(section).toStdString()
                                           << (signedIn ? " signed in" : " signed out");
    });
    window.setSelection(MainWindowSection::notes);
    settle();
    saveArtefact(window, QStringLiteral("walk"), QStringLiteral("main-window-notes-sidebar"));
}

// The longest messages each section can show, at the default size: every one wraps inside its pane, nothing is
// cut, and the sidebar keeps its width (a one-line message as wide as its text would take room from it).
TEST_F(MainWindowViewTest, EveryMessageWrapsInsideItsPaneAndTheSidebarKeepsItsWidth)
{
    MainWindowView& window = open();
    window.resize(MainWindowView::minimumContentSize);
    settle();
    auto* sidebar = window.findChild<QListWidget*>(QStringLiteral("sidebar"));
    ASSERT_NE(sidebar, nullptr);
    const int sidebarWidth = sidebar->width();
    const QStringList messages = {
        VeskRecorderError::serverUnavailable(504).description(),
        VeskRecorderError::unauthorizedDetail(QStringLiteral("the token was revoked on another computer")).description(),
        VeskRecorderError::server(500, QStringLiteral("The web app could not load your notes because the database "
                                                      "did not answer in time, please try again in a few minutes."))
            .description(),
        VeskRecorderError::unauthorized().description(),
    };
    struct Place {
        const char* name;
        MainWindowSection section;
        QString label;                                  // the message label's object name
        std::function<void(const QString&)> show;       // puts the message where the pane shows it
    };
    const Place places[] = {
        {"Notes, recent notes", MainWindowSection::notes, QStringLiteral("recentNotesError"),
         [&](const QString& message) { notes.showRecent(false, message, {}); }},
        {"Home, sign-in", MainWindowSection::home, QStringLiteral("signInError"),
         [&](const QString& message) { session->account().setConnectState(SessionLoadState::failed(message)); }},
        {"Home, meeting recorder status", MainWindowSection::home, QStringLiteral("status-Meeting recorder"),
         [&](const QString& message) {
             TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::error(message));
         }},
    };
    for (const Place& place : places) {
        for (const QString& message : messages) {
            SCOPED_TRACE(std::string(place.name) + ": " + message.toStdString());
            window.setSelection(place.section);
            place.show(message);
            settle();
            QWidget* pane = window.currentPane();
            ASSERT_NE(pane, nullptr);
            auto* label = pane->findChild<QLabel*>(place.label);
            ASSERT_NE(label, nullptr);
            ASSERT_TRUE(label->isVisible());
            EXPECT_TRUE(label->text().contains(message)) << label->text().toStdString();
            EXPECT_TRUE(label->wordWrap()) << "the message stands on one line";
            const QRect inPane(label->mapTo(pane, QPoint(0, 0)), label->size());
            EXPECT_LE(inPane.right(), pane->width()) << "the message reaches past its pane";
            const QStringList faults = widgetsThatDoNotFit(window);
            EXPECT_TRUE(faults.isEmpty()) << fitReport(faults).toStdString();
            EXPECT_EQ(sidebar->width(), sidebarWidth) << "the message took room from the sidebar";
        }
    }
    window.setSelection(MainWindowSection::notes);
    notes.showRecent(false, messages.first(), {});
    settle();
    saveArtefact(window, QStringLiteral("walk"), QStringLiteral("main-window-notes-timeout"));
}

TEST_F(MainWindowViewTest, APendingSectionSwitchesTheShownWindowAndIsConsumed)
{
    MainWindowView& window = open();
    navigation.setPendingMainWindowSection(MainWindowSection::settings);
    EXPECT_EQ(window.selection(), MainWindowSection::settings);
    EXPECT_EQ(window.navigationTitle(), "Settings");
    EXPECT_EQ(navigation.pendingMainWindowSection(), std::nullopt);
    // A request for the section already shown is still consumed.
    navigation.setPendingMainWindowSection(MainWindowSection::settings);
    EXPECT_EQ(navigation.pendingMainWindowSection(), std::nullopt);
    EXPECT_EQ(window.selection(), MainWindowSection::settings);
}

TEST_F(MainWindowViewTest, ARequestMadeWhileNoWindowIsShownWaitsForTheWindow)
{
    navigation.setPendingMainWindowSection(MainWindowSection::activity);
    view = std::make_unique<MainWindowView>(services());
    EXPECT_EQ(view->selection(), MainWindowSection::home);
    EXPECT_EQ(navigation.pendingMainWindowSection(), MainWindowSection::activity);
    view->show();
    EXPECT_EQ(view->selection(), MainWindowSection::activity);
    EXPECT_EQ(view->navigationTitle(), "Activity");
    EXPECT_EQ(navigation.pendingMainWindowSection(), std::nullopt);
    // Hidden again, a new request waits for the next showing.
    view->hide();
    navigation.setPendingMainWindowSection(MainWindowSection::dictation);
    EXPECT_EQ(view->selection(), MainWindowSection::activity);
    view->show();
    EXPECT_EQ(view->selection(), MainWindowSection::dictation);
}

TEST_F(MainWindowViewTest, SidebarRowsFollowTheStateObjects)
{
    MainWindowView& window = open();
    for (MainWindowSection section : MainWindowSections::allCases())
        EXPECT_EQ(window.sidebarRow(section)->accessory(), Accessory::none()) << MainWindowSections::rawValue(section).toStdString();

    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::processing());
    EXPECT_EQ(window.sidebarRow(MainWindowSection::meeting)->accessory(), Accessory::dot(Tint::blue));
    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::error("no microphone"));
    EXPECT_EQ(window.sidebarRow(MainWindowSection::meeting)->accessory(), Accessory::none());

    notes.setPendingNotesCount(2);
    EXPECT_EQ(window.sidebarRow(MainWindowSection::notes)->badgeText(), "2");
    notes.setPendingNotesCount(0);
    EXPECT_EQ(window.sidebarRow(MainWindowSection::notes)->badgeText(), "");

    screen.setPhase(ScreenRecordingState::Phase::trimming);
    EXPECT_EQ(window.sidebarRow(MainWindowSection::screenRecording)->badgeText(), "1");
    activity.setTrackingActive(true);
    EXPECT_EQ(window.sidebarRow(MainWindowSection::activity)->accessory(), Accessory::dot(Tint::green));
}

// Signed in while the service refuses every request: the footer does not call that connected, and says so in the
// program's sentence alone. It follows the last answer of any request to the service, not only the usage read:
// one request is enough either way.
TEST_F(MainWindowViewTest, FooterFollowsTheLastAnswerOfAnyRequestToTheService)
{
    MainWindowView& window = open();
    runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, QStringLiteral("footer-token")));
    const QString refusing = refusingBaseUrl();
    ASSERT_FALSE(refusing.isEmpty()) << "no loopback port could be taken";
    AppSettings::setApiBaseURL(refusing);
    signIn();
    settle();
    EXPECT_EQ(labelTexts(window.accountFooter()), QStringList{QStringLiteral("Connected to Vesk")});

    runTask(session->calendar().fetchCalendar());
    settle();
    EXPECT_EQ(labelTexts(window.accountFooter()), QStringList{QStringLiteral("Signed in \u2014 Vesk can't be reached.")});
    saveArtefact(window, QStringLiteral("walk"), QStringLiteral("sidebar-service-unreachable"));

    // The service back: one answer of any request, even one refusing it, shows the service reached.
    FakeWebService web;
    ASSERT_TRUE(web.start()) << "the fake web service could not listen on 127.0.0.1";
    web.respond("GET", VeskRecorderEndpoints::workspaces, ScriptedResponse::json(403, R"({"error":"No access."})"));
    AppSettings::setApiBaseURL(web.baseUrl().toString());
    runTask(session->taskDraft().reloadWorkspaces());
    settle();
    EXPECT_EQ(labelTexts(window.accountFooter()), QStringList{QStringLiteral("Connected to Vesk")});
}

TEST_F(MainWindowViewTest, FooterShowsTheAccountStateAndTheUsageLine)
{
    MainWindowView& window = open();
    settle();
    EXPECT_EQ(withText<QPushButton>(window.accountFooter(), "Sign in to Vesk").size(), 1);
    // Without a usage summary: the divider and the sign-in state only.
    EXPECT_TRUE(labelTexts(window.accountFooter()).isEmpty());

    VeskUsageSummary usage;
    usage.duration_seconds = 600;
    usage.remaining.duration_seconds = 1200;
    usage.limits.max_duration_seconds_per_month = 1800;
    session->account().setUsageSummary(usage);
    signIn();
    settle();
    EXPECT_EQ(labelTexts(window.accountFooter()),
              (QStringList{"Connected to Vesk", QStringLiteral("10 min used \u00b7 20 min left (cap 30 min/month)")}));
    EXPECT_TRUE(withText<QPushButton>(window.accountFooter(), "Sign in to Vesk").isEmpty());
}

// No browser to open (no handler for web addresses here): the user is told so and given the sign-in address to
// copy, on Home and under the footer's button, instead of "Invalid Vesk connect URL.".
TEST_F(MainWindowViewTest, SignInWithoutABrowserShowsTheAddressWithCopy)
{
    MainWindowView& window = open();
    window.setSelection(MainWindowSection::home);
    AppSettings::setApiBaseURL(QStringLiteral("https://vesk.example"));
    withText<QPushButton>(window.accountFooter(), "Sign in to Vesk").first()->click();
    settle();
    const QString noBrowser =
        QStringLiteral("No web browser could be opened. To sign in, open this address in a browser:");
    EXPECT_EQ(session->account().connectState(), SessionLoadState::failed(noBrowser));
    EXPECT_TRUE(withText<QLabel>(window.accountFooter(), "Invalid Vesk connect URL.").isEmpty());
    EXPECT_EQ(withText<QLabel>(window.accountFooter(), noBrowser).size(), 1);

    for (QWidget* place : {window.currentPane(), window.accountFooter()}) {
        auto* row = place->findChild<SignInAddressRow*>();
        ASSERT_NE(row, nullptr) << "no address to copy in " << place->objectName().toStdString();
        const QUrl address(row->field()->text());
        EXPECT_EQ(address.host(), QStringLiteral("vesk.example"));
        EXPECT_EQ(address.path(), QStringLiteral("/connect/desktop-recorder"));
        EXPECT_EQ(QUrlQuery(address).queryItemValue(QStringLiteral("state")),
                  SettingsStore::stringValue(SettingsKeys::connectPendingState).value_or(QString()));
        QGuiApplication::clipboard()->clear();
        row->copyButton()->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), row->field()->text());
    }
}

// The browser has the page: every place that offered sign-in says it waits, with the address to copy and a way out.
TEST_F(MainWindowViewTest, SignInShowsItWaitsForTheBrowserWithTheAddressAndCancel)
{
    UrlRecorder browser;
    MainWindowView& window = open();
    window.setSelection(MainWindowSection::home);
    AppSettings::setApiBaseURL(QStringLiteral("https://vesk.example"));
    withText<QPushButton>(window.currentPane(), "Sign in").first()->click();
    settle();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(session->account().connectState(), SessionLoadState::loading());
    saveArtefact(window, QStringLiteral("walk"), QStringLiteral("home-sign-in-waiting"));
    for (QWidget* place : {window.currentPane(), window.accountFooter()}) {
        auto* waiting = place->findChild<SignInWaitingRow*>();
        ASSERT_NE(waiting, nullptr) << "no waiting state in " << place->objectName().toStdString();
        EXPECT_TRUE(waiting->isVisibleTo(place));
        EXPECT_EQ(withText<QLabel>(waiting, "Waiting for the browser\u2026").size(), 1);
        ASSERT_NE(waiting->addressRow(), nullptr);
        EXPECT_EQ(QUrl(waiting->addressRow()->field()->text()), browser.opened.first());
        QGuiApplication::clipboard()->clear();
        waiting->addressRow()->copyButton()->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), browser.opened.first().toString(QUrl::FullyEncoded));
    }

    window.currentPane()->findChild<SignInWaitingRow*>()->cancelButton()->click();
    settle();
    EXPECT_EQ(session->account().connectState(), SessionLoadState::idle());
    EXPECT_FALSE(SettingsStore::stringValue(SettingsKeys::connectPendingState).has_value())
        << "a callback for the abandoned page would still be accepted";
    for (QWidget* place : {window.currentPane(), window.accountFooter()})
        for (const SignInWaitingRow* waiting : place->findChildren<SignInWaitingRow*>())
            EXPECT_FALSE(waiting->isVisibleTo(place)) << "still waiting in " << place->objectName().toStdString();
    EXPECT_EQ(withText<QPushButton>(window.currentPane(), "Sign in").size(), 1);
}

TEST_F(MainWindowViewTest, SignInWithAnUnusableBaseAddressShowsTheErrorInsteadOfWaiting)
{
    UrlRecorder browser;
    MainWindowView& window = open();
    AppSettings::setApiBaseURL(QStringLiteral("not a url"));
    withText<QPushButton>(window.accountFooter(), "Sign in to Vesk").first()->click();
    settle();
    EXPECT_EQ(session->account().connectState(), SessionLoadState::failed("Invalid Vesk connect URL."));
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_EQ(withText<QLabel>(window.accountFooter(), "Invalid Vesk connect URL.").size(), 1);

    // A usable address opens the connect page under it and waits for the callback.
    AppSettings::setApiBaseURL(QStringLiteral("http://127.0.0.1:9"));
    withText<QPushButton>(window.accountFooter(), "Sign in to Vesk").first()->click();
    settle();
    EXPECT_EQ(session->account().connectState(), SessionLoadState::loading());
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first().host(), "127.0.0.1");
    EXPECT_EQ(browser.opened.first().port(), 9);
    EXPECT_TRUE(withText<QLabel>(window.accountFooter(), "Invalid Vesk connect URL.").isEmpty());
}

TEST_F(MainWindowViewTest, TheModelSheetFollowsItsFlagBothWays)
{
    MainWindowView& window = open();
    EXPECT_EQ(window.modelSetupSheet()->dialog(), nullptr);
    session->modelSetup().openModelSetup();
    QDialog* sheet = window.modelSetupSheet()->dialog();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<WhisperModelSetupView*>(), nullptr);
    // Window managers show what the sheet is and keep it above the window it belongs to.
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("On-device transcription setup"));
    ASSERT_NE(sheet->windowHandle(), nullptr);
    EXPECT_EQ(sheet->windowHandle()->transientParent(), window.windowHandle());
    sheet->reject();  // closed by the user
    EXPECT_FALSE(session->modelSetup().showWhisperModelSetup());
    EXPECT_EQ(window.modelSetupSheet()->dialog(), nullptr);

    session->modelSetup().openModelSetup();
    ASSERT_NE(window.modelSetupSheet()->dialog(), nullptr);
    session->modelSetup().closeModelSetup();  // closed by the session
    EXPECT_EQ(window.modelSetupSheet()->dialog(), nullptr);
}

TEST_F(MainWindowViewTest, TheModelSetUpLetsGoOfTheWindowOnceTheModelsAreReady)
{
    MainWindowView& window = open();
    session->modelSetup().openModelSetup();
    QDialog* sheet = window.modelSetupSheet()->dialog();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isModal()) << "while the models are missing the set-up holds the window";
    auto* setUp = sheet->findChild<WhisperModelSetupView*>();
    ASSERT_NE(setUp, nullptr);
    emit setUp->modelsReady();
    ASSERT_TRUE(waitUntil([&] { return window.modelSetupSheet()->dialog() == nullptr; }));
    EXPECT_FALSE(session->modelSetup().showWhisperModelSetup());
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }))
        << "the main window does not take the focus back";
}

// A sheet shown over `host` with content like the model set-up's: two fixed lines and a wrapped message that the
// test fills in.
struct MessageSheet {
    explicit MessageSheet(QWidget& host)
        : sheet(&host, {[this] { return shown; }, [this](bool value) { shown = value; }, [this] { return content(); }, 0})
    {
        sheet.sync();
    }
    QWidget* content()
    {
        auto* made = new QWidget;
        auto* column = new QVBoxLayout(made);
        column->addWidget(new QLabel(QStringLiteral("Models to download (one-time)")));
        auto* line = new QLabel(QStringLiteral("Meeting model \u2014 high accuracy"));
        line->setWordWrap(true);
        column->addWidget(line);
        message = new QLabel;
        message->setWordWrap(true);
        column->addWidget(message);
        return made;
    }

    bool shown = true;
    QLabel* message = nullptr;
    SessionSheet sheet;
};

const QString unreachableHost = QStringLiteral("The model host could not be reached; check your internet connection. ");

TEST_F(MainWindowViewTest, ASheetGrowsWithItsTextInsteadOfSqueezingIt)
{
    MessageSheet opened(open());
    QDialog* dialog = opened.sheet.dialog();
    ASSERT_NE(dialog, nullptr);
    settle();
    const int before = dialog->height();
    opened.message->setText(unreachableHost.repeated(12));
    ASSERT_TRUE(waitUntil([&] { return widgetsThatDoNotFit(*dialog).isEmpty(); }))
        << fitReport(widgetsThatDoNotFit(*dialog)).toStdString();
    EXPECT_GT(dialog->height(), before);
    saveArtefact(*dialog, QStringLiteral("walk"), QStringLiteral("sheet-grown-with-its-text"));
}

// Text taller than the screen grows the sheet only as far as its frame still fits in the free area: a sheet as
// tall as that area would run its bottom under the panel once the window manager adds its title bar.
TEST_F(MainWindowViewTest, ASheetTallerThanTheScreenStopsWhereItsFrameStillFits)
{
    MessageSheet opened(open());
    QDialog* dialog = opened.sheet.dialog();
    ASSERT_NE(dialog, nullptr);
    settle();
    const QRect available = ScreenPlacement::availableGeometryAt(dialog->frameGeometry().center());
    const QRect framed = ScreenPlacement::framedAvailableGeometryAt(dialog->frameGeometry().center());
    ASSERT_FALSE(framed.isEmpty());
    ASSERT_LT(framed.height(), available.height()) << "the free area leaves no room for a frame";
    opened.message->setText(unreachableHost.repeated(400));
    EXPECT_TRUE(waitUntil([&] { return dialog->height() == framed.height(); }))
        << dialog->height() << " high where " << framed.height() << " leaves room for the frame";
    settle();
    EXPECT_EQ(dialog->height(), framed.height());
    // Grown from where it opened over its window, it has moved up rather than run past the free area's bottom.
    EXPECT_TRUE(available.contains(dialog->frameGeometry())) << dialog->frameGeometry() << " outside " << available;
}

TEST_F(MainWindowViewTest, KeepsItsPlaceOnceTheUserLeavesItNotOnlyAtQuitting)
{
    MainWindowView& window = open();
    const QRect placed(QPoint(100, 80), window.size() + QSize(40, 30));
    window.setGeometry(placed);
    ASSERT_TRUE(waitUntil([&] { return window.geometry() == placed; }));
    EXPECT_TRUE(waitUntil([&] { return AppSettings::mainWindowGeometry() == placed; }))
        << AppSettings::mainWindowGeometry().value_or(QRect());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowViewTest, ASheetAskedForAsTheWindowShowsOpensOnceTheWindowIsOnScreen)
{
    // At first start the session asks for the model set-up while the main window is still being shown: a sheet
    // mapped before its window is stacked under it by the window manager.
    view = std::make_unique<MainWindowView>(services());
    view->show();
    session->modelSetup().openModelSetup();
    ASSERT_FALSE(view->windowHandle()->isExposed()) << "the window system exposed the window at once";
    EXPECT_EQ(view->modelSetupSheet()->dialog(), nullptr) << "the sheet opened before its window was on screen";
    ASSERT_TRUE(waitUntil([&] { return view->modelSetupSheet()->dialog() != nullptr; }));
    EXPECT_TRUE(view->windowHandle()->isExposed());
    EXPECT_EQ(view->modelSetupSheet()->dialog()->windowHandle()->transientParent(), view->windowHandle());

    // Taken back before the window is on screen: nothing opens.
    view.reset();
    session->modelSetup().closeModelSetup();
    view = std::make_unique<MainWindowView>(services());
    view->show();
    session->modelSetup().openModelSetup();
    session->modelSetup().closeModelSetup();
    ASSERT_TRUE(waitUntil([&] { return view->windowHandle()->isExposed(); }));
    settle();
    EXPECT_EQ(view->modelSetupSheet()->dialog(), nullptr);
}

TEST_F(MainWindowViewTest, TheTaskSheetIs360WideAroundTheCard)
{
    class LabelTaskCard final : public MainWindowPanes {
    public:
        QWidget* createTaskCard() override { return new QLabel(QStringLiteral("task card")); }
    } panes;
    MainWindowServices withCard = services();
    withCard.panes = &panes;
    view = std::make_unique<MainWindowView>(withCard);
    view->show();
    settle();
    session->taskDraft().setShowCreateTaskSheet(true);
    QDialog* sheet = view->createTaskSheet()->dialog();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->minimumWidth(), 360);
    EXPECT_EQ(sheet->maximumWidth(), 360);
    EXPECT_EQ(withText<QLabel>(sheet, "task card").size(), 1);
    sheet->reject();
    EXPECT_FALSE(session->taskDraft().showCreateTaskSheet());
}

TEST_F(MainWindowViewTest, EachShowingRunsThePreparationAndRegistersTheOpeners)
{
    RecordingMeetingActions meeting;
    const int& prepared = meeting.appearances;
    int registered = 0;
    MainWindowServices counted = services();
    counted.meeting = &meeting;
    view = std::make_unique<MainWindowView>(counted);
    QObject::connect(view.get(), &MainWindowView::appearing, view.get(), [&registered] { ++registered; });
    EXPECT_EQ(prepared, 0);
    view->show();
    settle();
    view->hide();
    view->show();
    settle();
    EXPECT_EQ(prepared, 2);
    EXPECT_EQ(registered, 2);
}

TEST_F(MainWindowViewTest, TheDictationSectionShowsTheHistoryOfThisRun)
{
    DictationHistoryStore& history = dictationStore();
    history.add(QStringLiteral("first words"), DictationEntry::Delivery::pasted, nullptr);
    history.add(QStringLiteral("second words"), DictationEntry::Delivery::panel, nullptr);
    MainWindowView& window = open();
    window.setSelection(MainWindowSection::dictation);
    auto* historyView = qobject_cast<DictationHistoryView*>(window.currentPane());
    ASSERT_NE(historyView, nullptr);
    EXPECT_EQ(window.navigationTitle(), "Dictation");
    EXPECT_EQ(historyView->rowViews().size(), 2);
    history.add(QStringLiteral("third"), DictationEntry::Delivery::pasted, nullptr);
    EXPECT_EQ(historyView->rowViews().size(), 3);
}

TEST_F(MainWindowViewTest, SidebarClicksSelectSections)
{
    MainWindowView& window = open();
    auto* sidebar = window.findChild<QListWidget*>(QStringLiteral("sidebar"));
    ASSERT_NE(sidebar, nullptr);
    ASSERT_EQ(sidebar->count(), 8);
    sidebar->setCurrentRow(4);
    EXPECT_EQ(window.selection(), MainWindowSection::notes);
    EXPECT_EQ(window.navigationTitle(), "Notes");
    window.setSelection(MainWindowSection::screenRecording);
    EXPECT_EQ(sidebar->currentRow(), 3);
    EXPECT_EQ(window.navigationTitle(), "Screen record");
}

}  // namespace
}  // namespace vesk::test
