// What start-up binds to the meeting session, exercised through the same binding code the program uses: the
// popover's and the main window's meeting buttons act on the session, the launch's background start runs once
// however many windows appear, a reminder's "Start Recording" starts a meeting through the notification centre,
// the meeting window opens from the tray, the main window and the recording indicator, and the meeting window's
// services read the session, the stored history and the dictation service.
#include "ApplicationWiringFixture.h"
#include "Artefacts.h"
#include "WidgetFit.h"
#include "EventLoop.h"
#include "app/front/AppWindows.h"
#include "app/ApplicationDelegateHost.h"
#include "app/ports/AutostartLoginControl.h"
#include "app/desktop/DesktopIntegration.h"
#include "app/wiring/MeetingReminderWiring.h"
#include "app/tray/FloatingRecordingIndicatorController.h"
#include "app/mainwindow/MainWindowNavigation.h"
#include "app/mainwindow/MainWindowView.h"
#include "app/tray/MenuBarController.h"
#include "app/tray/MenuBarView.h"
#include "app/ApplicationCommands.h"
#include "app/ports/SessionMeetingActions.h"
#include "app/ports/SessionPanes.h"
#include "app/ports/SessionMeetingWindowServices.h"
#include "app/front/VeskAssistantAppDelegate.h"
#include "app/front/WindowOpener.h"
#include "companion/MeetingPrepStore.h"
#include "companion/views/ToastNotificationController.h"
#include "companion/views/ToastNotificationView.h"
#include "meeting/history/MeetingHistoryRecorder.h"
#include "meeting/transcript/FinalTranscriptChoice.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/live/MicSilenceWatchdog.h"
#include "meetingwindow/CreateTaskCard.h"
#include "meetingwindow/MeetingTranscriptPane.h"
#include "meetingwindow/TranscriptListView.h"
#include "meetingwindow/TranscriptWindowPages.h"
#include "meetingwindow/TranscriptWindowView.h"
#include "platform/MeetingReminderCategory.h"
#include "platform/linux/XdgAutostartEntry.h"
#include "TranscriptionSessionTestAccess.h"
#include "LinuxBackends.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

using namespace vesk;
using namespace std::chrono_literals;
using test::runTask;
using test::settle;

namespace {

// Never reaches a desktop: the delegate's answers are handed to it directly.
class NoNotifications final : public NotificationService {
public:
    QCoro::Task<std::optional<quint32>> post(NotificationRequest) override { co_return std::nullopt; }
    QCoro::Task<bool> serverAnswers() override { co_return false; }
};

QAbstractButton* buttonWithText(const QWidget& root, const QString& text)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The tray's launch with only the session's background start of what the program's runs.
class BackgroundStartLaunch final : public MenuBarLaunch {
public:
    explicit BackgroundStartLaunch(TranscriptionSession& session) : m_session(session) {}
    void startBackgroundServices() override { m_session.startBackgroundServices(); }

private:
    TranscriptionSession& m_session;
};

class SessionWiringTest : public test::ApplicationWiringTest {
protected:
    void SetUp() override
    {
        ApplicationWiringTest::SetUp();
        meetingWindow = std::make_unique<SessionMeetingWindowServices>(*session, &rig->service);
        windowServices.session = session.get();
        windowServices.navigation = &navigation;
        meetingActions = std::make_unique<SessionMeetingActions>(*session);
        panes = std::make_unique<SessionPanes>(*session, *meetingWindow);
        windowServices.meeting = meetingActions.get();
        windowServices.panes = panes.get();
        opener = std::make_unique<WindowOpener>();
        launch = std::make_unique<BackgroundStartLaunch>(*session);
        commands = std::make_unique<ApplicationCommands>(session->account(), *opener, navigation, *guard);
        opener->registerScene(QString::fromLatin1(WindowOpener::mainIdentifier),
                              [this] { return new MainWindowView(windowServices); });
        AppWindows::registerTranscriptScene(*opener, *session, *meetingWindow);
        AppWindows::bindIndicator(indicator, *opener);
        sessionWindows = std::make_unique<AppWindows::OpenerWindows>(*opener);
        SessionCompanions companions;
        companions.windows = sessionWindows.get();
        QObject::connect(&session->finisher(), &MeetingFinisher::meetingHistoryChanged, [this] { ++historyLoads; });
        session->wire({.companions = companions});
        AppWindows::linkSession(*session, navigation);
    }
    void TearDown() override
    {
        commands.reset();
        opener.reset();
        panes.reset();
        meetingWindow.reset();
        ApplicationWiringTest::TearDown();
    }

    MenuBarServices trayServices()
    {
        MenuBarServices services;
        services.launch = launch.get();
        services.meeting = meetingActions.get();
        services.commands = commands.get();
        services.panes = panes.get();
        return services;
    }
    MainWindowView* mainWindow() const
    {
        return qobject_cast<MainWindowView*>(opener->window(QString::fromLatin1(WindowOpener::mainIdentifier)));
    }
    // The meeting window the main window's Meeting section shows, when it shows one: the visible one, not an
    // earlier section's, hidden until its deletion comes round.
    TranscriptWindowView* embeddedMeetingWindow() const
    {
        MainWindowView* window = mainWindow();
        if (!window || window->selection() != MainWindowSection::meeting)
            return nullptr;
        for (TranscriptWindowView* view : window->findChildren<TranscriptWindowView*>())
            if (view->isVisibleTo(window))
                return view;
        return nullptr;
    }
    // Deletes the panes the main window gave up: posted from the test's own body, their deletion is never run by
    // settle(), so they would stay alive, hidden and still connected to the session.
    static void deletePanesGivenUp()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A start refused for want of the meeting model asks for the model set-up; the appearance of a window asks
    // for it too, so the flag is cleared once the window has appeared.
    void clearModelSetUpRequest()
    {
        settle();
        session->modelSetup().closeModelSetup();
        settle();
    }
    // A window's appearance starts the launch's background work, whose token read finds no stored token and
    // signs the session out whenever the keyring answers, which on a busy machine may be mid-test. The test
    // signs in once that read has answered, as a user who signs in after the launch, with the model set-up the
    // appearance asked for cleared.
    void signInAfterTheLaunchsTokenRead()
    {
        ASSERT_TRUE(test::waitUntil([&] {
            return session->didStartBackgroundServices() && !session->account().isCheckingSignIn();
        })) << "the appearance's background start never finished its token read";
        session->account().setIsSignedIn(true);
        clearModelSetUpRequest();
        ASSERT_TRUE(session->account().isSignedIn());
    }

    MainWindowNavigation navigation;
    MainWindowServices windowServices;
    FloatingRecordingIndicatorController indicator;
    std::unique_ptr<SessionMeetingWindowServices> meetingWindow;
    std::unique_ptr<SessionMeetingActions> meetingActions;
    std::unique_ptr<SessionPanes> panes;
    std::unique_ptr<BackgroundStartLaunch> launch;
    std::unique_ptr<ApplicationCommands> commands;
    std::unique_ptr<WindowOpener> opener;
    std::unique_ptr<AppWindows::OpenerWindows> sessionWindows;
    int historyLoads = 0;
};

}  // namespace

TEST_F(SessionWiringTest, ThePopoversMeetingTileStartsAndStopsTheSessionsMeeting)
{
    const MenuBarServices services = trayServices();
    MenuBarView view(*session, services, [] {});
    view.show();
    ASSERT_NO_FATAL_FAILURE(signInAfterTheLaunchsTokenRead());

    view.meetingTile()->click();
    ASSERT_TRUE(test::waitUntil([&] { return session->modelSetup().showWhisperModelSetup(); }))
        << "the tile's start never reached the session (no meeting model: it asks for the set-up)";
    EXPECT_EQ(session->status(), SessionStatus::idle());

    setStatus(SessionStatus::recording());
    ASSERT_TRUE(session->run().title().isEmpty());
    view.meetingTile()->click();
    settle();
    EXPECT_NE(session->status(), SessionStatus::recording()) << "the tile's stop never reached the session";
    EXPECT_TRUE(session->run().title().startsWith(QStringLiteral("Meeting \u2014 ")))
        << session->run().title().toStdString();
}

TEST_F(SessionWiringTest, TheMainWindowsMeetingTileStartsTheSessionsMeetingAndShowsTheMeetingWindow)
{
    opener->showMainWindow();
    ASSERT_NE(mainWindow(), nullptr);
    ASSERT_NO_FATAL_FAILURE(signInAfterTheLaunchsTokenRead());
    auto* tile = mainWindow()->findChild<QToolButton*>(QStringLiteral("tile-meeting"));
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(tile->isEnabled());

    tile->click();
    ASSERT_TRUE(test::waitUntil([&] { return session->modelSetup().showWhisperModelSetup(); }))
        << "the home tile's start never reached the session";
    TranscriptWindowView* meeting = embeddedMeetingWindow();
    ASSERT_NE(meeting, nullptr) << "the Meeting section shows no meeting window";
    EXPECT_TRUE(meeting->embedded());
}

TEST_F(SessionWiringTest, TheMeetingWindowOpensFromTheTrayTheMainWindowAndTheIndicator)
{
    // The tray: "Show Transcript" of a running meeting opens the main window at its Meeting section.
    setStatus(SessionStatus::recording());
    const MenuBarServices services = trayServices();
    MenuBarView view(*session, services, [] {});
    QAbstractButton* show = buttonWithText(view, QStringLiteral("Show Transcript"));
    ASSERT_NE(show, nullptr);
    show->click();
    settle();
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_TRUE(mainWindow()->isVisible());
    TranscriptWindowView* embedded = embeddedMeetingWindow();
    ASSERT_NE(embedded, nullptr);
    EXPECT_TRUE(embedded->embedded());

    // The recording indicator: the stand-alone window "Transcript", above ordinary windows.
    ASSERT_TRUE(indicator.openTranscript);
    indicator.openTranscript();
    settle();
    auto* transcript = qobject_cast<TranscriptWindowView*>(
        opener->window(QString::fromLatin1(WindowOpener::transcriptIdentifier)));
    ASSERT_NE(transcript, nullptr);
    EXPECT_FALSE(transcript->embedded());
    EXPECT_TRUE(transcript->isVisible());
    EXPECT_EQ(transcript->windowTitle(), QStringLiteral("Transcript"));
    EXPECT_EQ(transcript->size(), QSize(AppWindows::transcriptWindowWidth, AppWindows::transcriptWindowHeight));
    EXPECT_TRUE(transcript->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // A second tap brings the same window back rather than making another.
    transcript->close();
    indicator.openTranscript();
    EXPECT_EQ(opener->window(QString::fromLatin1(WindowOpener::transcriptIdentifier)), transcript);
    EXPECT_TRUE(transcript->isVisible());
    EXPECT_NE(embeddedMeetingWindow(), transcript) << "each place has its own meeting window";
}

TEST_F(SessionWiringTest, ASectionTheSessionAsksForIsShownByTheMainWindow)
{
    VeskCalendarEvent event;
    event.title = QStringLiteral("Design review");
    event.start = QStringLiteral("2026-12-12T15:00:00Z");
    windowServices.meeting->openMeetingPrep(event);
    settle();
    ASSERT_NE(mainWindow(), nullptr) << "the session's request did not bring the main window";
    EXPECT_TRUE(mainWindow()->isVisible());
    EXPECT_EQ(mainWindow()->selection(), MainWindowSection::meeting);
    EXPECT_EQ(session->windowRequests().pendingMainWindowSection(), std::nullopt) << "the request was not taken from the session";
}

// The main window at its default size on the Meeting section, after Stop with two banners (the finishing note or
// the incomplete-transcript sentence, and the quiet-microphone warning) and while recording with three: every
// banner shows whole, none behind a scroll bar, and the transcript keeps at least 160 px.
TEST_F(SessionWiringTest, AtTheDefaultSizeEveryBannerOfTheMeetingSectionShowsWholeAboveTheTranscript)
{
    constexpr int leastTranscriptHeight = 160;
    QList<TranscriptSegment> segments;
    for (int i = 0; i < 20; ++i) {
        TranscriptSegment line;
        line.speakerLabel = i % 2 ? QStringLiteral("Me") : QStringLiteral("Them");
        line.text = QStringLiteral("Line %1 of the meeting, said aloud.").arg(i);
        line.date = QDateTime::currentDateTimeUtc().addSecs(i);
        segments.append(line);
    }
    session->transcript().setSegments(segments);
    opener->showMainWindow();
    MainWindowView* window = mainWindow();
    ASSERT_NE(window, nullptr);
    window->resize(MainWindowView::minimumContentSize);
    window->setSelection(MainWindowSection::meeting);
    clearModelSetUpRequest();
    const QString quietMicrophone = *MicSilenceWatchdog::noticeWithWarning(std::nullopt);
    // A meeting recorded without the computer's sound whose microphone then went quiet: the longest notice.
    const QString quietMicrophoneOnly =
        *MicSilenceWatchdog::noticeWithWarning(MeetingTexts::microphoneOnly + MeetingTexts::systemAudioHint);
    const struct {
        const char* name;
        const char* artefact;
        SessionStatus status;
        QString message;
        QString notice;
        double backlogSeconds;
        int banners;
    } cases[] = {
        {"finishing after Stop", "finishing", SessionStatus::processing(), MeetingTexts::finishingTranscript,
         quietMicrophone, 0, 2},
        // Several lines each at this width: together taller than a strip sized for two one-line banners.
        {"incomplete after Stop", "incomplete", SessionStatus::processing(), FinalTranscriptChoice::incompleteSentence,
         quietMicrophoneOnly, 0, 2},
        {"recording", "recording", SessionStatus::recording(), FinalTranscriptChoice::incompleteSentence,
         quietMicrophone, 600, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setStatus(c.status);
        session->run().setProcessingStatusMessage(c.message);
        session->run().setSystemAudioNotice(c.notice);
        session->liveCapture().setTranscriptionBacklogSeconds(c.backlogSeconds);
        settle();
        ASSERT_EQ(window->size(), MainWindowView::minimumContentSize);
        TranscriptWindowView* meeting = embeddedMeetingWindow();
        ASSERT_NE(meeting, nullptr);
        MeetingTranscriptPane& pane = meeting->pages().meetingPane();
        QScrollArea* strip = pane.bannerStrip();
        const QList<QFrame*> banners =
            strip->widget()->findChildren<QFrame*>(QStringLiteral("statusBanner"), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(banners.size(), c.banners);
        EXPECT_EQ(strip->verticalScrollBar()->maximum(), 0) << "a banner lies behind the strip's scroll bar";
        for (const QFrame* banner : banners) {
            const QRect shown(banner->mapTo(strip->viewport(), QPoint()), banner->size());
            EXPECT_TRUE(strip->viewport()->rect().contains(shown))
                << banner->findChild<QLabel*>(QStringLiteral("bannerText"))->text().toStdString() << " is not shown whole";
        }
        const int transcriptHeight = pane.transcriptList().height();
        EXPECT_GE(transcriptHeight, leastTranscriptHeight);
        RecordProperty(std::string("transcriptHeight-") + c.artefact, transcriptHeight);
        const QStringList faults = test::widgetsThatDoNotFit(pane);
        EXPECT_TRUE(faults.isEmpty()) << test::fitReport(faults).toStdString();
        test::saveArtefact(*window, QStringLiteral("walk"),
                           QStringLiteral("main-window-meeting-%1-banners-%2").arg(c.banners).arg(QLatin1String(c.artefact)));
    }
}

// Home's "Prep" takes the user to the Meeting section with the meeting's sheet open there, whatever else is about:
// the stand-alone meeting window opened before (which stays without the sheet), a finished meeting on show in the
// Meeting section. The panes of earlier rows are deleted before each row, so none of them can take the sheet.
TEST_F(SessionWiringTest, HomesPrepOpensTheSheetWhereItTakesTheUser)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const VeskCalendarEvent design{QStringLiteral("Design review"), now.addSecs(600).toString(Qt::ISODate),
                                   now.addSecs(2400).toString(Qt::ISODate), {}, std::nullopt};
    const QString key = design.start + QStringLiteral("|Design review");
    VeskCalendarEventResponse calendar;
    calendar.next_event = design;
    calendar.upcoming_events = QList<VeskCalendarEvent>{design};

    MeetingHistorySnapshot finished;
    finished.meetingID = QStringLiteral("0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9");
    finished.transcriptTitle = QStringLiteral("Planning");
    finished.sessionRecordedAt = now.addSecs(-3600);
    finished.accumulatedActiveDuration = 600;
    TranscriptSegment said;
    said.text = QStringLiteral("we ship on Friday");
    said.speakerLabel = QStringLiteral("Me");
    said.date = now.addSecs(-3000);
    finished.segments = {said};
    ASSERT_TRUE(MeetingHistoryRecorder::save(finished, false, std::nullopt).has_value());

    struct Row {
        const char* what;
        std::function<void()> before;
    };
    const Row rows[] = {
        {"nothing else open", [] {}},
        {"a finished meeting on show", [&] { meetingWindow->openHistoryMeeting(*finished.meetingID); }},
        {"the meeting window opened before",
         [&] {
             indicator.openTranscript();
             settle();
             if (QWidget* transcript = opener->window(QString::fromLatin1(WindowOpener::transcriptIdentifier)))
                 transcript->close();
         }},
    };
    const auto standAloneWindow = [&] {
        return qobject_cast<TranscriptWindowView*>(opener->window(QString::fromLatin1(WindowOpener::transcriptIdentifier)));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        opener->showMainWindow();
        ASSERT_NE(mainWindow(), nullptr);
        row.before();
        navigation.setPendingMainWindowSection(MainWindowSection::home);
        settle();
        deletePanesGivenUp();
        ASSERT_EQ(mainWindow()->selection(), MainWindowSection::home);
        ASSERT_TRUE(mainWindow()->findChildren<TranscriptWindowView*>().isEmpty())
            << "an earlier meeting pane outlived its section";
        // The windows' own fetches of the calendar (signed out, they find none) may answer late: the calendar is
        // given again until Home shows the meeting.
        QPushButton* prep = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            session->calendar().updateUpcomingMeetings(calendar);
            settle();
            // The panes of earlier sections may linger, hidden, until their deletion comes round.
            for (QPushButton* button : mainWindow()->findChildren<QPushButton*>(QStringLiteral("prepButton")))
                if (button->isVisibleTo(mainWindow()))
                    prep = button;
            return prep != nullptr;
        })) << "Home shows no upcoming meeting with its Prep button";

        prep->click();
        const auto sheetShown = [&] {
            TranscriptWindowView* meeting = embeddedMeetingWindow();
            return meeting && meeting->editingPrepEventKey() == std::optional(key)
                   && meeting->pages().shownMode() == MeetingContentMode::prepEditor;
        };
        EXPECT_TRUE(test::waitUntil(sheetShown)) << "the Meeting section does not show the sheet";
        test::settle();
        EXPECT_TRUE(sheetShown()) << "the sheet did not stay";
        if (TranscriptWindowView* standAlone = standAloneWindow()) {
            EXPECT_EQ(standAlone->editingPrepEventKey(), std::nullopt) << "the stand-alone window took the sheet";
            EXPECT_NE(standAlone->pages().shownMode(), MeetingContentMode::prepEditor);
        }
        if (TranscriptWindowView* meeting = embeddedMeetingWindow())
            meeting->closePrepEditor();
    }
}

TEST_F(SessionWiringTest, TheBackgroundStartRunsOnceWhateverAsksForIt)
{
    MenuBarController controller(&indicator);
    controller.setup(*session, trayServices());
    ASSERT_TRUE(test::waitUntil([&] { return session->didStartBackgroundServices(); }))
        << "the tray's set-up did not start the background services";
    MenuBarView popover(*session, trayServices(), [] {});
    popover.show();
    opener->showMainWindow();
    settle();
    runTask(windowServices.meeting->prepareOnAppear());
    EXPECT_EQ(historyLoads, 1);
}

TEST_F(SessionWiringTest, AReminderAnswersStartRecordingThroughTheSession)
{
    NoNotifications notifications;
    ToastNotificationController toast;
    ApplicationDelegateHost host(toast, {});
    VeskAssistantAppDelegate delegate(notifications, *opener, host);
    NotificationRequest reminder;
    reminder.category = QString::fromLatin1(MeetingReminderCategory::identifier);
    // A meeting ahead: a reminder of one that is over starts nothing.
    const QString start = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
    reminder.userInfo = {{QStringLiteral("meetingTitle"), QStringLiteral("  Design review ")},
                         {QStringLiteral("meetingStart"), start}};

    // Signed out, the session starts nothing.
    delegate.handleResponse(reminder, QString::fromLatin1(MeetingReminderCategory::startRecordingAction));
    settle();
    EXPECT_TRUE(session->run().title().isEmpty());
    EXPECT_FALSE(session->modelSetup().showWhisperModelSetup());

    session->account().setIsSignedIn(true);
    delegate.handleResponse(reminder, QString::fromLatin1(MeetingReminderCategory::startRecordingAction));
    ASSERT_TRUE(test::waitUntil([&] { return session->modelSetup().showWhisperModelSetup(); }))
        << "the reminder's start never reached the session's meeting start";
    // Without the meeting model the start is refused, and a refused start leaves the meeting's name alone.
    EXPECT_TRUE(session->run().title().isEmpty()) << session->run().title().toStdString();
}

// The reminders as start-up wires them: the toast and the reminders read the state of a meeting's sheet from the
// prep store, the toast's "Open Prep" opens the main window's Meeting section at that sheet, and its "Start
// Recording" reaches the session's meeting start.
TEST_F(SessionWiringTest, TheMeetingToastReadsTheStoredSheetAndItsButtonsReachTheSession)
{
    NoNotifications notifications;
    ToastNotificationController& toast = ToastNotificationController::shared();
    ApplicationDelegateHost host(toast, {});
    VeskAssistantAppDelegate delegate(notifications, *opener, host);
    SessionCompanions companions;
    companions.windows = sessionWindows.get();
    MeetingReminderWiring wiring(delegate, *session, companions, test::linuxWakeMonitor());
    ASSERT_NE(companions.reminders, &MeetingRemindersLink::none());
    session->wire({.companions = companions});

    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto event = [&](const QString& title, qint64 secondsAhead) {
        return VeskCalendarEvent{title, now.addSecs(secondsAhead).toString(Qt::ISODate),
                                 now.addSecs(secondsAhead + 1800).toString(Qt::ISODate), {}, std::nullopt};
    };
    const VeskCalendarEvent planning = event(QStringLiteral(" Planning "), 45);
    MeetingPrep sheet = MeetingPrepStore::prepForEvent(planning, MeetingPrepTemplateID::blank);
    sheet.notes = QStringLiteral("Bring the numbers");
    MeetingPrepStore::save(sheet);

    companions.reminders->notifyImminentMeeting(planning, now);
    settle();
    ASSERT_TRUE(toast.isShown());
    EXPECT_EQ(toast.view()->bodyLabel()->text(), QStringLiteral("Planning \u00B7 Prep in progress"));
    EXPECT_EQ(toast.view()->secondaryButton()->text(), QStringLiteral("Open Prep"));
    toast.view()->secondaryButton()->click();
    settle();
    EXPECT_FALSE(toast.isShown());
    ASSERT_NE(mainWindow(), nullptr) << "Open Prep did not bring the main window";
    EXPECT_TRUE(mainWindow()->isVisible());
    TranscriptWindowView* meeting = embeddedMeetingWindow();
    ASSERT_NE(meeting, nullptr) << "the main window is not at its Meeting section";
    // The window opens the sheet once it has appeared and read the calendar.
    EXPECT_TRUE(test::waitUntil([&] { return meeting->editingPrepEventKey() == std::optional(sheet.id); }))
        << "the sheet is not open";

    // A reminder scheduled ahead carries the stored sheet's state too.
    const VeskCalendarEvent later{planning.title, now.addSecs(3600).toString(Qt::ISODate), planning.end, {},
                                  std::nullopt};
    MeetingPrep laterSheet = MeetingPrepStore::prepForEvent(later, MeetingPrepTemplateID::blank);
    laterSheet.notes = QStringLiteral("Numbers");
    laterSheet.links = {QStringLiteral("https://docs.example/plan")};
    MeetingPrepStore::save(laterSheet);
    runTask(companions.reminders->scheduleMeetingReminders({later}));
    const QList<PendingReminder> pending = wiring.reminders().pendingRequests().pending();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.constFirst().request.body, QStringLiteral("Planning \u00B7 Prep ready"));

    // Without a sheet the toast offers to add one; its start reaches the session (refused here for want of the
    // meeting model, which it then asks for).
    ASSERT_NO_FATAL_FAILURE(signInAfterTheLaunchsTokenRead());
    wiring.reminders().notifyImminentMeeting(event(QStringLiteral("Retro"), 30), now);
    settle();
    ASSERT_TRUE(toast.isShown());
    EXPECT_EQ(toast.view()->secondaryButton()->text(), QStringLiteral("Add Prep"));
    toast.view()->primaryButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return session->modelSetup().showWhisperModelSetup(); }))
        << "the toast's start never reached the session's meeting start";
    EXPECT_FALSE(toast.isShown());
}

// A bare window manager runs no notification server: a reminder still falls due on the program's timer, and the
// program's toast shows it (the program is not in front here).
TEST_F(SessionWiringTest, WithoutANotificationServerADueReminderShowsAsTheToast)
{
    NoNotifications notifications;
    ToastNotificationController& toast = ToastNotificationController::shared();
    toast.dismiss();
    ApplicationDelegateHost host(toast, {});
    VeskAssistantAppDelegate delegate(notifications, *opener, host);
    SessionCompanions companions;
    MeetingReminderWiring wiring(delegate, *session, companions, test::linuxWakeMonitor());

    // Its minute comes a few seconds from now on the user's clock; it is scheduled, not announced at once.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const VeskCalendarEvent review{QStringLiteral("Budget review"), now.addSecs(63).toString(Qt::ISODate),
                                   now.addSecs(1800).toString(Qt::ISODate), {}, std::nullopt};
    runTask(companions.reminders->scheduleMeetingReminders({review}));
    settle();
    ASSERT_EQ(wiring.reminders().pendingRequests().pending().size(), 1) << "not scheduled without a server";
    EXPECT_FALSE(toast.isShown());
    // The alarm's waits run on the test's clock and it reads the user's clock after each: both move on.
    ASSERT_TRUE(test::waitUntil([&] {
        advance(1s);
        return toast.isShown();
    }, 60s)) << "the reminder never showed";
    EXPECT_EQ(toast.view()->titleLabel()->text(), QStringLiteral("Meeting in 1 min"));
    EXPECT_EQ(toast.view()->bodyLabel()->text(), QStringLiteral("Budget review \u00B7 No prep yet"));
    EXPECT_EQ(toast.view()->primaryButton()->text(), QStringLiteral("Start Recording"));
    EXPECT_TRUE(wiring.reminders().pendingRequests().pending().isEmpty());
    toast.dismiss();
}

TEST_F(SessionWiringTest, TheMeetingWindowsHistoryIsTheSessionsAndItsActionsActOnIt)
{
    MeetingHistorySnapshot meeting;
    meeting.meetingID = QStringLiteral("6F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0");
    meeting.transcriptTitle = QStringLiteral("Planning");
    meeting.sessionRecordedAt = QDateTime::currentDateTimeUtc();
    meeting.accumulatedActiveDuration = 90;
    TranscriptSegment segment;
    segment.text = QStringLiteral("hello there");
    segment.speakerLabel = QStringLiteral("You");
    segment.date = QDateTime::currentDateTimeUtc();
    meeting.segments = {segment};
    ASSERT_TRUE(MeetingHistoryRecorder::save(meeting, false, std::nullopt).has_value());
    const QString id = *meeting.meetingID;

    // Loading reads the store into the session, which tells the window.
    QSignalSpy historyChanges(meetingWindow.get(), &MeetingWindowServices::meetingHistoryChanged);
    const QList<MeetingHistoryItem> loaded = runTask(meetingWindow->loadHistoryEntries());
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.constFirst().id, id);
    EXPECT_EQ(loaded.constFirst().title, QStringLiteral("Planning"));
    EXPECT_EQ(loaded.constFirst().previewText, QStringLiteral("hello there"));
    EXPECT_EQ(meetingWindow->meetingHistory(), loaded);
    EXPECT_EQ(session->finisher().meetingHistory().size(), 1);
    EXPECT_FALSE(historyChanges.isEmpty());

    // Opening shows the saved meeting; deleting removes it from the session's list.
    meetingWindow->openHistoryMeeting(id);
    EXPECT_EQ(session->viewingHistoryMeetingID(), std::optional(id));
    EXPECT_EQ(session->run().title(), QStringLiteral("Planning"));
    meetingWindow->deleteHistoryMeeting(id);
    EXPECT_EQ(session->viewingHistoryMeetingID(), std::nullopt);
    EXPECT_TRUE(meetingWindow->meetingHistory().isEmpty());
    EXPECT_FALSE(MeetingHistoryStore::entry(id).has_value());
}

TEST_F(SessionWiringTest, TheMeetingWindowFollowsTheDictationsBusyState)
{
    QSignalSpy busyChanges(meetingWindow.get(), &MeetingWindowServices::dictationBusyChanged);
    EXPECT_FALSE(meetingWindow->isDictationBusy());
    script->answers = {test::ScriptedAnswer::text(QStringLiteral("a note"))};
    ASSERT_NO_FATAL_FAILURE(dictate(5));
    EXPECT_TRUE(meetingWindow->isDictationBusy());
    EXPECT_FALSE(busyChanges.isEmpty());
}

TEST_F(SessionWiringTest, TheMeetingWindowsClientsPrepsAndRecordLinkComeFromTheSession)
{
    session->taskDraft().setWorkspaces({VeskWorkspace{"ws-1", "me", "Me", "personal"}});
    session->taskDraft().setSelectedWorkspacePickerID(QStringLiteral("ws-1"));
    session->taskDraft().setClients({VeskClientOption{"stale", "Stale", std::nullopt}});
    runTask(meetingWindow->loadMeetingClients());
    // A workspace without clients needs no request: an empty, loaded list.
    EXPECT_TRUE(session->taskDraft().clients().isEmpty());
    EXPECT_EQ(session->taskDraft().clientsLoadState(), SessionLoadState::loaded());

    TranscriptionSessionTestAccess::setPendingPrepEventKey(*session, QStringLiteral("key-1"));
    meetingWindow->deleteMeetingPrep(QStringLiteral("key-1"));
    EXPECT_EQ(session->windowRequests().pendingPrepEventKey(), std::nullopt);

    // The synced record's link is the session's, on the given base address only.
    EXPECT_EQ(meetingWindow->syncedRecordURL(QStringLiteral("https://vesk.example")), std::nullopt);
    TranscriptionSessionTestAccess::setSyncState(*session, SessionSyncState::success(QStringLiteral("rec-1"), QStringLiteral("/app/meetings/rec-1")));
    EXPECT_EQ(meetingWindow->syncedRecordURL(QStringLiteral("https://vesk.example")),
              QUrl(QStringLiteral("https://vesk.example/app/meetings/rec-1")));
    // The sync is the session's: a meeting still recording is stopped first.
    setStatus(SessionStatus::recording());
    runTask(meetingWindow->syncTranscript(false));
    EXPECT_FALSE(session->isRecording()) << "the sync did not reach the session";
}

TEST_F(SessionWiringTest, TheSessionsLaunchAtLoginSwitchWritesTheAutostartEntry)
{
    XdgAutostartEntry entry(DesktopIntegration::desktopEntry(QStringLiteral("/usr/bin/vesk-assistant")));
    AutostartLoginControl control(entry);
    SessionCompanions companions;
    companions.launchAtLogin = &control;
    session->wire({.companions = std::move(companions)});
    EXPECT_FALSE(session->launchAtLogin().launchAtLoginEnabled());

    session->launchAtLogin().switchLaunchAtLogin(true);
    EXPECT_TRUE(session->launchAtLogin().launchAtLoginEnabled());
    EXPECT_FALSE(session->launchAtLogin().launchAtLoginRequiresApproval());
    EXPECT_TRUE(QFile::exists(entry.path()));
    session->launchAtLogin().switchLaunchAtLogin(false);
    EXPECT_FALSE(session->launchAtLogin().launchAtLoginEnabled());
    EXPECT_FALSE(QFile::exists(entry.path()));
}

TEST_F(SessionWiringTest, TheTaskFormShowsBesideThePopoverAndInTheMainWindowsSheet)
{
    session->account().setIsSignedIn(true);
    session->taskDraft().setShowCreateTaskSheet(true);
    const MenuBarServices services = trayServices();
    MenuBarView popover(*session, services, [] {});
    popover.show();
    settle();
    EXPECT_NE(popover.findChild<CreateTaskCard*>(), nullptr) << "no task form beside the popover";

    opener->showMainWindow();
    settle();
    EXPECT_NE(mainWindow()->findChild<CreateTaskCard*>(), nullptr) << "no task form in the main window's sheet";
}
