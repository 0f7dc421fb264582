#pragma once

#include "meeting/account/SessionCompanions.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace vesk {

class FloatingRecordingIndicatorController;
class MainWindowNavigation;
class MeetingWindowServices;
class TranscriptionSession;
class WindowOpener;

// The meeting window in its two places, the ways to it, and the session's requests for windows: the stand-alone
// "transcript" window, the main window's Meeting section, the recording indicator's tap, and the main window
// brought forward at a section.
namespace AppWindows {

inline constexpr int transcriptWindowWidth = 520;
inline constexpr int transcriptWindowHeight = 420;
inline constexpr int transcriptWindowGap = 12;

// The meeting window as the whole content of the "transcript" window (not embedded), titled "Transcript".
QWidget* makeTranscriptWindow(TranscriptionSession& session, MeetingWindowServices& services);
// Places the "transcript" window inside the available area of its screen, beside `mainWindow` when that is shown.
void placeBesideMainWindow(QWidget& window, const QWidget* mainWindow);
// Registers the "transcript" scene with the opener: a window that stays above ordinary windows.
void registerTranscriptScene(WindowOpener& opener, TranscriptionSession& session, MeetingWindowServices& services);
// A tap on the recording indicator brings the program forward and opens the "transcript" window.
void bindIndicator(FloatingRecordingIndicatorController& indicator, WindowOpener& opener);

// Brings the main window forward, at the section named by its raw value when there is one; an unknown name opens
// it as it was.
void openMainWindow(WindowOpener& opener, MainWindowNavigation& navigation, const std::optional<QString>& section);
// The same as an action for the tray's popover and the commands.
std::function<void(const std::optional<QString>&)> mainWindowOpener(WindowOpener& opener,
                                                                    MainWindowNavigation& navigation);

// The session's link to the windows: it brings the program forward and shows the main window through the opener,
// while the opener exists.
class OpenerWindows final : public SessionWindows {
public:
    explicit OpenerWindows(WindowOpener& opener);
    void activateApplication() override;
    void showMainWindow() override;

private:
    QPointer<WindowOpener> m_opener;
};

// A section the session asks for is handed to the main window's navigation.
void linkSession(TranscriptionSession& session, MainWindowNavigation& navigation);

}  // namespace AppWindows
}  // namespace vesk
