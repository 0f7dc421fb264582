#include "Artefacts.h"
#include "FakeWebService.h"
#include "KeyboardFocusCheck.h"
#include "WidgetBirths.h"
#include "MainWindowFixture.h"
#include "WidgetFit.h"
#include "app/mainwindow/ActivityPane.h"
#include "app/mainwindow/HomePane.h"
#include "app/mainwindow/NotesPane.h"
#include "widgets/PaneStyle.h"
#include "app/mainwindow/RecentDictationCard.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "service/VeskRecorderEndpoints.h"
#include "meeting/account/UpcomingMeetings.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/finishing/MeetingFinisher.h"
#include "dictation/DictationHistoryStore.h"
#include "TranscriptionSessionTestAccess.h"

#include <QClipboard>
#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk::test {
namespace {

class HomePaneTest : public MainWindowTest {
protected:
    HomePane& open(MainWindowServices given)
    {
        pane = std::make_unique<HomePane>(given, notes, activity, [this](MainWindowSection s) { selected.append(s); });
        pane->setClock([this] { return clock; });
        pane->show();
        settle();
        return *pane;
    }
    HomePane& open() { return open(services()); }
    QToolButton* tile(const char* name)
    {
        return pane->findChild<QToolButton*>(QStringLiteral("tile-") + QLatin1String(name));
    }
    QStringList texts()
    {
        settle();
        return labelTexts(pane.get());
    }
    // The child of the pane that is shown now; null when none is (the pane keeps its cards and hides them).
    template <typename T = QWidget>
    T* shown(const char* name)
    {
        settle();
        for (T* child : pane->findChildren<T*>(QString::fromLatin1(name)))
            if (child->isVisibleTo(pane.get()))
                return child;
        return nullptr;
    }
    void TearDown() override
    {
        pane.reset();
        MainWindowTest::TearDown();
    }

    std::unique_ptr<HomePane> pane;
    QList<MainWindowSection> selected;
    QDateTime clock{QDate(2026, 3, 4), QTime(9, 30)};
};

TEST_F(HomePaneTest, TabShowsWhichTileHasTheFocus)
{
    HomePane& home = open();
    settle();
    const QList<QToolButton*> tiles = home.findChildren<QToolButton*>(QRegularExpression("^tile-"));
    ASSERT_FALSE(tiles.isEmpty());
    QList<QWidget*> controls;
    int enabled = 0;
    for (QToolButton* tile : tiles) {
        controls.append(tile);
        enabled += tile->isEnabled() ? 1 : 0;
    }
    const KeyboardFocusCheck check = KeyboardFocusCheck::run(home, controls);
    EXPECT_EQ(check.reached.size(), enabled) << "Tab reaches every enabled tile: " << check.reached.join(", ").toStdString();
    EXPECT_TRUE(check.withoutVisibleFocus.isEmpty()) << check.withoutVisibleFocus.join(", ").toStdString();

    // A click gives the focus without the ring, as desktop styles do.
    QToolButton* first = home.findChild<QToolButton*>(check.reached.value(0));
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    settle();
    const QImage tabbed = first->grab().toImage();
    QTest::mouseClick(first, Qt::LeftButton);
    settle();
    if (first->hasFocus()) {
        EXPECT_NE(first->grab().toImage(), tabbed);
    }
}

TEST_F(HomePaneTest, SignedOutInvitesToSignInAndDimsTheAccountActions)
{
    open();
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains("Sign in to Vesk"));
    EXPECT_TRUE(shown.contains("Connect your account to record meetings, save notes, and sync activity."));
    EXPECT_EQ(withText<QPushButton>(pane.get(), "Sign in").size(), 1);
    struct Row {
        const char* tile;
        const char* title;
        bool enabled;
    };
    for (const Row& row : {Row{"meeting", "Start Meeting", false}, Row{"newNote", "New Note", false},
                           Row{"screenRecord", "Screen record", false}, Row{"today", "Today", false},
                           Row{"newTask", "New Task", false}, Row{"planner", "Open Planner", true}}) {
        QToolButton* button = tile(row.tile);
        ASSERT_NE(button, nullptr) << row.tile;
        EXPECT_EQ(button->text(), QLatin1String(row.title));
        EXPECT_EQ(button->isEnabled(), row.enabled) << row.tile;
    }
    signIn();
    EXPECT_FALSE(texts().contains("Sign in to Vesk"));
    // Enabled, and drawn as the tile that was never dimmed, not in the dimmed colour they had before.
    const QColor undimmed = tile("planner")->palette().color(QPalette::ButtonText);
    for (const char* name : {"meeting", "newNote", "screenRecord", "today", "newTask", "planner"}) {
        EXPECT_TRUE(tile(name)->isEnabled()) << name;
        EXPECT_EQ(tile(name)->palette().color(QPalette::ButtonText), undimmed) << name;
    }
}

TEST_F(HomePaneTest, ShowsAScrollBarOnlyWhenThereIsSomethingToScroll)
{
    HomePane& home = open();
    settle();
    const struct {
        QSize size;
        bool scrolls;
    } cases[] = {{{900, 1400}, false}, {{900, 160}, true}, {{900, 1400}, false}};
    for (const auto& c : cases) {
        home.resize(c.size);
        settle();
        // The page's own scroll area, not one of a pane inside it.
        const QScrollArea* scroll = home.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.scrolls) << c.size.height();
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, c.scrolls) << c.size.height();
    }
}

TEST_F(HomePaneTest, GreetingFollowsTheHourOfTheClock)
{
    open();
    const std::pair<QTime, const char*> rows[] = {{QTime(4, 59), "Good evening"}, {QTime(5, 0), "Good morning"},
                                                  {QTime(12, 0), "Good afternoon"}, {QTime(17, 0), "Good evening"}};
    for (const auto& [time, text] : rows) {
        clock = QDateTime(QDate(2026, 3, 4), time);
        pane->setClock([this] { return clock; });
        EXPECT_TRUE(texts().contains(QLatin1String(text))) << text;
    }
}

TEST_F(HomePaneTest, MeetingTileActsByStatus)
{
    RecordingMeetingActions meeting;
    const int& starts = meeting.starts;
    const int& stops = meeting.stops;
    MainWindowServices withMeeting = services();
    withMeeting.meeting = &meeting;
    signIn();
    open(withMeeting);

    tile("meeting")->click();  // idle: starts, and switches at once
    settle();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(selected, QList<MainWindowSection>{MainWindowSection::meeting});

    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::loadingModel());
    texts();
    EXPECT_EQ(tile("meeting")->text(), "Stop Meeting");
    EXPECT_FALSE(tile("meeting")->isEnabled());
    EXPECT_TRUE(texts().contains(QStringLiteral("Recording (preparing model)\u2026")));

    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::recording());
    texts();
    EXPECT_TRUE(tile("meeting")->isEnabled());
    tile("meeting")->click();
    EXPECT_EQ(stops, 1);

    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::paused());
    texts();
    EXPECT_EQ(tile("meeting")->text(), "Resume / End");
    EXPECT_FALSE(tile("newNote")->isEnabled());
    selected.clear();
    tile("meeting")->click();
    settle();
    EXPECT_EQ(selected, QList<MainWindowSection>{MainWindowSection::meeting});
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);

    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::processing());
    const QStringList shown = texts();
    EXPECT_EQ(tile("meeting")->text(), QStringLiteral("Processing\u2026"));
    EXPECT_FALSE(tile("meeting")->isEnabled());
    EXPECT_TRUE(shown.contains(QStringLiteral("Finishing transcription\u2026")));
    EXPECT_TRUE(shown.contains("Meeting in progress"));
}

// While a start catches up the meeting a kill interrupted, the card names it as the history lists it, says what is
// being done where the status stands and shows the meeting's length; the session stays idle, so the tile still
// starts a meeting. A retry of a meeting keeps the card as it was.
TEST_F(HomePaneTest, TheMeetingCardWhileAnInterruptedMeetingIsCaughtUp)
{
    // The status card below keeps saying the recorder is idle; only the meeting card speaks of the catch-up.
    const auto meetingCardTexts = [this] {
        QWidget* card = shown("meetingInProgressCard");
        return card ? labelTexts(card) : QStringList();
    };
    const QDateTime started(QDate(2026, 3, 4), QTime(9, 30));
    const struct Row {
        const char* title;
        QString shownTitle;
    } rows[] = {{"", UpcomingMeetings::startText(started)}, {"Budget review", QStringLiteral("Budget review")}};
    open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        session->run().setTitle(QString::fromUtf8(row.title));
        session->run().setRecordedAt(started);
        session->run().resetClock(90.4);
        session->finisher().setIsRecoveringArchivedTranscript(true, true);
        const QStringList card = meetingCardTexts();
        EXPECT_TRUE(card.contains(row.shownTitle)) << card.join(" | ").toStdString();
        EXPECT_TRUE(card.contains(QStringLiteral("Finishing the interrupted meeting\u2026"))) << card.join(" | ").toStdString();
        EXPECT_TRUE(card.contains(QStringLiteral("01:30"))) << card.join(" | ").toStdString();
        EXPECT_FALSE(card.contains(SessionStatus::idle().label())) << card.join(" | ").toStdString();
        EXPECT_EQ(session->status(), SessionStatus::idle());
        EXPECT_EQ(tile("meeting")->text(), QStringLiteral("Start Meeting"));
        session->finisher().setIsRecoveringArchivedTranscript(false);
    }
    session->finisher().setIsRecoveringArchivedTranscript(true);
    const QStringList retrying = meetingCardTexts();
    EXPECT_FALSE(retrying.contains(QStringLiteral("Finishing the interrupted meeting\u2026")));
    EXPECT_TRUE(retrying.contains(SessionStatus::idle().label())) << retrying.join(" | ").toStdString();
    session->finisher().setIsRecoveringArchivedTranscript(false);
}

TEST_F(HomePaneTest, QuickActionsReachTheirOwners)
{
    UrlRecorder browser;
    AppSettings::setApiBaseURL(QStringLiteral("https://vesk.example"));
    signIn();
    open();
    tile("newNote")->click();
    EXPECT_EQ(notes.presents, 1);
    tile("newTask")->click();
    EXPECT_TRUE(session->taskDraft().showCreateTaskSheet());
    tile("screenRecord")->click();
    tile("today")->click();
    EXPECT_EQ(selected, (QList<MainWindowSection>{MainWindowSection::screenRecording, MainWindowSection::today}));
    tile("planner")->click();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://vesk.example/app/planner")});

    AppSettings::setApiBaseURL(QStringLiteral("not a url"));
    tile("planner")->click();
    EXPECT_EQ(browser.opened.size(), 1);
}

TEST_F(HomePaneTest, StatusCardLines)
{
    open();
    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::error("Microphone unavailable"));
    session->calendar().setCalendarConnected(false);
    notes.setPendingNotesCount(3);
    texts();
    QLabel* recorder = pane->findChild<QLabel*>("status-Meeting recorder");
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->text(), "Error: Microphone unavailable");
    EXPECT_EQ(recorder->palette().color(QPalette::WindowText), PaneStyle::colour(Tint::orange, recorder->palette()));
    EXPECT_EQ(pane->findChild<QLabel*>("status-Calendar")->text(), "Not connected");
    EXPECT_EQ(pane->findChild<QLabel*>("status-Activity tracking")->text(), "Off");
    EXPECT_EQ(pane->findChild<QLabel*>("status-Notes")->text(), "3 waiting to sync");

    SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, true);
    SettingsStore::setValue(SettingsKeys::activityTrackingPaused, true);
    notes.setPendingNotesCount(0);
    texts();
    EXPECT_EQ(pane->findChild<QLabel*>("status-Activity tracking")->text(), "Paused");
    EXPECT_EQ(shown<QLabel>("status-Notes"), nullptr);
}

// Started with the service out of reach, Home's calendar line does not call the calendar "Not connected": it says
// nothing while no request has ended, then that the service can't be reached, then the calendar's error (the
// sentence the tray shows) while its first answer is one. The first answer that says whether the calendar is
// connected sets it, and the service out of reach again keeps that answer.
TEST_F(HomePaneTest, TheCalendarLineWaitsForTheCalendarsFirstAnswer)
{
    runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, QStringLiteral("calendar-token")));
    signIn();
    open();
    QLabel* calendar = pane->findChild<QLabel*>("status-Calendar");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->text(), "") << "nothing is known of the calendar before its first answer";

    const QString refusing = refusingBaseUrl();
    ASSERT_FALSE(refusing.isEmpty()) << "no loopback port could be taken";
    AppSettings::setApiBaseURL(refusing);
    runTask(session->calendar().fetchCalendar());
    settle();
    ASSERT_TRUE(session->account().serviceUnreachable());
    EXPECT_EQ(calendar->text(), "Vesk can't be reached.");
    EXPECT_FALSE(texts().contains("Not connected"));

    FakeWebService web;
    ASSERT_TRUE(web.start()) << "the fake web service could not listen on 127.0.0.1";
    web.respondOnce("GET", VeskRecorderEndpoints::calendarEvent,
                    ScriptedResponse::json(500, R"({"error":"Calendar down"})"));
    AppSettings::setApiBaseURL(web.baseUrl().toString());
    runTask(session->calendar().fetchCalendar());
    settle();
    ASSERT_FALSE(session->account().serviceUnreachable());
    ASSERT_EQ(session->calendar().calendarSyncError(), QStringLiteral("Vesk error (500): Calendar down"));
    EXPECT_EQ(calendar->text(), "Vesk error (500): Calendar down") << "the tray shows the error, Home nothing";
    EXPECT_FALSE(texts().contains("Not connected"));

    web.respond("GET", VeskRecorderEndpoints::calendarEvent, ScriptedResponse::json(200, R"({"connected":false})"));
    runTask(session->calendar().fetchCalendar());
    settle();
    EXPECT_EQ(calendar->text(), "Not connected");

    AppSettings::setApiBaseURL(refusing);
    runTask(session->calendar().fetchCalendar());
    settle();
    ASSERT_TRUE(session->account().serviceUnreachable());
    EXPECT_EQ(calendar->text(), "Not connected") << "the last answer gave way to the service out of reach";
}

TEST_F(HomePaneTest, UpcomingMeetingCardWithPrepState)
{
    RecordingMeetingActions meeting;
    std::optional<int>& readiness = meeting.readiness;
    const QList<QString>& prepKeys = meeting.prepKeys;
    const QList<VeskCalendarEvent>& prepped = meeting.prepped;
    MainWindowServices withPrep = services();
    withPrep.meeting = &meeting;
    signIn();
    open(withPrep);

    VeskCalendarEvent event;
    event.title = QStringLiteral("  Design review ");
    event.start = QDateTime::currentDateTimeUtc().addSecs(10 * 60).toString(Qt::ISODate);
    event.end = QDateTime::currentDateTimeUtc().addSecs(40 * 60).toString(Qt::ISODate);
    event.meeting_url = QStringLiteral("https://zoom.us/j/123");
    VeskCalendarEventResponse response;
    response.connected = true;
    response.next_event = event;
    response.upcoming_events = QList<VeskCalendarEvent>{event};
    session->calendar().updateUpcomingMeetings(response);
    ASSERT_TRUE(session->calendar().meetingStatusText(false).has_value());

    texts();
    QWidget* card = pane->findChild<QWidget*>("upcomingMeetingCard");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(labelTexts(card).contains(*session->calendar().meetingStatusText(false)));
    EXPECT_EQ(card->findChild<QLabel*>("prepStatus")->text(), "No prep");
    EXPECT_EQ(prepKeys.last(), event.start + QStringLiteral("|Design review"));
    EXPECT_TRUE(card->findChild<QLabel*>("joinLink")->text().contains("Join Zoom"));

    // The preparation sheets announce nothing: the pane reads them again when it comes back on screen.
    readiness = 1;
    pane->hide();
    pane->show();
    texts();
    EXPECT_EQ(pane->findChild<QLabel*>("prepStatus")->text(), "In progress");
    readiness = 2;
    pane->hide();
    pane->show();
    texts();
    EXPECT_EQ(pane->findChild<QLabel*>("prepStatus")->text(), "Prep ready");
    pane->findChild<QPushButton*>("prepButton")->click();
    ASSERT_EQ(prepped.size(), 1);
    EXPECT_EQ(prepped.first().start, event.start);
    EXPECT_EQ(selected.last(), MainWindowSection::meeting);

    // While recording the card is absent.
    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::recording());
    texts();
    EXPECT_EQ(shown("upcomingMeetingCard"), nullptr);
}

// A running meeting changes the pane every second and with every change of the session; the pane follows in
// place: no widget is made, and a focused tile keeps the focus.
TEST_F(HomePaneTest, ARunningMeetingMakesNoWidgetsAndAFocusedTileKeepsTheFocus)
{
    signIn();
    HomePane& home = open();
    int clockReads = 0;
    home.setClock([this, &clockReads] {
        ++clockReads;
        return clock;
    });
    QApplication::setActiveWindow(&home);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&home));
    QToolButton* planner = tile("planner");
    planner->setFocus();
    ASSERT_TRUE(planner->hasFocus());

    WidgetBirths births(&home);
    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::recording());
    session->run().setTitle(QStringLiteral("Weekly sync"));
    session->calendar().setCalendarConnected(true);
    notes.setPendingNotesCount(2);
    SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, true);
    // Two seconds of the meeting pass on the pane's own clock.
    const int readsBefore = clockReads;
    ASSERT_TRUE(waitUntil([&] { return clockReads >= readsBefore + 2; }, std::chrono::seconds(30)));
    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::paused());
    const QStringList words = texts();

    EXPECT_EQ(births.count(), 0) << "widgets were made while the meeting ran";
    EXPECT_EQ(tile("planner"), planner);
    EXPECT_TRUE(planner->hasFocus());
    EXPECT_TRUE(words.contains(QStringLiteral("Weekly sync")));
    EXPECT_EQ(tile("meeting")->text(), "Resume / End");
    EXPECT_EQ(shown<QLabel>("status-Notes")->text(), "2 waiting to sync");
    // The count above is zero because nothing was made, not because the counter is blind.
    delete new QWidget(planner->parentWidget());
    EXPECT_EQ(births.count(), 1);
}

TEST_F(MainWindowTest, RecentDictationCardShowsTheFiveNewestAndCopiesWholeTexts)
{
    DictationHistoryStore& history = dictationStore();
    QList<MainWindowSection> selected;
    QWidget pane;
    auto* layout = new QVBoxLayout(&pane);
    auto* card = new RecentDictationCard(&history, [&](MainWindowSection s) { selected.append(s); }, &pane);
    layout->addWidget(card);
    pane.show();
    settle();
    EXPECT_TRUE(card->isHidden());
    EXPECT_TRUE(card->findChildren<QLabel*>("dictationText").isEmpty());

    for (int i = 1; i <= 7; ++i)
        history.add(QStringLiteral("dictation %1\nsecond line\nthird line").arg(i), DictationEntry::Delivery::pasted, nullptr);
    settle();
    EXPECT_TRUE(card->isVisible());
    QStringList rows;
    for (QLabel* label : card->findChildren<QLabel*>("dictationText"))
        rows.append(label->text().section('\n', 0, 0));
    EXPECT_EQ(rows, (QStringList{"dictation 7", "dictation 6", "dictation 5", "dictation 4", "dictation 3"}));

    QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_ARGB32));
    card->findChildren<QToolButton*>("copyButton").at(1)->click();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), "dictation 6\nsecond line\nthird line");
    EXPECT_FALSE(data->hasImage());

    withText<QToolButton>(card, "See all").first()->click();
    EXPECT_EQ(selected, QList<MainWindowSection>{MainWindowSection::dictation});
}

TEST_F(MainWindowTest, RecentDictationCardIsNoWiderForAWordLongerThanItsRow)
{
    DictationHistoryStore& history = dictationStore();
    RecentDictationCard card(&history, [](MainWindowSection) {});
    history.add(QStringLiteral("send the notes"), DictationEntry::Delivery::pasted, nullptr);
    settle();
    const int plain = card.minimumSizeHint().width();
    history.add(QStringLiteral("https://example.com/") + QString(300, QLatin1Char('x')), DictationEntry::Delivery::pasted, nullptr);
    settle();
    ASSERT_EQ(card.findChildren<QLabel*>("dictationText").size(), 2);
    EXPECT_LE(card.minimumSizeHint().width(), plain) << "one long word widened the card, and with it Home";
}

TEST_F(MainWindowTest, RecentDictationCardKeepsAFocusedCopyButtonThroughANewDictation)
{
    DictationHistoryStore& history = dictationStore();
    RecentDictationCard card(&history, [](MainWindowSection) {});
    history.add(QStringLiteral("first"), DictationEntry::Delivery::pasted, nullptr);
    history.add(QStringLiteral("second"), DictationEntry::Delivery::pasted, nullptr);
    settle();
    card.show();
    QApplication::setActiveWindow(&card);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    QToolButton* copy = card.findChildren<QToolButton*>("copyButton").at(1);
    copy->setFocus();
    ASSERT_TRUE(copy->hasFocus());

    history.add(QStringLiteral("third"), DictationEntry::Delivery::pasted, nullptr);
    settle();
    const QList<QToolButton*> buttons = card.findChildren<QToolButton*>("copyButton");
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons.at(1), copy) << "the row was made again";
    EXPECT_TRUE(copy->hasFocus());
    // The focused button copies what its row shows now.
    QTest::keyClick(copy, Qt::Key_Space);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "second");
}

class NotesPaneTest : public MainWindowTest {
protected:
    NotesPane& open()
    {
        pane = std::make_unique<NotesPane>(*session, notes);
        pane->show();
        settle();
        return *pane;
    }
    QStringList texts()
    {
        settle();
        return labelTexts(pane.get());
    }
    template <typename T>
    T* shown(const char* name)
    {
        T* found = pane->findChild<T*>(name);
        return found && found->isVisibleTo(pane.get()) ? found : nullptr;
    }
    QPushButton* newNote() { return pane->findChild<QPushButton*>("newNote"); }
    void TearDown() override
    {
        pane.reset();
        MainWindowTest::TearDown();
    }
    std::unique_ptr<NotesPane> pane;
};

TEST_F(NotesPaneTest, SignedOutRecountsTheQueueButAsksTheServiceForNothing)
{
    notes.queued = {{"a", "Buy milk", false}, {"b", "Call Sam", true}};
    open();
    EXPECT_EQ(notes.loads, 0);
    EXPECT_EQ(notes.pendingNotesCount(), 2);
    EXPECT_FALSE(newNote()->isEnabled());
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains("2 note(s) saved locally, waiting to sync."));
    EXPECT_TRUE(shown.contains("Pending sync"));
    EXPECT_TRUE(shown.contains("Sync failed"));
    EXPECT_TRUE(shown.contains("No recent notes yet."));
    EXPECT_TRUE(shown.contains("Quick notes"));
    EXPECT_TRUE(shown.contains("Capture a typed or spoken note. Notes sync to Vesk when you save."));

    // Shown again once signed in: the recent notes load.
    signIn();
    pane->hide();
    pane->show();
    settle();
    EXPECT_EQ(notes.loads, 1);
}

TEST_F(NotesPaneTest, BusyMeetingDisablesNewNote)
{
    signIn();
    open();
    struct Row {
        SessionStatus status;
        bool busy;
    };
    for (const Row& row : {Row{SessionStatus::loadingModel(), true}, Row{SessionStatus::recording(), true},
                           Row{SessionStatus::processing(), true}, Row{SessionStatus::paused(), false},
                           Row{SessionStatus::error("x"), false}, Row{SessionStatus::idle(), false}}) {
        TranscriptionSessionTestAccess::setStatus(*session, row.status);
        const QStringList shown = texts();
        EXPECT_EQ(shown.contains("Notes are unavailable while a meeting is recording."), row.busy)
            << row.status.label().toStdString();
        EXPECT_EQ(newNote()->isEnabled(), !row.busy) << row.status.label().toStdString();
    }
    newNote()->click();
    EXPECT_EQ(notes.presents, 1);
}

TEST_F(NotesPaneTest, RecentNotesStatesInOrderOfPrecedence)
{
    signIn();
    open();
    const QList<RemoteNote> list{{"1", "", "Body one", "2026-03-04T05:06:07.089Z"},
                                 {"2", "Second", "Body two", "yesterday-ish"}};
    notes.showRecent(true, QStringLiteral("offline"), list);
    QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Loading recent notes\u2026")));
    EXPECT_FALSE(shown.contains("offline"));
    EXPECT_FALSE(shown.contains("Body one"));

    notes.showRecent(false, QStringLiteral("The Internet connection appears to be offline."), list);
    shown = texts();
    EXPECT_TRUE(shown.contains("The Internet connection appears to be offline."));
    EXPECT_FALSE(shown.contains("Recent in Vesk"));

    notes.showRecent(false, std::nullopt, {});
    EXPECT_TRUE(texts().contains("No recent notes yet."));

    notes.showRecent(false, std::nullopt, list);
    shown = texts();
    EXPECT_TRUE(shown.contains("Recent in Vesk"));
    EXPECT_EQ(pane->findChildren<QFrame*>("remoteNote").size(), 2);
    EXPECT_TRUE(shown.contains("2026-03-04T05:06:07.089Z"));
    EXPECT_TRUE(shown.contains("yesterday-ish"));
}

TEST_F(NotesPaneTest, SyncNowRefusesASecondRunWhileOneIsGoing)
{
    signIn();
    notes.queued = {{"a", "Buy milk", false}};
    open();
    texts();
    QToolButton* sync = shown<QToolButton>("syncNow");
    ASSERT_NE(sync, nullptr);
    sync->click();
    settle();
    EXPECT_TRUE(notes.isSyncing());
    shown<QToolButton>("syncNow")->click();
    settle();
    EXPECT_EQ(notes.syncRuns, 1);

    notes.queued.clear();
    notes.releaseSync();
    settle();
    EXPECT_FALSE(notes.isSyncing());
    EXPECT_EQ(notes.pendingNotesCount(), 0);
    EXPECT_EQ(shown<QToolButton>("syncNow"), nullptr);

    // Once the first has ended, a new press starts a new sync.
    notes.queued = {{"b", "Again", true}};
    notes.setPendingNotesCount(1);
    texts();
    shown<QToolButton>("syncNow")->click();
    settle();
    EXPECT_EQ(notes.syncRuns, 2);
    notes.releaseSync();
    settle();
}

TEST_F(NotesPaneTest, AFocusedButtonKeepsTheFocusThroughChangesOfTheQueueAndTheSession)
{
    signIn();
    notes.queued = {{"a", "Buy milk", false}};
    open();
    QApplication::setActiveWindow(pane.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    QToolButton* sync = shown<QToolButton>("syncNow");
    ASSERT_NE(sync, nullptr);
    sync->setFocus();
    ASSERT_TRUE(sync->hasFocus());

    notes.queued = {{"b", "Call Sam", true}, {"a", "Buy milk", false}};
    notes.setPendingNotesCount(2);
    notes.showRecent(false, std::nullopt, {{"1", "Title", "Body", "now"}});
    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::paused());
    const QStringList shownTexts = texts();
    EXPECT_EQ(shown<QToolButton>("syncNow"), sync);
    EXPECT_TRUE(sync->hasFocus());
    EXPECT_TRUE(shownTexts.contains("2 note(s) saved locally, waiting to sync."));
    EXPECT_TRUE(shownTexts.contains("Sync failed"));
    EXPECT_TRUE(shownTexts.contains("Body"));
}

TEST_F(NotesPaneTest, TheNotesLinkIsBuiltOnTheBaseAddress)
{
    UrlRecorder browser;
    AppSettings::setApiBaseURL(QStringLiteral("http://127.0.0.1:8123"));
    open();
    texts();
    QLabel* link = shown<QLabel>("notesLink");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains("View all notes in Vesk"));
    emit link->linkActivated(QStringLiteral("https://elsewhere.example/"));
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("http://127.0.0.1:8123/app/notes")});

    // The address is read again each time the pane comes into view.
    AppSettings::setApiBaseURL(QStringLiteral("not a url"));
    pane->hide();
    pane->show();
    settle();
    EXPECT_EQ(shown<QLabel>("notesLink"), nullptr);
}

TEST(ActivityPane, SampleRows)
{
    const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime earlier(QDate(2020, 1, 2), QTime(13, 14, 15));
    struct Row {
        const char* what;
        ActivitySample sample;
        QStringList labels;
    };
    const Row rows[] = {
        {"all", {"Firefox", "Docs", "docs.example", earlier}, {"App", "Window", "Domain", "Captured"}},
        {"title equals app", {"Terminal", "Terminal", std::nullopt, earlier}, {"App", "Captured"}},
        {"empty title", {"Terminal", "", std::nullopt, earlier}, {"App", "Captured"}},
        {"differs in case", {"Terminal", "terminal", std::nullopt, earlier}, {"App", "Window", "Captured"}},
    };
    for (const Row& row : rows) {
        QStringList labels;
        for (const auto& [label, value] : ActivityPane::sampleRows(row.sample, locale))
            labels.append(label);
        EXPECT_EQ(labels, row.labels) << row.what;
    }
    // A sample from an earlier day shows only its time of day, with seconds.
    const QString captured = ActivityPane::sampleRows(rows[0].sample, locale).last().second;
    EXPECT_EQ(captured, "13:14:15");
}

TEST_F(MainWindowTest, ActivityPaneShowsTheLatestSampleAboveTheSettings)
{
    class LabelSettings final : public MainWindowPanes {
    public:
        QWidget* activitySettings() override { return new QLabel(QStringLiteral("activity settings")); }
    } panes;
    ActivityPane pane(activity, panes);
    pane.resize(600, 800);
    pane.show();
    settle();
    auto* group = pane.findChild<QGroupBox*>("latestSample");
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->isVisible()) << "a sample is shown before the first one came";
    const QList<QLabel*> settings = withText<QLabel>(&pane, "activity settings");
    ASSERT_EQ(settings.size(), 1);

    activity.setLastSample(ActivitySample{"Firefox", "Docs", "docs.example", QDateTime::currentDateTime()});
    settle();
    EXPECT_TRUE(group->isVisible());
    EXPECT_EQ(group->title(), "Latest sample");
    EXPECT_EQ(group->findChild<QLabel*>("sample-Domain")->text(), "docs.example");
    // The settings are the same widget as before the sample came, still on screen, below it.
    EXPECT_EQ(withText<QLabel>(&pane, "activity settings"), settings);
    EXPECT_TRUE(settings.first()->isVisible());
    EXPECT_GT(settings.first()->mapTo(&pane, QPoint(0, 0)).y(), group->mapTo(&pane, QPoint(0, group->height())).y() - 1);
    const QStringList faults = widgetsThatDoNotFit(pane);
    EXPECT_TRUE(faults.isEmpty()) << fitReport(faults).toStdString();
    saveArtefact(pane, QStringLiteral("walk"), QStringLiteral("activity-pane-with-sample"));
}

// The activity settings are taller than the main window at its usual size: the pane scrolls them and squeezes none
// of their buttons or wrapped texts.
TEST_F(MainWindowTest, ActivityPaneScrollsSettingsTallerThanTheWindow)
{
    class TallSettings final : public MainWindowPanes {
    public:
        QWidget* activitySettings() override
        {
            auto* settings = new QWidget;
            auto* rows = new QVBoxLayout(settings);
            for (int row = 0; row < 8; ++row) {
                auto* text = new QLabel(QStringLiteral("A setting told at some length, so that it wraps over lines. ").repeated(4));
                text->setWordWrap(true);
                rows->addWidget(text);
                rows->addWidget(new QPushButton(QStringLiteral("Button %1").arg(row)));
            }
            return settings;
        }
    } panes;
    QWidget window;
    window.setFixedSize(560, 360);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pane = new ActivityPane(activity, panes, &window);
    layout->addWidget(pane);
    window.show();
    activity.setLastSample(ActivitySample{"Firefox", "Docs", "docs.example", QDateTime::currentDateTime()});
    settle();
    const QList<QPushButton*> buttons = pane->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 8);
    for (QPushButton* button : buttons)
        EXPECT_GE(button->height(), button->minimumSizeHint().height()) << button->text().toStdString() << " squeezed";
    const QStringList faults = widgetsThatDoNotFit(*pane);
    EXPECT_TRUE(faults.isEmpty()) << fitReport(faults).toStdString();
    auto* scroll = pane->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr) << "nothing scrolls the settings";
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

TEST_F(MainWindowTest, ActivityPaneKeepsItsRowsAndTheFocusedFieldThroughNewSamples)
{
    class FieldSettings final : public MainWindowPanes {
    public:
        QWidget* activitySettings() override { return field = new QLineEdit; }
        QPointer<QLineEdit> field;
    } panes;
    const QPointer<QLineEdit>& field = panes.field;
    ActivityPane pane(activity, panes);
    pane.resize(600, 800);
    pane.show();
    QApplication::setActiveWindow(&pane);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    activity.setLastSample(ActivitySample{"Firefox", "Docs", "docs.example", QDateTime::currentDateTime()});
    settle();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("news.exa"));
    auto* app = pane.findChild<QLabel*>("sample-App");
    auto* domain = pane.findChild<QLabel*>("sample-Domain");
    ASSERT_NE(app, nullptr);
    ASSERT_NE(domain, nullptr);

    // A sample without a domain or window of its own: the rows change in place, the field keeps focus and text.
    activity.setLastSample(ActivitySample{"Terminal", "Terminal", std::nullopt, QDateTime::currentDateTime()});
    settle();
    QTest::keyClicks(field, QStringLiteral("mple"));
    EXPECT_EQ(field->text(), "news.example");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(pane.findChild<QLabel*>("sample-App"), app);
    EXPECT_EQ(app->text(), "Terminal");
    EXPECT_FALSE(domain->isVisible());
    EXPECT_FALSE(pane.findChild<QLabel*>("sample-Window")->isVisible());
    EXPECT_EQ(pane.findChildren<QLabel*>("sample-App").size(), 1);

    activity.setLastSample(ActivitySample{"Firefox", "Docs", "docs.example", QDateTime::currentDateTime()});
    settle();
    EXPECT_TRUE(domain->isVisible());
    EXPECT_EQ(domain->text(), "docs.example");
    EXPECT_TRUE(field->hasFocus());
}

}  // namespace
}  // namespace vesk::test
