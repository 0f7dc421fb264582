// The popover's content in its states, offscreen, with the exact texts, and its rules as tables.
#include "Artefacts.h"
#include "EventLoop.h"
#include "KeyboardFocusCheck.h"
#include "MenuBarFixture.h"
#include "WidgetFit.h"
#include "app/tray/MenuBarView.h"
#include "app/tray/MenuBarViewRules.h"
#include "audio/views/AudioLevelIndicator.h"
#include "meetingwindow/CreateTaskCard.h"
#include "TranscriptionSessionTestAccess.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace vesk::test {
namespace {

using namespace MenuBarViewRules;

// The texts the popover shows: rows it keeps for later are hidden and not read.
QStringList texts(const QWidget& root)
{
    QStringList all;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root))
            all << label->text();
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&root))
            all << button->text();
    return all;
}

QMenu* moreMenu(const QWidget& root)
{
    for (QToolButton* b : root.findChildren<QToolButton*>())
        if (b->menu())
            return b->menu();
    return nullptr;
}

AudioLevelIndicator* levelIndicator(const QWidget& root, const QString& label)
{
    for (AudioLevelIndicator* indicator : root.findChildren<AudioLevelIndicator*>())
        if (indicator->label() == label)
            return indicator;
    return nullptr;
}

QAbstractButton* button(const QWidget& root, const QString& text)
{
    for (QAbstractButton* b : root.findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

VeskUsageSummary usageWithRemaining(qint64 seconds)
{
    VeskUsageSummary usage;
    usage.remaining.duration_seconds = seconds;
    return usage;
}

class MenuBarViewTest : public MenuBarTest {
protected:
    std::unique_ptr<MenuBarView> makeView()
    {
        auto view = std::make_unique<MenuBarView>(*session, services(), [this] { ++popoverCloses; });
        view->show();
        settle();
        return view;
    }
    int popoverCloses = 0;
};

TEST_F(MenuBarViewTest, SignedOut)
{
    session->calendar().setCalendarConnected(true);
    auto view = makeView();
    const QStringList shown = texts(*view);
    EXPECT_TRUE(shown.contains(QStringLiteral("Open Vesk Assistant")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Sign in to Vesk")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Idle")));
    EXPECT_EQ(view->meetingTile()->text(), QStringLiteral("Start Meeting"));
    for (QToolButton* tile : {view->meetingTile(), view->noteTile(), view->todayTile(), view->taskTile()})
        EXPECT_FALSE(tile->isEnabled()) << tile->text().toStdString();
    EXPECT_EQ(view->taskTile()->text(), QStringLiteral("New Task"));

    // The popover only asks; the account shows itself busy (its own test).
    button(*view, QStringLiteral("Sign in to Vesk"))->click();
    EXPECT_TRUE(calls.contains(QStringLiteral("beginSignIn")));
}

TEST_F(MenuBarViewTest, MissingModelsShowOneLineThatOpensTheSetUpWindow)
{
    session->account().setIsSignedIn(true);
    session->modelSetup().openModelSetup();
    auto view = makeView();
    const QStringList shown = texts(*view);
    EXPECT_TRUE(shown.contains(QStringLiteral("Speech models needed")));
    EXPECT_FALSE(shown.contains(QStringLiteral("On-device transcription setup")))
        << "the set-up itself is wider than the popover";
    const QStringList faults = widgetsThatDoNotFit(*view);
    EXPECT_TRUE(faults.isEmpty()) << fitReport(faults).toStdString();
    saveArtefact(*view, QStringLiteral("walk"), QStringLiteral("popover-models-needed"));

    button(*view, QStringLiteral("Set Up\u2026"))->click();
    EXPECT_EQ(popoverCloses, 1);
    ASSERT_EQ(openedSections.size(), 1);
    EXPECT_EQ(openedSections.first(), std::nullopt);

    session->modelSetup().closeModelSetup();
    settle();
    EXPECT_FALSE(texts(*view).contains(QStringLiteral("Speech models needed")));
}

TEST_F(MenuBarViewTest, EveryStatesTextFitsThePopover)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const QList<Case> cases{
        {"signed out", [] {}},
        {"models missing", [this] { session->modelSetup().openModelSetup(); }},
        {"recording far behind",
         [this] {
             session->account().setIsSignedIn(true);
             session->account().setUsageSummary(usageWithRemaining(150));
             session->liveCapture().setTranscriptionBacklogSeconds(150);
             TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::recording());
         }},
        {"finishing without calendar",
         [this] {
             session->account().setIsSignedIn(true);
             session->calendar().setCalendarConnected(false);
             session->run().setTitle(QStringLiteral("A meeting title long enough to need a second line here"));
             TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::processing());
         }},
    };
    for (const Case& c : cases) {
        c.arrange();
        auto view = makeView();
        const QStringList faults = widgetsThatDoNotFit(*view);
        EXPECT_TRUE(faults.isEmpty()) << c.name << ": " << fitReport(faults).toStdString();
        view.reset();
        session->modelSetup().closeModelSetup();
        TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::idle());
    }
}

TEST_F(MenuBarViewTest, TabShowsWhichTileHasTheFocus)
{
    session->account().setIsSignedIn(true);
    auto view = makeView();
    const QList<QWidget*> tiles{view->meetingTile(), view->noteTile(), view->todayTile(), view->taskTile()};
    const test::KeyboardFocusCheck check = test::KeyboardFocusCheck::run(*view, tiles);
    int enabled = 0;
    for (QWidget* tile : tiles)
        enabled += tile->isEnabled() ? 1 : 0;
    ASSERT_GT(enabled, 0);
    EXPECT_EQ(check.reached.size(), enabled) << check.reached.join(", ").toStdString();
    EXPECT_TRUE(check.withoutVisibleFocus.isEmpty()) << check.withoutVisibleFocus.join(", ").toStdString();
}

TEST_F(MenuBarViewTest, IdleWithANextMeeting)
{
    session->account().setIsSignedIn(true);
    session->calendar().setCalendarConnected(true);
    session->calendar().setNextMeetingTitle(QStringLiteral("Design review"));
    session->calendar().setNextMeetingStart(QDateTime::currentDateTimeUtc().addSecs(10 * 60 - 10));
    session->calendar().setNextMeetingURL(QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")));
    auto view = makeView();
    const QStringList shown = texts(*view);
    const std::optional<QString> line = session->calendar().meetingStatusText(false);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(shown.contains(*line)) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(UpcomingMeetings::joinButtonLabel(*session->calendar().nextMeetingURL())));
    EXPECT_FALSE(shown.contains(QStringLiteral("Sign in to Vesk")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Show Transcript")));
    for (QToolButton* tile : {view->meetingTile(), view->noteTile(), view->todayTile(), view->taskTile()})
        EXPECT_TRUE(tile->isEnabled()) << tile->text().toStdString();

    view->meetingTile()->click();
    settle();
    EXPECT_TRUE(calls.contains(QStringLiteral("startMeeting")));
    view->todayTile()->click();
    EXPECT_EQ(popoverCloses, 1);
    ASSERT_EQ(openedSections.size(), 1);
    EXPECT_EQ(openedSections.first(), QStringLiteral("today"));

    view->taskTile()->click();
    settle();
    EXPECT_TRUE(session->taskDraft().showCreateTaskSheet());
    EXPECT_EQ(view->taskTile()->text(), QStringLiteral("Close Task"));
}

TEST_F(MenuBarViewTest, Recording)
{
    session->account().setIsSignedIn(true);
    session->calendar().setCalendarConnected(true);
    session->calendar().setNextMeetingTitle(QStringLiteral("Design review"));
    session->calendar().setNextMeetingStart(QDateTime::currentDateTimeUtc().addSecs(10 * 60));
    session->account().setUsageSummary(usageWithRemaining(150));
    session->liveCapture().setTranscriptionBacklogSeconds(150);
    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::recording());
    auto view = makeView();
    const QStringList shown = texts(*view);
    EXPECT_EQ(view->meetingTile()->text(), QStringLiteral("Stop Meeting"));
    EXPECT_TRUE(view->meetingTile()->isEnabled());
    EXPECT_FALSE(view->noteTile()->isEnabled());
    EXPECT_TRUE(shown.contains(QStringLiteral("Meeting in progress")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Recording")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Show Transcript")));
    EXPECT_TRUE(shown.contains(QStringLiteral("About 2 min behind. Audio is saved \u2014 keep the app open to catch "
                                              "up after you stop.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("About 2 min left this month.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Mic")));
    EXPECT_TRUE(shown.contains(QStringLiteral("System")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Design review")));

    view->meetingTile()->click();
    EXPECT_TRUE(calls.contains(QStringLiteral("stopMeeting")));
}

TEST_F(MenuBarViewTest, Finishing)
{
    session->account().setIsSignedIn(true);
    session->calendar().setCalendarConnected(false);
    session->run().setTitle(QStringLiteral("Weekly sync"));
    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::processing());
    auto view = makeView();
    const QStringList shown = texts(*view);
    EXPECT_EQ(view->meetingTile()->text(), QStringLiteral("Processing\u2026"));
    EXPECT_FALSE(view->meetingTile()->isEnabled());
    EXPECT_TRUE(shown.contains(QStringLiteral("Weekly sync")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Finishing transcription\u2026")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Google Calendar not connected in Vesk Planner.")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Mic")));

    button(*view, QStringLiteral("Show Transcript"))->click();
    ASSERT_EQ(openedSections.size(), 1);
    EXPECT_EQ(openedSections.first(), QStringLiteral("meeting"));
}

TEST_F(MenuBarViewTest, RebuildsWhenTheSessionChanges)
{
    session->account().setIsSignedIn(true);
    auto view = makeView();
    EXPECT_EQ(view->meetingTile()->text(), QStringLiteral("Start Meeting"));
    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::paused());
    settle();
    EXPECT_EQ(view->meetingTile()->text(), QStringLiteral("Resume / End"));
    view->meetingTile()->click();
    ASSERT_EQ(openedSections.size(), 1);
    EXPECT_EQ(openedSections.first(), QStringLiteral("meeting"));
    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::error(QStringLiteral("Microphone unavailable")));
    settle();
    EXPECT_TRUE(texts(*view).contains(QStringLiteral("Error: Microphone unavailable")));
}

// Each row follows the state it shows, in place: the widgets the user sees stay the same objects.
TEST_F(MenuBarViewTest, RowsFollowTheirStateInPlace)
{
    auto view = makeView();
    const QPointer<QToolButton> tile = view->meetingTile();
    EXPECT_TRUE(texts(*view).contains(QStringLiteral("Sign in to Vesk")));

    session->account().setIsSignedIn(true);
    session->account().setUsageSummary(usageWithRemaining(0));
    settle();
    EXPECT_FALSE(texts(*view).contains(QStringLiteral("Sign in to Vesk")));
    EXPECT_TRUE(texts(*view).contains(QStringLiteral("Monthly recording limit reached.")));
    EXPECT_FALSE(view->meetingTile()->isEnabled());

    session->account().setUsageSummary(usageWithRemaining(3600));
    session->calendar().setCalendarConnected(true);
    session->calendar().setNextMeetingTitle(QStringLiteral("Design review"));
    session->calendar().setNextMeetingStart(QDateTime::currentDateTimeUtc().addSecs(10 * 60 - 10));
    session->calendar().setNextMeetingURL(QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")));
    settle();
    const std::optional<QString> line = session->calendar().meetingStatusText(false);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(texts(*view).contains(*line)) << texts(*view).join(" | ").toStdString();
    EXPECT_TRUE(texts(*view).contains(UpcomingMeetings::joinButtonLabel(*session->calendar().nextMeetingURL())));
    EXPECT_FALSE(texts(*view).contains(QStringLiteral("Monthly recording limit reached.")));
    EXPECT_TRUE(view->meetingTile()->isEnabled());

    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::recording());
    settle();
    EXPECT_EQ(view->meetingTile()->text(), QStringLiteral("Stop Meeting"));
    EXPECT_TRUE(texts(*view).contains(QStringLiteral("Recording")));
    EXPECT_TRUE(texts(*view).contains(QStringLiteral("Mic")));
    EXPECT_FALSE(texts(*view).contains(*line)) << "the calendar line gives way while recording";

    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::idle());
    settle();
    EXPECT_FALSE(texts(*view).contains(QStringLiteral("Mic")));
    EXPECT_EQ(view->meetingTile(), tile.data()) << "the tiles were made again instead of updated";
}

// While a meeting records, the session announces levels many times a second: the popover stays as it is, so its
// "…" menu opens and stays open, and only the meters move.
TEST_F(MenuBarViewTest, RecordingLeavesThePopoverAndItsMenuStanding)
{
    session->account().setIsSignedIn(true);
    TranscriptionSessionTestAccess::setStatus(*session, SessionStatus::recording());
    auto view = makeView();
    const QPointer<QMenu> menu = moreMenu(*view);
    const QPointer<QToolButton> tile = view->meetingTile();
    ASSERT_TRUE(menu);
    menu->popup(view->mapToGlobal(QPoint(0, 0)));
    settle();
    ASSERT_TRUE(menu->isVisible());
    for (int i = 1; i <= 20; ++i) {
        session->liveCapture().setMicAudioLevel(0.05f * float(i % 10));
        session->liveCapture().setSystemAudioLevel(0.04f * float(i % 7));
        session->liveCapture().setTranscriptionBacklogSeconds(i);
        settle();
        ASSERT_TRUE(menu) << "the menu was deleted with a rebuilt popover at level change " << i;
        EXPECT_TRUE(menu->isVisible()) << i;
    }
    EXPECT_EQ(view->meetingTile(), tile.data());
    AudioLevelIndicator* mic = levelIndicator(*view, QStringLiteral("Mic"));
    ASSERT_TRUE(mic);
    EXPECT_FLOAT_EQ(mic->level(), session->liveCapture().micAudioLevel());
    AudioLevelIndicator* system = levelIndicator(*view, QStringLiteral("System"));
    ASSERT_TRUE(system);
    EXPECT_FLOAT_EQ(system->level(), session->liveCapture().systemAudioLevel());
    // The popover and its open menu are windows of their own: a picture of each.
    saveArtefact(*view, QStringLiteral("walk"), QStringLiteral("popover-recording"));
    saveArtefact(*menu, QStringLiteral("walk"), QStringLiteral("popover-recording-more-menu-open"));
    menu->close();
}

// Each keystroke in the task card's title stores the draft in the session; the card stays, with its text and the
// keyboard focus.
TEST_F(MenuBarViewTest, TypingIntoTheTaskCardKeepsItsTextAndFocus)
{
    session->account().setIsSignedIn(true);
    class TaskCardPanes final : public MainWindowPanes {
    public:
        explicit TaskCardPanes(TranscriptionSession& session) : m_session(session) {}
        QWidget* createTaskCard() override { return new CreateTaskCard(m_session); }

    private:
        TranscriptionSession& m_session;
    } panes(*session);
    MenuBarServices withCard = services();
    withCard.panes = &panes;
    MenuBarView view(*session, withCard, [] {});
    view.show();
    view.taskTile()->click();
    settle();
    CreateTaskCard* card = view.findChild<CreateTaskCard*>();
    ASSERT_TRUE(card) << "the task tile shows the card beside the column";
    const QPointer<QLineEdit> title = card->titleField();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    title->setFocus();
    const QString typed = QStringLiteral("Follow up on the budget");
    for (const QChar c : typed) {
        QTest::keyClick(title.data(), c.toLatin1());
        settle();
        ASSERT_TRUE(title) << "the card was made again under the typing";
    }
    EXPECT_EQ(title->text(), typed);
    EXPECT_EQ(session->taskDraft().taskTitleDraft(), typed);
    EXPECT_TRUE(title->hasFocus());

    view.taskTile()->click();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view.findChild<CreateTaskCard*>()) << "Close Task removes the card";
}

// One rule decides the meeting button of the popover and of the main window's home pane: the session's.
TEST_F(MenuBarViewTest, MeetingTileTitleAndTheSessionsMeetingButtonRule)
{
    struct Case {
        SessionStatus status;
        bool signedIn;
        std::optional<qint64> remaining;
        QString title;
        bool disabled;
    };
    const Case cases[] = {
        {SessionStatus::loadingModel(), true, {}, QStringLiteral("Loading\u2026"), true},
        {SessionStatus::recording(), false, 0, QStringLiteral("Stop Meeting"), false},
        {SessionStatus::paused(), true, {}, QStringLiteral("Resume / End"), false},
        {SessionStatus::paused(), false, 0, QStringLiteral("Resume / End"), false},
        {SessionStatus::processing(), true, {}, QStringLiteral("Processing\u2026"), true},
        {SessionStatus::idle(), true, {}, QStringLiteral("Start Meeting"), false},
        {SessionStatus::idle(), true, 0, QStringLiteral("Start Meeting"), true},
        {SessionStatus::idle(), true, 1, QStringLiteral("Start Meeting"), false},
        {SessionStatus::idle(), false, {}, QStringLiteral("Start Meeting"), true},
        {SessionStatus::error(QStringLiteral("e")), true, 1, QStringLiteral("Start Meeting"), false},
        {SessionStatus::error(QStringLiteral("e")), true, -5, QStringLiteral("Start Meeting"), true},
    };
    for (const Case& c : cases) {
        session->account().setIsSignedIn(c.signedIn);
        session->account().setUsageSummary(c.remaining ? std::optional(usageWithRemaining(*c.remaining))
                                                       : std::nullopt);
        setStatus(c.status);
        EXPECT_EQ(meetingButtonTitle(c.status), c.title);
        EXPECT_EQ(session->isMeetingActionDisabled(), c.disabled) << c.title.toStdString() << " " << c.signedIn;
        auto view = makeView();
        EXPECT_EQ(view->meetingTile()->isEnabled(), !c.disabled) << c.title.toStdString();
    }
}

TEST(MenuBarViewRulesTable, UsageWarningAndBacklog)
{
    const std::tuple<SessionStatus, std::optional<qint64>, std::optional<QString>> usage[] = {
        {SessionStatus::recording(), 150, QStringLiteral("About 2 min left this month.")},
        {SessionStatus::recording(), 45, QStringLiteral("About 1 min left this month.")},
        {SessionStatus::recording(), 300, std::nullopt},
        {SessionStatus::idle(), 150, std::nullopt},
        {SessionStatus::idle(), 0, QStringLiteral("Monthly recording limit reached.")},
        {SessionStatus::recording(), std::nullopt, std::nullopt},
    };
    for (const auto& [status, remaining, text] : usage)
        EXPECT_EQ(usageWarningText(status, remaining), text) << status.label().toStdString();

    const std::tuple<bool, double, std::optional<int>> backlog[] = {
        {true, 61, 1}, {true, 150, 2}, {true, 60, std::nullopt}, {false, 600, std::nullopt}};
    for (const auto& [recording, seconds, minutes] : backlog) {
        const auto notice = backlogNotice(recording, seconds);
        ASSERT_EQ(notice.has_value(), minutes.has_value()) << seconds;
        if (minutes) {
            EXPECT_TRUE(notice->startsWith(QStringLiteral("About %1 min behind. ").arg(*minutes)));
        }
    }
}

TEST(MenuBarViewRulesTable, CalendarNotice)
{
    const QString error = QStringLiteral("Calendar sync failed");
    using enum CalendarConnection;
    EXPECT_EQ(calendarNotice(SessionStatus::recording(), notConnected, error),
              QStringLiteral("Google Calendar not connected in Vesk Planner."));
    for (const CalendarConnection connection : {connected, notKnownYet}) {
        EXPECT_EQ(calendarNotice(SessionStatus::idle(), connection, error), error);
        EXPECT_EQ(calendarNotice(SessionStatus::paused(), connection, error), error);
        EXPECT_EQ(calendarNotice(SessionStatus::recording(), connection, error), std::nullopt);
        EXPECT_EQ(calendarNotice(SessionStatus::idle(), connection, std::nullopt), std::nullopt);
    }
}

TEST_F(MenuBarViewTest, MoreMenuHoldsSettingsTheSharedUpdateCommandAndQuit)
{
    struct Case {
        const char* name;
        bool withUpdates;
        QStringList entries;
    };
    const Case cases[] = {
        {"with the update command", true, {"Settings\u2026", "Check for Updates\u2026", "", "Quit Vesk Assistant"}},
        {"without it", false, {"Settings\u2026", "", "Quit Vesk Assistant"}},
    };
    for (const Case& c : cases) {
        QAction checkForUpdates(QStringLiteral("Check for Updates\u2026"));
        MenuBarServices withCommand = services();
        if (c.withUpdates)
            withCommand.checkForUpdates = &checkForUpdates;
        MenuBarView view(*session, withCommand, [] {});
        view.show();
        settle();
        QMenu* more = moreMenu(view);
        ASSERT_TRUE(more) << c.name;
        QStringList entries;
        for (const QAction* action : more->actions())
            entries << action->text();
        EXPECT_EQ(entries, c.entries) << c.name;
        if (c.withUpdates) {
            EXPECT_TRUE(more->actions().contains(&checkForUpdates)) << "the tray must share the one command";
        }
    }
}

}  // namespace
}  // namespace vesk::test
