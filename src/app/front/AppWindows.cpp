#include "app/front/AppWindows.h"

#include "app/tray/FloatingRecordingIndicatorController.h"
#include "app/mainwindow/MainWindowNavigation.h"
#include "app/mainwindow/MainWindowSection.h"
#include "app/front/WindowOpener.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/TranscriptWindowView.h"
#include "platform/ScreenPlacement.h"

#include <QCursor>
#include <QPointer>

namespace vesk::AppWindows {

QWidget* makeTranscriptWindow(TranscriptionSession& session, MeetingWindowServices& services)
{
    auto* window = new TranscriptWindowView(session, services, false);
    window->setWindowTitle(QString::fromLatin1(WindowOpener::transcriptTitle));
    window->resize(transcriptWindowWidth, transcriptWindowHeight);
    return window;
}

void placeBesideMainWindow(QWidget& window, const QWidget* mainWindow)
{
    // Opened once per run and then kept: afterwards it stays where the user put it. The first time it goes beside
    // the main window when that is on screen, else to the middle of the screen under the pointer; never over a
    // panel, where the tray icon that opened it sits.
    const bool besideMain = mainWindow && mainWindow->isVisible();
    const QPoint reference = besideMain ? mainWindow->frameGeometry().center() : QCursor::pos();
    const QRect available = ScreenPlacement::framedAvailableGeometryAt(reference);
    window.setGeometry(besideMain ? ScreenPlacement::beside(mainWindow->frameGeometry(), window.size(), available,
                                                            transcriptWindowGap)
                                  : ScreenPlacement::centred(window.size(), available));
}

void registerTranscriptScene(WindowOpener& opener, TranscriptionSession& session, MeetingWindowServices& services)
{
    const QPointer<TranscriptionSession> guardedSession(&session);
    const QPointer<MeetingWindowServices> guardedServices(&services);
    const QPointer<WindowOpener> guardedOpener(&opener);
    opener.registerScene(
        QString::fromLatin1(WindowOpener::transcriptIdentifier),
        [guardedSession, guardedServices, guardedOpener]() -> QWidget* {
            if (!guardedSession || !guardedServices)
                return nullptr;
            QWidget* window = makeTranscriptWindow(*guardedSession, *guardedServices);
            placeBesideMainWindow(*window, guardedOpener ? guardedOpener->window(QString::fromLatin1(
                                                               WindowOpener::mainIdentifier))
                                                         : nullptr);
            return window;
        },
        WindowOpener::Placement::floating);
}

void bindIndicator(FloatingRecordingIndicatorController& indicator, WindowOpener& opener)
{
    const QPointer<WindowOpener> guarded(&opener);
    indicator.openTranscript = [guarded] {
        WindowOpener::activateApplication();
        if (guarded)
            guarded->openTranscript();
    };
}

void openMainWindow(WindowOpener& opener, MainWindowNavigation& navigation, const std::optional<QString>& section)
{
    if (section)
        if (const auto requested = MainWindowSections::fromRawValue(*section))
            navigation.setPendingMainWindowSection(requested);
    opener.showMainWindow();
}

std::function<void(const std::optional<QString>&)> mainWindowOpener(WindowOpener& opener,
                                                                    MainWindowNavigation& navigation)
{
    const QPointer<WindowOpener> guardedOpener(&opener);
    const QPointer<MainWindowNavigation> guardedNavigation(&navigation);
    return [guardedOpener, guardedNavigation](const std::optional<QString>& section) {
        if (guardedOpener && guardedNavigation)
            openMainWindow(*guardedOpener, *guardedNavigation, section);
    };
}

OpenerWindows::OpenerWindows(WindowOpener& opener) : m_opener(&opener) {}

void OpenerWindows::activateApplication()
{
    WindowOpener::activateApplication();
}

void OpenerWindows::showMainWindow()
{
    if (m_opener)
        m_opener->showMainWindow();
}

void linkSession(TranscriptionSession& session, MainWindowNavigation& navigation)
{
    // The main window follows its navigation; a section the session asks for goes there and is taken from the
    // session, so the request is applied once.
    const QPointer<TranscriptionSession> guardedSession(&session);
    const auto handOver = [guardedSession, &navigation] {
        if (!guardedSession)
            return;
        const std::optional<QString> section = guardedSession->windowRequests().takePendingMainWindowSection();
        if (!section)
            return;
        if (const auto requested = MainWindowSections::fromRawValue(*section))
            navigation.setPendingMainWindowSection(requested);
    };
    QObject::connect(&session.windowRequests(), &WindowRequests::pendingMainWindowSectionChanged, &navigation,
                     handOver);
    handOver();
}

}  // namespace vesk::AppWindows
