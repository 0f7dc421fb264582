#include "app/Application.h"

#include "app/wiring/ActivityWiring.h"
#include "app/front/AppIcon.h"
#include "app/front/AppWindows.h"
#include "app/updates/AppcastUpdater.h"
#include "app/ApplicationDelegateHost.h"
#include "app/ApplicationWork.h"
#include "app/ports/AutostartLoginControl.h"
#include "app/updates/CheckForUpdatesAction.h"
#include "app/desktop/DesktopIntegration.h"
#include "app/tray/FloatingRecordingIndicatorController.h"
#include "app/instance/HandOffQueue.h"
#include "app/desktop/LinuxPlatform.h"
#include "app/mainwindow/MainWindowNavigation.h"
#include "app/mainwindow/MainWindowServices.h"
#include "app/mainwindow/MainWindowView.h"
#include "app/tray/MenuBarController.h"
#include "app/tray/MenuBarViewRules.h"
#include "app/desktop/NotificationServerPermission.h"
#include "app/wiring/NotesWiring.h"
#include "app/ProcessExit.h"
#include "app/QuitGuard.h"
#include "app/QuitProgressWindow.h"
#include "app/ApplicationCommands.h"
#include "app/ApplicationLaunch.h"
#include "app/ApplicationPanes.h"
#include "app/ports/SessionMeetingActions.h"
#include "app/ports/SessionDictationAdapter.h"
#include "app/ports/SessionMeetingWindowServices.h"
#include "app/wiring/ScreenRecordingWiring.h"
#include "app/instance/SingleInstance.h"
#include "app/ports/SpeakerModelAdapter.h"
#include "app/mainwindow/TodayStore.h"
#include "app/front/VeskAssistantAppDelegate.h"
#include "app/front/WindowOpener.h"
#include "app/wiring/MeetingReminderWiring.h"
#include "companion/MeetingCoachCompanion.h"
#include "companion/views/ToastNotificationController.h"
#include "config/LegacyIdentityMigration.h"
#include "core/AppIdentity.h"
#include "core/AppPaths.h"
#include "core/NetworkSession.h"
#include "dictation/assembly/DictationAssembly.h"
#include "dictation/desktop/DictationTypingNudgeController.h"
#include "app/ports/CompanionMeetingCoach.h"
#include "app/ports/CompanionMeetingPreparation.h"
#include "meeting/session/TranscriptionSession.h"
#include "platform/linux/FreedesktopNotificationService.h"
#include "platform/linux/LinuxSessionEndMonitor.h"
#include "platform/linux/PortalColorScheme.h"
#include "platform/linux/XdgAutostartEntry.h"
#include "service/VeskRecorderAPI.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"
#include "speech/whisper/WhisperRecognizerFactory.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QUrl>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Tests point a second launch at their own listener; users never set this.
QString instanceSocketPath()
{
    const QString overridden = qEnvironmentVariable("VESK_INSTANCE_SOCKET");
    return overridden.isEmpty() ? SingleInstance::defaultSocketPath() : overridden;
}

QList<QUrl> handedURLs(const QStringList& arguments)
{
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        const QUrl url(argument);
        if (url.isValid() && DesktopIntegration::urlSchemes().contains(url.scheme().toLower()))
            urls.append(url);
    }
    return urls;
}

// The commands Linux has no application menu for: the main window's menu bar and the tray popover's menu both
// show them.
struct AppCommands {
    QAction* settings = nullptr;
    QAction* checkForUpdates = nullptr;
    QAction* quit = nullptr;
};

// The main window with the menu of the commands above its content; `registerScenes` runs each time it is shown.
MainWindowView* makeMainWindow(const MainWindowServices& services, const AppCommands& commands,
                               const std::function<void()>& registerScenes)
{
    auto* window = new MainWindowView(services);
    QObject::connect(window, &MainWindowView::appearing, window, registerScenes);
    auto* menuBar = new QMenuBar(window);
    QMenu* menu = menuBar->addMenu(QString::fromLatin1(AppIdentity::displayName));
    menu->addAction(commands.settings);
    menu->addAction(commands.checkForUpdates);
    menu->addSeparator();
    menu->addAction(commands.quit);
    window->layout()->setMenuBar(menuBar);
    return window;
}

}  // namespace

int runApplication(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(AppIdentity::dataFolderName));
    QApplication::setApplicationDisplayName(QString::fromLatin1(AppIdentity::displayName));
    QApplication::setApplicationVersion(QStringLiteral(VESK_APP_VERSION));
    QApplication::setDesktopFileName(QString::fromLatin1(AppIdentity::desktopFileName));
    QApplication::setWindowIcon(appIcon());
    const QStringList arguments = QApplication::arguments().mid(1);

    const QString socketPath = instanceSocketPath();
    SingleInstance instance(socketPath);
    if (!instance.listen())
        return SingleInstance::sendToPrimary(socketPath, arguments) ? 0 : 1;
    // From here on no hand-off may be lost: those that arrive before the delegate exists wait in the queue.
    HandOffQueue handOffs;
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &handOffs, &HandOffQueue::enqueue);

    DesktopIntegration::install(QApplication::applicationFilePath());
    // Settings, folders and the token of the former identity are carried over before anything reads them.
    LegacyIdentityMigration::runIfNeeded();
    // Earlier versions made the folders of meetings, notes and recordings readable by others, and a write killed
    // before its rename left its temporary file, which nothing else would ever remove.
    AppPaths::tidyOurFiles();
    // Closing the last window leaves the program running, tray or not: the tray, a second launch or a
    // notification brings it back, and only Quit ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    // The desktop services, chosen once: everything made below borrows them, and they outlive it all.
    LinuxPlatform platform;
    // The recogniser, the speaker models and the engines are shared by meetings, dictation and notes.
    auto recognizers = std::make_shared<WhisperRecognizerFactory>();
    auto speakerModels = std::make_shared<SpeakerModelAdapter>();
    SpeechEngines::install({recognizers, speakerModels, {}});
    // The today pane's store outlives the session; the windows are handed it below.
    TodayStore today;
    // The session observes the application notifications itself: sign-in callbacks, reminder answers and the
    // program coming to the front reach it through the notification centre.
    // Reviews of finished meetings: by the model the settings name on a model server on this computer, else
    // rule-based. The coach outlives the session, which may still be awaiting a review when it ends.
    MeetingCoachCompanion meetingCoach;
    CompanionMeetingCoach coachLink(meetingCoach);
    CompanionMeetingPreparation preparationLink;
    TranscriptionSession session(recognizers, speakerModels, platform.audio(), platform.sleepInhibitor());

    const DictationAssembly::Platform dictationDesktop{
        platform.accessibility(), platform.windows(),  platform.keys(),  platform.wakeMonitor(),
        platform.sounds(),        platform.keyboard(), platform.audio(), DictationTypingNudgeController::shared()};
    DictationAssembly dictation(VeskRecorderAPI::shared(), dictationDesktop);
    SessionMeetingWindowServices meetingWindow(session, &dictation.service());
    // Quick notes: the note session, its panel and the queue the windows and the tray show.
    NotesWiring notes(session, dictation.service(), platform.audio(), platform.windows());
    auto dictationSession = std::make_shared<SessionDictationAdapter>(session, notes.noteSession());

    // Every way out goes through the guard, so a meeting or a dictation in progress is finished first.
    ApplicationWork work(session, dictation.service());
    QuitGuard quitGuard(work);
    LinuxSessionEndMonitor sessionEnd;
    quitGuard.watch(sessionEnd);
    QuitProgressWindow quitProgress(quitGuard, work);

    FreedesktopNotificationService notifications;
    // The tray icon follows the desktop's light or dark preference.
    PortalColorScheme colorScheme(QDBusConnection::sessionBus());
    // Section requests outlive any one main window; the windows the opener owns end before it.
    MainWindowNavigation navigation;
    WindowOpener opener;
    ApplicationDelegateHost host(ToastNotificationController::shared(), [&dictation] { dictation.restoreFnKeyBehavior(); });
    VeskAssistantAppDelegate delegate(notifications, opener, host);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &VeskAssistantAppDelegate::applicationWillTerminate);
    // Requests still under way end with the program rather than leaving their callers suspended.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { NetworkSession::abortTransfers(); });

    AppcastUpdater updater(QStringLiteral(VESK_APP_VERSION));
    XdgAutostartEntry autostart(DesktopIntegration::desktopEntry(QApplication::applicationFilePath()));
    AutostartLoginControl launchAtLogin(autostart);
    NotificationServerPermission reminderPermission(notifications);

    AppWindows::OpenerWindows sessionWindows(opener);
    SessionCompanions companions;
    MeetingReminderWiring meetingReminders(delegate, session, companions, platform.wakeMonitor());
    companions.coach = &coachLink;
    companions.launchAtLogin = &launchAtLogin;
    companions.reminderPermission = &reminderPermission;
    companions.windows = &sessionWindows;
    ActivityWiring activity(session, notes.queue(),
                            ActivityWiring::Sources::desktop(platform.applications(), platform.accessibility()));
    companions.preparation = &preparationLink;
    // A meeting does not start while a dictation listens, transcribes or loads its model.
    session.wire({.companions = companions, .isDictationBusy = [&dictation] { return dictation.service().isBusy(); }});
    AppWindows::linkSession(session, navigation);

    // The commands end before the updater they call and the windows that show them.
    QObject commandOwner;
    AppCommands commands;
    commands.settings = new QAction(QObject::tr("Settings\u2026"), &commandOwner);
    commands.settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QObject::connect(commands.settings, &QAction::triggered, &opener,
                     [open = AppWindows::mainWindowOpener(opener, navigation)] {
                         open(QString::fromLatin1(MenuBarViewRules::settingsSection));
                     });
    commands.checkForUpdates = new CheckForUpdatesAction(updater, nullptr, &commandOwner);
    commands.quit = new QAction(QObject::tr("Quit Vesk Assistant"), &commandOwner);
    commands.quit->setShortcut(QKeySequence::Quit);
    QObject::connect(commands.quit, &QAction::triggered, &quitGuard, &QuitGuard::requestQuit);

    // The main window's and the tray's ports, each made once over the object that serves it.
    ScreenRecordingWiring screenRecording(opener, navigation, platform.audio(), platform.mediaProbe(),
                                          platform.takeDecoder(), platform.takeTrimmer());
    SessionMeetingActions meetingActions(session);
    ApplicationPanes panes({session, meetingWindow, today, screenRecording, activity.service(), dictation});
    today.attachTo(session);
    MainWindowServices windowServices;
    screenRecording.attach(windowServices);
    windowServices.session = &session;
    windowServices.navigation = &navigation;
    windowServices.activity = &activity.state();
    windowServices.dictationHistory = &dictation.history();
    windowServices.notes = &notes.queue();
    windowServices.today = &today;
    windowServices.meeting = &meetingActions;
    windowServices.panes = &panes;
    // Registering again keeps an open window: it only renews how the scenes are made. The recording indicator's
    // tap is bound again with them. The main window registers them again each time it is shown.
    std::function<void()> registerScenes;
    registerScenes = [&opener, &windowServices, &session, &meetingWindow, &registerScenes, commands] {
        opener.registerScene(QString::fromLatin1(WindowOpener::mainIdentifier), [&windowServices, &registerScenes, commands] {
            return makeMainWindow(windowServices, commands, registerScenes);
        });
        AppWindows::registerTranscriptScene(opener, session, meetingWindow);
        AppWindows::bindIndicator(FloatingRecordingIndicatorController::shared(), opener);
    };
    registerScenes();

    ApplicationLaunch trayLaunch(session, dictation.service(), dictationSession);
    ApplicationCommands trayCommands(session.account(), opener, navigation, quitGuard);
    MenuBarServices trayServices;
    trayServices.launch = &trayLaunch;
    trayServices.meeting = &meetingActions;
    trayServices.commands = &trayCommands;
    trayServices.panes = &panes;
    trayServices.notes = &notes.queue();
    trayServices.tracking = &activity.state();
    trayServices.checkForUpdates = commands.checkForUpdates;
    trayServices.colorScheme = &colorScheme;
    // The tray is set up once the event loop runs, after the rest of the start-up below (the main window first);
    // the dictation hand-off and the warm-up run in it.
    QMetaObject::invokeMethod(
        &session, [&session, trayServices] { MenuBarController::shared().setup(session, trayServices); },
        Qt::QueuedConnection);

    opener.open(QString::fromLatin1(WindowOpener::mainIdentifier));
    delegate.applicationDidFinishLaunching();
    delegate.openURLs(handedURLs(arguments));
    handOffs.startDelivery([&delegate, open = AppWindows::mainWindowOpener(opener, navigation)](const QStringList& received) {
        const QList<QUrl> urls = handedURLs(received);
        // Launching the program again asks for its main window, whatever else of it is on screen.
        if (urls.isEmpty())
            open(std::nullopt);
        else
            delegate.openURLs(urls);
    });
    const int status = app.exec();
    // Before anything made above is torn down: the engine threads still computing for the finishing of a quit
    // that gave up end first.
    return ProcessExit::afterEventLoop(status);
}

}  // namespace vesk
