#pragma once

#include "app/tray/MenuBarServices.h"

#include <QPointer>

namespace vesk {

class MainWindowNavigation;
class QuitGuard;
class SessionAccount;
class WindowOpener;

// The tray's commands as the running program carries them out: the browser sign-in of the account, the main window
// brought forward at a section through the opener, and every quit through the guard. Made once in
// `runApplication`; the opener and the navigation may go first at shutdown, and then the window opens no more.
class ApplicationCommands final : public MenuBarCommands {
public:
    ApplicationCommands(SessionAccount& account, WindowOpener& opener, MainWindowNavigation& navigation,
                        QuitGuard& quitGuard);

    void beginSignIn() override;
    void openMainWindow(const std::optional<QString>& section) override;
    void quit() override;

private:
    QPointer<SessionAccount> m_account;
    QPointer<WindowOpener> m_opener;
    QPointer<MainWindowNavigation> m_navigation;
    QuitGuard& m_quitGuard;
};

}  // namespace vesk
