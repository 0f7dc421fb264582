#include "app/ApplicationCommands.h"

#include "app/front/AppWindows.h"
#include "app/QuitGuard.h"
#include "app/front/WindowOpener.h"
#include "app/mainwindow/MainWindowNavigation.h"
#include "meeting/account/SessionAccount.h"

namespace vesk {

ApplicationCommands::ApplicationCommands(SessionAccount& account, WindowOpener& opener,
                                         MainWindowNavigation& navigation, QuitGuard& quitGuard)
    : m_account(&account), m_opener(&opener), m_navigation(&navigation), m_quitGuard(quitGuard)
{
}

void ApplicationCommands::beginSignIn()
{
    if (m_account)
        m_account->startBrowserSignIn();
}

void ApplicationCommands::openMainWindow(const std::optional<QString>& section)
{
    if (m_opener && m_navigation)
        AppWindows::openMainWindow(*m_opener, *m_navigation, section);
}

void ApplicationCommands::quit()
{
    m_quitGuard.requestQuit();
}

}  // namespace vesk
